package corvane.sqlite.bridge;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeStep;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.Deque;
import java.util.List;
import java.util.UUID;

/**
 * One connection and the statements prepared on it, also in the states a careless caller meets;
 * closing it closes the statements, then the connection.
 */
public final class Database implements AutoCloseable {
    public final long connection;
    private final Deque<Long> statements = new ArrayDeque<>();

    private Database(String name) {
        connection = nativeOpen(name);
        // Not a JUnit assertion: the programs of child JVMs open databases too, without JUnit.
        if (connection == 0) {
            throw new AssertionError("the handle of a successful open of \"" + name + "\" is 0");
        }
    }

    /** Opens name as the driver does; a successful open never gives handle 0. */
    public static Database open(String name) {
        return new Database(name);
    }

    public static Database inMemory() {
        return open(":memory:");
    }

    /** A name for a database file of its own in the run's scratch directory. */
    public static String freshFileName() {
        return Path.of(System.getProperty("java.io.tmpdir"), "query-" + UUID.randomUUID() + ".db").toString();
    }

    /** A statement prepared on this connection and never stepped (0 for a text holding none). */
    public long prepare(String sql) {
        return keep(nativePrepare(connection, sql));
    }

    /** A statement standing on its first row. */
    public long onRow(String sql) {
        long statement = prepare(sql);
        assertTrue(nativeStep(statement));
        return statement;
    }

    /** A statement of one row that has been stepped past its end. */
    public long finished(String sql) {
        long statement = onRow(sql);
        assertFalse(nativeStep(statement));
        return statement;
    }

    /** A statement whose connection, another one, was closed while the statement was open. */
    public long ofClosedConnection(String sql) {
        long other = nativeOpen(":memory:");
        long statement = keep(nativePrepare(other, sql));
        WrenfoldSQLiteConnectionKt.nativeClose(other);
        return statement;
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

    public String scalar(String sql) {
        return Sql.scalar(connection, sql);
    }

    /** The file of the main database as the engine names it ("" for none). */
    public String mainFile() {
        return scalar("SELECT file FROM pragma_database_list WHERE name = 'main'");
    }

    @Override
    public void close() {
        while (!statements.isEmpty()) {
            WrenfoldSQLiteStatementKt.nativeClose(statements.pop());
        }
        WrenfoldSQLiteConnectionKt.nativeClose(connection);
    }
}
