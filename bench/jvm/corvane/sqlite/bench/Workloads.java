package corvane.sqlite.bench;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;

/**
 * The benchmark's three workloads, as one JVM path runs them, and the loop
 * that serves the driver script.  The values written and the checksums over
 * what is read are the same as those of engine_bench.c, so the three paths
 * can be compared.
 *
 * <p>A program prints "ready", then answers every line "round" on its
 * standard input with one line
 * {@code result INSERT_NS SCAN_NS LOOKUP_NS SCAN_CHECKSUM LOOKUP_CHECKSUM}
 * and ends at "quit" or at the end of its input.
 */
public abstract class Workloads {
    static final int POOL = 1024;
    static final int TEXT_UNITS = 20;
    static final int BLOB_BYTES = 16;

    /** The texts and blobs the inserts cycle through, made once so that no path pays for making them. */
    protected final String[] texts = new String[POOL];
    protected final byte[][] blobs = new byte[POOL][BLOB_BYTES];

    protected Workloads() {
        for (int j = 0; j < POOL; j++) {
            char[] units = new char[TEXT_UNITS];
            for (int m = 0; m < TEXT_UNITS; m++) units[m] = (char) ('a' + (j * 7 + m * 13 + j / 26) % 26);
            texts[j] = new String(units);
            for (int m = 0; m < BLOB_BYTES; m++) blobs[j][m] = (byte) (j * 31 + m * 17 + (j >> 8));
        }
    }

    protected static int poolIndex(long id) {
        return (int) (id % POOL);
    }

    protected static long intValue(long id) {
        return id * 0x9E3779B97F4A7C15L;
    }

    protected static double realValue(long id) {
        return id * 0.5 + 0.25;
    }

    protected static long lookupId(long query, long rows) {
        return (query * 2654435761L) % rows + 1;
    }

    protected static long mix(long checksum, long value) {
        return checksum * 31 + value;
    }

    protected static long mix(long checksum, double value) {
        return mix(checksum, Double.doubleToRawLongBits(value));
    }

    protected static long textValue(String text) {
        long sum = (long) text.length() << 32;
        for (int m = 0; m < text.length(); m++) sum += text.charAt(m);
        return sum;
    }

    protected static long blobValue(byte[] blob) {
        long sum = (long) blob.length << 32;
        for (byte unit : blob) sum += unit & 0xFF;
        return sum;
    }

    /** Opens a new in-memory database holding the empty table t. */
    protected abstract void open() throws Exception;

    /** Inserts rows 1 to rows in one transaction through one prepared INSERT. */
    protected abstract void insert(long rows) throws Exception;

    /** Reads all five columns of every row; returns the checksum over what was read. */
    protected abstract long scan() throws Exception;

    /** Runs lookups point queries of the text column by id; returns the checksum over the texts. */
    protected abstract long lookUp(long rows, long lookups) throws Exception;

    /** Closes the database. */
    protected abstract void close() throws Exception;

    protected static final String CREATE = "CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT, b BLOB)";
    protected static final String INSERT = "INSERT INTO t(id, i, r, s, b) VALUES (?, ?, ?, ?, ?)";
    protected static final String SCAN = "SELECT id, i, r, s, b FROM t";
    protected static final String LOOKUP = "SELECT s FROM t WHERE id = ?";

    private String runRound(long rows, long lookups) throws Exception {
        open();
        long start = System.nanoTime();
        insert(rows);
        long inserted = System.nanoTime();
        long scanChecksum = scan();
        long scanned = System.nanoTime();
        long lookupChecksum = lookUp(rows, lookups);
        long lookedUp = System.nanoTime();
        close();
        return "result " + (inserted - start) + " " + (scanned - inserted) + " " + (lookedUp - scanned) + " "
                + Long.toUnsignedString(scanChecksum) + " " + Long.toUnsignedString(lookupChecksum);
    }

    protected static void serve(Workloads workloads, String[] args) throws Exception {
        if (args.length != 2) {
            System.err.println("usage: ROWS LOOKUPS");
            System.exit(2);
        }
        long rows = Long.parseLong(args[0]);
        long lookups = Long.parseLong(args[1]);
        if (rows < 1 || lookups < 0) {
            System.err.println("ROWS must be positive and LOOKUPS not negative");
            System.exit(2);
        }
        BufferedReader commands = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.US_ASCII));
        System.out.println("ready");
        System.out.flush();
        for (String command; (command = commands.readLine()) != null; ) {
            if (command.equals("quit")) break;
            if (!command.equals("round")) {
                System.err.println("unknown command " + command);
                System.exit(2);
            }
            System.out.println(workloads.runRound(rows, lookups));
            System.out.flush();
        }
    }
}
