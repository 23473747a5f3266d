package corvane.sqlite.bridge.fallback;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeClose;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeGetLong;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.nativeStep;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import android.database.SQLException;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Runs whose class path lacks the driver's exception class: one with Android's
 * SQLException in its place, one with neither class.
 */
class ExceptionClassFallbackTest {
    /** A call that fails on an open connection. */
    interface Failing {
        void call(long connection);
    }

    private long connection;

    @BeforeEach
    void open() {
        connection = nativeOpen(":memory:");
        assertNotEquals(0L, connection);
    }

    @AfterEach
    void close() {
        WrenfoldSQLiteConnectionKt.nativeClose(connection);
    }

    /** Steps "SELECT 42" the given number of times and reads its one column. */
    private static long readAfterSteps(long connection, int steps) {
        long statement = nativePrepare(connection, "SELECT 42");
        try {
            for (int i = 0; i < steps; i++) {
                nativeStep(statement);
            }
            return nativeGetLong(statement, 0);
        } finally {
            nativeClose(statement);
        }
    }

    static Stream<Arguments> failures() {
        return Stream.of(
                Arguments.of("a failed open", (Failing) c -> nativeOpen("no-such-directory/db"),
                        "Error code: 14"),
                Arguments.of("a failed prepare", (Failing) c -> nativePrepare(c, "SELECT * FROM missing"),
                        "Error code: 1, message: no such table: missing"),
                Arguments.of("a read with no row", (Failing) c -> readAfterSteps(c, 0),
                        "Error code: 21, message: no row"));
    }

    /** The connection answers normally after the failure: nothing else was left pending. */
    private void assertConnectionWorks() {
        assertEquals(42L, readAfterSteps(connection, 1));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("failures")
    @Tag("android-fallback")
    void withoutTheDriversClassAFailureRaisesAndroidsSQLExceptionWithTheFullMessage(
            String what, Failing failing, String message) {
        SQLException raised = assertThrows(SQLException.class, () -> failing.call(connection));
        assertEquals(message, raised.getMessage());
        assertTrue(raised.getClass() == SQLException.class, raised.getClass().getName());
        assertConnectionWorks();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("failures")
    @Tag("no-exception-class")
    void withNeitherClassTheLookupsErrorReachesTheCaller(String what, Failing failing, String message) {
        NoClassDefFoundError raised = assertThrows(NoClassDefFoundError.class, () -> failing.call(connection));
        assertEquals("android/database/SQLException", raised.getMessage());
        assertConnectionWorks();
    }
}
