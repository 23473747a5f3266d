package corvane.sqlite.bridge.bind;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;

import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt;
import java.util.ArrayDeque;
import java.util.Deque;

/** A private in-memory database and the statements prepared on it, closed together. */
final class Session implements AutoCloseable {
    final long connection = nativeOpen(":memory:");
    private final Deque<Long> statements = new ArrayDeque<>();

    long prepare(String sql) {
        long statement = nativePrepare(connection, sql);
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
