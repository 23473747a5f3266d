package corvane.sqlite.bridge.reliability;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.ChildJvm;
import corvane.sqlite.bridge.Database;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.LongStream;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * A writer JVM killed with SIGKILL at a random moment loses no commit it reported and leaves no
 * partial transaction: the next open through the natives recovers the file.
 */
@Tag("reliability")
@Tag("crash-durability")
class CrashDurabilityTest {
    private static final int ROWS_PER_TRANSACTION = 4;
    private static final int PAYLOAD_BYTES = 1500;
    private static final Pattern COMMITTED = Pattern.compile("committed (\\d+)");

    /** What one killed writer printed: its complete lines, in order. */
    private static final class ChildOutput extends Thread {
        private final Reader reader;
        private final List<String> lines = new ArrayList<>();
        private long lastCommitted;
        private int commits;

        ChildOutput(InputStream output) {
            reader = new InputStreamReader(output, StandardCharsets.UTF_8);
            setDaemon(true);
        }

        @Override
        public void run() {
            StringBuilder line = new StringBuilder();
            try {
                for (int c = reader.read(); c != -1; c = reader.read()) {
                    if (c != '\n') {
                        line.append((char) c);
                        continue;
                    }
                    // A line cut short by the kill has no line end and is never counted.
                    synchronized (this) {
                        String complete = line.toString();
                        lines.add(complete);
                        Matcher committed = COMMITTED.matcher(complete);
                        if (committed.matches()) {
                            lastCommitted = Long.parseLong(committed.group(1));
                            commits++;
                            notifyAll();
                        }
                    }
                    line.setLength(0);
                }
            } catch (IOException e) {
                // the pipe closes when the child dies
            }
        }

        synchronized void awaitCommits(int wanted, long deadlineNanos) throws InterruptedException {
            while (commits < wanted && isAlive()) {
                long left = deadlineNanos - System.nanoTime();
                if (left <= 0) {
                    return;
                }
                TimeUnit.NANOSECONDS.timedWait(this, left);
            }
        }

        synchronized int commits() {
            return commits;
        }

        synchronized long lastCommitted() {
            return lastCommitted;
        }

        synchronized List<String> unexpectedLines() {
            return lines.stream()
                    .filter(line -> !line.equals("ready") && !COMMITTED.matcher(line).matches())
                    .collect(Collectors.toList());
        }
    }

    private static Process startWriter(Path database, String journalMode, long firstTransaction)
            throws IOException {
        return ChildJvm.command(List.of("-XX:TieredStopAtLevel=1"), CommitWriter.class,
                database.toString(), journalMode, Long.toString(firstTransaction),
                Integer.toString(ROWS_PER_TRANSACTION), Integer.toString(PAYLOAD_BYTES)).start();
    }

    @ParameterizedTest(name = "journal mode {0}")
    @ValueSource(strings = {"delete", "wal"})
    void everyReportedCommitSurvivesAKillAndNoPartialTransactionIsLeft(String journalMode)
            throws Exception {
        long seed = Long.getLong("sqlbridge.reliability.seed", System.nanoTime());
        int kills = Integer.getInteger("sqlbridge.reliability.kills", 20);
        Random random = new Random(seed);
        Path database = Files.createTempDirectory("crash-" + journalMode).resolve("commits.db");
        System.out.printf("figure: crash durability, journal mode %s: seed %d, %d kills%n", journalMode, seed, kills);

        long started = System.nanoTime();
        long committedSoFar = 0;
        int minimumReported = Integer.MAX_VALUE;
        int maximumReported = 0;
        int totalReported = 0;
        int committedUnreported = 0;
        int hotJournals = 0;
        for (int kill = 1; kill <= kills; kill++) {
            int waitForCommits = 1 + random.nextInt(40);
            int extraMillis = random.nextInt(20);
            Process writer = startWriter(database, journalMode, committedSoFar + 1);
            ChildOutput output = new ChildOutput(writer.getInputStream());
            output.start();
            output.awaitCommits(waitForCommits, System.nanoTime() + TimeUnit.SECONDS.toNanos(60));
            Thread.sleep(extraMillis);
            // SIGKILL through the process's handle: Process.destroyForcibly would also close the
            // pipe and drop reports that the writer made just before it died.
            writer.toHandle().destroyForcibly();
            assertTrue(writer.waitFor(60, TimeUnit.SECONDS), "the killed writer ends");
            output.join(TimeUnit.SECONDS.toMillis(60));

            String context = "kill " + kill + " (seed " + seed + ")";
            assertEquals(List.of(), output.unexpectedLines(), context + ": the writer printed only its reports");
            assertTrue(output.commits() > 0, context + ": the writer reported commits before it was killed");
            assertEquals(committedSoFar + output.commits(), output.lastCommitted(), context + ": reports are consecutive");

            if (Files.exists(Path.of(database + "-journal"))) {
                hotJournals++;
            }
            try (Database recovered = Database.open(database.toString())) {
                assertEquals("ok", recovered.scalar("PRAGMA integrity_check"), context);
                assertEquals(journalMode, recovered.scalar("PRAGMA journal_mode"), context);
                List<List<String>> found = recovered.rows("SELECT txn, count(*) FROM commits GROUP BY txn ORDER BY txn");
                long present = found.size();
                List<List<String>> whole = LongStream.rangeClosed(1, present)
                        .mapToObj(txn -> List.of(Long.toString(txn), Integer.toString(ROWS_PER_TRANSACTION)))
                        .collect(Collectors.toList());
                assertEquals(whole, found, context + ": every transaction is whole");
                // At most the transaction that was committed but not yet reported is there beyond the reports.
                assertTrue(present == output.lastCommitted() || present == output.lastCommitted() + 1,
                        context + ": " + present + " transactions present, " + output.lastCommitted() + " reported");
                committedUnreported += present - output.lastCommitted();
                committedSoFar = present;
            }
            minimumReported = Math.min(minimumReported, output.commits());
            maximumReported = Math.max(maximumReported, output.commits());
            totalReported += output.commits();
        }
        System.out.printf("figure: crash durability, journal mode %s: %d kills, %d commits reported (%d to %d per run), "
                        + "%d committed but unreported at the kill, %d left a rollback journal, "
                        + "%d transactions of %d rows checked, %.1f s%n",
                journalMode, kills, totalReported, minimumReported, maximumReported, committedUnreported,
                hotJournals, committedSoFar, ROWS_PER_TRANSACTION, (System.nanoTime() - started) / 1e9);
    }
}
