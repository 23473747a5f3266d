package corvane.sqlite.bridge.open;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import corvane.sqlite.bridge.Database;
import corvane.sqlite.bridge.Sql;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Handles as the JVM side holds them: the address in a long. */
class HandleTest {
    @Test
    void handlesAreNeverNegativeAndOnA32BitBuildFitIn32Bits() {
        long limit = Sql.is32Bit() ? 1L << 32 : Long.MAX_VALUE;
        for (int i = 0; i < 8; i++) {
            try (Database db = Database.inMemory()) {
                long statement = nativePrepare(db.connection, "SELECT 1");
                try {
                    assertTrue(db.connection > 0 && db.connection < limit, Long.toHexString(db.connection));
                    assertTrue(statement > 0 && statement < limit, Long.toHexString(statement));
                } finally {
                    nativeClose(statement);
                }
            }
        }
    }

    @ParameterizedTest(name = "high bits 0x{0}")
    @ValueSource(strings = {"ffffffff00000000", "1234567800000000", "8000000000000000", "0000000100000000"})
    void onA32BitBuildOnlyTheLow32BitsOfAHandleAreUsed(String hex) {
        long highBits = Long.parseUnsignedLong(hex, 16);
        assumeTrue(Sql.is32Bit(), "a handle of a 64-bit build uses all its bits");
        long connection = WrenfoldSQLiteDriverKt.nativeOpen(":memory:");
        long statement = nativePrepare(connection | highBits, "SELECT ?1 + 1 AS answer");
        assertTrue(statement > 0 && statement < 1L << 32, Long.toHexString(statement));
        long widened = statement | highBits;
        nativeBindLong(widened, 1, 41);
        assertTrue(nativeStep(widened));
        assertEquals(1, nativeGetColumnCount(widened));
        assertEquals("answer", nativeGetColumnName(widened, 0));
        assertEquals(1, nativeGetColumnType(widened, 0));
        assertEquals(42L, nativeGetLong(widened, 0));
        assertEquals("42", nativeGetText(widened, 0));
        assertFalse(nativeStep(widened));
        nativeReset(widened);
        nativeClearBindings(widened);
        assertTrue(nativeStep(widened));
        assertEquals(5, nativeGetColumnType(widened, 0));
        nativeClose(widened);
        WrenfoldSQLiteConnectionKt.nativeClose(connection | highBits);
    }
}
