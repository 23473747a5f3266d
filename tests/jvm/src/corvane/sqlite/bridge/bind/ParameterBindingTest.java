package corvane.sqlite.bridge.bind;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.bridge.Sql.assertRaises;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import java.util.List;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;

class ParameterBindingTest {
    /** A call made between a step of statement a and a read of a's row; b is another statement. */
    interface Between {
        void call(long a, long b);
    }

    private Database db;

    @BeforeEach
    void open() {
        db = Database.inMemory();
    }

    @AfterEach
    void close() {
        db.close();
    }

    @ParameterizedTest
    @EnumSource(Binder.class)
    void theFirstAndTheLastParameterBindAndTheRestStayNull(Binder binder) {
        long statement = db.prepare("SELECT ?1, ?2, ?3");
        binder.bind(statement, 1);
        binder.bind(statement, 3);
        assertEquals(List.of(binder.bound, Cell.NULL, binder.bound), Cell.nextRow(statement));
    }

    static Stream<Arguments> bindersAndIndicesOutsideThreeParameters() {
        return Stream.of(Binder.values()).flatMap(binder ->
                IntStream.of(0, -1, 4, Integer.MAX_VALUE).mapToObj(index -> Arguments.of(binder, index)));
    }

    @ParameterizedTest(name = "{0} at {1}")
    @MethodSource("bindersAndIndicesOutsideThreeParameters")
    void anIndexOutsideTheParametersRaisesRangeAndChangesNoValue(Binder binder, int index) {
        long statement = db.prepare("SELECT ?1, ?2, ?3");
        nativeBindLong(statement, 1, 7);
        nativeBindText(statement, 3, "kept");
        assertRaises(25, RANGE, () -> binder.bind(statement, index));
        assertEquals(List.of(Cell.integer(7), Cell.NULL, Cell.text("kept")), Cell.nextRow(statement));
    }

    static Stream<Arguments> bindersAndWhetherTheStatementFinished() {
        return Stream.of(Binder.values()).flatMap(binder ->
                Stream.of(Arguments.of(binder, false), Arguments.of(binder, true)));
    }

    @ParameterizedTest(name = "{0}, statement finished: {1}")
    @MethodSource("bindersAndWhetherTheStatementFinished")
    void aBindAfterAStepRaisesMisuseWhateverTheIndexUntilTheStatementIsReset(Binder binder, boolean finished) {
        long statement = db.prepare("SELECT ?1");
        nativeBindLong(statement, 1, 7);
        assertTrue(nativeStep(statement));
        if (finished) {
            assertFalse(nativeStep(statement));
        }
        for (int index : new int[] {1, 0, -1, 2}) {
            assertRaises(21, MISUSE, () -> binder.bind(statement, index));
        }
        nativeReset(statement);
        assertEquals(List.of(Cell.integer(7)), Cell.nextRow(statement));

        binder.bind(statement, 1);
        assertEquals(List.of(binder.bound), Cell.nextRow(statement));
    }

    interface Bind {
        void at(long statement, int index);
    }

    static byte[] everyByte() {
        byte[] bytes = new byte[256];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = (byte) i;
        }
        return bytes;
    }

    static Stream<Arguments> values() {
        StringBuilder everyByteHex = new StringBuilder();
        for (int i = 0; i < 256; i++) {
            everyByteHex.append(String.format("%02x", i));
        }
        return Stream.of(
                Arguments.of("an empty byte array", (Bind) (s, i) -> nativeBindBlob(s, i, new byte[0]),
                        Cell.blob(""), "blob"),
                Arguments.of("every byte value", (Bind) (s, i) -> nativeBindBlob(s, i, everyByte()),
                        Cell.blob(everyByteHex.toString()), "blob"),
                Arguments.of("an empty string", (Bind) (s, i) -> nativeBindText(s, i, ""),
                        Cell.text(""), "text"),
                Arguments.of("a string holding U+0000", (Bind) (s, i) -> nativeBindText(s, i, "a\u0000b\u0000"),
                        Cell.text("a\u0000b\u0000"), "text"),
                Arguments.of("a string beyond the BMP", (Bind) (s, i) -> nativeBindText(s, i, "\u20ac\ud83d\ude00\u00e9"),
                        Cell.text("\u20ac\ud83d\ude00\u00e9"), "text"),
                Arguments.of("NaN", (Bind) (s, i) -> nativeBindDouble(s, i, Double.NaN),
                        Cell.NULL, "null"),
                Arguments.of("positive infinity", (Bind) (s, i) -> nativeBindDouble(s, i, Double.POSITIVE_INFINITY),
                        Cell.real(Double.POSITIVE_INFINITY), "real"),
                Arguments.of("negative infinity", (Bind) (s, i) -> nativeBindDouble(s, i, Double.NEGATIVE_INFINITY),
                        Cell.real(Double.NEGATIVE_INFINITY), "real"),
                Arguments.of("the smallest positive double", (Bind) (s, i) -> nativeBindDouble(s, i, Double.MIN_VALUE),
                        Cell.real(Double.MIN_VALUE), "real"),
                Arguments.of("the largest double", (Bind) (s, i) -> nativeBindDouble(s, i, Double.MAX_VALUE),
                        Cell.real(Double.MAX_VALUE), "real"),
                Arguments.of("the smallest long", (Bind) (s, i) -> nativeBindLong(s, i, Long.MIN_VALUE),
                        Cell.integer(Long.MIN_VALUE), "integer"),
                Arguments.of("the largest long", (Bind) (s, i) -> nativeBindLong(s, i, Long.MAX_VALUE),
                        Cell.integer(Long.MAX_VALUE), "integer"),
                Arguments.of("null", (Bind) (s, i) -> nativeBindNull(s, i),
                        Cell.NULL, "null"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("values")
    void aBoundValueIsStoredWithItsTypeAndReadBackExactly(String description, Bind bind, Cell expected,
            String sqlType) {
        long statement = db.prepare("SELECT ?1, typeof(?1)");
        bind.at(statement, 1);
        assertEquals(List.of(expected, Cell.text(sqlType)), Cell.nextRow(statement));
    }

    @Test
    void aStringHoldingU0000ReachesTheEngineWithAllItsUnits() {
        long statement = db.prepare("SELECT hex(?1), hex(?2), hex(?3)");
        nativeBindText(statement, 1, "\u0000");
        nativeBindText(statement, 2, "a\u0000b");
        nativeBindText(statement, 3, "\u0000\ud83d\ude00\u0000");
        assertEquals(List.of(Cell.text("00"), Cell.text("610062"), Cell.text("00F09F988000")),
                Cell.nextRow(statement));
    }

    static Stream<Arguments> textsStartingLikeAByteOrderMark() {
        return Stream.of(
                Arguments.of("\ufeff", "EFBBBF"),
                Arguments.of("\ufeffab", "EFBBBF6162"),
                Arguments.of("\ufeff\ufeff", "EFBBBFEFBBBF"),
                Arguments.of("\ufffeab", "EFBFBE6162"),
                Arguments.of("\ufffe\u00e9\ud83d\ude00", "EFBFBEC3A9F09F9880"));
    }

    /** U+FEFF and U+FFFE are characters of a JVM string like any other, also as its first unit. */
    @ParameterizedTest(name = "{1}")
    @MethodSource("textsStartingLikeAByteOrderMark")
    void aStringStartingWithU_FEFFOrU_FFFEIsBoundWithAllItsUnitsInTheirOrder(String value, String utf8Hex) {
        long statement = db.prepare("SELECT hex(?1), length(?1)");
        nativeBindText(statement, 1, value);
        assertEquals(List.of(Cell.text(utf8Hex), Cell.integer(value.codePointCount(0, value.length()))),
                Cell.nextRow(statement));
    }

    @Test
    void boundValuesSurviveResetsUntilRebindingOrClearingTheBindings() {
        long statement = db.prepare("SELECT ?1, ?2, ?3, ?4, ?5");
        for (Binder binder : Binder.values()) {
            binder.bind(statement, binder.ordinal() + 1);
        }
        List<Cell> bound = Stream.of(Binder.values()).map(binder -> binder.bound).toList();
        assertEquals(bound, Cell.nextRow(statement));
        assertEquals(bound, Cell.nextRow(statement));

        nativeBindText(statement, 2, "new");
        assertEquals(List.of(bound.get(0), Cell.text("new"), bound.get(2), bound.get(3), bound.get(4)),
                Cell.nextRow(statement));

        nativeClearBindings(statement);
        assertEquals(List.of(Cell.NULL, Cell.NULL, Cell.NULL, Cell.NULL, Cell.NULL), Cell.nextRow(statement));

        nativeBindLong(statement, 4, -1);
        assertEquals(List.of(Cell.NULL, Cell.NULL, Cell.NULL, Cell.integer(-1), Cell.NULL),
                Cell.nextRow(statement));
    }

    static Stream<Arguments> callsThatMoveTheConnectionCode() {
        Stream<Arguments> successfulBinds = Stream.of(Binder.values()).map(binder ->
                Arguments.of("a successful " + binder + " bind on another statement",
                        (Between) (a, b) -> binder.bind(b, 1)));
        return Stream.concat(successfulBinds, Stream.of(
                Arguments.of("a failed bind on the stepped statement itself",
                        (Between) (a, b) -> assertRaises(21, MISUSE, () -> nativeBindLong(a, 1, 5))),
                Arguments.of("a bind at a bad index on another statement",
                        (Between) (a, b) -> assertRaises(25, RANGE, () -> nativeBindLong(b, 2, 5)))));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("callsThatMoveTheConnectionCode")
    void aBindBetweenAStepAndAReadMakesTheReadRaiseNoRowUntilTheNextStep(String description, Between call) {
        long a = db.prepare("SELECT column1 * ?1 FROM (VALUES (1), (2))");
        long b = db.prepare("SELECT ?1");
        nativeBindLong(a, 1, 10);
        assertTrue(nativeStep(a));
        assertEquals(10, nativeGetLong(a, 0));

        call.call(a, b);
        assertRaises(21, NO_ROW, () -> nativeGetLong(a, 0));
        assertRaises(21, NO_ROW, () -> nativeGetColumnType(a, 0));

        assertTrue(nativeStep(a));
        assertEquals(20, nativeGetLong(a, 0));
    }

    static Stream<Arguments> callsThatLeaveTheConnectionCodeAlone() {
        return Stream.of(
                Arguments.of("clearing the bindings of the stepped statement",
                        (Between) (a, b) -> nativeClearBindings(a)),
                Arguments.of("clearing the bindings of another statement",
                        (Between) (a, b) -> nativeClearBindings(b)),
                Arguments.of("a bind on statement handle zero",
                        (Between) (a, b) -> assertRaises(21, OUT_OF_MEMORY, () -> nativeBindLong(0, 1, 5))));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("callsThatLeaveTheConnectionCodeAlone")
    void aCallBetweenAStepAndAReadThatSetsNoResultLeavesTheRowReadable(String description, Between call) {
        long a = db.prepare("SELECT column1 * ?1 FROM (VALUES (1), (2))");
        long b = db.prepare("SELECT ?1");
        nativeBindLong(a, 1, 10);
        nativeBindLong(b, 1, 3);
        assertTrue(nativeStep(a));

        call.call(a, b);
        assertEquals(10, nativeGetLong(a, 0));
    }
}
