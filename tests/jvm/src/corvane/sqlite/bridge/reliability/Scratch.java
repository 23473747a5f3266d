package corvane.sqlite.bridge.reliability;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeStep;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;

/**
 * A private in-memory database, and statements on it in the states a careless caller meets;
 * everything is closed together, statements first.
 */
final class Scratch implements AutoCloseable {
    private final Database db = Database.inMemory();
    final long connection = db.connection;

    /** A statement prepared on the scratch connection and never stepped. */
    long prepare(String sql) {
        return db.prepare(sql);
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
        long statement = db.keep(nativePrepare(other, sql));
        WrenfoldSQLiteConnectionKt.nativeClose(other);
        return statement;
    }

    @Override
    public void close() {
        db.close();
    }
}
