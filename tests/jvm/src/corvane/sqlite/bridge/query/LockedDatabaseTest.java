package corvane.sqlite.bridge.query;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.bridge.Sql.assertRaises;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;

import corvane.sqlite.bridge.Database;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Two connections to one file: one holds a lock, the other's step finds the database locked. */
class LockedDatabaseTest {
    private Database holder;
    private Database other;

    @BeforeEach
    void open() {
        String file = Database.freshFileName();
        holder = Database.open(file);
        holder.exec("CREATE TABLE t(a)");
        holder.exec("INSERT INTO t VALUES (1)");
        other = Database.open(file);
    }

    @AfterEach
    void close() {
        other.close();
        holder.close();
    }

    static Stream<Arguments> locks() {
        return Stream.of(
                Arguments.of("a read while the other connection holds an exclusive transaction",
                        List.of("BEGIN EXCLUSIVE"), "SELECT a FROM t", List.of(List.of("1"))),
                Arguments.of("a write while the other connection has written in an open transaction",
                        List.of("BEGIN", "INSERT INTO t VALUES (2)"), "INSERT INTO t VALUES (3)",
                        List.of(List.of("1"), List.of("3"))));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("locks")
    void aLockedStepRaisesBusyTheNextResetRaisesItAgainAndTheResetAfterRaisesNothing(String description,
            List<String> lock, String sql, List<List<String>> rowsOnceReleased) {
        long statement = other.prepare(sql);
        lock.forEach(holder::exec);

        assertRaises(5, LOCKED, () -> nativeStep(statement));
        assertRaises(5, LOCKED, () -> nativeReset(statement));
        assertDoesNotThrow(() -> nativeReset(statement));

        holder.exec("ROLLBACK");
        while (nativeStep(statement)) {
            assertEquals(1, nativeGetLong(statement, 0));
        }
        assertEquals(rowsOnceReleased, other.rows("SELECT a FROM t ORDER BY a"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("locks")
    void aStatementWhoseStepFoundTheDatabaseLockedClosesWithoutRaising(String description,
            List<String> lock, String sql, List<List<String>> rowsOnceReleased) {
        long statement = other.prepare(sql);
        lock.forEach(holder::exec);
        assertRaises(5, LOCKED, () -> nativeStep(statement));
        assertDoesNotThrow(() -> other.close(statement));
        holder.exec("ROLLBACK");
        assertEquals(List.of(List.of("1")), other.rows("SELECT a FROM t"));
    }
}
