package corvane.sqlite.bridge.reliability;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeStep;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt;
import java.util.ArrayDeque;
import java.util.Deque;

/**
 * A private in-memory database, and statements on it in the states a careless caller meets;
 * everything is closed together, statements first.
 */
final class Scratch implements AutoCloseable {
    final long connection = nativeOpen(":memory:");
    private final Deque<Long> statements = new ArrayDeque<>();

    /** A statement prepared on the scratch connection and never stepped. */
    long prepare(String sql) {
        return keep(nativePrepare(connection, sql));
    }

    /** A statement standing on its first row. */
    long onRow(String sql) {
        long statement = prepare(sql);
        assertTrue(nativeStep(statement));
        return statement;
    }

    /** A statement of one row that has been stepped past its end. */
    long finished(String sql) {
        long statement = onRow(sql);
        assertFalse(nativeStep(statement));
        return statement;
    }

    /** A statement whose connection, another one, was closed while the statement was open. */
    long ofClosedConnection(String sql) {
        long other = nativeOpen(":memory:");
        long statement = keep(nativePrepare(other, sql));
        WrenfoldSQLiteConnectionKt.nativeClose(other);
        return statement;
    }

    private long keep(long statement) {
        if (statement != 0) {
            statements.push(statement);
        }
        return statement;
    }

    @Override
    public void close() {
        while (!statements.isEmpty()) {
            WrenfoldSQLiteStatementKt.nativeClose(statements.pop());
        }
        WrenfoldSQLiteConnectionKt.nativeClose(connection);
    }
}
