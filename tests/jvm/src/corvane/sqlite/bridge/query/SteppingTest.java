package corvane.sqlite.bridge.query;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.bridge.Sql.assertRaises;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class SteppingTest {
    private Database db;

    @BeforeEach
    void open() {
        db = Database.inMemory();
        db.exec("CREATE TABLE t(a)");
    }

    @AfterEach
    void close() {
        db.close();
    }

    @ParameterizedTest
    @ValueSource(ints = {1, 2, 5})
    void nRowsThenFalseThenTheFirstRowAgainWithoutAReset(int n) {
        for (int i = 1; i <= n; i++) {
            db.exec("INSERT INTO t VALUES (" + i * 10 + ")");
        }
        long statement = db.prepare("SELECT a FROM t ORDER BY a");
        for (int i = 1; i <= n; i++) {
            assertTrue(nativeStep(statement), "row " + i);
            assertEquals(i * 10, nativeGetLong(statement, 0));
        }
        assertFalse(nativeStep(statement));
        assertTrue(nativeStep(statement));
        assertEquals(10, nativeGetLong(statement, 0));
    }

    @Test
    void aQueryWithoutRowsReturnsFalseAtOnce() {
        long statement = db.prepare("SELECT a FROM t");
        assertFalse(nativeStep(statement));
        assertFalse(nativeStep(statement));
    }

    @Test
    void anInsertSteppedTwiceWithoutAResetInsertsTwice() {
        long statement = db.prepare("INSERT INTO t VALUES (7)");
        assertFalse(nativeStep(statement));
        assertFalse(nativeStep(statement));
        assertEquals(List.of(List.of("7"), List.of("7")), db.rows("SELECT a FROM t"));
    }

    @Test
    void aResetRewindsAStatementInEveryState() {
        db.exec("INSERT INTO t VALUES (1), (2)");
        long statement = db.prepare("SELECT a FROM t ORDER BY a");
        nativeReset(statement);
        assertTrue(nativeStep(statement));
        assertTrue(nativeStep(statement));
        assertEquals(2, nativeGetLong(statement, 0));

        nativeReset(statement);
        assertTrue(nativeStep(statement));
        assertEquals(1, nativeGetLong(statement, 0));

        assertTrue(nativeStep(statement));
        assertFalse(nativeStep(statement));
        nativeReset(statement);
        nativeReset(statement);
        assertTrue(nativeStep(statement));
        assertEquals(1, nativeGetLong(statement, 0));
    }

    @Test
    void aResetKeepsTheBoundValues() {
        long statement = db.prepare("SELECT ?1");
        nativeBindLong(statement, 1, 99);
        assertTrue(nativeStep(statement));
        nativeReset(statement);
        assertTrue(nativeStep(statement));
        assertEquals(99, nativeGetLong(statement, 0));
    }

    @Test
    void aFailedStepRaisesTheEnginesCodeAndTextAndLeavesTheStatementUsable() {
        db.exec("CREATE TABLE u(a UNIQUE)");
        db.exec("INSERT INTO u VALUES (1)");
        long statement = db.prepare("INSERT INTO u VALUES (?1)");
        nativeBindLong(statement, 1, 1);
        assertRaises(19, "UNIQUE constraint failed: u.a", () -> nativeStep(statement));
        assertRaises(19, "UNIQUE constraint failed: u.a", () -> nativeReset(statement));
        nativeReset(statement);
        nativeBindLong(statement, 1, 2);
        assertFalse(nativeStep(statement));
        assertEquals(List.of(List.of("1"), List.of("2")), db.rows("SELECT a FROM u ORDER BY a"));
    }

    @Test
    void aStepThatFailsAfterRowsRaisesWithTheRowsItGaveStillRead() {
        long statement = db.prepare(
                "SELECT abs(column1) FROM (VALUES (-1), (-9223372036854775807 - 1), (3))");
        assertTrue(nativeStep(statement));
        assertEquals(1, nativeGetLong(statement, 0));
        assertRaises(1, "integer overflow", () -> nativeStep(statement));
        assertRaises(1, "integer overflow", () -> nativeReset(statement));
        assertTrue(nativeStep(statement));
        assertEquals(1, nativeGetLong(statement, 0));
    }

    @Test
    void closingAStatementAfterAFailedStepRaisesNothing() {
        db.exec("CREATE TABLE u(a NOT NULL)");
        long statement = db.prepare("INSERT INTO u VALUES (NULL)");
        assertRaises(19, "NOT NULL constraint failed: u.a", () -> nativeStep(statement));
        assertDoesNotThrow(() -> db.close(statement));
        assertEquals(List.of(List.of("0")), db.rows("SELECT count(*) FROM u"));
    }

    @Test
    void closingAStatementThatStandsOnARowRaisesNothingAndLeavesTheConnectionWorking() {
        db.exec("INSERT INTO t VALUES (1), (2)");
        long statement = db.prepare("SELECT a FROM t");
        assertTrue(nativeStep(statement));
        assertDoesNotThrow(() -> db.close(statement));
        db.exec("INSERT INTO t VALUES (3)");
        assertEquals(List.of(List.of("3")), db.rows("SELECT count(*) FROM t"));
    }
}
