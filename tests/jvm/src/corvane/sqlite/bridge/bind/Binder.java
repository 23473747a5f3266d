package corvane.sqlite.bridge.bind;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;

/** One bind of each native, with the value that it leaves in the statement, as a Cell reads it. */
public enum Binder {
    BLOB(Cell.blob("00ff7f")) {
        @Override
        public void bind(long statement, int index) {
            nativeBindBlob(statement, index, new byte[] {0, (byte) 0xFF, 0x7F});
        }
    },
    DOUBLE(Cell.real(2.5)) {
        @Override
        public void bind(long statement, int index) {
            nativeBindDouble(statement, index, 2.5);
        }
    },
    LONG(Cell.integer(42)) {
        @Override
        public void bind(long statement, int index) {
            nativeBindLong(statement, index, 42);
        }
    },
    TEXT(Cell.text("h\u00e9llo")) {
        @Override
        public void bind(long statement, int index) {
            nativeBindText(statement, index, "h\u00e9llo");
        }
    },
    NULL(Cell.NULL) {
        @Override
        public void bind(long statement, int index) {
            nativeBindNull(statement, index);
        }
    };

    final Cell bound;

    Binder(Cell bound) {
        this.bound = bound;
    }

    public abstract void bind(long statement, int index);
}
