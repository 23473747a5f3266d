package corvane.sqlite.bridge;

/** The texts that the natives raise beside a code, each written once for every test that expects one. */
public final class ErrorText {
    private ErrorText() {}

    public static final String LOCKED = "database is locked";
    public static final String MISUSE = "bad parameter or other API misuse";
    /** Also the engine's text for a call on handle 0, which it takes for a connection it could not allocate. */
    public static final String OUT_OF_MEMORY = "out of memory";
    public static final String RANGE = "column index out of range";
    /** The bridge's own text, with code 21, for a read while the connection's last result is no row. */
    public static final String NO_ROW = "no row";
    public static final String TOO_BIG = "string or blob too big";
    public static final String NOT_AUTHORIZED = "not authorized";
    /** The engine's text for a missing table, followed by the table's name. */
    public static final String NO_SUCH_TABLE = "no such table: ";
}
