package corvane.sqlite.bridge.open;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteDriverKt.nativeOpen;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import corvane.sqlite.bridge.Sql;
import corvane.sqlite.driver.wrenfold.WrenfoldSQLiteConnectionKt;
import java.util.List;

/** One connection opened through the natives, closed with try-with-resources. */
final class Connection implements AutoCloseable {
    final long handle;

    private Connection(long handle) {
        this.handle = handle;
    }

    /** Opens name; a successful open never gives handle 0. */
    static Connection open(String name) {
        long handle = nativeOpen(name);
        assertNotEquals(0L, handle, "the handle of a successful open of \"" + name + "\"");
        return new Connection(handle);
    }

    void exec(String sql) {
        Sql.exec(handle, sql);
    }

    List<List<String>> rows(String sql) {
        return Sql.rows(handle, sql);
    }

    String scalar(String sql) {
        return Sql.scalar(handle, sql);
    }

    /** The file of the main database as the engine names it ("" for none). */
    String mainFile() {
        return scalar("SELECT file FROM pragma_database_list WHERE name = 'main'");
    }

    @Override
    public void close() {
        WrenfoldSQLiteConnectionKt.nativeClose(handle);
    }
}
