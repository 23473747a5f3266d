package corvane.sqlite.bridge;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;

/**
 * A JVM of its own for a test program: the same java, class path and library as the test run,
 * under -Xcheck:jni. For what must not take the test run down with it, or needs other JVM
 * options.
 */
public final class ChildJvm {
    private ChildJvm() {}

    /** How a child ended and what it printed, standard output and error together. */
    public static final class Outcome {
        public final int exitCode;
        public final List<String> lines;

        Outcome(int exitCode, List<String> lines) {
            this.exitCode = exitCode;
            this.lines = lines;
        }

        /** Asserts that the child ended normally and the JNI check printed nothing. */
        public Outcome assertEndedNormally() {
            List<String> checkLines = lines.stream()
                    .filter(line -> line.startsWith("WARNING") || line.startsWith("FATAL ERROR"))
                    .collect(Collectors.toList());
            assertEquals(List.of(), checkLines, "the JNI check in the child JVM");
            assertEquals(0, exitCode, () -> "the child JVM's exit status; it printed:\n" + String.join("\n", lines));
            return this;
        }

        /** The one line that begins with prefix, without the prefix. */
        public String line(String prefix) {
            List<String> found = lines.stream().filter(line -> line.startsWith(prefix)).collect(Collectors.toList());
            assertEquals(1, found.size(), () -> "lines beginning with '" + prefix + "' in:\n" + String.join("\n", lines));
            return found.get(0).substring(prefix.length());
        }
    }

    /**
     * The command that runs main with args in a child JVM with the given further options, its standard
     * error merged into its standard output; for a caller that drives and ends the process itself.
     */
    public static ProcessBuilder command(List<String> jvmOptions, Class<?> main, String... args) {
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Xcheck:jni");
        command.add("-Djava.library.path=" + System.getProperty("sqlbridge.library.dir"));
        command.add("-Djava.io.tmpdir=" + System.getProperty("java.io.tmpdir"));
        command.addAll(jvmOptions);
        command.add("-cp");
        command.add(System.getProperty("sqlbridge.test.classpath"));
        command.add(main.getName());
        command.addAll(List.of(args));
        return new ProcessBuilder(command).redirectErrorStream(true);
    }

    /** Runs main in a child JVM to its end; one that takes longer than timeout is killed and fails. */
    public static Outcome run(Duration timeout, List<String> jvmOptions, Class<?> main, String... args)
            throws IOException, InterruptedException {
        Process child = command(jvmOptions, main, args).start();
        child.getOutputStream().close();
        CompletableFuture<String> output = CompletableFuture.supplyAsync(() -> readAll(child.getInputStream()));
        boolean ended = child.waitFor(timeout.toMillis(), TimeUnit.MILLISECONDS);
        if (!ended) {
            child.destroyForcibly().waitFor();
        }
        List<String> lines = output.join().lines().collect(Collectors.toList());
        assertTrue(ended, () -> main.getSimpleName() + " did not end within " + timeout + "; it printed:\n"
                + String.join("\n", lines));
        return new Outcome(child.exitValue(), lines);
    }

    private static String readAll(InputStream stream) {
        try {
            return new String(stream.readAllBytes(), StandardCharsets.UTF_8);
        } catch (IOException e) {
            return "(output lost: " + e + ")";
        }
    }
}
