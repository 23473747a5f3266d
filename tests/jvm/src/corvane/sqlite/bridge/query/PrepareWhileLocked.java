package corvane.sqlite.bridge.query;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;

import corvane.sqlite.SQLiteException;
import corvane.sqlite.bridge.Database;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt;
import java.util.ArrayList;
import java.util.List;

/**
 * A child JVM's program: a connection prepares a statement while another connection holds an
 * exclusive lock on the file, and the writer needs the collector to run before it can commit.
 *
 * <p>Argument: the database path. Prints one line, "prepared after P ms; committed at C ms" or
 * "raised MESSAGE after P ms; committed at C ms", both times from the start of the prepare.
 */
public final class PrepareWhileLocked {
    private PrepareWhileLocked() {}

    /** Keeps the collector busy: about 1 GB of short-lived arrays. */
    private static long allocate() {
        long sum = 0;
        for (int i = 0; i < 1024; i++) {
            byte[] garbage = new byte[1 << 20];
            garbage[i] = (byte) i;
            sum += garbage[i];
        }
        return sum;
    }

    public static void main(String[] args) throws Exception {
        String path = args[0];
        try (Database writer = Database.open(path); Database reader = Database.open(path)) {
            writer.exec("CREATE TABLE t(x)");
            writer.exec("INSERT INTO t VALUES (1)");
            // The reader has not read the schema yet: its prepare must take a lock.
            reader.exec("PRAGMA busy_timeout=4000");
            writer.exec("BEGIN EXCLUSIVE");
            writer.exec("INSERT INTO t VALUES (2)");

            long start = System.nanoTime();
            List<Long> committedAt = new ArrayList<>();
            Thread committer = new Thread(() -> {
                try {
                    Thread.sleep(100);
                } catch (InterruptedException e) {
                    return;
                }
                allocate();
                writer.exec("COMMIT");
                committedAt.add((System.nanoTime() - start) / 1_000_000);
            });
            committer.start();
            String outcome;
            try {
                long statement = nativePrepare(reader.connection, "SELECT x, '\u0436' FROM t");
                outcome = "prepared";
                WrenfoldSQLiteStatementKt.nativeClose(statement);
            } catch (SQLiteException raised) {
                outcome = "raised " + raised.getMessage();
            }
            long preparedAt = (System.nanoTime() - start) / 1_000_000;
            committer.join();
            System.out.println(outcome + " after " + preparedAt + " ms; committed at " + committedAt.get(0) + " ms");
        }
    }
}
