package corvane.sqlite.bridge;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeClose;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeGetLong;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeStep;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.SQLiteException;
import java.util.LinkedHashMap;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The message of a native's exception: the engine's text whatever it holds, and each failure's own. */
class ExceptionMessageTest {
    private static String raisedMessage(Executable call) {
        return assertThrows(SQLiteException.class, call).getMessage();
    }

    /** Reads a column of "SELECT 1" after stepping it the given number of times. */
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
