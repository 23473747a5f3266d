// libFuzzer target: the input is read as a sequence of native calls with
// their arguments, made through the recording JNIEnv over valid handles
// only.  After every call the env's JNI rules must hold, a native that
// raised must return its neutral value, and the pending exception is
// dropped as the JVM does when the native returns.  Failures of the JVM
// (a failed pin, allocation, class lookup or ThrowNew) can be armed for one
// call, leaving the JVM's error pending or, as HotSpot may, none; a native
// must never return as if the failed call had succeeded.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "natives.h"
#include "recording_env.h"
#include "sqlite3.h"

namespace {

// Set once by LLVMFuzzerInitialize, before the first input runs. databaseName builds its paths in
// this directory and removeDatabases deletes from it.
std::string scratchDirectory;

const char16_t *const sqlTexts[] = {
    u"CREATE TABLE IF NOT EXISTS t(a, b, c)",
    u"INSERT INTO t VALUES(?, ?, ?)",
    u"INSERT INTO t VALUES(?1, ?2, ?3) RETURNING a, b, c",
    u"SELECT a, b, c FROM t",
    u"SELECT a AS \"\U0001F600\", b AS \"na\u00efve\", c FROM t WHERE a IS NOT ?",
    u"SELECT ?1, ?2, ?3, ?32766",
    u"SELECT x'00ff10', 1.5, NULL, 'te\u0000xt', '', x'', 9223372036854775807",
    u"SELECT * FROM missing",
    u"SELECT * FROM \"x\U0001F600y\"",
    u"UPDATE t SET a = ? WHERE b = ?",
    u"DELETE FROM t",
    u"BEGIN",
    u"COMMIT",
    u"ROLLBACK",
    u"PRAGMA journal_mode=WAL",
    u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 20) SELECT x, x * 1.5, 'r' || x FROM c",
    u"",
    u"   -- only a comment",
    u"SELECT 1; this is not SQL",
    u"SELECT 1 AS a, 2 AS a",
};

// Pieces that random text is made of; letters appear only through them, so
// that random text cannot spell the engine's heavy functions.
const char16_t *const tokens[] = {
    u"SELECT ", u" FROM t", u" WHERE ", u"?", u"?1", u" AS \"", u"\"", u"'", u"x'", u",", u";", u"(", u")",
    u"-- ", u"/*", u"*/", u" ", u"1", u"2.5e3", u"NULL", u" || ", u"a", u"b",
};

// Appends up to 24 pieces and stops early when the input runs out. The lone surrogates are
// deliberate: a high one that happens to be followed by a low one makes a valid pair (0xD83D then
// 0xDE00 is U+1F600), while any other order leaves malformed UTF-16 for the natives to cope with.
std::u16string randomText(FuzzedDataProvider &input) {
  std::u16string text;
  size_t pieces = input.ConsumeIntegralInRange<size_t>(0, 24);
  for (size_t i = 0; i < pieces && input.remaining_bytes() > 0; i++) {
    switch (input.ConsumeIntegralInRange<int>(0, 6)) {
      case 0: text += u'\0'; break;
      // SQLite may read a byte order mark at the start of UTF-16 text as naming the byte order, so
      // both orders are tried.
      case 4: text += input.ConsumeBool() ? u'\uFEFF' : u'\uFFFE'; break;
      case 1: text += static_cast<char16_t>(input.ConsumeIntegralInRange<int>(0xD800, 0xDBFF)); break;
      case 2: text += static_cast<char16_t>(input.ConsumeIntegralInRange<int>(0xDC00, 0xDFFF)); break;
      case 3: text += static_cast<char16_t>(input.ConsumeIntegralInRange<int>(0x80, 0xFFFF)); break;
      default: text += input.PickValueInArray(tokens); break;
    }
  }
  return text;
}

// Draws 2 and 3 both give a fixed text unchanged, so about half of the prepares get text as it
// stands in the table and the later natives have statements to work on.
std::u16string randomSql(FuzzedDataProvider &input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return randomText(input);
    case 1: return input.PickValueInArray(sqlTexts) + randomText(input);
    default: return input.PickValueInArray(sqlTexts);
  }
}

// Never INT_MIN: the engine's binds compute index - 1 in an int, which
// overflows there (it then refuses the index as out of range all the same).
jint parameterIndex(FuzzedDataProvider &input) {
  // Parameters count from 1. 32766 is SQLite's usual highest parameter number, which one of the
  // fixed texts names, and 32767 lies just past it.
  static const jint indices[] = {1, 1, 2, 3, 0, -1, INT_MIN + 1, INT_MAX, 32766, 32767};
  return input.ConsumeBool() ? input.PickValueInArray(indices) : input.ConsumeIntegralInRange<jint>(INT_MIN + 1, INT_MAX);
}

// Columns count from 0, and unlike parameterIndex this may give INT_MIN. Half of the draws come
// from the short list, as an index drawn from the full range would hardly ever hit a real column.
jint columnIndex(FuzzedDataProvider &input) {
  static const jint indices[] = {0, 0, 1, 2, 3, 6, -1, INT_MIN, INT_MAX};
  return input.ConsumeBool() ? input.PickValueInArray(indices) : input.ConsumeIntegral<jint>();
}

// A closed connection stays in its vector with open set to false, because statements refer to
// connections by position; erasing one would shift the others.
struct Connection {
  jlong handle;
  bool open;
};

// The handle may be 0, for text that held no statement. The connection is an index and not a
// pointer, so it stays right when the vector of connections grows.
struct Statement {
  jlong handle;
  size_t connection;
  bool open;
};

// Prints the faults and the calls the env recorded, then aborts, which is how libFuzzer learns
// that the input failed and keeps it.
[[noreturn]] void broken(const RecordingEnv &env, const std::string &what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  for (const std::string &fault : env.faults) std::fprintf(stderr, "  fault: %s\n", fault.c_str());
  for (const std::string &call : env.calls) std::fprintf(stderr, "  call: %s\n", call.c_str());
  std::abort();
}

// After each native call: `neutral` tells whether the native returned its
// neutral value, `mayRaise` whether it may raise at all.
void returned(RecordingEnv &env, const char *native, bool neutral, bool mayRaise = true) {
  // This covers the silent failures too: where the JVM left nothing pending, the native has to
  // raise an exception of its own.
  if (env.failuresGiven > 0 && !env.pending) {
    broken(env, std::string(native) + " returned as if a JNI call that failed had succeeded");
  }
  if (env.pending) {
    if (!mayRaise) broken(env, std::string(native) + " raised");
    if (!neutral) broken(env, std::string(native) + " raised and returned a value that is not neutral");
    const PendingException &pending = *env.pending;
    bool bridgeClass = pending.className == "corvane/sqlite/SQLiteException" ||
                       pending.className == "android/database/SQLException";
    // The search is anchored at position 0, so this tests for a prefix. Errors of other classes,
    // such as the JVM's OutOfMemoryError, carry their own messages and are not held to it.
    if (bridgeClass && pending.message.rfind("Error code: ", 0) != 0) {
      broken(env, std::string(native) + " raised a message without its code: " + pending.message);
    }
  }
  // The pending exception goes here, so everything about it is checked above. The faults are read
  // only afterwards, so that one noted while the call is ended counts against the same native.
  endCall(env);
  if (!env.faults.empty()) broken(env, std::string(native) + " broke a JNI rule");
  // An armed failure lasts until a native has been checked. A turn of the loop that skips its call
  // leaves the failure armed for the next call.
  env.failing.clear();
  env.failSilently = false;
  env.missingClasses.clear();
}

// Arms either one failing JNI call, perhaps a silent one, or a set of missing classes, never both.
// Each class is drawn on its own, so the set may be empty or hold all three.
void armFailure(RecordingEnv &env, FuzzedDataProvider &input) {
  static const Failure failures[] = {Failure::GetStringUTFChars, Failure::GetStringCritical,
                                     Failure::GetPrimitiveArrayCritical, Failure::NewByteArray,
                                     Failure::NewString, Failure::NewStringUTF, Failure::ThrowNew};
  static const char *const classes[] = {"corvane/sqlite/SQLiteException", "android/database/SQLException",
                                        "java/lang/OutOfMemoryError"};
  // One failure at a time: a call that failed with nothing pending and a
  // class lookup that did the same would leave nothing for the native to
  // raise.
  env.failing.clear();
  env.missingClasses.clear();
  env.failSilently = false;
  if (input.ConsumeBool()) {
    env.failing.insert(input.PickValueInArray(failures));
    env.failSilently = input.ConsumeBool();
  } else {
    for (const char *name : classes) {
      if (input.ConsumeBool()) env.missingClasses.insert(name);
    }
  }
}

// Deletes both databases along with the journal, write-ahead log and shared memory files SQLite
// keeps beside them. Without this, an input could see tables left by an earlier one and would not
// replay the same way alone. Errors from unlink are ignored, since usually most of the files do
// not exist.
void removeDatabases() {
  for (const char *name : {"a.db", "b.db"}) {
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
      unlink((scratchDirectory + "/" + name + suffix).c_str());
    }
  }
}

// Several connections may get a.db or b.db and so meet each other's locks, while each :memory:
// database is private. The directory in the last path is never created, so opening it fails.
std::u16string databaseName(FuzzedDataProvider &input) {
  std::string path;
  switch (input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: path = ":memory:"; break;
    case 1: path = ""; break;
    case 2: path = scratchDirectory + "/a.db"; break;
    case 3: path = scratchDirectory + "/b.db"; break;
    default: path = scratchDirectory + "/missing/c.db"; break;
  }
  // Each byte becomes one UTF-16 unit, which is right for ASCII paths.
  return std::u16string(path.begin(), path.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/sqlbridge-fuzz-XXXXXX";
  // mkdtemp writes the unique name over the X's in place, so pattern holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  scratchDirectory = pattern;
  // rmdir removes only an empty directory, so the databases go first. An abort does not run this
  // handler, and the files of a failing input stay behind.
  std::atexit([] {
    removeDatabases();
    rmdir(scratchDirectory.c_str());
  });
  return 0;
}

// Plays one input against a fresh env and fresh database files. Handles are remembered in the two
// vectors, and later calls pick only from those that are still open, so no native is given a
// closed handle.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  RecordingEnv env;
  JNIEnv *jni = &env;
  std::vector<Connection> connections;
  std::vector<Statement> statements;
  removeDatabases();

  // Picks among the open statements, or gives null if there are none. The pointer is good only
  // until a statement is added to the vector, so it must not be kept past the current turn.
  auto openStatement = [&](bool connectionOpen) -> Statement * {
    std::vector<Statement *> candidates;
    for (Statement &statement : statements) {
      if (statement.open && (!connectionOpen || connections[statement.connection].open)) candidates.push_back(&statement);
    }
    if (candidates.empty()) return nullptr;
    return candidates[input.ConsumeIntegralInRange<size_t>(0, candidates.size() - 1)];
  };

  // The limit counts turns, including those that skip their call, and keeps long inputs from
  // running slowly.
  for (int call = 0; call < 200 && input.remaining_bytes() > 0; call++) {
    if (input.ConsumeIntegralInRange<int>(0, 15) == 0) armFailure(env, input);
    int native = input.ConsumeIntegralInRange<int>(0, 19);
    // Until a first open succeeds, every draw leads here. The limit of four counts closed
    // connections too, but not opens that failed.
    if (native == 0 || connections.empty()) {
      if (connections.size() >= 4) continue;
      jlong handle = natives::open(jni, nullptr, makeString(env, databaseName(input)));
      returned(env, "nativeOpen", handle == 0);
      if (handle != 0) connections.push_back(Connection{handle, true});
      continue;
    }
    if (native == 1 || native == 2) {
      size_t index = input.ConsumeIntegralInRange<size_t>(0, connections.size() - 1);
      if (!connections[index].open) continue;
      if (native == 2) {
        // Statements of this connection may still be open. They stay in the vector for the reads
        // and for their own close.
        natives::closeConnection(jni, nullptr, connections[index].handle);
        connections[index].open = false;
        returned(env, "nativeClose (connection)", true, false);
        continue;
      }
      // Closed statements count towards this limit as well, since they are not removed.
      if (statements.size() >= 16) continue;
      jstring sql = input.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr : makeString(env, randomSql(input));
      jlong handle = natives::prepare(jni, nullptr, connections[index].handle, sql);
      returned(env, "nativePrepare", handle == 0);
      // Text without a statement gives 0, which the statement natives take too.
      if (handle != 0 || input.ConsumeBool()) statements.push_back(Statement{handle, index, true});
      continue;
    }

    // Step, bind, reset and clear only while the connection is open; reads
    // and the close also after it.
    bool needsOpenConnection = native <= 11;
    // Draws 3 to 11 bind, step, reset or clear, 12 to 18 read and 19 closes. The comparison with
    // 11 rests on this numbering, so a new case has to be placed on the right side of it.
    Statement *statement = openStatement(needsOpenConnection);
    if (statement == nullptr) continue;
    jlong handle = statement->handle;
    switch (native) {
      case 3: {
        std::vector<jbyte> bytes = input.ConsumeBytes<jbyte>(input.ConsumeIntegralInRange<size_t>(0, 64));
        jbyteArray value = input.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : makeByteArray(env, bytes);
        natives::bindBlob(jni, nullptr, handle, parameterIndex(input), value);
        returned(env, "nativeBindBlob", true);
        break;
      }
      case 4: {
        jint index = parameterIndex(input);
        jstring value = input.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : makeString(env, randomText(input));
        natives::bindText(jni, nullptr, handle, index, value);
        returned(env, "nativeBindText", true);
        break;
      }
      case 5: {
        // ConsumeFloatingPoint gives finite values only, so the infinities and NaN come from this
        // list alone. SQLite stores NaN as NULL.
        static const jdouble specials[] = {0.0,
                                           -0.0,
                                           std::numeric_limits<jdouble>::infinity(),
                                           -std::numeric_limits<jdouble>::infinity(),
                                           std::numeric_limits<jdouble>::quiet_NaN(),
                                           std::numeric_limits<jdouble>::max(),
                                           std::numeric_limits<jdouble>::denorm_min()};
        jint index = parameterIndex(input);
        jdouble value = input.ConsumeBool() ? input.PickValueInArray(specials) : input.ConsumeFloatingPoint<jdouble>();
        natives::bindDouble(jni, nullptr, handle, index, value);
        returned(env, "nativeBindDouble", true);
        break;
      }
      case 6: {
        // The index is drawn in a statement of its own because C++ leaves the order of argument
        // evaluation open; two draws in one call could read the same input differently under
        // another compiler.
        jint index = parameterIndex(input);
        natives::bindLong(jni, nullptr, handle, index, input.ConsumeIntegral<jlong>());
        returned(env, "nativeBindLong", true);
        break;
      }
      case 7:
        natives::bindNull(jni, nullptr, handle, parameterIndex(input));
        returned(env, "nativeBindNull", true);
        break;
      case 8:
      case 9:
        // True means a row, so false is the neutral value. Two numbers lead here, which makes
        // steps twice as frequent as each other call.
        returned(env, "nativeStep", !natives::step(jni, nullptr, handle));
        break;
      case 10:
        natives::reset(jni, nullptr, handle);
        returned(env, "nativeReset", true);
        break;
      case 11:
        natives::clearBindings(jni, nullptr, handle);
        returned(env, "nativeClearBindings", true);
        break;
      case 12: {
        jbyteArray blob = natives::getBlob(jni, nullptr, handle, columnIndex(input));
        // Read before returned(), which drops the exception. Null must mean raised here, so a
        // column without bytes has to give an empty array or raise.
        bool raised = env.pending.has_value();
        if ((blob == nullptr) != raised) broken(env, "nativeGetBlob gave null without raising, or an array and raised");
        returned(env, "nativeGetBlob", blob == nullptr);
        break;
      }
      case 13: {
        jstring text = natives::getText(jni, nullptr, handle, columnIndex(input));
        returned(env, "nativeGetText", text == nullptr);
        break;
      }
      case 14: {
        jdouble value = natives::getDouble(jni, nullptr, handle, columnIndex(input));
        // A genuine 0.0 passes as well, because returned() looks at the neutral flag only when an
        // exception is pending.
        returned(env, "nativeGetDouble", value == 0.0);
        break;
      }
      case 15: {
        jlong value = natives::getLong(jni, nullptr, handle, columnIndex(input));
        returned(env, "nativeGetLong", value == 0);
        break;
      }
      case 16: {
        jint type = natives::getColumnType(jni, nullptr, handle, columnIndex(input));
        // SQLite's type codes run from 1 (SQLITE_INTEGER) to 5 (SQLITE_NULL) without a gap, so 0
        // is free to be the neutral value.
        if (!env.pending && (type < SQLITE_INTEGER || type > SQLITE_NULL)) broken(env, "nativeGetColumnType gave no type");
        returned(env, "nativeGetColumnType", type == 0);
        break;
      }
      case 17: {
        jint count = natives::getColumnCount(jni, nullptr, handle);
        if (count < 0) broken(env, "nativeGetColumnCount gave a negative count");
        returned(env, "nativeGetColumnCount", true, false);
        break;
      }
      case 18: {
        jstring name = natives::getColumnName(jni, nullptr, handle, columnIndex(input));
        returned(env, "nativeGetColumnName", name == nullptr);
        break;
      }
      default:
        natives::closeStatement(jni, nullptr, handle);
        statement->open = false;
        returned(env, "nativeClose (statement)", true, false);
        break;
    }
  }

  // What is left is closed, statements first or connections first.
  bool statementsFirst = input.ConsumeBool();
  // With statementsFirst true, pass 0 closes statements and pass 1 connections; with false, pass 0
  // compares unequal and takes the connections, leaving the statements to pass 1.
  for (int pass = 0; pass < 2; pass++) {
    if ((pass == 0) == statementsFirst) {
      for (Statement &statement : statements) {
        if (statement.open) natives::closeStatement(jni, nullptr, statement.handle);
        statement.open = false;
      }
    } else {
      for (Connection &connection : connections) {
        if (connection.open) natives::closeConnection(jni, nullptr, connection.handle);
        connection.open = false;
      }
    }
    // One check covers all the closes of a pass, so a failure here names no single handle; the
    // printed calls have to tell.
    returned(env, "closing what is left", true, false);
  }
  return 0;
}

#ifdef SQLBRIDGE_FUZZ_REPLAY
// Without libFuzzer: runs every input named once, each file given and every
// file in each directory given, in name order.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

int main(int argc, char **argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  size_t replayed = 0;
  for (int i = 1; i < argc; i++) {
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto &entry : std::filesystem::directory_iterator(argv[i])) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
      // Directory iteration has no fixed order, so sorting makes each replay run alike.
      // Subdirectories are not entered.
      std::sort(inputs.begin(), inputs.end());
    } else {
      inputs.emplace_back(argv[i]);
    }
    for (const std::filesystem::path &path : inputs) {
      std::ifstream file(path, std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
      }
      std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(data.data(), data.size());
      replayed++;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  // Replaying nothing counts as a failure, so that an empty or mistaken directory does not look
  // like a pass. An input that breaks a rule aborts before this point.
  return replayed > 0 ? 0 : 1;
}
#endif
