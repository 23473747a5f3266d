package corvane.sqlite.bridge;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import corvane.sqlite.SQLiteException;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.function.Executable;

/** Small conveniences over the natives, shared by the JVM tests. */
public final class Sql {
    private Sql() {}

    /** Runs every row of one statement to its end and closes it. */
    public static void exec(long connection, String sql) {
        long statement = nativePrepare(connection, sql);
        try {
            while (nativeStep(statement)) {
                // rows are not wanted
            }
        } finally {
            nativeClose(statement);
        }
    }

    /** The rows of a query, each column read as text (null for NULL). */
    public static List<List<String>> rows(long connection, String sql) {
        long statement = nativePrepare(connection, sql);
        try {
            return rows(statement);
        } finally {
            nativeClose(statement);
        }
    }

    /** Steps a statement to its end and gives its rows, each column read as text; the statement stays open. */
    public static List<List<String>> rows(long statement) {
        List<List<String>> rows = new ArrayList<>();
        while (nativeStep(statement)) {
            List<String> row = new ArrayList<>();
            for (int column = 0; column < nativeGetColumnCount(statement); column++) {
                row.add(nativeGetText(statement, column));
            }
            rows.add(row);
        }
        return rows;
    }

    /** The first column of the first row, as text. */
    public static String scalar(long connection, String sql) {
        return rows(connection, sql).get(0).get(0);
    }

    /** Whether this JVM, and so the library it loaded, is a 32-bit build: its handles hold 32 bits. */
    public static boolean is32Bit() {
        return "32".equals(System.getProperty("sun.arch.data.model"));
    }

    /** The message the natives raise for a code and an optional text. */
    public static String message(int code, String text) {
        return text == null ? "Error code: " + code : "Error code: " + code + ", message: " + text;
    }

    /** Asserts that the call raises SQLiteException with exactly this code and text. */
    public static void assertRaises(int code, String text, Executable call) {
        SQLiteException raised = assertThrows(SQLiteException.class, call);
        assertEquals(message(code, text), raised.getMessage());
    }
}
