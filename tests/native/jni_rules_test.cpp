// The JNI rules every native keeps, on its way to success and to failure:
// nothing pinned across a JNI call and everything given back before the
// native returns (the env notes any breach as a fault), at most one
// exception, the critical pins it takes and the objects it makes or copies.
// Other calls, such as an ExceptionCheck, may come and go.

#include <algorithm>
#include <functional>

#include "bridge_test.h"

namespace {

// Runs natives through success and failure and checks the rules they must keep rather than their
// full call list. Each case holds a lambda that does the work and checks the result, plus the
// expected exception, pins and copies; ruleCases() builds them, with bindCase() and blobCase() for
// the repeated shapes. The test body runs the lambda, filters env.calls by prefix for the pins and
// the copies, ends the call and then requires that no fault was noted. Calls outside those
// prefixes can change without breaking a case.
struct RuleCase {
  std::string name;
  // Sets up what the native needs (the env starts afresh after that), then
  // runs it and checks its result.
  std::function<void(BridgeTest &)> run;
  std::optional<std::string> raised;  // the SQLiteException's message, if any
  std::vector<std::string> pins;      // critical pins, in order
  std::vector<std::string> copies;    // objects made or copied, in order
};
// Names the case in GoogleTest's messages; without it the struct would be printed as raw bytes.
void PrintTo(const RuleCase &test, std::ostream *out) { *out << test.name; }

// Only the parameter interface is added, because BridgeTest already brings the ::testing::Test
// base.
class JniRules : public BridgeTest, public ::testing::WithParamInterface<RuleCase> {};

// Keeps the calls that begin with one of the prefixes, in their recorded order, so the comparison
// still notices a swapped or repeated call.
std::vector<std::string> callsStartingWith(const std::vector<std::string> &calls,
                                           const std::vector<std::string> &prefixes) {
  std::vector<std::string> kept;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(kept), [&](const std::string &call) {
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test.
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string &prefix) { return call.rfind(prefix, 0) == 0; });
  });
  return kept;
}

TEST_P(JniRules, AreKept) {
  const RuleCase &test = GetParam();
  test.run(*this);

  std::optional<PendingException> raised;
  // Without an expected message raised stays empty, and the comparison then demands that nothing
  // is pending.
  if (test.raised) raised = sqliteException(*test.raised);
  EXPECT_EQ(raised, env.pending);
  // Only the taking of a pin is listed here; giving it back is left to the fault check below.
  EXPECT_EQ(test.pins, callsStartingWith(env.calls, {"GetStringCritical", "GetPrimitiveArrayCritical"}));
  // New and Set are deliberately short, so they match arrays and strings alike: NewByteArray,
  // NewString, NewStringUTF and SetByteArrayRegion. GetStringLength and GetArrayLength copy
  // nothing and match no prefix.
  EXPECT_EQ(test.copies, callsStartingWith(env.calls, {"New", "Set", "GetStringRegion", "GetStringUTFChars"}));
  // The call is ended before the faults are compared, so anything noted at its end is counted as
  // well.
  endCall(env);
  EXPECT_EQ(std::vector<std::string>{}, env.faults);
}

const std::string rangeError = "Error code: 25, message: column index out of range";
const std::string noRow = "Error code: 21, message: no row";

// The blob, text, integer, double, empty blob and NULL are columns 0 to 5, and the cases rely on
// these positions. The function sits in an unnamed namespace, so another test source may define
// the same name.
std::u16string rowSql() {
  return u"SELECT x'010203' AS b, 'h\u00e9llo' AS t, 42 AS l, 1.5 AS d, x'' AS e, NULL AS n";
}

// Index 1 is the only valid one, as the statement has one parameter. The copies list is fixed as
// empty: a bind may pin its argument but must not make or copy an object, even when it fails.
RuleCase bindCase(std::string name, std::function<void(JNIEnv *, BridgeTest &, jlong, jint)> bind, jint index,
                  std::optional<std::string> raised, std::vector<std::string> pins) {
  // The lambda keeps its own copies of bind and index, since it runs long after this function has
  // returned.
  return RuleCase{std::move(name),
                  [bind, index](BridgeTest &test) {
                    jlong statement = test.statement(u"SELECT ?1");
                    bind(test.jni(), test, statement, index);
                  },
                  std::move(raised), std::move(pins), {}};
}

// nativeGetBlob of column `index` of rowSql()'s row.
RuleCase blobCase(std::string name, jint index, std::vector<jbyte> bytes, std::vector<std::string> copies) {
  // The expected bytes are captured by value for the later run. For an empty blob and for NULL
  // they are empty, and the only copy entry is then NewByteArray 0.
  return RuleCase{std::move(name),
                  [index, bytes](BridgeTest &test) {
                    jbyteArray blob = natives::getBlob(test.jni(), nullptr, test.onRow(rowSql()), index);
                    // Stops the lambda before bytesOf is given a null array; the checks in the
                    // test body still run.
                    ASSERT_NE(nullptr, blob);
                    EXPECT_EQ(bytes, bytesOf(blob));
                  },
                  std::nullopt, {}, std::move(copies)};
}

std::vector<RuleCase> ruleCases() {
  // The Java string is built inside the lambda, after the statement, yet leaves no trace in the
  // expected copies.
  auto bindText = [](JNIEnv *jni, BridgeTest &test, jlong statement, jint index) {
    natives::bindText(jni, nullptr, statement, index, makeString(test.env, u"text"));
  };
  auto bindBlob = [](JNIEnv *jni, BridgeTest &test, jlong statement, jint index) {
    natives::bindBlob(jni, nullptr, statement, index, makeByteArray(test.env, {1, 2}));
  };
  auto bindLong = [](JNIEnv *jni, BridgeTest &, jlong statement, jint index) {
    natives::bindLong(jni, nullptr, statement, index, 5);
  };
  auto bindNull = [](JNIEnv *jni, BridgeTest &, jlong statement, jint index) {
    natives::bindNull(jni, nullptr, statement, index);
  };
  // One pin each, on success and on failure alike: a bind that took its argument twice would give
  // two entries.
  const std::vector<std::string> stringPin = {"GetStringCritical"};
  const std::vector<std::string> arrayPin = {"GetPrimitiveArrayCritical"};

  // Names must be unique and made of letters, digits or underscores, as they become test names.
  // StepThatFails passes handle 0: SQLite answers a null statement with code 21, and its error
  // text for a null connection is "out of memory".
  return {
      {"OpenThatSucceeds",
       [](BridgeTest &test) {
         jlong connection = natives::open(test.jni(), nullptr, makeString(test.env, u":memory:"));
         EXPECT_NE(0, connection);
         // Closing adds nothing to the expected lists, so it can share the case with open.
         natives::closeConnection(test.jni(), nullptr, connection);
       },
       std::nullopt, {}, {"GetStringUTFChars"}},
      {"OpenThatFails",
       [](BridgeTest &test) { EXPECT_EQ(0, natives::open(test.jni(), nullptr, makeString(test.env, test.missingDirectoryPath()))); },
       "Error code: 14", {}, {"GetStringUTFChars"}},
      // The engine may wait in the busy handler while it prepares: the text
      // is copied, never pinned.
      {"PrepareThatSucceeds", [](BridgeTest &test) { EXPECT_NE(0, test.prepare(u"SELECT 1")); }, std::nullopt, {},
       {"GetStringRegion 0 8"}},
      {"PrepareThatFails", [](BridgeTest &test) { EXPECT_EQ(0, test.prepare(u"SELECT * FROM missing")); },
       "Error code: 1, message: no such table: missing", {}, {"GetStringRegion 0 21"}},
      bindCase("BindTextThatSucceeds", bindText, 1, std::nullopt, stringPin),
      bindCase("BindTextThatFails", bindText, 2, rangeError, stringPin),
      bindCase("BindBlobThatSucceeds", bindBlob, 1, std::nullopt, arrayPin),
      bindCase("BindBlobThatFails", bindBlob, 0, rangeError, arrayPin),
      bindCase("BindLongThatSucceeds", bindLong, 1, std::nullopt, {}),
      bindCase("BindNullThatFails", bindNull, -1, rangeError, {}),
      {"StepThatFails", [](BridgeTest &test) { EXPECT_FALSE(natives::step(test.jni(), nullptr, 0)); },
       "Error code: 21, message: out of memory", {}, {}},
      blobCase("GetBlob", 0, {1, 2, 3}, {"NewByteArray 3", "SetByteArrayRegion 0 3"}),
      blobCase("GetBlobOfAnEmptyBlob", 4, {}, {"NewByteArray 0"}),
      blobCase("GetBlobOfNull", 5, {}, {"NewByteArray 0"}),
      {"GetText",
       [](BridgeTest &test) {
         // The expected 5 counts UTF-16 units, not the six bytes of the text in UTF-8.
         jstring text = natives::getText(test.jni(), nullptr, test.onRow(rowSql()), 1);
         ASSERT_NE(nullptr, text);
         EXPECT_EQ(u"h\u00e9llo", unitsOf(text));
       },
       std::nullopt, {}, {"NewString 5"}},
      {"GetTextOfNull",
       [](BridgeTest &test) { EXPECT_EQ(nullptr, natives::getText(test.jni(), nullptr, test.onRow(rowSql()), 5)); },
       std::nullopt, {}, {}},
      {"GetLongGetDoubleAndGetColumnType",
       [](BridgeTest &test) {
         // The four readers can share one row because none of them makes an object, takes a pin or
         // raises.
         jlong row = test.onRow(rowSql());
         EXPECT_EQ(42, natives::getLong(test.jni(), nullptr, row, 2));
         EXPECT_EQ(1.5, natives::getDouble(test.jni(), nullptr, row, 3));
         EXPECT_EQ(SQLITE_BLOB, natives::getColumnType(test.jni(), nullptr, row, 0));
         EXPECT_EQ(6, natives::getColumnCount(test.jni(), nullptr, row));
       },
       std::nullopt, {}, {}},
      {"GetColumnName",
       [](BridgeTest &test) {
         // Needs a prepared statement but no row, unlike the value readers.
         jstring name = natives::getColumnName(test.jni(), nullptr, test.statement(rowSql()), 1);
         ASSERT_NE(nullptr, name);
         EXPECT_EQ(u"t", unitsOf(name));
       },
       std::nullopt, {}, {"NewStringUTF"}},
      {"ReadWithoutARow",
       [](BridgeTest &test) { EXPECT_EQ(0, natives::getLong(test.jni(), nullptr, test.statement(rowSql()), 9)); },
       noRow, {}, {}},
      {"ReadOutsideTheColumns",
       [](BridgeTest &test) { EXPECT_EQ(nullptr, natives::getBlob(test.jni(), nullptr, test.onRow(rowSql()), 6)); },
       rangeError, {}, {}},
      {"ColumnNameOutsideTheColumns",
       [](BridgeTest &test) {
         // A negative index is refused like one past the end, with the same message.
         EXPECT_EQ(nullptr, natives::getColumnName(test.jni(), nullptr, test.statement(rowSql()), -1));
       },
       rangeError, {}, {}},
  };
}

// The generator lambda returns each case's name, so a failing test is reported under that name
// instead of a number.
INSTANTIATE_TEST_SUITE_P(Natives, JniRules, ::testing::ValuesIn(ruleCases()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
