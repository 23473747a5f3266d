package corvane.sqlite.bridge.bind;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;

/**
 * One column of the current row: its type code and its value as the reader for that type gives
 * it (a blob as lowercase hex, NULL as null).
 */
record Cell(int type, Object value) {
    static final Cell NULL = new Cell(5, null);

    static Cell integer(long value) {
        return new Cell(1, value);
    }

    static Cell real(double value) {
        return new Cell(2, value);
    }

    static Cell text(String value) {
        return new Cell(3, value);
    }

    static Cell blob(String hex) {
        return new Cell(4, hex);
    }

    static Cell read(long statement, int column) {
        int type = nativeGetColumnType(statement, column);
        switch (type) {
            case 1:
                return integer(nativeGetLong(statement, column));
            case 2:
                return real(nativeGetDouble(statement, column));
            case 3:
                return text(nativeGetText(statement, column));
            case 4:
                return blob(HexFormat.of().formatHex(nativeGetBlob(statement, column)));
            default:
                return new Cell(type, null);
        }
    }

    /** Steps the statement to a row, reads all of its columns and resets the statement. */
    static List<Cell> nextRow(long statement) {
        assertTrue(nativeStep(statement), "the statement gives a row");
        List<Cell> row = new ArrayList<>();
        for (int column = 0; column < nativeGetColumnCount(statement); column++) {
            row.add(read(statement, column));
        }
        nativeReset(statement);
        return row;
    }
}
