package corvane.sqlite.bridge.reliability;

import static org.junit.jupiter.api.Assertions.assertTrue;

import corvane.sqlite.bridge.ChildJvm;
import corvane.sqlite.bridge.Sql;
import java.time.Duration;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Inputs within the engine's limits on which it recurses on the calling thread's stack: a LIKE
 * pattern, a chain of triggers, of foreign-key cascades or of views. Deep ones, at which the JVM
 * used to die of a stack overflow (16,000 pattern bytes, 693 triggers, 818 cascades on x86-64;
 * 8,000, 250 and 366 on 32-bit x86, at the default stack), raise an exception or give the
 * right result; shallow ones give the right result. Each runs in a JVM of its own, at the
 * default stack and on a thread with a stack of 256 KB, so that a crash fails the case alone.
 *
 * <p>Views are expanded with no guard: only chains well inside what the stack holds are run.
 */
class DeepRecursionTest {
    private static final String TOO_COMPLEX = "raised Error code: 1, message: LIKE or GLOB pattern too complex";
    private static final String TOO_DEEP =
            "raised Error code: 23, message: statement nests too deeply for the stack of this thread";
    private static final String TRIGGER_DEPTH = "raised Error code: 1, message: too many levels of trigger recursion";
    private static final String RIGHT = "result right";

    static Stream<Arguments> inputs() {
        List<Arguments> rows = List.of(
                Arguments.of("like", 500, List.of(RIGHT)),
                Arguments.of("like", Sql.is32Bit() ? 4000 : 8000, List.of(RIGHT, TOO_COMPLEX)),
                Arguments.of("like", 24999, List.of(RIGHT, TOO_COMPLEX)),
                Arguments.of("triggers", 80, List.of(RIGHT)),
                Arguments.of("triggers", Sql.is32Bit() ? 250 : 693, List.of(RIGHT, TOO_DEEP)),
                Arguments.of("triggers", 1000, List.of(TRIGGER_DEPTH, TOO_DEEP)),
                Arguments.of("cascades", 80, List.of(RIGHT)),
                Arguments.of("cascades", Sql.is32Bit() ? 366 : 818, List.of(RIGHT, TOO_DEEP)),
                Arguments.of("cascades", 1000, List.of(TRIGGER_DEPTH, TOO_DEEP)),
                Arguments.of("views", 200, List.of(RIGHT)),
                Arguments.of("tree", 999, List.of(RIGHT)),
                Arguments.of("tree", 1500, List.of(TRIGGER_DEPTH)));
        return Stream.of("default", Integer.toString(256 * 1024))
                .flatMap(stack -> rows.stream().map(row -> Arguments.of(row.get()[0], row.get()[1], stack, row.get()[2])));
    }

    @ParameterizedTest(name = "{0} {1} levels deep, stack {2}")
    @MethodSource("inputs")
    void givesAnExceptionOrTheRightResultAndNeverKillsTheJvm(String input, int levels, String stack,
            List<String> expected) throws Exception {
        ChildJvm.Outcome outcome = ChildJvm.run(Duration.ofSeconds(120), List.of(), DeepRecursion.class, input,
                Integer.toString(levels), stack).assertEndedNormally();
        String result = outcome.lines.get(outcome.lines.size() - 1);
        System.out.printf("figure: %s %d levels deep, stack %s, %s: %s%n", input, levels, stack,
                System.getProperty("os.arch"), result);
        assertTrue(expected.contains(result), result);
    }
}
