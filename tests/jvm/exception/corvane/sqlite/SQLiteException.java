package corvane.sqlite;

/** The driver's exception, raised by the natives with "Error code: N[, message: text]". */
public class SQLiteException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public SQLiteException(String message) {
        super(message);
    }
}
