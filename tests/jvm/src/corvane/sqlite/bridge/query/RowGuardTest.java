package corvane.sqlite.bridge.query;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.bridge.Sql.assertRaises;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import corvane.sqlite.bridge.query.Reader.Bytes;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The readers read only while the statement's connection last produced a row, and only at an index
 * of one of the statement's result columns. The connection's last result is shared by all of its
 * statements, so calls on one statement decide whether another can be read.
 */
class RowGuardTest {
    private static final int[] ANY_INDEX = {0, 1, -1, 2, Integer.MIN_VALUE, Integer.MAX_VALUE};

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

    private static void assertNoRowAtAnyIndex(long statement) {
        for (Reader reader : Reader.values()) {
            for (int index : ANY_INDEX) {
                assertRaises(21, NO_ROW, () -> reader.read(statement, index));
            }
        }
    }

    /** Puts a statement of "SELECT 42, 'x'" into a state in which it stands on no row. */
    enum NoRow {
        FRESHLY_PREPARED {
            @Override
            void enter(long statement) {}
        },
        FINISHED {
            @Override
            void enter(long statement) {
                assertTrue(nativeStep(statement));
                assertFalse(nativeStep(statement));
            }
        },
        RESET_ON_A_ROW {
            @Override
            void enter(long statement) {
                assertTrue(nativeStep(statement));
                nativeReset(statement);
            }
        },
        RESET_AFTER_FINISHING {
            @Override
            void enter(long statement) {
                assertTrue(nativeStep(statement));
                assertFalse(nativeStep(statement));
                nativeReset(statement);
            }
        };

        abstract void enter(long statement);
    }

    @ParameterizedTest
    @EnumSource(NoRow.class)
    void aStatementOnNoRowReadsNoRowWhateverTheIndex(NoRow state) {
        long statement = db.prepare("SELECT 42, 'x'");
        state.enter(statement);
        assertNoRowAtAnyIndex(statement);
    }

    /** Each reader on "SELECT 1, 2.5, 'three'": what it gives for the first and the last column. */
    static Stream<Arguments> firstAndLastColumns() {
        return Stream.of(
                Arguments.of(Reader.BLOB, new Bytes("31"), new Bytes("7468726565")),
                Arguments.of(Reader.TEXT, "1", "three"),
                Arguments.of(Reader.DOUBLE, 1.0, 0.0),
                Arguments.of(Reader.LONG, 1L, 0L),
                Arguments.of(Reader.TYPE, 1, 3));
    }

    @ParameterizedTest
    @MethodSource("firstAndLastColumns")
    void onARowIndicesOutsideTheColumnsRaiseRangeAndLeaveTheRowReadable(Reader reader, Object first, Object last) {
        long statement = db.prepare("SELECT 1, 2.5, 'three'");
        assertTrue(nativeStep(statement));
        for (int index : new int[] {-1, Integer.MIN_VALUE, 3, Integer.MAX_VALUE, 4, -3}) {
            assertRaises(25, RANGE, () -> reader.read(statement, index));
            assertEquals(last, reader.read(statement, 2));
        }
        assertEquals(first, reader.read(statement, 0));
        assertEquals(last, reader.read(statement, 2));
        assertEquals(first, reader.read(statement, 0));
    }

    @Test
    void aRowReadsAnyNumberOfTimesInAnyOrderUntilTheNextStep() {
        long statement = db.prepare("SELECT column1, column2 FROM (VALUES (1, 'one'), (2, 'two'))");
        assertTrue(nativeStep(statement));
        for (int round = 0; round < 3; round++) {
            assertEquals("one", nativeGetText(statement, 1));
            assertEquals(1, nativeGetLong(statement, 0));
            assertEquals(3, nativeGetColumnType(statement, 1));
            assertEquals("column1", nativeGetColumnName(statement, 0));
            assertEquals(1.0, nativeGetDouble(statement, 0));
            assertEquals(2, nativeGetColumnCount(statement));
        }
        assertTrue(nativeStep(statement));
        assertEquals("two", nativeGetText(statement, 1));
        assertFalse(nativeStep(statement));
        assertNoRowAtAnyIndex(statement);
    }

    /** A call made after statement a was stepped to its first row and before a is read; b is another statement. */
    interface Between {
        void call(Database db, long a, long b);
    }

    static Stream<Arguments> callsThatEndTheRowForEveryStatement() {
        return Stream.of(
                Arguments.of("another statement is prepared", (Between) (db, a, b) -> db.prepare("SELECT 3")),
                Arguments.of("a text holding no statement is prepared",
                        (Between) (db, a, b) -> assertEquals(0, nativePrepare(db.connection, "-- nothing"))),
                Arguments.of("a text the engine refuses is prepared", (Between) (db, a, b) ->
                        assertRaises(1, NO_SUCH_TABLE + "missing", () -> nativePrepare(db.connection, "SELECT * FROM missing"))),
                Arguments.of("another statement is stepped to its end", (Between) (db, a, b) -> {
                    assertTrue(nativeStep(b));
                    assertTrue(nativeStep(b));
                    assertFalse(nativeStep(b));
                }),
                Arguments.of("an insert is stepped", (Between) (db, a, b) ->
                        assertFalse(nativeStep(db.prepare("INSERT INTO t VALUES (1)")))),
                Arguments.of("another statement is bound", (Between) (db, a, b) -> nativeBindLong(b, 1, 5)),
                Arguments.of("another statement that was stepped is reset", (Between) (db, a, b) -> {
                    assertTrue(nativeStep(b));
                    nativeReset(b);
                }),
                Arguments.of("another statement that was stepped is closed", (Between) (db, a, b) -> {
                    assertTrue(nativeStep(b));
                    db.close(b);
                }));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("callsThatEndTheRowForEveryStatement")
    void aCallOnTheConnectionThatLeavesAnotherResultMakesReadsOfAStatementOnARowRaiseNoRow(String description,
            Between call) {
        long a = db.prepare("SELECT column1 FROM (VALUES (10), (20))");
        long b = db.prepare("SELECT column1 + ?1 FROM (VALUES (1), (2))");
        assertTrue(nativeStep(a));

        call.call(db, a, b);
        assertNoRowAtAnyIndex(a);
        assertEquals("column1", nativeGetColumnName(a, 0));

        assertTrue(nativeStep(a));
        assertEquals(20, nativeGetLong(a, 0));
    }

    static Stream<Arguments> callsThatLeaveTheRowReadable() {
        return Stream.of(
                Arguments.of("the column count of another statement is read",
                        (Between) (db, a, b) -> assertEquals(1, nativeGetColumnCount(b))),
                Arguments.of("a column name of another statement is read",
                        (Between) (db, a, b) -> assertEquals("x", nativeGetColumnName(b, 0))),
                Arguments.of("a column name of another statement is asked at a bad index",
                        (Between) (db, a, b) -> assertRaises(25, RANGE, () -> nativeGetColumnName(b, 1))),
                Arguments.of("the bindings of another statement are cleared",
                        (Between) (db, a, b) -> nativeClearBindings(b)),
                Arguments.of("the bindings of the statement itself are cleared",
                        (Between) (db, a, b) -> nativeClearBindings(a)),
                Arguments.of("another statement never stepped is reset", (Between) (db, a, b) -> nativeReset(b)),
                Arguments.of("another statement never stepped is closed", (Between) (db, a, b) -> db.close(b)),
                Arguments.of("the statement itself is read at a bad index",
                        (Between) (db, a, b) -> assertRaises(25, RANGE, () -> nativeGetLong(a, 1))),
                Arguments.of("another statement is read at a bad index",
                        (Between) (db, a, b) -> assertRaises(25, RANGE, () -> nativeGetText(b, 1))),
                Arguments.of("statement handle zero is read",
                        (Between) (db, a, b) -> assertRaises(21, NO_ROW, () -> nativeGetLong(0, 0))),
                Arguments.of("statement handle zero is stepped, reset and closed", (Between) (db, a, b) -> {
                    assertRaises(21, OUT_OF_MEMORY, () -> nativeStep(0));
                    nativeReset(0);
                    nativeClose(0);
                }),
                Arguments.of("a statement on another connection is stepped to its end", (Between) (db, a, b) -> {
                    try (Database other = Database.inMemory()) {
                        long statement = other.prepare("SELECT 1");
                        assertTrue(nativeStep(statement));
                        assertFalse(nativeStep(statement));
                    }
                }));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("callsThatLeaveTheRowReadable")
    void aCallThatLeavesTheConnectionsResultAloneLeavesAStatementOnARowReadable(String description, Between call) {
        long a = db.prepare("SELECT column1 FROM (VALUES (10), (20))");
        long b = db.prepare("SELECT column1 + ?1 AS x FROM (VALUES (1), (2))");
        nativeBindLong(b, 1, 0);
        assertTrue(nativeStep(a));

        call.call(db, a, b);
        assertEquals(10, nativeGetLong(a, 0));
        assertEquals(1, nativeGetColumnType(a, 0));
        assertEquals("10", nativeGetText(a, 0));
    }

    static Stream<Arguments> statesAndReaders() {
        return Stream.of(NoRow.values()).flatMap(state ->
                Stream.of(Reader.values()).map(reader -> Arguments.of(state, reader)));
    }

    /**
     * While another statement of the connection stands on a row, a statement on no row passes both
     * checks; the engine answers as for an SQL NULL and leaves a range error as the connection's last
     * result, so every read on the connection then raises no row until a step produces a row again.
     */
    @ParameterizedTest(name = "{0}, {1}")
    @MethodSource("statesAndReaders")
    void whileAnotherStatementStandsOnARowAStatementOnNoRowReadsNullOnceAndThenNoRow(NoRow state, Reader reader) {
        long a = db.prepare("SELECT 42, 'x'");
        state.enter(a);
        long b = db.prepare("SELECT column1 FROM (VALUES (7), (8))");
        assertTrue(nativeStep(b));

        assertEquals(reader.ofNull, reader.read(a, 1));
        assertNoRowAtAnyIndex(a);
        assertNoRowAtAnyIndex(b);

        assertTrue(nativeStep(b));
        assertEquals(8, nativeGetLong(b, 0));
    }

    @ParameterizedTest
    @EnumSource(Reader.class)
    void whileAnotherStatementStandsOnARowAStatementWithoutResultColumnsRaisesRangeAtEveryIndex(Reader reader) {
        long insert = db.prepare("INSERT INTO t VALUES (1)");
        long query = db.prepare("SELECT 7");
        assertTrue(nativeStep(query));
        for (int index : ANY_INDEX) {
            assertRaises(25, RANGE, () -> reader.read(insert, index));
        }
        assertEquals(7, nativeGetLong(query, 0));
    }
}
