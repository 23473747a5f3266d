package corvane.sqlite.bridge.reliability;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import corvane.sqlite.SQLiteException;
import corvane.sqlite.bridge.Database;
import corvane.sqlite.bridge.Sql;
import corvane.sqlite.bridge.bind.Binder;
import corvane.sqlite.bridge.query.Reader;
import corvane.sqlite.bridge.query.Reader.Bytes;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HexFormat;
import java.util.List;
import java.util.Map;
import java.util.stream.IntStream;
import java.util.stream.LongStream;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every native, given what a careless caller could pass, raises an SQLiteException with a code and
 * a text or gives a definite value; none crashes the JVM or trips its JNI check.
 */
class CarelessInputTest {
    /** One call on a scratch database; void natives give null. */
    interface Call {
        Object on(Database db);
    }

    interface VoidCall {
        void on(Database db);
    }

    private static Call nothingBack(VoidCall call) {
        return db -> {
            call.on(db);
            return null;
        };
    }

    /** What a call does: return a value, or raise an exception with this message. */
    record Outcome(Object value, String raised) {
        static final Outcome NOTHING = returns(null);

        static Outcome returns(Object value) {
            return new Outcome(value, null);
        }

        static Outcome raises(int code, String text) {
            return new Outcome(null, Sql.message(code, text));
        }

        @Override
        public String toString() {
            return raised != null ? "raises \"" + raised + "\"" : "gives " + value;
        }
    }

    private static Arguments row(String call, Call body, Outcome outcome) {
        return Arguments.of(call + ": " + outcome, body, outcome);
    }

    private static void check(Call call, Outcome expected) {
        try (Database db = Database.inMemory()) {
            if (expected.raised() != null) {
                SQLiteException raised = assertThrows(SQLiteException.class, () -> call.on(db));
                assertEquals(expected.raised(), raised.getMessage());
            } else {
                assertEquals(expected.value(), call.on(db));
            }
        }
    }

    // ---- handle 0 ----------------------------------------------------------

    /** Handles that reach the engine as a null pointer: 0, and on a 32-bit JVM any with only high bits. */
    private static LongStream nullHandles() {
        return Sql.is32Bit() ? LongStream.of(0, 1L << 32, 0xFFFF_FFFF_0000_0000L) : LongStream.of(0);
    }

    /** The indices tried on a null handle: the first parameter's, the first column's, and none of either. */
    private static final int[] ANY_INDEX = {1, 0, -1, 2, Integer.MIN_VALUE, Integer.MAX_VALUE};

    private static Stream<Arguments> callsOnANullHandle() {
        return nullHandles().boxed().flatMap(handle -> {
            String h = String.format("%#x", handle);
            long s = handle;
            return Stream.of(
                    Stream.of(
                            row("nativePrepare(" + h + ", \"SELECT 1\")", db -> nativePrepare(s, "SELECT 1"),
                                    Outcome.raises(21, OUT_OF_MEMORY)),
                            row("connection nativeClose(" + h + ")",
                                    nothingBack(db -> WrenfoldSQLiteConnectionKt.nativeClose(s)), Outcome.NOTHING)),
                    Stream.of(Binder.values()).flatMap(binder -> IntStream.of(ANY_INDEX).mapToObj(index -> row(
                            binder + " bind at " + index + " of " + h, nothingBack(db -> binder.bind(s, index)),
                            Outcome.raises(21, OUT_OF_MEMORY)))),
                    Stream.of(
                            row("nativeStep(" + h + ")", db -> nativeStep(s), Outcome.raises(21, OUT_OF_MEMORY)),
                            row("nativeStep(" + h + ") after a failed one", db -> {
                                assertThrows(SQLiteException.class, () -> nativeStep(s));
                                return nativeStep(s);
                            }, Outcome.raises(21, OUT_OF_MEMORY))),
                    Stream.of(Reader.values()).flatMap(reader -> IntStream.of(ANY_INDEX).boxed().flatMap(index -> Stream.of(
                            row(reader + " at " + index + " of " + h, db -> reader.read(s, index),
                                    Outcome.raises(21, NO_ROW)),
                            // The other statement's row is the connection's last result, not that of a null handle.
                            row(reader + " at " + index + " of " + h + " while another statement stands on a row", db -> {
                                long other = db.onRow("SELECT 1");
                                try {
                                    return reader.read(s, index);
                                } finally {
                                    assertEquals(1L, nativeGetLong(other, 0));
                                }
                            }, Outcome.raises(21, NO_ROW))))),
                    Stream.of(row("nativeGetColumnCount(" + h + ")", db -> nativeGetColumnCount(s), Outcome.returns(0))),
                    IntStream.of(ANY_INDEX).mapToObj(index -> row("nativeGetColumnName(" + h + ", " + index + ")",
                            db -> nativeGetColumnName(s, index), Outcome.raises(25, RANGE))),
                    Stream.of(
                            row("nativeReset(" + h + ")", nothingBack(db -> nativeReset(s)), Outcome.NOTHING),
                            row("nativeClearBindings(" + h + ")", nothingBack(db -> nativeClearBindings(s)), Outcome.NOTHING),
                            row("statement nativeClose(" + h + ")", nothingBack(db -> nativeClose(s)), Outcome.NOTHING)))
                    .flatMap(rows -> rows);
        });
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("callsOnANullHandle")
    void aNullHandleRaisesOrDoesNothingButNeverReachesMemory(String name, Call call, Outcome expected) {
        check(call, expected);
    }

    // ---- null strings and arrays --------------------------------------------

    private static Stream<Arguments> callsWithNull() {
        return Stream.of(
                row("nativeOpen(null)", db -> nativeOpen(null), Outcome.raises(21, null)),
                row("nativePrepare(connection, null)", db -> nativePrepare(db.connection, null),
                        Outcome.raises(21, MISUSE)),
                row("nativePrepare(connection, null), then SELECT 1", db -> {
                    assertThrows(SQLiteException.class, () -> nativePrepare(db.connection, null));
                    return db.scalar("SELECT 1");
                }, Outcome.returns("1")),
                row("nativePrepare(0, null)", db -> nativePrepare(0, null), Outcome.raises(21, MISUSE)),
                row("nativeBindText(statement, 1, null)",
                        nothingBack(db -> nativeBindText(db.prepare("SELECT ?1"), 1, null)), Outcome.raises(21, MISUSE)),
                row("nativeBindBlob(statement, 1, null)",
                        nothingBack(db -> nativeBindBlob(db.prepare("SELECT ?1"), 1, null)), Outcome.raises(21, MISUSE)),
                row("nativeBindText(0, 1, null)", nothingBack(db -> nativeBindText(0, 1, null)), Outcome.raises(21, MISUSE)),
                row("nativeBindBlob(0, 1, null)", nothingBack(db -> nativeBindBlob(0, 1, null)), Outcome.raises(21, MISUSE)),
                row("a null text keeps an earlier long", db -> {
                    long statement = db.prepare("SELECT ?1");
                    nativeBindLong(statement, 1, 7);
                    assertThrows(SQLiteException.class, () -> nativeBindText(statement, 1, null));
                    nativeStep(statement);
                    return nativeGetLong(statement, 0);
                }, Outcome.returns(7L)),
                row("a null text keeps an earlier text", db -> {
                    long statement = db.prepare("SELECT ?1");
                    nativeBindText(statement, 1, "earlier");
                    assertThrows(SQLiteException.class, () -> nativeBindText(statement, 1, null));
                    nativeStep(statement);
                    return nativeGetText(statement, 0);
                }, Outcome.returns("earlier")),
                row("a null byte array keeps an earlier long", db -> {
                    long statement = db.prepare("SELECT ?1");
                    nativeBindLong(statement, 1, 7);
                    assertThrows(SQLiteException.class, () -> nativeBindBlob(statement, 1, null));
                    nativeStep(statement);
                    return nativeGetLong(statement, 0);
                }, Outcome.returns(7L)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("callsWithNull")
    void aNullStringOrArrayRaisesMisuse(String name, Call call, Outcome expected) {
        check(call, expected);
    }

    // ---- indices in every state of a statement --------------------------------

    private static final String TWO_COLUMNS = "SELECT 42 AS a, 43 AS b";
    private static final int[] INDICES = {Integer.MIN_VALUE, -1, 0, 1, 2, 3, Integer.MAX_VALUE};

    /** The states in which a careless caller holds a statement. */
    enum State {
        ON_ROW, NEVER_STEPPED, FINISHED, OF_CLOSED_CONNECTION;

        long of(Database db, String sql) {
            switch (this) {
                case ON_ROW:
                    return db.onRow(sql);
                case NEVER_STEPPED:
                    return db.prepare(sql);
                case FINISHED:
                    return db.finished(sql);
                default:
                    return db.ofClosedConnection(sql);
            }
        }
    }

    /** What each reader gives for the columns of TWO_COLUMNS on its row. */
    private static final Map<Reader, List<Object>> ON_ROW = Map.of(
            Reader.BLOB, List.of(new Bytes("3432"), new Bytes("3433")),
            Reader.TEXT, List.of("42", "43"),
            Reader.DOUBLE, List.of(42.0, 43.0),
            Reader.LONG, List.of(42L, 43L),
            Reader.TYPE, List.of(1, 1));
    /** The names of the columns of TWO_COLUMNS, which read on a row and off it. */
    private static final List<Object> NAMES = List.of("a", "b");

    private static Outcome atColumn(List<Object> values, int index) {
        return index >= 0 && index < values.size() ? Outcome.returns(values.get(index)) : Outcome.raises(25, RANGE);
    }

    private static Stream<Arguments> readsAtEveryIndexInEveryState() {
        return Stream.of(State.values()).flatMap(state -> Stream.concat(
                Stream.of(Reader.values()).flatMap(reader -> IntStream.of(INDICES).filter(index -> index != 3)
                        .mapToObj(index -> row(reader + " at " + index + ", " + state,
                                db -> reader.read(state.of(db, TWO_COLUMNS), index),
                                state == State.ON_ROW ? atColumn(ON_ROW.get(reader), index) : Outcome.raises(21, NO_ROW)))),
                IntStream.of(INDICES).filter(index -> index != 3)
                        .mapToObj(index -> row("NAME at " + index + ", " + state,
                                db -> nativeGetColumnName(state.of(db, TWO_COLUMNS), index),
                                atColumn(NAMES, index)))));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("readsAtEveryIndexInEveryState")
    void aReadGivesTheValueOnlyOnARowAndAtAColumnAndOtherwiseRaises(String name, Call call, Outcome expected) {
        check(call, expected);
    }

    private static Outcome bindOutcome(State state, int index) {
        switch (state) {
            case ON_ROW:
            case FINISHED:
                return Outcome.raises(21, MISUSE);
            default:
                boolean parameter = index >= 1 && index <= 2;
                // A closed connection's text for every failure is the engine's misuse text.
                return parameter ? Outcome.NOTHING
                        : Outcome.raises(25, state == State.OF_CLOSED_CONNECTION ? MISUSE : RANGE);
        }
    }

    private static Stream<Arguments> bindsAtEveryIndexInEveryState() {
        return Stream.of(State.values()).flatMap(state -> Stream.of(Binder.values()).flatMap(binder ->
                IntStream.of(INDICES).mapToObj(index -> row(
                        binder + " bind at " + index + ", " + state,
                        nothingBack(db -> binder.bind(state.of(db, "SELECT ?1, ?2"), index)),
                        bindOutcome(state, index)))));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("bindsAtEveryIndexInEveryState")
    void aBindSucceedsOnlyBeforeAStepAndAtAParameterAndOtherwiseRaises(String name, Call call, Outcome expected) {
        check(call, expected);
    }

    private static Stream<Arguments> callsOnAClosedConnectionsStatement() {
        return Stream.of(
                row("nativeStep", db -> nativeStep(db.ofClosedConnection(TWO_COLUMNS)), Outcome.returns(true)),
                row("nativeGetLong after a step", db -> {
                    long statement = db.ofClosedConnection(TWO_COLUMNS);
                    nativeStep(statement);
                    return nativeGetLong(statement, 0);
                }, Outcome.raises(21, NO_ROW)),
                row("nativeGetColumnCount", db -> nativeGetColumnCount(db.ofClosedConnection(TWO_COLUMNS)),
                        Outcome.returns(2)),
                row("nativeReset after a step", nothingBack(db -> {
                    long statement = db.ofClosedConnection(TWO_COLUMNS);
                    nativeStep(statement);
                    nativeReset(statement);
                }), Outcome.NOTHING),
                row("nativeClearBindings", nothingBack(db -> nativeClearBindings(db.ofClosedConnection("SELECT ?1"))),
                        Outcome.NOTHING),
                row("nativeStep of a failing statement", db -> nativeStep(db.ofClosedConnection("SELECT abs(-9223372036854775808)")),
                        Outcome.raises(1, MISUSE)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("callsOnAClosedConnectionsStatement")
    void aStatementOfAClosedConnectionRunsButNoValueOfItCanBeRead(String name, Call call, Outcome expected) {
        check(call, expected);
    }

    // ---- text that is not well-formed UTF-16 -----------------------------------

    private static String firstText(Database db, String sql) {
        return nativeGetText(db.onRow(sql), 0);
    }

    private static String boundAndReadBack(Database db, String value) {
        long statement = db.prepare("SELECT ?1");
        nativeBindText(statement, 1, value);
        nativeStep(statement);
        return nativeGetText(statement, 0);
    }

    /*
     * The engine reads a surrogate as the first of a pair whatever follows it, so it swallows the
     * next unit (here the closing quote, or the letter after it) into a character beyond U+FFFF;
     * a surrogate at the end of the text stays alone. It reads back as U+FFFD from a value; in a
     * name or a message the engine holds its three-byte form, which begins no UTF-8 sequence, so
     * each of the three bytes reads as U+FFFD.
     */
    private static final String ENCODED_SURROGATE = "\uFFFD\uFFFD\uFFFD";

    private static Stream<Arguments> textsWithLoneSurrogates() {
        return Stream.of(
                row("SQL \"SELECT '\\uD800'\"", db -> db.prepare("SELECT '\uD800'"),
                        Outcome.raises(1, "unrecognized token: \"'\uD800\uDC27\"")),
                row("SQL \"SELECT \\uDC00\"", db -> db.prepare("SELECT \uDC00"),
                        Outcome.raises(1, "no such column: " + ENCODED_SURROGATE)),
                row("SQL \"\\uD800\"", db -> db.prepare("\uD800"),
                        Outcome.raises(1, "near \"" + ENCODED_SURROGATE + "\": syntax error")),
                row("SQL \"SELECT * FROM x\\uDC00y\"", db -> db.prepare("SELECT * FROM x\uDC00y"),
                        Outcome.raises(1, NO_SUCH_TABLE + "x\uD800\uDC79")),
                row("literal 'a\\uD800b'", db -> firstText(db, "SELECT 'a\uD800b'"), Outcome.returns("a\uD800\uDC62")),
                row("alias \"\\uD800x\"", db -> nativeGetColumnName(db.prepare("SELECT 1 AS \"\uD800x\""), 0),
                        Outcome.returns("\uD800\uDC78")),
                row("alias \\uD800 at the end", db -> nativeGetColumnName(db.prepare("SELECT 1 AS \uD800"), 0),
                        Outcome.returns(ENCODED_SURROGATE)),
                row("alias \\uDC00 at the end", db -> nativeGetColumnName(db.prepare("SELECT 1 AS \uDC00"), 0),
                        Outcome.returns(ENCODED_SURROGATE)),
                row("bound \"\\uD800\"", db -> boundAndReadBack(db, "\uD800"), Outcome.returns("\uFFFD")),
                row("bound \"x\\uDC00\"", db -> boundAndReadBack(db, "x\uDC00"), Outcome.returns("x\uFFFD")),
                row("bound \"a\\uD800b\"", db -> boundAndReadBack(db, "a\uD800b"), Outcome.returns("a\uD800\uDC62")),
                row("bound \"\\uDC00\\uD800\"", db -> boundAndReadBack(db, "\uDC00\uD800"), Outcome.returns("\uD800\uDC00")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("textsWithLoneSurrogates")
    void aLoneSurrogateInSqlOrInABoundTextGivesTheEnginesReadingOfIt(String name, Call call, Outcome expected) {
        check(call, expected);
    }

    // ---- engine texts that are not UTF-8 ------------------------------------------

    /** The name of the one column of a table whose schema, written by another program, holds these bytes. */
    private static String columnNameFromSchema(String hexOfName) {
        Path file;
        try {
            file = Files.createTempFile("schema", ".db");
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        try (Database writer = Database.open(file.toString())) {
            writer.exec("CREATE TABLE t(x)");
            writer.exec("PRAGMA writable_schema=ON");
            writer.exec("UPDATE sqlite_schema SET sql = CAST(x'" + HexFormat.of().formatHex("CREATE TABLE t(".getBytes(StandardCharsets.US_ASCII))
                    + hexOfName + "29' AS TEXT) WHERE name = 't'");
        }
        try (Database reader = Database.open(file.toString())) {
            return nativeGetColumnName(reader.prepare("SELECT * FROM t"), 0);
        }
    }

    /*
     * A text that the engine quotes from a value or a schema can hold bytes that begin no UTF-8
     * sequence. Handed to ThrowNew or NewStringUTF as they are, such bytes are not valid JNI input:
     * HotSpot reads a stray continuation byte as nothing and loses what follows it ("near
     * 'a\x9eb'" arrived as "near 'ab"), and Android's checked JNI aborts the process. Each such
     * byte arrives as U+FFFD instead.
     */
    private static Stream<Arguments> engineTextsWithBytesThatAreNotUtf8() {
        return Stream.of(
                row("message quoting the byte 9e", db -> db.onRow("SELECT json_extract('{}', CAST(x'24619e62' AS TEXT))"),
                        Outcome.raises(1, "JSON path error near 'a\uFFFDb'")),
                row("message quoting the byte ff", db -> db.onRow("SELECT json_extract('{}', CAST(x'2461ff62' AS TEXT))"),
                        Outcome.raises(1, "JSON path error near 'a\uFFFDb'")),
                row("column name ending in the byte 9e", db -> columnNameFromSchema("6361669e"),
                        Outcome.returns("caf\uFFFD")),
                row("column name with the byte e9 inside", db -> columnNameFromSchema("6361e966"),
                        Outcome.returns("ca\uFFFDf")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("engineTextsWithBytesThatAreNotUtf8")
    void anEngineTextWithBytesThatAreNotUtf8ArrivesWholeWithEachSuchByteReadAsAReplacementCharacter(
            String name, Call call, Outcome expected) {
        check(call, expected);
    }
}
