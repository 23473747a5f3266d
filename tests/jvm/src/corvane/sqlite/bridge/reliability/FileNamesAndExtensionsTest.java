package corvane.sqlite.bridge.reliability;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.bridge.Sql.assertRaises;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Sql;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * SQL cannot load code into the process, and a database name that looks like a URI is a plain
 * file name: it picks no other file layer, mode, cache or locking.
 */
class FileNamesAndExtensionsTest {
    @ParameterizedTest
    @ValueSource(strings = {
        "SELECT load_extension('/nonexistent')",
        "SELECT load_extension('libm.so.6')",
        "SELECT load_extension('libc.so.6', 'sqlite3_extension_init')",
    })
    void loadingAnExtensionFromSqlIsNotAuthorized(String sql) {
        long connection = nativeOpen(":memory:");
        try {
            assertRaises(1, NOT_AUTHORIZED, () -> Sql.exec(connection, sql));
        } finally {
            WrenfoldSQLiteConnectionKt.nativeClose(connection);
        }
    }

    /** Names and the file, relative to the working directory, that each of them opens. */
    static Stream<Arguments> namesThatLookLikeUris() {
        return Stream.of(
                Arguments.of("file:uri-ro.db?mode=ro", "file:uri-ro.db?mode=ro"),
                Arguments.of("file:uri-none.db?vfs=unix-none&mode=rwc", "file:uri-none.db?vfs=unix-none&mode=rwc"),
                Arguments.of("file:uri-nolock.db?nolock=1", "file:uri-nolock.db?nolock=1"),
                Arguments.of("file:uri-immutable.db?immutable=1", "file:uri-immutable.db?immutable=1"),
                Arguments.of("file:uri-shared.db?cache=shared", "file:uri-shared.db?cache=shared"),
                Arguments.of("file::memory:", "file::memory:"),
                // "file:" is a directory here, and ".." takes the name back into it.
                Arguments.of("file:/tmp/../uri-memory?mode=memory", "file:/uri-memory?mode=memory"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("namesThatLookLikeUris")
    void aNameThatLooksLikeAUriOpensAWritableLockedPlainFileOfThatName(String name, String file) throws IOException {
        Path workingDirectory = Path.of(System.getProperty("user.dir"));
        Files.createDirectories(workingDirectory.resolve("file:/tmp"));
        Path expected = workingDirectory.resolve(file);
        Files.deleteIfExists(expected);

        long first = nativeOpen(name);
        long second = nativeOpen(name);
        try {
            // Writable whatever mode the name asks for.
            Sql.exec(first, "CREATE TABLE t(x)");
            Sql.exec(first, "BEGIN IMMEDIATE");
            Sql.exec(first, "INSERT INTO t VALUES (1)");
            // The same file, locked by the default file layer, with a page cache of each connection's own.
            assertRaises(5, LOCKED, () -> Sql.exec(second, "INSERT INTO t VALUES (2)"));
            Sql.exec(first, "COMMIT");
            assertEquals(List.of(List.of("1")), Sql.rows(second, "SELECT x FROM t"));
            assertEquals(expected.toString(), Sql.scalar(first, "SELECT file FROM pragma_database_list WHERE name = 'main'"));
        } finally {
            WrenfoldSQLiteConnectionKt.nativeClose(second);
            WrenfoldSQLiteConnectionKt.nativeClose(first);
        }
        assertTrue(Files.size(expected) > 0, expected + " holds the database");
    }
}
