package corvane.sqlite.bench;

import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;

/**
 * The workloads through plain JDBC (PreparedStatement, ResultSet) on the
 * SQLite JDBC driver found on the class path, the driver a JVM user would
 * otherwise reach for.
 */
public final class JdbcBench extends Workloads {
    private Connection connection;

    @Override
    protected void open() throws SQLException {
        connection = DriverManager.getConnection("jdbc:sqlite::memory:");
        try (Statement statement = connection.createStatement()) {
            statement.execute(CREATE);
        }
    }

    @Override
    protected void insert(long rows) throws SQLException {
        connection.setAutoCommit(false);
        try (PreparedStatement insert = connection.prepareStatement(INSERT)) {
            for (long id = 1; id <= rows; id++) {
                int j = poolIndex(id);
                insert.setLong(1, id);
                insert.setLong(2, intValue(id));
                insert.setDouble(3, realValue(id));
                insert.setString(4, texts[j]);
                insert.setBytes(5, blobs[j]);
                insert.executeUpdate();
            }
        }
        connection.commit();
        connection.setAutoCommit(true);
    }

    @Override
    protected long scan() throws SQLException {
        long checksum = 0;
        try (PreparedStatement scan = connection.prepareStatement(SCAN); ResultSet row = scan.executeQuery()) {
            while (row.next()) {
                checksum = mix(checksum, row.getLong(1));
                checksum = mix(checksum, row.getLong(2));
                checksum = mix(checksum, row.getDouble(3));
                checksum = mix(checksum, textValue(row.getString(4)));
                checksum = mix(checksum, blobValue(row.getBytes(5)));
            }
        }
        return checksum;
    }

    @Override
    protected long lookUp(long rows, long lookups) throws SQLException {
        long checksum = 0;
        try (PreparedStatement lookup = connection.prepareStatement(LOOKUP)) {
            for (long query = 0; query < lookups; query++) {
                lookup.setLong(1, lookupId(query, rows));
                try (ResultSet row = lookup.executeQuery()) {
                    if (!row.next()) throw new IllegalStateException("no row for query " + query);
                    checksum = mix(checksum, textValue(row.getString(1)));
                }
            }
        }
        return checksum;
    }

    @Override
    protected void close() throws SQLException {
        connection.close();
    }

    public static void main(String[] args) throws Exception {
        serve(new JdbcBench(), args);
    }
}
