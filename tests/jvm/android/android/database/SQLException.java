package android.database;

/** Stands in for Android's exception class in the run that lacks the driver's own. */
public class SQLException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public SQLException(String message) {
        super(message);
    }
}
