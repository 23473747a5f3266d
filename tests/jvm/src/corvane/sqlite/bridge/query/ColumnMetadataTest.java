package corvane.sqlite.bridge.query;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.bridge.Sql.assertRaises;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

class ColumnMetadataTest {
    /** Brings a statement into a state, using other statements of the same database where needed. */
    interface Reach {
        void from(Database db, long statement);
    }

    private Database db;

    @BeforeEach
    void open() {
        db = Database.inMemory();
        db.exec("CREATE TABLE t(a, b)");
        db.exec("INSERT INTO t VALUES (1, 2)");
    }

    @AfterEach
    void close() {
        db.close();
    }

    private static List<String> names(long statement) {
        List<String> names = new ArrayList<>();
        for (int column = 0; column < nativeGetColumnCount(statement); column++) {
            names.add(nativeGetColumnName(statement, column));
        }
        return names;
    }

    private static void assertNoColumnAt(long statement, int... indices) {
        for (int index : indices) {
            assertRaises(25, RANGE, () -> nativeGetColumnName(statement, index));
        }
    }

    static Stream<Arguments> statements() {
        return Stream.of(
                Arguments.of("CREATE TABLE u(a, b)", List.of()),
                Arguments.of("INSERT INTO t VALUES (3, 4)", List.of()),
                Arguments.of("INSERT INTO t VALUES (3, 4) RETURNING b, a AS Alpha", List.of("b", "Alpha")),
                Arguments.of("SELECT a, b FROM t", List.of("a", "b")),
                Arguments.of("SELECT * FROM t", List.of("a", "b")),
                Arguments.of("SELECT a AS First, b AS secOND, a + b AS THIRD FROM t",
                        List.of("First", "secOND", "THIRD")),
                Arguments.of("SELECT a AS x, b AS x, 3 AS x FROM t", List.of("x", "x", "x")),
                Arguments.of("SELECT a AS \"with space\", b AS [in brackets] FROM t",
                        List.of("with space", "in brackets")),
                Arguments.of("SELECT 1", List.of("1")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("statements")
    void theCountAndTheNamesDescribeTheResultColumnsAndNoIndexOutsideThemHasAName(String sql,
            List<String> expected) {
        long statement = db.prepare(sql);
        int count = expected.size();
        assertEquals(count, nativeGetColumnCount(statement));
        assertEquals(expected, names(statement));
        assertNoColumnAt(statement, -1, count, count + 1, Integer.MIN_VALUE, Integer.MAX_VALUE);
    }

    static Stream<Arguments> statesWithoutARow() {
        return Stream.of(
                Arguments.of("freshly prepared", (Reach) (db, statement) -> {}),
                Arguments.of("after the end", (Reach) (db, statement) -> {
                    assertTrue(nativeStep(statement));
                    assertFalse(nativeStep(statement));
                }),
                Arguments.of("after a reset", (Reach) (db, statement) -> {
                    assertTrue(nativeStep(statement));
                    nativeReset(statement);
                }),
                Arguments.of("on a row after another statement finished", (Reach) (db, statement) -> {
                    long other = db.prepare("SELECT 1 WHERE 0");
                    assertTrue(nativeStep(statement));
                    assertFalse(nativeStep(other));
                }),
                Arguments.of("on a row after a bind on another statement", (Reach) (db, statement) -> {
                    long other = db.prepare("SELECT ?1");
                    assertTrue(nativeStep(statement));
                    nativeBindLong(other, 1, 1);
                }));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("statesWithoutARow")
    void namesAreReadWhereTheValueReadersRaiseNoRow(String state, Reach reach) {
        long statement = db.prepare("SELECT a AS First, b AS Second FROM t");
        reach.from(db, statement);
        assertEquals(2, nativeGetColumnCount(statement));
        assertEquals(List.of("First", "Second"), names(statement));
        assertNoColumnAt(statement, -1, 2);
        assertRaises(21, NO_ROW, () -> nativeGetColumnType(statement, 0));
    }

    @Test
    void readingTheCountAndTheNamesOnARowLeavesTheRowReadable() {
        long statement = db.prepare("SELECT a AS First, b AS Second FROM t");
        assertTrue(nativeStep(statement));
        assertEquals(List.of("First", "Second"), names(statement));
        assertNoColumnAt(statement, 2);
        assertEquals(1, nativeGetLong(statement, 0));
        assertEquals(List.of("First", "Second"), names(statement));
        assertEquals(2, nativeGetLong(statement, 1));
    }

    @ParameterizedTest
    @ValueSource(strings = {
        "\u00e9t\u00e9", "\u540d\u524d", "\u20ac",
        "\ud83d\ude00", "a\ud83d\ude00b\u20ac", "\ud834\udd1e\ud834\udd1e", "\udbff\udfff\u0080z"})
    void aNameArrivesIntactWhateverItsCharacters(String name) {
        db.exec("CREATE TABLE u(\"" + name + "\" INTEGER, last)");
        long aliased = db.prepare("SELECT 0 AS first, 1 AS \"" + name + "\", 2 AS last");
        long fromTable = db.prepare("SELECT * FROM u");
        long expression = db.prepare("SELECT '" + name + "', 2 AS last");
        assertEquals(List.of("first", name, "last"), names(aliased));
        assertEquals(List.of(name, "last"), names(fromTable));
        assertEquals(List.of("'" + name + "'", "last"), names(expression));
    }

    @Test
    void aLongNameOfCharactersBeyondTheBmpArrivesIntact() {
        String name = "\ud83d\ude00x".repeat(1000);
        long statement = db.prepare("SELECT 1 AS \"" + name + "\", 2 AS after");
        assertEquals(List.of(name, "after"), names(statement));
    }
}
