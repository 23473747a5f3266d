package corvane.sqlite.bridge.reliability;

import static corvane.sqlite.driver.wrenfold.WrenfoldSQLiteStatementKt.*;

import corvane.sqlite.SQLiteException;
import corvane.sqlite.bridge.Database;
import java.util.concurrent.atomic.AtomicReference;

/**
 * A child JVM's program: one input on which the engine recurses, `levels` deep, run on the main
 * thread or on a thread with a stack of the given size.
 *
 * <p>Arguments: the input ("like", "triggers", "cascades", "views" or "tree"), the levels, and
 * "default" or a stack size in bytes. Prints one line, "result right", "result wrong: ..." or
 * "raised MESSAGE".
 */
public final class DeepRecursion {
    private DeepRecursion() {}

    public static void main(String[] args) throws InterruptedException {
        String input = args[0];
        int levels = Integer.parseInt(args[1]);
        AtomicReference<String> outcome = new AtomicReference<>();
        Runnable run = () -> {
            try (Database db = Database.inMemory()) {
                outcome.set(run(db, input, levels));
            } catch (SQLiteException raised) {
                outcome.set("raised " + raised.getMessage());
            }
        };
        if (args[2].equals("default")) {
            run.run();
        } else {
            Thread thread = new Thread(null, run, "small stack", Long.parseLong(args[2]));
            thread.start();
            thread.join();
        }
        System.out.println(outcome.get());
    }

    private static String run(Database db, String input, int levels) {
        switch (input) {
            case "like": {
                // The matcher recurses once for each "%a".
                long statement = db.prepare("SELECT ?1 LIKE ?2");
                nativeBindText(statement, 1, "a".repeat(levels));
                nativeBindText(statement, 2, "%a".repeat(levels));
                nativeStep(statement);
                return expect(1, nativeGetLong(statement, 0));
            }
            case "triggers": {
                for (int i = 0; i <= levels; i++) {
                    db.exec("CREATE TABLE t" + i + "(x)");
                }
                for (int i = 0; i < levels; i++) {
                    db.exec("CREATE TRIGGER g" + i + " AFTER INSERT ON t" + i + " BEGIN INSERT INTO t" + (i + 1)
                            + " VALUES (new.x); END");
                }
                db.exec("INSERT INTO t0 VALUES (1)");
                return expect(1, count(db, "t" + levels));
            }
            case "cascades": {
                db.exec("PRAGMA foreign_keys = ON");
                db.exec("CREATE TABLE c0(id INTEGER PRIMARY KEY)");
                db.exec("INSERT INTO c0 VALUES (1)");
                for (int i = 1; i <= levels; i++) {
                    db.exec("CREATE TABLE c" + i + "(id INTEGER PRIMARY KEY, up REFERENCES c" + (i - 1)
                            + " ON DELETE CASCADE)");
                    db.exec("INSERT INTO c" + i + " VALUES (1, 1)");
                }
                db.exec("DELETE FROM c0");
                return expect(0, count(db, "c" + levels));
            }
            case "views": {
                db.exec("CREATE TABLE v0(x)");
                db.exec("INSERT INTO v0 VALUES (7)");
                for (int i = 1; i <= levels; i++) {
                    db.exec("CREATE VIEW v" + i + " AS SELECT x FROM v" + (i - 1));
                }
                return expect(7, Long.parseLong(db.rows("SELECT x FROM v" + levels).get(0).get(0)));
            }
            case "tree": {
                // The engine runs these cascades as programs of its own, not on the stack.
                db.exec("PRAGMA foreign_keys = ON");
                db.exec("CREATE TABLE node(id INTEGER PRIMARY KEY, parent REFERENCES node ON DELETE CASCADE)");
                db.exec("INSERT INTO node VALUES (1, NULL)");
                db.exec("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < " + levels
                        + ") INSERT INTO node SELECT i, i - 1 FROM n");
                db.exec("DELETE FROM node WHERE id = 1");
                return expect(0, count(db, "node"));
            }
            default:
                throw new IllegalArgumentException(input);
        }
    }

    private static long count(Database db, String table) {
        return Long.parseLong(db.rows("SELECT count(*) FROM " + table).get(0).get(0));
    }

    private static String expect(long wanted, long got) {
        return got == wanted ? "result right" : "result wrong: " + got + " instead of " + wanted;
    }
}
