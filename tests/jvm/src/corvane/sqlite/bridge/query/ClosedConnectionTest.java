package corvane.sqlite.bridge.query;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.bridge.Sql.assertRaises;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * A connection closed while one of its statements is open lingers, with its transaction and its
 * locks, until that statement is closed.
 */
class ClosedConnectionTest {
    private String file;
    private Database observer;

    @BeforeEach
    void open() {
        file = Database.freshFileName();
        observer = Database.open(file);
        observer.exec("CREATE TABLE t(a)");
        observer.exec("INSERT INTO t VALUES (1)");
    }

    @AfterEach
    void close() {
        observer.close();
    }

    @Test
    void aStatementOfAClosedConnectionReadsNoRowButStillNamesItsColumns() {
        Database closing = Database.open(file);
        long statement = closing.prepare("SELECT a, a * 2 AS twice FROM t");
        assertTrue(nativeStep(statement));
        assertEquals(2, nativeGetLong(statement, 1));

        assertDoesNotThrow(() -> WrenfoldSQLiteConnectionKt.nativeClose(closing.connection));
        for (Reader reader : Reader.values()) {
            assertRaises(21, NO_ROW, () -> reader.read(statement, 0));
            assertRaises(21, NO_ROW, () -> reader.read(statement, 2));
        }
        assertEquals(2, nativeGetColumnCount(statement));
        assertEquals("a", nativeGetColumnName(statement, 0));
        assertEquals("twice", nativeGetColumnName(statement, 1));
        assertRaises(25, RANGE, () -> nativeGetColumnName(statement, 2));

        assertDoesNotThrow(() -> nativeClose(statement));
    }

    @Test
    void theLastStatementsCloseFreesTheConnectionAndRollsBackItsOpenTransaction() {
        Database closing = Database.open(file);
        closing.exec("BEGIN");
        closing.exec("INSERT INTO t VALUES (2)");
        long first = closing.prepare("SELECT a FROM t ORDER BY a");
        long second = closing.prepare("SELECT count(*) FROM t");
        assertTrue(nativeStep(first));
        WrenfoldSQLiteConnectionKt.nativeClose(closing.connection);

        assertRaises(5, LOCKED, () -> observer.exec("INSERT INTO t VALUES (3)"));
        nativeClose(first);
        assertRaises(5, LOCKED, () -> observer.exec("INSERT INTO t VALUES (3)"));
        nativeClose(second);

        observer.exec("INSERT INTO t VALUES (3)");
        assertEquals(List.of(List.of("1"), List.of("3")), observer.rows("SELECT a FROM t ORDER BY a"));
    }

    @Test
    void closingAConnectionWithoutOpenStatementsRollsBackItsTransactionAtOnce() {
        Database closing = Database.open(file);
        closing.exec("BEGIN");
        closing.exec("INSERT INTO t VALUES (2)");
        WrenfoldSQLiteConnectionKt.nativeClose(closing.connection);

        observer.exec("INSERT INTO t VALUES (3)");
        assertEquals(List.of(List.of("1"), List.of("3")), observer.rows("SELECT a FROM t ORDER BY a"));
    }
}
