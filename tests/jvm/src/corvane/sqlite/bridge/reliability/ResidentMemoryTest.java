package corvane.sqlite.bridge.reliability;

import static corvane.sqlite.bridge.ErrorText.*;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.Sql;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * A hundred thousand cycles of open, prepare, bind, step, read and close, failures and
 * connections closed before their statements included, keep the resident size flat.
 */
@Tag("reliability")
@Tag("resident-memory")
class ResidentMemoryTest {
    private static final int WARM_UP_CYCLES = 10_000;
    private static final int CYCLES = 100_000;
    private static final int SAMPLE_EVERY = 10_000;
    /**
     * Growth allowed between the sample after the warm-up and the last one: 4 MB, that is 42
     * bytes a cycle. Measured with a fixed 64 MB heap, the resident size settles after the
     * warm-up and then never rises more than about 150 kB above the first sample; one statement
     * left open a cycle (keeping its closed connection alive) adds 3.7 GB.
     */
    private static final long GROWTH_BOUND_KB = 4 * 1024;
    private static final byte[] BLOB = new byte[64];

    private static long residentKb() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IllegalStateException("no VmRSS in /proc/self/status");
    }

    /** One cycle over a private in-memory database or over the file, which it only reads. */
    private static void cycle(int number, Path file) {
        boolean onFile = number % 4 == 0;
        long connection = nativeOpen(onFile ? file.toString() : ":memory:");
        if (!onFile) {
            Sql.exec(connection, "CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, n)");
            long insert = nativePrepare(connection, "INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)");
            nativeBindLong(insert, 1, number);
            nativeBindDouble(insert, 2, number / 2.0);
            nativeBindText(insert, 3, "row " + number);
            nativeBindBlob(insert, 4, BLOB);
            nativeBindNull(insert, 5);
            // A failed bind builds an exception message.
            Sql.assertRaises(25, RANGE, () -> nativeBindLong(insert, 6, 0));
            assertFalse(nativeStep(insert));
            nativeClose(insert);
        }
        long select = nativePrepare(connection, "SELECT i, r, s, b, n FROM t");
        long neverStepped = nativePrepare(connection, "SELECT ?1");
        nativeBindText(neverStepped, 1, "left bound");
        assertTrue(nativeStep(select));
        long i = nativeGetLong(select, 0);
        assertEquals(i / 2.0, nativeGetDouble(select, 1));
        assertEquals("row " + i, nativeGetText(select, 2));
        assertArrayEquals(BLOB, nativeGetBlob(select, 3));
        assertEquals(5, nativeGetColumnType(select, 4));
        assertEquals("s", nativeGetColumnName(select, 2));
        // Half of the connections are closed while their statements are open, which frees them later.
        if (number % 2 == 0) {
            WrenfoldSQLiteConnectionKt.nativeClose(connection);
            nativeClose(select);
            nativeClose(neverStepped);
        } else {
            nativeClose(neverStepped);
            nativeClose(select);
            WrenfoldSQLiteConnectionKt.nativeClose(connection);
        }
    }

    @Test
    void aHundredThousandCyclesKeepTheResidentSizeFlat() throws IOException {
        Path file = Files.createTempDirectory("resident").resolve("read.db");
        long setup = nativeOpen(file.toString());
        Sql.exec(setup, "CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, n)");
        Sql.exec(setup, "INSERT INTO t VALUES (8, 4.0, 'row 8', zeroblob(64), NULL)");
        WrenfoldSQLiteConnectionKt.nativeClose(setup);

        for (int number = 0; number < WARM_UP_CYCLES; number++) {
            cycle(number, file);
        }
        List<Long> samples = new ArrayList<>();
        samples.add(residentKb());
        long started = System.nanoTime();
        for (int number = 0; number < CYCLES; number++) {
            cycle(number, file);
            if ((number + 1) % SAMPLE_EVERY == 0) {
                samples.add(residentKb());
            }
        }
        long first = samples.get(0);
        long last = samples.get(samples.size() - 1);
        long highest = samples.stream().mapToLong(Long::longValue).max().getAsLong();
        System.out.printf("figure: resident size: %d cycles after %d of warm-up in %.1f s; VmRSS kB every %d cycles: %s; "
                        + "growth %d kB (highest %d kB above the first), bound %d kB%n",
                CYCLES, WARM_UP_CYCLES, (System.nanoTime() - started) / 1e9, SAMPLE_EVERY, samples,
                last - first, highest - first, GROWTH_BOUND_KB);

        assertTrue(last - first < GROWTH_BOUND_KB,
                "resident size grew by " + (last - first) + " kB over " + CYCLES + " cycles");
    }
}
