package corvane.sqlite.bridge.reliability;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;

import corvane.sqlite.bridge.Sql;

/**
 * A child JVM's program: commits transactions into a database file through the natives until it
 * is killed, and reports each commit on its output once the commit has returned.
 *
 * <p>Arguments: the database path, the journal mode ("delete" or "wal"), the number of the first
 * transaction, the rows per transaction and the payload bytes per row. Transaction n inserts its
 * rows (n, 0) to (n, rows - 1); it prints "committed n" after its COMMIT. Before the first
 * transaction it prints "ready".
 */
public final class CommitWriter {
    private CommitWriter() {}

    public static void main(String[] args) {
        String path = args[0];
        String journalMode = args[1];
        long firstTransaction = Long.parseLong(args[2]);
        int rowsPerTransaction = Integer.parseInt(args[3]);
        int payloadBytes = Integer.parseInt(args[4]);

        long connection = nativeOpen(path);
        Sql.exec(connection, "PRAGMA journal_mode=" + journalMode);
        Sql.exec(connection, "CREATE TABLE IF NOT EXISTS commits(txn INTEGER NOT NULL, row INTEGER NOT NULL, payload BLOB)");
        long begin = nativePrepare(connection, "BEGIN");
        long insert = nativePrepare(connection, "INSERT INTO commits VALUES (?1, ?2, randomblob(?3))");
        long commit = nativePrepare(connection, "COMMIT");
        System.out.println("ready");
        for (long transaction = firstTransaction; ; transaction++) {
            stepOnce(begin);
            for (int row = 0; row < rowsPerTransaction; row++) {
                nativeBindLong(insert, 1, transaction);
                nativeBindLong(insert, 2, row);
                nativeBindLong(insert, 3, payloadBytes);
                stepOnce(insert);
            }
            stepOnce(commit);
            System.out.println("committed " + transaction);
        }
    }

    private static void stepOnce(long statement) {
        nativeStep(statement);
        nativeReset(statement);
    }
}
