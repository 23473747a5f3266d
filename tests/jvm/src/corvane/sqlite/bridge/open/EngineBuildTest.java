package corvane.sqlite.bridge.open;

import static corvane.sqlite.bridge.ErrorText.*;
import static org.junit.jupiter.api.Assertions.assertEquals;

import corvane.sqlite.bridge.Database;
import corvane.sqlite.bridge.Sql;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The engine linked into the library: its version, its compile-time options and its modules; SQL
 * loads no extension.
 */
class EngineBuildTest {
    private static final List<String> COMPILE_OPTIONS = List.of(
            "ATOMIC_INTRINSICS=1",
            "DEFAULT_AUTOVACUUM",
            "DEFAULT_CACHE_SIZE=-2000",
            "DEFAULT_FILE_FORMAT=4",
            "DEFAULT_JOURNAL_SIZE_LIMIT=-1",
            "DEFAULT_MEMSTATUS=0",
            "DEFAULT_MMAP_SIZE=0",
            "DEFAULT_PAGE_SIZE=4096",
            "DEFAULT_PCACHE_INITSZ=20",
            "DEFAULT_RECURSIVE_TRIGGERS",
            "DEFAULT_SECTOR_SIZE=4096",
            "DEFAULT_SYNCHRONOUS=2",
            "DEFAULT_WAL_AUTOCHECKPOINT=1000",
            "DEFAULT_WAL_SYNCHRONOUS=2",
            "DEFAULT_WORKER_THREADS=0",
            "ENABLE_COLUMN_METADATA",
            "ENABLE_FTS3",
            "ENABLE_FTS3_PARENTHESIS",
            "ENABLE_FTS4",
            "ENABLE_FTS5",
            "ENABLE_LOAD_EXTENSION",
            "ENABLE_NORMALIZE",
            "ENABLE_RBU",
            "ENABLE_RTREE",
            "ENABLE_STAT4",
            "MALLOC_SOFT_LIMIT=1024",
            "MAX_ATTACHED=10",
            "MAX_COLUMN=2000",
            "MAX_COMPOUND_SELECT=500",
            "MAX_DEFAULT_PAGE_SIZE=8192",
            "MAX_EXPR_DEPTH=1000",
            "MAX_FUNCTION_ARG=127",
            "MAX_LENGTH=1000000000",
            "MAX_LIKE_PATTERN_LENGTH=50000",
            "MAX_MMAP_SIZE=0x7fff0000",
            "MAX_PAGE_COUNT=1073741823",
            "MAX_PAGE_SIZE=65536",
            "MAX_SQL_LENGTH=1000000000",
            "MAX_TRIGGER_DEPTH=1000",
            "MAX_VARIABLE_NUMBER=32766",
            "MAX_VDBE_OP=250000000",
            "MAX_WORKER_THREADS=8",
            "MUTEX_PTHREADS",
            "OMIT_PROGRESS_CALLBACK",
            "SYSTEM_MALLOC",
            "TEMP_STORE=1",
            "THREADSAFE=2");

    @Test
    void theEngineIsSqlite3420() {
        try (Database connection = Database.inMemory()) {
            assertEquals(List.of(List.of("3.42.0",
                            "2023-05-16 12:36:15 831d0fb2836b71c9bc51067c49fee4b8f18047814f2ff22d817d25195cf350b0")),
                    connection.rows("SELECT sqlite_version(), sqlite_source_id()"));
        }
    }

    @Test
    void theEngineReportsExactlyTheLibrarysCompileOptionsBesideTheCompiler() {
        try (Database connection = Database.inMemory()) {
            List<String> reported = connection.rows("PRAGMA compile_options").stream()
                    .map(row -> row.get(0))
                    .filter(option -> !option.startsWith("COMPILER="))
                    .sorted()
                    .collect(Collectors.toList());
            assertEquals(COMPILE_OPTIONS, reported);
        }
    }

    @Test
    void newDatabasesHaveNoAutoVacuumAndNoRecursiveTriggers() {
        try (Database connection = Database.inMemory()) {
            assertEquals("0", connection.scalar("PRAGMA auto_vacuum"));
            assertEquals("0", connection.scalar("PRAGMA recursive_triggers"));
        }
    }

    static Stream<Arguments> orderAndLimitOnWrites() {
        return Stream.of(
                Arguments.of("UPDATE t SET a = 2 LIMIT 1", "syntax error near \"LIMIT\""),
                Arguments.of("UPDATE t SET a = 2 ORDER BY a LIMIT 1", "syntax error near \"ORDER BY\""),
                Arguments.of("DELETE FROM t LIMIT 1 OFFSET 1", "syntax error near \"LIMIT\""),
                Arguments.of("DELETE FROM t ORDER BY a", "syntax error near \"ORDER BY\""));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("orderAndLimitOnWrites")
    void orderByAndLimitOnUpdateAndDeleteAreSyntaxErrors(String sql, String text) {
        try (Database connection = Database.inMemory()) {
            connection.exec("CREATE TABLE t(a)");
            Sql.assertRaises(1, text, () -> connection.exec(sql));
        }
    }

    static Stream<Arguments> builtInModules() {
        return Stream.of(
                Arguments.of("FTS3", List.of(
                        "CREATE VIRTUAL TABLE f USING fts3(body)",
                        "INSERT INTO f VALUES ('hello world'), ('goodbye world')"),
                        "SELECT body FROM f WHERE f MATCH 'hello'", "hello world"),
                Arguments.of("FTS4 with the parenthesised query syntax", List.of(
                        "CREATE VIRTUAL TABLE f USING fts4(body)",
                        "INSERT INTO f VALUES ('hello world'), ('goodbye world'), ('hello there')"),
                        "SELECT body FROM f WHERE f MATCH '(goodbye OR hello) AND world NOT goodbye'",
                        "hello world"),
                Arguments.of("FTS5", List.of(
                        "CREATE VIRTUAL TABLE f USING fts5(body)",
                        "INSERT INTO f VALUES ('hello world'), ('goodbye world')"),
                        "SELECT body FROM f WHERE f MATCH 'goodbye'", "goodbye world"),
                Arguments.of("R-Tree", List.of(
                        "CREATE VIRTUAL TABLE r USING rtree(id, x0, x1)",
                        "INSERT INTO r VALUES (1, 0, 10), (2, 20, 30)"),
                        "SELECT id FROM r WHERE x0 <= 25 AND x1 >= 25", "2"),
                Arguments.of("json_each", List.of(),
                        "SELECT group_concat(value, '|') FROM json_each('[1, \"two\", 3.5]')", "1|two|3.5"),
                Arguments.of("json_tree", List.of(),
                        "SELECT group_concat(fullkey, '|') FROM json_tree('{\"a\": [1]}')", "$|$.a|$.a[0]"),
                Arguments.of("STAT4", List.of(
                        "CREATE TABLE t(a)", "CREATE INDEX t_a ON t(a)", "INSERT INTO t VALUES (1), (2)", "ANALYZE"),
                        "SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_stat4'", "1"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("builtInModules")
    void everyConnectionHasTheBuiltInModules(String module, List<String> setup, String query, String expected) {
        try (Database connection = Database.inMemory()) {
            setup.forEach(connection::exec);
            assertEquals(List.of(List.of(expected)), connection.rows(query));
        }
    }

    /** SQL cannot load code into the process, whatever library or entry point it names. */
    @ParameterizedTest
    @ValueSource(strings = {
        "SELECT load_extension('x')",
        "SELECT load_extension('/nonexistent')",
        "SELECT load_extension('libm.so.6')",
        "SELECT load_extension('libc.so.6', 'sqlite3_extension_init')",
    })
    void loadingAnExtensionFromSqlIsNotAuthorized(String sql) {
        try (Database connection = Database.inMemory()) {
            Sql.assertRaises(1, NOT_AUTHORIZED, () -> connection.exec(sql));
        }
    }
}
