package corvane.sqlite.bridge.reliability;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.SQLiteException;
import corvane.sqlite.bridge.ErrorText;
import corvane.sqlite.bridge.Sql;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicLong;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * Eight threads, each with a connection of its own to one WAL database, write and read at once:
 * without a busy timeout the only failure is "database is locked", with one every write succeeds,
 * and connections opened and closed from many threads leave no file open.
 */
@Tag("reliability")
@Tag("threads")
class ConcurrentConnectionsTest {
    private static final int THREADS = 8;
    private static final long RUN_MILLIS = 2000;
    private static final String LOCKED = Sql.message(5, ErrorText.LOCKED);

    /** What the threads of one run did. */
    private static final class Tally {
        final AtomicLong writes = new AtomicLong();
        final AtomicLong lockedWrites = new AtomicLong();
        final AtomicLong reads = new AtomicLong();
        final AtomicLong lockedReads = new AtomicLong();
        final ConcurrentLinkedQueue<String> otherFailures = new ConcurrentLinkedQueue<>();
    }

    private static Path newDatabase() throws IOException {
        Path database = Files.createTempDirectory("threads").resolve("shared.db");
        long connection = nativeOpen(database.toString());
        try {
            assertEquals("wal", Sql.scalar(connection, "PRAGMA journal_mode=WAL"));
            Sql.exec(connection, "CREATE TABLE t(thread INTEGER, n INTEGER)");
        } finally {
            WrenfoldSQLiteConnectionKt.nativeClose(connection);
        }
        return database;
    }

    /** Runs body on each of n threads, released together, and waits for all of them. */
    private static void onThreads(int n, ThreadBody body) throws Exception {
        CyclicBarrier start = new CyclicBarrier(n);
        ConcurrentLinkedQueue<Throwable> thrown = new ConcurrentLinkedQueue<>();
        List<Thread> threads = new ArrayList<>();
        for (int i = 0; i < n; i++) {
            int number = i;
            threads.add(new Thread(() -> {
                try {
                    start.await();
                    body.run(number);
                } catch (Throwable t) {
                    thrown.add(t);
                }
            }));
        }
        threads.forEach(Thread::start);
        for (Thread thread : threads) {
            thread.join();
        }
        assertEquals(List.of(), thrown.stream().map(Throwable::toString).collect(Collectors.toList()));
    }

    interface ThreadBody {
        void run(int number) throws Exception;
    }

    /** Writes one row and reads the row count, alternately, until the deadline. */
    private static void writeAndRead(Path database, String setup, int thread, long deadline, Tally tally) {
        long connection = nativeOpen(database.toString());
        try {
            if (setup != null) {
                Sql.exec(connection, setup);
            }
            for (long n = 0; System.nanoTime() < deadline; n++) {
                try {
                    Sql.exec(connection, "INSERT INTO t VALUES (" + thread + ", " + n + ")");
                    tally.writes.incrementAndGet();
                } catch (SQLiteException e) {
                    count(e, tally.lockedWrites, tally);
                }
                try {
                    Sql.scalar(connection, "SELECT count(*) FROM t");
                    tally.reads.incrementAndGet();
                } catch (SQLiteException e) {
                    count(e, tally.lockedReads, tally);
                }
            }
        } finally {
            WrenfoldSQLiteConnectionKt.nativeClose(connection);
        }
    }

    private static void count(SQLiteException e, AtomicLong locked, Tally tally) {
        if (LOCKED.equals(e.getMessage())) {
            locked.incrementAndGet();
        } else {
            tally.otherFailures.add(e.getMessage());
        }
    }

    private static Tally run(Path database, String setup) throws Exception {
        Tally tally = new Tally();
        long deadline = System.nanoTime() + RUN_MILLIS * 1_000_000;
        onThreads(THREADS, thread -> writeAndRead(database, setup, thread, deadline, tally));
        return tally;
    }

    private static long rowCount(Path database) {
        long connection = nativeOpen(database.toString());
        try {
            return Long.parseLong(Sql.scalar(connection, "SELECT count(*) FROM t"));
        } finally {
            WrenfoldSQLiteConnectionKt.nativeClose(connection);
        }
    }

    private static void report(String run, Tally tally, long rows) {
        System.out.printf("figure: %s: %d threads for %d ms: %d writes, %d writes failed with code 5, "
                        + "%d reads, %d reads failed with code 5, %d rows in the end%n",
                run, THREADS, RUN_MILLIS, tally.writes.get(), tally.lockedWrites.get(),
                tally.reads.get(), tally.lockedReads.get(), rows);
    }

    @Test
    void withoutABusyTimeoutConcurrentWritersFailOnlyWithDatabaseIsLocked() throws Exception {
        Path database = newDatabase();
        Tally tally = run(database, null);
        long rows = rowCount(database);
        report("no busy timeout", tally, rows);

        assertEquals(List.of(), List.copyOf(tally.otherFailures));
        assertTrue(tally.lockedWrites.get() > 0, "some writes met the lock of another connection");
        assertEquals(tally.writes.get(), rows);
    }

    @Test
    void withABusyTimeoutEveryConcurrentWriteSucceeds() throws Exception {
        Path database = newDatabase();
        Tally tally = run(database, "PRAGMA busy_timeout=5000");
        long rows = rowCount(database);
        report("busy_timeout=5000", tally, rows);

        assertEquals(List.of(), List.copyOf(tally.otherFailures));
        assertEquals(0, tally.lockedWrites.get());
        assertEquals(0, tally.lockedReads.get());
        assertEquals(tally.writes.get(), rows);
    }

    /** The database's files that a descriptor of this process has open. */
    private static List<String> openFilesOf(Path database) throws IOException {
        Set<Path> watched = Stream.of("", "-wal", "-shm", "-journal")
                .map(suffix -> Path.of(database + suffix))
                .collect(Collectors.toSet());
        List<String> open = new ArrayList<>();
        try (Stream<Path> descriptors = Files.list(Path.of("/proc/self/fd"))) {
            for (Path descriptor : (Iterable<Path>) descriptors::iterator) {
                try {
                    Path target = Files.readSymbolicLink(descriptor);
                    if (watched.contains(target)) {
                        open.add(descriptor.getFileName() + " -> " + target);
                    }
                } catch (IOException e) {
                    // the descriptor of the listing itself, closed by now
                }
            }
        }
        return open;
    }

    private static long descriptorCount() throws IOException {
        try (Stream<Path> descriptors = Files.list(Path.of("/proc/self/fd"))) {
            return descriptors.count();
        }
    }

    @Test
    void connectionsOpenedAndClosedFromManyThreadsAtOnceLeaveNoFileOpen() throws Exception {
        Path database = newDatabase();
        Path directory = database.getParent();
        int threads = 16;
        int cycles = 300;
        long descriptorsBefore = descriptorCount();
        AtomicLong failedOpens = new AtomicLong();
        onThreads(threads, thread -> {
            for (int cycle = 0; cycle < cycles; cycle++) {
                long connection = nativeOpen(cycle % 4 == 3 ? ":memory:" : database.toString());
                // The last connection to close takes an exclusive lock to fold the log into the file.
                Sql.exec(connection, "PRAGMA busy_timeout=5000");
                long statement = WrenfoldSQLiteConnectionKt.nativePrepare(connection, "SELECT count(*) FROM sqlite_schema");
                assertTrue(nativeStep(statement));
                assertTrue(nativeGetLong(statement, 0) >= 0);
                // Every other connection is closed while its statement is still open.
                if (cycle % 2 == 0) {
                    WrenfoldSQLiteConnectionKt.nativeClose(connection);
                    nativeClose(statement);
                } else {
                    nativeClose(statement);
                    WrenfoldSQLiteConnectionKt.nativeClose(connection);
                }
                if (cycle % 10 == 0) {
                    // A directory cannot be opened as a database; the failed open keeps nothing.
                    Sql.assertRaises(14, null, () -> nativeOpen(directory.toString()));
                    failedOpens.incrementAndGet();
                }
            }
        });
        long descriptorsAfter = descriptorCount();
        System.out.printf("figure: open and close: %d threads x %d cycles, %d failed opens, descriptors %d before, %d after%n",
                threads, cycles, failedOpens.get(), descriptorsBefore, descriptorsAfter);

        assertEquals(List.of(), openFilesOf(database));
        assertEquals(List.of(), Stream.of("-wal", "-shm")
                .map(suffix -> Path.of(database + suffix))
                .filter(Files::exists)
                .map(Path::toString)
                .collect(Collectors.toList()), "the last close removed the log and its index");
    }
}
