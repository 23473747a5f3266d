package corvane.sqlite.bridge.query;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import corvane.sqlite.bridge.query.Reader.Bytes;
import java.nio.charset.StandardCharsets;
import java.util.EnumMap;
import java.util.HexFormat;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class ValueReaderTest {
    private Database db;

    @BeforeEach
    void open() {
        db = Database.inMemory();
    }

    @AfterEach
    void close() {
        db.close();
    }

    private static Map<Reader, Object> reads(Bytes blob, String text, double real, long integer, int type) {
        Map<Reader, Object> reads = new EnumMap<>(Reader.class);
        reads.put(Reader.BLOB, blob);
        reads.put(Reader.TEXT, text);
        reads.put(Reader.DOUBLE, real);
        reads.put(Reader.LONG, integer);
        reads.put(Reader.TYPE, type);
        return reads;
    }

    /** The bytes of an ASCII text. */
    private static Bytes ascii(String text) {
        return new Bytes(HexFormat.of().formatHex(text.getBytes(StandardCharsets.US_ASCII)));
    }

    /** An SQL value and what each reader gives for it, read first thing on a fresh row. */
    static Stream<Arguments> values() {
        return Stream.of(
                Arguments.of("NULL", reads(new Bytes(""), null, 0.0, 0, 5)),
                Arguments.of("''", reads(new Bytes(""), "", 0.0, 0, 3)),
                Arguments.of("x''", reads(new Bytes(""), "", 0.0, 0, 4)),
                Arguments.of("zeroblob(0)", reads(new Bytes(""), "", 0.0, 0, 4)),
                Arguments.of("zeroblob(3)", reads(new Bytes("000000"), "\u0000\u0000\u0000", 0.0, 0, 4)),
                Arguments.of("char(0)", reads(new Bytes("00"), "\u0000", 0.0, 0, 3)),
                Arguments.of("'a' || char(0) || 'b'", reads(new Bytes("610062"), "a\u0000b", 0.0, 0, 3)),
                Arguments.of("char(0) || 'a' || char(0)", reads(new Bytes("006100"), "\u0000a\u0000", 0.0, 0, 3)),
                Arguments.of("x'610062'", reads(new Bytes("610062"), "a\u0000b", 0.0, 0, 4)),
                Arguments.of("'h\u00e9\u20ac\ud83d\ude00'",
                        reads(new Bytes("68c3a9e282acf09f9880"), "h\u00e9\u20ac\ud83d\ude00", 0.0, 0, 3)),
                Arguments.of("9223372036854775807", reads(ascii("9223372036854775807"),
                        "9223372036854775807", 9.223372036854775807E18, Long.MAX_VALUE, 1)),
                Arguments.of("-9223372036854775808", reads(ascii("-9223372036854775808"),
                        "-9223372036854775808", -9.223372036854775808E18, Long.MIN_VALUE, 1)),
                Arguments.of("0", reads(new Bytes("30"), "0", 0.0, 0, 1)),
                Arguments.of("-1", reads(new Bytes("2d31"), "-1", -1.0, -1, 1)),
                Arguments.of("2.5", reads(new Bytes("322e35"), "2.5", 2.5, 2, 2)),
                Arguments.of("-3.75", reads(new Bytes("2d332e3735"), "-3.75", -3.75, -3, 2)),
                Arguments.of("1e19", reads(ascii("1.0e+19"), "1.0e+19", 1e19, Long.MAX_VALUE, 2)),
                Arguments.of("'12abc'", reads(new Bytes("3132616263"), "12abc", 12.0, 12, 3)),
                Arguments.of("' 4.5e1x'", reads(ascii(" 4.5e1x"), " 4.5e1x", 45.0, 4, 3)),
                Arguments.of("x'3432'", reads(new Bytes("3432"), "42", 42.0, 42, 4)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("values")
    void eachReaderGivesTheEnginesValueInItsOwnForm(String sql, Map<Reader, Object> expected) {
        long statement = db.prepare("SELECT " + sql);
        for (Reader reader : Reader.values()) {
            assertTrue(nativeStep(statement));
            assertEquals(expected.get(reader), reader.read(statement, 0), reader.name());
            nativeReset(statement);
        }
    }

    @Test
    void eachColumnOfARowIsReadAtItsOwnIndex() {
        long statement = db.prepare("SELECT 7, 'seven', x'07', 7.5, NULL");
        assertTrue(nativeStep(statement));
        assertEquals(7, nativeGetLong(statement, 0));
        assertEquals("seven", nativeGetText(statement, 1));
        assertEquals(new Bytes("07"), Reader.BLOB.read(statement, 2));
        assertEquals(7.5, nativeGetDouble(statement, 3));
        assertEquals(5, nativeGetColumnType(statement, 4));
        assertEquals(4, nativeGetColumnType(statement, 2));
    }

    @Test
    void aBlobReadAsTextThenReportsTheTextType() {
        long statement = db.prepare("SELECT x'616263'");
        assertTrue(nativeStep(statement));
        assertEquals(4, nativeGetColumnType(statement, 0));
        assertEquals("abc", nativeGetText(statement, 0));
        assertEquals(3, nativeGetColumnType(statement, 0));
    }

    @Test
    void numbersReadAsOtherTypesKeepTheirType() {
        long statement = db.prepare("SELECT 12, 2.5, '12abc'");
        assertTrue(nativeStep(statement));
        assertEquals("12", nativeGetText(statement, 0));
        assertEquals(1, nativeGetColumnType(statement, 0));
        assertEquals(2, nativeGetLong(statement, 1));
        assertEquals(2, nativeGetColumnType(statement, 1));
        assertEquals(12, nativeGetLong(statement, 2));
        assertEquals(3, nativeGetColumnType(statement, 2));
    }

    @Test
    void aTextAndABlobOfAMillionUnitsArriveWhole() {
        long statement = db.prepare("WITH r(b) AS MATERIALIZED (SELECT randomblob(1000000)) "
                + "SELECT hex(zeroblob(1000000)) || char(0) || 'z', b, hex(b) FROM r");
        assertTrue(nativeStep(statement));
        assertEquals("0".repeat(2_000_000) + "\u0000z", nativeGetText(statement, 0));
        byte[] blob = nativeGetBlob(statement, 1);
        assertEquals(1_000_000, blob.length);
        assertEquals(nativeGetText(statement, 2), HexFormat.of().withUpperCase().formatHex(blob));
    }
}
