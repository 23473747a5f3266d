package corvane.sqlite.bridge.query;

import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.ChildJvm;
import corvane.sqlite.bridge.Database;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * A prepare that waits in the busy handler for another connection's lock holds up no other
 * thread of the JVM: the lock's holder can allocate, and the collector run, until it commits,
 * and the prepare then succeeds well inside its busy timeout of 4 s. The SQL holds a character
 * beyond Latin-1, whose string the JVM could otherwise only pin by holding off the collector.
 */
class PrepareWhileLockedTest {
    private static final Pattern OUTCOME = Pattern.compile("(.*) after (\\d+) ms; committed at (\\d+) ms");

    @ParameterizedTest(name = "collector: {0}")
    @ValueSource(strings = {"default", "-XX:+UseParallelGC", "-XX:+UseSerialGC"})
    void preparesOnceTheWriterCommitsWhateverTheCollector(String collector) throws Exception {
        List<String> options = new ArrayList<>(List.of("-Xmx256m"));
        if (!collector.equals("default")) {
            options.add(collector);
        }
        ChildJvm.Outcome outcome = ChildJvm.run(Duration.ofSeconds(60), options, PrepareWhileLocked.class,
                Database.freshFileName()).assertEndedNormally();
        String line = outcome.lines.get(outcome.lines.size() - 1);
        System.out.printf("figure: prepare while another connection holds a lock, collector %s, %s: %s%n", collector,
                System.getProperty("os.arch"), line);
        Matcher matcher = OUTCOME.matcher(line);
        assertTrue(matcher.matches(), line);
        long preparedAfter = Long.parseLong(matcher.group(2));
        assertTrue(matcher.group(1).equals("prepared") && preparedAfter < 3000, line);
    }
}
