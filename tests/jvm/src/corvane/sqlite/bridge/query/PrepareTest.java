package corvane.sqlite.bridge.query;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.bridge.Sql.assertRaises;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import corvane.sqlite.bridge.Sql;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

class PrepareTest {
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
    @ValueSource(strings = {"", "   ", "\t\r\n", ";", " ; ;", "-- a comment", "/* a comment */",
            "-- a comment\n/* and another */ ;", "\u0000SELECT 1", "  \u0000SELECT 1", "-- c\u0000\nSELECT 1"})
    void aTextHoldingNoStatementGivesHandleZeroWithoutRaising(String sql) {
        assertEquals(0, nativePrepare(db.connection, sql));
        assertEquals(List.of(List.of("1")), db.rows("SELECT 1"));
    }

    static Stream<Arguments> twoStatementTexts() {
        return Stream.of(
                Arguments.of("SELECT 1; SELECT 2", List.of(List.of("1"))),
                Arguments.of("SELECT 1;SELECT 2;", List.of(List.of("1"))),
                Arguments.of("SELECT 1; this is not SQL at all", List.of(List.of("1"))),
                Arguments.of("SELECT 1; SELECT * FROM missing", List.of(List.of("1"))),
                Arguments.of("SELECT 1; '", List.of(List.of("1"))));
    }

    @ParameterizedTest
    @MethodSource("twoStatementTexts")
    void ofTwoStatementsOnlyTheFirstIsPreparedAndNothingIsSaidOfTheRest(String sql, List<List<String>> rows) {
        long statement = db.prepare(sql);
        assertEquals(rows, Sql.rows(statement));
    }

    @Test
    void ofTwoInsertsOnlyTheFirstRuns() {
        long statement = db.prepare("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)");
        assertFalse(nativeStep(statement));
        assertEquals(List.of(List.of("1")), db.rows("SELECT a FROM t"));
    }

    static Stream<Arguments> textsHoldingU0000() {
        return Stream.of(
                Arguments.of("SELECT 1\u0000, 2", List.of(List.of("1"))),
                Arguments.of("SELECT 1\u0000 this is not SQL", List.of(List.of("1"))),
                Arguments.of("SELECT 'a' \u0000|| 'b'", List.of(List.of("a"))),
                Arguments.of("SELECT 1 \u0000\u0000", List.of(List.of("1"))));
    }

    @ParameterizedTest
    @MethodSource("textsHoldingU0000")
    void onlyThePartBeforeTheFirstU0000IsPrepared(String sql, List<List<String>> rows) {
        long statement = db.prepare(sql);
        assertNotEquals(0, statement);
        assertEquals(rows, Sql.rows(statement));
    }

    @Test
    void aU0000InsideAStringLiteralEndsTheTextThere() {
        assertRaises(1, "unrecognized token: \"'a\"", () -> nativePrepare(db.connection, "SELECT 'a\u0000b'"));
    }

    static Stream<Arguments> refusedTexts() {
        return Stream.of(
                Arguments.of("SELECT * FROM missing", 1, NO_SUCH_TABLE + "missing"),
                Arguments.of("INSERT INTO \"Other Table\" VALUES (1)", 1, NO_SUCH_TABLE + "Other Table"),
                Arguments.of("SELECT b FROM t", 1, "no such column: b"),
                Arguments.of("SELEC 1", 1, "near \"SELEC\": syntax error"),
                Arguments.of("SELECT 1 FROM", 1, "incomplete input"),
                Arguments.of("SELECT * FROM missing\u0000 ignored", 1, NO_SUCH_TABLE + "missing"),
                // Names that the engine quotes in its text reach the message unchanged.
                Arguments.of("SELECT * FROM \"tabl\u00E9\uD83D\uDE00\"", 1, NO_SUCH_TABLE + "tabl\u00E9\uD83D\uDE00"),
                Arguments.of("SELECT * FROM \"two\nlines\"", 1, NO_SUCH_TABLE + "two\nlines"),
                Arguments.of("SELECT * FROM \"tab\there\"", 1, NO_SUCH_TABLE + "tab\there"),
                Arguments.of("SELECT * FROM \" \u00FC\u20AC\uFFFD\uD800\uDC00 \"", 1,
                        NO_SUCH_TABLE + " \u00FC\u20AC\uFFFD\uD800\uDC00 "));
    }

    @ParameterizedTest
    @MethodSource("refusedTexts")
    void aTextTheEngineRefusesRaisesItsCodeAndTextAndLeavesTheConnectionUsable(String sql, int code, String text) {
        assertRaises(code, text, () -> nativePrepare(db.connection, sql));
        db.exec("INSERT INTO t VALUES (5)");
        assertEquals(List.of(List.of("5")), db.rows("SELECT a FROM t"));
    }

    /*
     * A first U+FEFF is a byte-order mark, as in a file of SQL, and is dropped (the engine reads
     * any later one between tokens as white space); any other first unit is SQL. The engine would read the rest of a text behind a first U+FFFE byte-swapped:
     * the last text is "SELECT 42" so swapped, and must not run.
     */
    static Stream<Arguments> firstUnits() {
        String swapped = "\u5300\u4500\u4C00\u4500\u4300\u5400\u2000\u3400\u3200";
        return Stream.of(
                Arguments.of("a letter", "SELECT 42", List.of(List.of("42")), null),
                Arguments.of("U+FEFF", "\uFEFFSELECT 42", List.of(List.of("42")), null),
                Arguments.of("U+FEFF alone", "\uFEFF", null, null),
                Arguments.of("U+FEFF twice", "\uFEFF\uFEFFSELECT 42", List.of(List.of("42")), null),
                Arguments.of("U+FFFE", "\uFFFESELECT 42", null, "near \"\uFFFESELECT\": syntax error"),
                Arguments.of("U+FFFE alone", "\uFFFE", null, "near \"\uFFFE\": syntax error"),
                Arguments.of("U+FEFF then U+FFFE", "\uFEFF\uFFFESELECT 42", null, "near \"\uFFFESELECT\": syntax error"),
                Arguments.of("U+FFFE before byte-swapped SQL", "\uFFFE" + swapped, null,
                        "near \"\uFFFE" + swapped + "\": syntax error"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("firstUnits")
    void aFirstByteOrderMarkIsDroppedAndAnyOtherFirstUnitIsSql(String name, String sql, List<List<String>> rows,
            String raised) {
        if (raised != null) {
            assertRaises(1, raised, () -> nativePrepare(db.connection, sql));
        } else if (rows == null) {
            assertEquals(0, nativePrepare(db.connection, sql));
        } else {
            assertEquals(rows, Sql.rows(db.prepare(sql)));
        }
    }

    @Test
    void textBeyondTheBasicMultilingualPlaneReachesTheEngineIntact() {
        long statement = db.prepare("SELECT '\u00e9\u20ac\ud83d\ude00', length('\ud83d\ude00'), hex('\ud83d\ude00')");
        assertTrue(nativeStep(statement));
        assertEquals("\u00e9\u20ac\ud83d\ude00", nativeGetText(statement, 0));
        assertEquals(1, nativeGetLong(statement, 1));
        assertEquals("F09F9880", nativeGetText(statement, 2));
    }
}
