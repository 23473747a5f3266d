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
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Handles as the JVM side holds them: the address in a long. */
class HandleTest {
    @Test
    void eachHandleIsDistinctFromTheOthersAndReachesTheObjectItWasGivenFor() {
        List<Database> databases = new ArrayList<>();
        List<Long> statements = new ArrayList<>();
        try {
            for (int i = 0; i < 8; i++) {
                Database db = Database.inMemory();
                databases.add(db);
                db.exec("PRAGMA user_version = " + i);
                statements.add(db.prepare("PRAGMA user_version"));
            }
            List<Long> handles = new ArrayList<>(statements);
            databases.forEach(db -> handles.add(db.connection));
            assertEquals(16, Set.copyOf(handles).size(), handles::toString);
            assertFalse(handles.contains(0L), handles::toString);
            // The last object made is no stand-in for the others.
            for (int i = 7; i >= 0; i--) {
                assertEquals(List.of(List.of(Integer.toString(i))), Sql.rows(statements.get(i)));
                assertEquals(Integer.toString(i), Sql.scalar(databases.get(i).connection, "PRAGMA user_version"));
            }
        } finally {
            databases.forEach(Database::close);
        }
    }

    /**
     * The engine's objects lie above 2^31 in a 32-bit JVM here: an address widened to a long as a
     * signed int would give a negative handle, and one widened with stray high bits a handle above
     * 2^32.
     */
    @Test
    void onA32BitBuildHandlesAbove2To31StayPositiveAndFitIn32Bits() {
        assumeTrue(Sql.is32Bit(), "a handle of a 64-bit build is the address itself");
        List<Long> handles = new ArrayList<>();
        for (int i = 0; i < 8; i++) {
            try (Database db = Database.inMemory()) {
                handles.add(db.connection);
                handles.add(db.prepare("SELECT 1"));
            }
        }
        List<String> hex = handles.stream().map(Long::toHexString).collect(Collectors.toList());
        assertEquals(List.of(), handles.stream().filter(handle -> handle <= 0 || handle >= 1L << 32)
                .map(Long::toHexString).collect(Collectors.toList()), () -> "handles outside 32 bits among " + hex);
        assumeTrue(handles.stream().anyMatch(handle -> handle >= 1L << 31),
                () -> "no handle of this run lies above 2^31, so none tells a signed widening: " + hex);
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
