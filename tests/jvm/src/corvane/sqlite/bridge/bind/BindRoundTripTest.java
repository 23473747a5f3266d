package corvane.sqlite.bridge.bind;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import corvane.sqlite.bridge.Database;
import java.util.Random;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

class BindRoundTripTest {
    private static final int CASES = 400;

    private Database db;

    @BeforeEach
    void open() {
        db = Database.inMemory();
    }

    @AfterEach
    void close() {
        db.close();
    }

    /** Empty, one unit, mostly short, some of a few KB, and the last about a million. */
    private static int length(int testCase, Random random) {
        if (testCase == 0) return 0;
        if (testCase == 1) return 1;
        if (testCase == CASES - 1) return 1_000_000 + random.nextInt(1000);
        if (testCase % 40 == 0) return 1024 + random.nextInt(4096);
        return random.nextInt(64);
    }

    /** A well-formed string of at least the given number of UTF-16 units, from every plane. */
    private static String randomText(Random random, int units) {
        StringBuilder text = new StringBuilder(units + 1);
        while (text.length() < units) {
            int codePoint;
            switch (random.nextInt(9)) {
                case 0:
                    codePoint = 0;
                    break;
                case 1:
                case 2:
                    codePoint = random.nextInt(0x80);
                    break;
                case 3:
                    codePoint = 0x80 + random.nextInt(0x800 - 0x80);
                    break;
                case 4:
                case 5:
                    // The engine reads the noncharacters U+FFFE and U+FFFF back as U+FFFD.
                    do {
                        codePoint = 0x800 + random.nextInt(0xFFFE - 0x800);
                    } while (Character.isSurrogate((char) codePoint));
                    break;
                default:
                    codePoint = 0x10000 + random.nextInt(0x110000 - 0x10000);
                    break;
            }
            text.appendCodePoint(codePoint);
        }
        return text.toString();
    }

    private static void assertSameText(String expected, String actual, String context) {
        if (expected.equals(actual)) return;
        if (actual == null) fail(context + ": read back null");
        int at = 0;
        while (at < expected.length() && at < actual.length() && expected.charAt(at) == actual.charAt(at)) at++;
        fail(String.format("%s: %d units bound, %d read back, first difference at unit %d", context,
                expected.length(), actual.length(), at));
    }

    @Test
    void randomWellFormedStringsBoundAsTextReadBackEqual() {
        long seed = 0x7e47_2024L;
        System.out.println("text round trip seed: " + seed);
        Random random = new Random(seed);
        long statement = db.prepare("SELECT ?1, typeof(?1)");
        for (int testCase = 0; testCase < CASES; testCase++) {
            String value = randomText(random, length(testCase, random));
            nativeBindText(statement, 1, value);
            assertTrue(nativeStep(statement));
            String back = nativeGetText(statement, 0);
            assertEquals("text", nativeGetText(statement, 1));
            nativeReset(statement);
            assertSameText(value, back, "case " + testCase + " of seed " + seed);
        }
    }

    @Test
    void randomByteArraysBoundAsBlobsReadBackEqual() {
        long seed = 0xb10b_2024L;
        System.out.println("blob round trip seed: " + seed);
        Random random = new Random(seed);
        long statement = db.prepare("SELECT ?1, typeof(?1)");
        for (int testCase = 0; testCase < CASES; testCase++) {
            byte[] value = new byte[length(testCase, random)];
            random.nextBytes(value);
            nativeBindBlob(statement, 1, value);
            assertTrue(nativeStep(statement));
            byte[] back = nativeGetBlob(statement, 0);
            assertEquals("blob", nativeGetText(statement, 1));
            nativeReset(statement);
            assertArrayEquals(value, back, "case " + testCase + " of seed " + seed);
        }
    }
}
