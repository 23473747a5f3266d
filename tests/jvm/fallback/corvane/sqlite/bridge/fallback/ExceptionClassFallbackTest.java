package corvane.sqlite.bridge.fallback;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import android.database.SQLException;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

class ExceptionClassFallbackTest {
    private static final String MISSING_DIRECTORY = "no-such-directory/db";

    @Test
    @Tag("android-fallback")
    void withoutTheDriversClassAFailureRaisesAndroidsSQLException() {
        SQLException raised = assertThrows(SQLException.class, () -> nativeOpen(MISSING_DIRECTORY));
        assertEquals("Error code: 14", raised.getMessage());
    }

    @Test
    @Tag("no-exception-class")
    void withNeitherClassTheLookupsErrorReachesTheCaller() {
        NoClassDefFoundError raised = assertThrows(NoClassDefFoundError.class, () -> nativeOpen(MISSING_DIRECTORY));
        assertEquals("android/database/SQLException", raised.getMessage());
    }
}
