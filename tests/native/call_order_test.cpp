// The JNI calls each native makes, in order: pins and conversions released
// right after the one engine call and before anything is raised, no JNI call
// while a pin is held (the env notes any), and readers that copy once.

#include <functional>

#include "bridge_test.h"

namespace {

// Runs natives against an environment that records JNI calls, and compares the whole recorded list
// with the expected one, so a missing, extra or reordered call fails the case. orderCases() builds
// the table, with bindCase() for the entries that differ only in the bind call, the index and the
// expected calls. The test body runs a case's lambda, which sets up, calls the native and checks
// its result, and only then compares env.calls.
struct OrderCase {
  std::string name;
  // Sets up what the native needs (the env starts afresh after that), then
  // runs it and checks its result.
  std::function<void(BridgeTest &)> run;
  std::vector<std::string> calls;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of a dump of the struct's bytes.
void PrintTo(const OrderCase &test, std::ostream *out) { *out << test.name; }

// BridgeTest is already a GoogleTest fixture, so only WithParamInterface is added; TestWithParam
// would bring in a second ::testing::Test base.
class CallOrder : public BridgeTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CallOrder, IsExactlyTheExpectedSequence) {
  // An ASSERT that fails inside run returns from that lambda only, so the calls are still compared
  // afterwards.
  GetParam().run(*this);
  EXPECT_EQ(GetParam().calls, env.calls);
}

const std::string rangeError = "Error code: 25, message: column index out of range";
// ReadWithoutARow reads column 9 of a six-column statement that was never stepped. Both checks
// would fail there, and this message shows that the row is checked before the index.
const std::string noRow = "Error code: 21, message: no row";

// The cases address these columns by position: 0 is the blob, 1 the text, 2 the integer, 3 the
// double, 4 the empty blob and 5 the NULL. Index 6 is therefore the first one out of range, and
// adding or moving a column shifts the cases.
std::u16string rowSql() {
  return u"SELECT x'010203' AS b, 'h\u00e9llo' AS t, 42 AS l, 1.5 AS d, x'' AS e, NULL AS n";
}

// SQLite creates a missing database file but not a missing directory, so opening this path fails
// with code 14.
std::string missingDirectoryPath() { return ::testing::TempDir() + "no-such-directory/x.db"; }

// Each char becomes one UTF-16 unit, which is right for ASCII only; a multi-byte UTF-8 character
// would come out as several wrong units.
std::u16string widen(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The statement has a single parameter and SQLite numbers parameters from 1, so index 1 succeeds
// while 2, 0 and -1 are out of range.
OrderCase bindCase(std::string name, std::function<void(JNIEnv *, BridgeTest &, jlong, jint)> bind, jint index,
                   std::vector<std::string> calls) {
  // bind and index are captured by value because the lambda outlives this call: it is stored in
  // the case and run later by the test body.
  return OrderCase{std::move(name),
                   [bind, index](BridgeTest &test) {
                     jlong statement = test.statement(u"SELECT ?1");
                     bind(test.jni(), test, statement, index);
                   },
                   std::move(calls)};
}

std::vector<OrderCase> orderCases() {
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
  // The length is asked for before the pin is taken, since ordinary JNI calls are forbidden
  // between GetStringCritical and its release.
  const std::vector<std::string> pinString = {"GetStringLength", "GetStringCritical", "ReleaseStringCritical"};
  // JNI_ABORT releases the array without copying anything back, which suits an array that was only
  // read.
  const std::vector<std::string> pinArray = {"GetArrayLength", "GetPrimitiveArrayCritical",
                                             "ReleasePrimitiveArrayCritical JNI_ABORT"};
  // first is taken by value, so appending to it leaves pinString and pinArray as they were for the
  // other cases.
  auto then = [](std::vector<std::string> first, std::vector<std::string> rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };

  return {
      {"OpenThatSucceeds",
       [](BridgeTest &test) {
         jlong connection = natives::open(test.jni(), nullptr, makeString(test.env, u":memory:"));
         EXPECT_NE(0, connection);
         natives::closeConnection(test.jni(), nullptr, connection);
       },
       {"GetStringUTFChars", "ReleaseStringUTFChars"}},
      {"OpenThatFails",
       [](BridgeTest &test) {
         EXPECT_EQ(0, natives::open(test.jni(), nullptr, makeString(test.env, widen(missingDirectoryPath()))));
       },
       {"GetStringUTFChars", "ReleaseStringUTFChars", findException, thrown("Error code: 14")}},
      {"PrepareThatSucceeds",
       [](BridgeTest &test) { EXPECT_NE(0, test.prepare(u"SELECT 1")); },
       pinString},
      {"PrepareThatFails",
       [](BridgeTest &test) { EXPECT_EQ(0, test.prepare(u"SELECT * FROM missing")); },
       then(pinString, {findException, thrown("Error code: 1, message: no such table: missing")})},
      bindCase("BindTextThatSucceeds", bindText, 1, pinString),
      bindCase("BindTextThatFails", bindText, 2, then(pinString, {findException, thrown(rangeError)})),
      bindCase("BindBlobThatSucceeds", bindBlob, 1, pinArray),
      bindCase("BindBlobThatFails", bindBlob, 0, then(pinArray, {findException, thrown(rangeError)})),
      bindCase("BindLongThatSucceeds", bindLong, 1, {}),
      bindCase("BindNullThatFails", bindNull, -1, {findException, thrown(rangeError)}),
      {"StepThatFails",
       [](BridgeTest &test) { EXPECT_FALSE(natives::step(test.jni(), nullptr, 0)); },
       {findException, thrown("Error code: 21, message: out of memory")}},
      {"GetBlob",
       [](BridgeTest &test) {
         jbyteArray blob = natives::getBlob(test.jni(), nullptr, test.onRow(rowSql()), 0);
         ASSERT_NE(nullptr, blob);
         EXPECT_EQ((std::vector<jbyte>{1, 2, 3}), bytesOf(blob));
       },
       {"NewByteArray 3", "SetByteArrayRegion 0 3"}},
      {"GetBlobOfAnEmptyBlob",
       [](BridgeTest &test) {
         // An empty blob still gives an array, but there are no bytes to copy, so no
         // SetByteArrayRegion is expected.
         jbyteArray blob = natives::getBlob(test.jni(), nullptr, test.onRow(rowSql()), 4);
         ASSERT_NE(nullptr, blob);
         EXPECT_EQ(std::vector<jbyte>{}, bytesOf(blob));
       },
       {"NewByteArray 0"}},
      {"GetBlobOfNull",
       [](BridgeTest &test) {
         // A NULL column reads as an empty array here, whereas getText returns null for the same
         // column and makes no JNI call.
         jbyteArray blob = natives::getBlob(test.jni(), nullptr, test.onRow(rowSql()), 5);
         ASSERT_NE(nullptr, blob);
         EXPECT_EQ(std::vector<jbyte>{}, bytesOf(blob));
       },
       {"NewByteArray 0"}},
      {"GetText",
       [](BridgeTest &test) {
         // NewString counts UTF-16 units: the text is six bytes in UTF-8, because its second
         // letter takes two, but five units.
         jstring text = natives::getText(test.jni(), nullptr, test.onRow(rowSql()), 1);
         ASSERT_NE(nullptr, text);
         EXPECT_EQ(u"h\u00e9llo", unitsOf(text));
       },
       {"NewString 5"}},
      {"GetTextOfNull",
       [](BridgeTest &test) { EXPECT_EQ(nullptr, natives::getText(test.jni(), nullptr, test.onRow(rowSql()), 5)); },
       {}},
      {"GetLongGetDoubleAndGetColumnType",
       [](BridgeTest &test) {
         jlong row = test.onRow(rowSql());
         EXPECT_EQ(42, natives::getLong(test.jni(), nullptr, row, 2));
         EXPECT_EQ(1.5, natives::getDouble(test.jni(), nullptr, row, 3));
         EXPECT_EQ(SQLITE_BLOB, natives::getColumnType(test.jni(), nullptr, row, 0));
         EXPECT_EQ(6, natives::getColumnCount(test.jni(), nullptr, row));
       },
       {}},
      {"GetColumnName",
       [](BridgeTest &test) {
         // The statement is not stepped first: column names are known once it is prepared, so no
         // row is needed.
         jstring name = natives::getColumnName(test.jni(), nullptr, test.statement(rowSql()), 1);
         ASSERT_NE(nullptr, name);
         EXPECT_EQ(u"t", unitsOf(name));
       },
       {"NewStringUTF"}},
      {"ReadWithoutARow",
       [](BridgeTest &test) { EXPECT_EQ(0, natives::getLong(test.jni(), nullptr, test.statement(rowSql()), 9)); },
       {findException, thrown(noRow)}},
      {"ReadOutsideTheColumns",
       [](BridgeTest &test) { EXPECT_EQ(nullptr, natives::getBlob(test.jni(), nullptr, test.onRow(rowSql()), 6)); },
       {findException, thrown(rangeError)}},
      {"ColumnNameOutsideTheColumns",
       [](BridgeTest &test) {
         EXPECT_EQ(nullptr, natives::getColumnName(test.jni(), nullptr, test.statement(rowSql()), -1));
       },
       {findException, thrown(rangeError)}},
  };
}

INSTANTIATE_TEST_SUITE_P(Natives, CallOrder, ::testing::ValuesIn(orderCases()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
