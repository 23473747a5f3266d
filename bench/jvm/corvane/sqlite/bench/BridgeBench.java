package corvane.sqlite.bench;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt.nativePrepare;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;

import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;

/** The workloads through libsqlbridge's natives, called as the driver's JVM side calls them. */
public final class BridgeBench extends Workloads {
    private long connection;

    private void exec(String sql) {
        long statement = nativePrepare(connection, sql);
        while (nativeStep(statement)) {
            // no rows wanted
        }
        nativeClose(statement);
    }

    @Override
    protected void open() {
        connection = nativeOpen(":memory:");
        exec(CREATE);
    }

    @Override
    protected void insert(long rows) {
        exec("BEGIN");
        long insert = nativePrepare(connection, INSERT);
        for (long id = 1; id <= rows; id++) {
            int j = poolIndex(id);
            nativeBindLong(insert, 1, id);
            nativeBindLong(insert, 2, intValue(id));
            nativeBindDouble(insert, 3, realValue(id));
            nativeBindText(insert, 4, texts[j]);
            nativeBindBlob(insert, 5, blobs[j]);
            if (nativeStep(insert)) throw new IllegalStateException("an INSERT gave a row");
            nativeReset(insert);
        }
        nativeClose(insert);
        exec("COMMIT");
    }

    @Override
    protected long scan() {
        long checksum = 0;
        long scan = nativePrepare(connection, SCAN);
        while (nativeStep(scan)) {
            checksum = mix(checksum, nativeGetLong(scan, 0));
            checksum = mix(checksum, nativeGetLong(scan, 1));
            checksum = mix(checksum, nativeGetDouble(scan, 2));
            checksum = mix(checksum, textValue(nativeGetText(scan, 3)));
            checksum = mix(checksum, blobValue(nativeGetBlob(scan, 4)));
        }
        nativeClose(scan);
        return checksum;
    }

    @Override
    protected long lookUp(long rows, long lookups) {
        long checksum = 0;
        long lookup = nativePrepare(connection, LOOKUP);
        for (long query = 0; query < lookups; query++) {
            nativeBindLong(lookup, 1, lookupId(query, rows));
            if (!nativeStep(lookup)) throw new IllegalStateException("no row for query " + query);
            checksum = mix(checksum, textValue(nativeGetText(lookup, 0)));
            nativeReset(lookup);
        }
        nativeClose(lookup);
        return checksum;
    }

    @Override
    protected void close() {
        WrenfoldSQLiteConnectionKt.nativeClose(connection);
    }

    public static void main(String[] args) throws Exception {
        serve(new BridgeBench(), args);
    }
}
