package corvane.sqlite.bridge.query;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.bridge.Sql.assertRaises;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * SQL texts around the engine's limit of 1,000,000,000 bytes, that is 500,000,000 UTF-16 units,
 * counted up to the first U+0000. Each text is "SELECT 7;" padded with blanks, and sometimes holds a
 * U+0000; the longest are more units than twice their number fits in an int.
 */
@Tag("large-heap")
class OverLimitPrepareTest {
    private static final int LIMIT = 500_000_000;
    private static final int BEYOND_INT_BYTES = (1 << 30) + 1;
    private static final int NO_U0000 = -1;

    private Database db;

    @BeforeEach
    void open() {
        db = Database.inMemory();
    }

    @AfterEach
    void close() {
        db.close();
    }

    /** "SELECT 7;" and blanks, units long, with U+0000 at the given position unless it is NO_U0000. */
    private static String text(int units, int u0000At) {
        byte[] latin1 = new byte[units];
        Arrays.fill(latin1, (byte) ' ');
        byte[] statement = "SELECT 7;".getBytes(StandardCharsets.ISO_8859_1);
        System.arraycopy(statement, 0, latin1, 0, statement.length);
        if (u0000At != NO_U0000) {
            latin1[u0000At] = 0;
        }
        return new String(latin1, StandardCharsets.ISO_8859_1);
    }

    static Stream<Arguments> texts() {
        return Stream.of(
                Arguments.of("exactly the limit", LIMIT, NO_U0000, true),
                Arguments.of("one unit over the limit", LIMIT + 1, NO_U0000, false),
                Arguments.of("over the limit, cut by U+0000 after the statement", LIMIT + 1, 8, true),
                Arguments.of("more bytes than an int holds", BEYOND_INT_BYTES, NO_U0000, false),
                Arguments.of("more bytes than an int holds, cut at the limit", BEYOND_INT_BYTES, LIMIT, true),
                Arguments.of("more bytes than an int holds, cut one unit over the limit", BEYOND_INT_BYTES,
                        LIMIT + 1, false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("texts")
    void aTextIsPreparedUpToItsFirstU0000UnlessThatPartIsOverTheLimitWhichRaisesTooBig(String description,
            int units, int u0000At, boolean prepared) {
        String sql = text(units, u0000At);
        if (prepared) {
            long statement = db.prepare(sql);
            sql = null;
            assertTrue(nativeStep(statement));
            assertEquals(7, nativeGetLong(statement, 0));
            assertFalse(nativeStep(statement));
        } else {
            String tooLong = sql;
            sql = null;
            assertRaises(18, TOO_BIG, () -> nativePrepare(db.connection, tooLong));
        }
        assertEquals("1", db.rows("SELECT 1").get(0).get(0));
    }
}
