package corvane.sqlite.bridge.bind;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.bridge.Sql.assertRaises;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Database;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Values longer than the engine's limit of 1,000,000,000 bytes. Each case holds one value of about
 * a gigabyte; the JVM side lets it go as soon as the bind has been refused.
 */
@Tag("large-heap")
class OverLimitBindTest {
    private Database db;
    private long statement;

    @BeforeEach
    void open() {
        db = Database.inMemory();
        statement = db.prepare("SELECT typeof(?1)");
        nativeBindLong(statement, 1, 7);
    }

    @AfterEach
    void close() {
        db.close();
    }

    private String boundType() {
        assertTrue(nativeStep(statement));
        String type = nativeGetText(statement, 0);
        nativeReset(statement);
        return type;
    }

    @Test
    void aBlobOfOneByteOverTheLimitRaisesTooBigAndLeavesTheParameterNull() {
        byte[] value = new byte[1_000_000_001];
        assertRaises(18, TOO_BIG, () -> nativeBindBlob(statement, 1, value));
        assertEquals("null", boundType());
    }

    /**
     * Half a billion and one units is one unit over the limit; 2^30 + 1 units are more bytes than
     * the engine's int length argument holds. The text starts with U+0000: a length the engine
     * took for "up to the terminator" would bind an empty text instead of refusing.
     */
    @ParameterizedTest
    @ValueSource(ints = {500_000_001, (1 << 30) + 1})
    void aTextOverTheLimitRaisesTooBigWhateverItsLengthAndLeavesTheParameterNull(int units) {
        String value = "\u0000" + "x".repeat(units - 1);
        assertRaises(18, TOO_BIG, () -> nativeBindText(statement, 1, value));
        assertEquals("null", boundType());
    }
}
