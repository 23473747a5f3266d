package corvane.sqlite.bridge.open;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeClose;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeGetLong;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeStep;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import corvane.sqlite.SQLiteException;
import corvane.sqlite.bridge.Sql;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

class ExceptionMessageTest {
    private static String raisedMessage(Executable call) {
        return assertThrows(SQLiteException.class, call).getMessage();
    }

    /** Reads column 0 or 1 of "SELECT 1" after stepping it the given number of times. */
    private static long readAfterSteps(long connection, int steps, int column) {
        long statement = nativePrepare(connection, "SELECT 1");
        try {
            for (int i = 0; i < steps; i++) {
                nativeStep(statement);
            }
            return nativeGetLong(statement, column);
        } finally {
            nativeClose(statement);
        }
    }

    /** A call that fails on an open connection. */
    interface Failing {
        void call(long connection);
    }

    static Stream<Arguments> theBridgesOwnFailures() {
        return Stream.of(
                Arguments.of("a read before the first step", (Failing) c -> readAfterSteps(c, 0, 0),
                        Sql.message(21, NO_ROW)),
                Arguments.of("a read after the last row", (Failing) c -> readAfterSteps(c, 2, 0),
                        Sql.message(21, NO_ROW)),
                Arguments.of("a read past the last column", (Failing) c -> readAfterSteps(c, 1, 1),
                        Sql.message(25, RANGE)),
                Arguments.of("a read of column -1", (Failing) c -> readAfterSteps(c, 1, -1),
                        Sql.message(25, RANGE)),
                Arguments.of("an open of a name in a missing directory",
                        (Failing) c -> nativeOpen("no-such-directory/db"), Sql.message(14, null)));
    }

    @ParameterizedTest(name = "{0} raises \"{2}\"")
    @MethodSource("theBridgesOwnFailures")
    void aFailureTheBridgeDetectsRaisesItsExactMessage(String what, Failing failing, String expected) {
        try (Database db = Database.inMemory()) {
            assertEquals(expected, raisedMessage(() -> failing.call(db.connection)));
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"tabl\u00E9\uD83D\uDE00", "two\nlines", "tab\there", " \u00FC\u20AC\uFFFD\uD800\uDC00 "})
    void aNameTheEngineQuotesReachesTheMessageUnchanged(String table) {
        try (Database db = Database.inMemory()) {
            String sql = "SELECT * FROM \"" + table + "\"";
            assertEquals(Sql.message(1, NO_SUCH_TABLE + table),
                    raisedMessage(() -> nativePrepare(db.connection, sql)));
        }
    }

    /** A trigger's RAISE puts any text of the SQL into the engine's message, the empty one included. */
    @ParameterizedTest
    @ValueSource(strings = {"", " ", "two\nlines\n", "caf\u00E9 \uD83D\uDE00\uD83D\uDE01 end", "100%"})
    void aTextRaisedBySqlReachesTheMessageUnchanged(String text) {
        try (Database db = Database.inMemory()) {
            db.exec("CREATE TABLE t(a)");
            db.exec("CREATE TRIGGER refuse BEFORE INSERT ON t BEGIN SELECT RAISE(ABORT, '"
                    + text + "'); END");
            assertEquals(Sql.message(19, text),
                    raisedMessage(() -> db.exec("INSERT INTO t VALUES (1)")));
        }
    }

    @Test
    void eachFailureRaisesItsOwnMessageAndLeavesTheConnectionWorking() {
        try (Database db = Database.inMemory()) {
            long handle = db.connection;
            Map<Executable, String> failures = new LinkedHashMap<>();
            failures.put(() -> nativePrepare(handle, "SELECT * FROM first"),
                    Sql.message(1, NO_SUCH_TABLE + "first"));
            failures.put(() -> readAfterSteps(handle, 0, 0), Sql.message(21, NO_ROW));
            failures.put(() -> nativeOpen("no-such-directory/db"), Sql.message(14, null));
            failures.put(() -> nativePrepare(handle, "SELECT * FROM second"),
                    Sql.message(1, NO_SUCH_TABLE + "second"));
            failures.put(() -> readAfterSteps(handle, 1, 7), Sql.message(25, RANGE));
            failures.forEach((call, expected) -> {
                assertEquals(expected, raisedMessage(call));
                assertEquals("1", db.scalar("SELECT 1"));
            });
            assertTrue(db.rows("SELECT 1 WHERE 0").isEmpty());
        }
    }
}
