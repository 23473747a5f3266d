package corvane.sqlite.bridge.open;

import static corvane.sqlite.bridge.ErrorText.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import corvane.sqlite.bridge.Database;
import corvane.sqlite.bridge.Sql;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** A connection's writes against another connection's write lock on the same file. */
class BusyTimeoutTest {
    @TempDir
    Path directory;

    private String file() {
        return directory.resolve("shared.db").toString();
    }

    private Database lockedByAnotherConnection() {
        Database holder = Database.open(file());
        holder.exec("CREATE TABLE t(a)");
        holder.exec("BEGIN IMMEDIATE");
        holder.exec("INSERT INTO t VALUES ('holder')");
        return holder;
    }

    @Test
    void withoutABusyTimeoutAWriteAgainstAHeldLockFailsAtOnceWithBusy() {
        try (Database holder = lockedByAnotherConnection();
                Database writer = Database.open(file())) {
            Sql.assertRaises(5, LOCKED, () -> writer.exec("INSERT INTO t VALUES ('writer')"));
            holder.exec("COMMIT");
            writer.exec("INSERT INTO t VALUES ('writer')");
            assertEquals(List.of(List.of("holder"), List.of("writer")), writer.rows("SELECT a FROM t ORDER BY a"));
        }
    }

    /** Timeouts under a second retry as well: the engine sleeps in milliseconds, not whole seconds. */
    @ParameterizedTest
    @ValueSource(ints = {2000, 900})
    void aWriterWithABusyTimeoutWaitsForAShortWriteLockAndSucceeds(int timeout) throws InterruptedException {
        Database holder = lockedByAnotherConnection();
        // From here on only the releasing thread uses the holder's connection.
        AtomicReference<Throwable> releaseFailure = new AtomicReference<>();
        Thread releaser = new Thread(() -> {
            try {
                Thread.sleep(100);
                holder.exec("COMMIT");
            } catch (Throwable failure) {
                releaseFailure.set(failure);
            } finally {
                holder.close();
            }
        });
        try (Database writer = Database.open(file())) {
            writer.exec("PRAGMA busy_timeout=" + timeout);
            releaser.start();
            try {
                writer.exec("INSERT INTO t VALUES ('writer')");
            } finally {
                releaser.join();
            }
            assertNull(releaseFailure.get());
            assertEquals(List.of(List.of("holder"), List.of("writer")), writer.rows("SELECT a FROM t ORDER BY a"));
        }
    }
}
