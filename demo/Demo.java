import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;

import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import java.nio.charset.StandardCharsets;

/**
 * Opens a database through libsqlbridge, creates a table, inserts rows with
 * bound values, and prints them back with their column names.
 */
public final class Demo {
    private Demo() {}

    public static void main(String[] args) {
        String name = args.length > 0 ? args[0] : ":memory:";
        long connection = nativeOpen(name);
        System.out.printf("opened %s: connection handle 0x%x%n", name, connection);
        try {
            run(connection, "CREATE TABLE fruit(id INTEGER PRIMARY KEY, name TEXT, weight REAL, tag BLOB)");
            long insert = nativePrepare(connection, "INSERT INTO fruit(name, weight, tag) VALUES (?, ?, ?)");
            String[] names = {"apple", "pear", "kiwi", "日本"};
            double[] weights = {182.5, 178.0, 69.25, 1.5};
            for (int i = 0; i < names.length; i++) {
                nativeBindText(insert, 1, names[i]);
                nativeBindDouble(insert, 2, weights[i]);
                nativeBindBlob(insert, 3, names[i].getBytes(StandardCharsets.UTF_8));
                nativeStep(insert);
                nativeReset(insert);
            }
            nativeClose(insert);

            long query = nativePrepare(connection,
                    "SELECT id, name, weight, length(tag) AS tag_bytes FROM fruit WHERE weight > ? ORDER BY id");
            nativeBindDouble(query, 1, 50.0);
            int columns = nativeGetColumnCount(query);
            StringBuilder header = new StringBuilder();
            for (int column = 0; column < columns; column++) {
                header.append(column == 0 ? "" : " | ").append(nativeGetColumnName(query, column));
            }
            System.out.println(header);
            while (nativeStep(query)) {
                System.out.printf("%d | %s | %.2f | %d%n", nativeGetLong(query, 0), nativeGetText(query, 1),
                        nativeGetDouble(query, 2), nativeGetLong(query, 3));
            }
            nativeClose(query);
        } finally {
            WrenfoldSQLiteConnectionKt.nativeClose(connection);
        }
    }

    private static void run(long connection, String sql) {
        long statement = nativePrepare(connection, sql);
        while (nativeStep(statement)) {
            // no rows wanted
        }
        nativeClose(statement);
    }
}
