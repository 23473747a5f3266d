package corvane.sqlite.bridge;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;

import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.Deque;
import java.util.List;
import java.util.UUID;

/** One connection and the statements prepared on it; closing it closes them all, then the connection. */
public final class Database implements AutoCloseable {
    public final long connection;
    private final Deque<Long> statements = new ArrayDeque<>();

    private Database(String name) {
        connection = nativeOpen(name);
    }

    public static Database inMemory() {
        return new Database(":memory:");
    }

    public static Database file(String name) {
        return new Database(name);
    }

    /** A name for a database file of its own in the run's scratch directory. */
    public static String freshFileName() {
        return Path.of(System.getProperty("java.io.tmpdir"), "query-" + UUID.randomUUID() + ".db").toString();
    }

    public long prepare(String sql) {
        return keep(nativePrepare(connection, sql));
    }

    /** Closes statement with the rest, whichever connection it was prepared on. */
    public long keep(long statement) {
        if (statement != 0) {
            statements.push(statement);
        }
        return statement;
    }

    /** Closes one statement before the rest. */
    public void close(long statement) {
        statements.remove(statement);
        WrenfoldSQLiteStatementKt.nativeClose(statement);
    }

    public void exec(String sql) {
        Sql.exec(connection, sql);
    }

    public List<List<String>> rows(String sql) {
        return Sql.rows(connection, sql);
    }

    @Override
    public void close() {
        while (!statements.isEmpty()) {
            WrenfoldSQLiteStatementKt.nativeClose(statements.pop());
        }
        WrenfoldSQLiteConnectionKt.nativeClose(connection);
    }
}
