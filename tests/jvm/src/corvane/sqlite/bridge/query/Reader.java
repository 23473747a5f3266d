package corvane.sqlite.bridge.query;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;

import java.util.HexFormat;

/** The five column readers, each giving its value as an object that compares exactly. */
public enum Reader {
    BLOB(new Bytes("")) {
        @Override
        public Object read(long statement, int index) {
            byte[] value = nativeGetBlob(statement, index);
            return value == null ? null : new Bytes(HexFormat.of().formatHex(value));
        }
    },
    TEXT(null) {
        @Override
        public Object read(long statement, int index) {
            return nativeGetText(statement, index);
        }
    },
    DOUBLE(0.0) {
        @Override
        public Object read(long statement, int index) {
            return nativeGetDouble(statement, index);
        }
    },
    LONG(0L) {
        @Override
        public Object read(long statement, int index) {
            return nativeGetLong(statement, index);
        }
    },
    TYPE(5) {
        @Override
        public Object read(long statement, int index) {
            return nativeGetColumnType(statement, index);
        }
    };

    /** What the reader gives for an SQL NULL. */
    final Object ofNull;

    Reader(Object ofNull) {
        this.ofNull = ofNull;
    }

    public abstract Object read(long statement, int index);

    /** A blob's bytes as lowercase hex. */
    public record Bytes(String hex) {
        @Override
        public String toString() {
            return "x'" + hex + "'";
        }
    }
}
