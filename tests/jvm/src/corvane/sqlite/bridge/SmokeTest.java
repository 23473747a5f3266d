package corvane.sqlite.bridge;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativeClose;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import org.junit.jupiter.api.Test;

class SmokeTest {
    @Test
    void aQueryRunsThroughTheNatives() {
        long connection = nativeOpen(":memory:");
        try {
            Sql.exec(connection, "CREATE TABLE t(a, b)");
            Sql.exec(connection, "INSERT INTO t VALUES (1, 'one'), (2, 'two')");
            assertEquals(List.of(List.of("1", "one"), List.of("2", "two")),
                    Sql.rows(connection, "SELECT a, b FROM t ORDER BY a"));
        } finally {
            nativeClose(connection);
        }
    }
}
