// Raising the bridge's exception: the class lookup and its fallback, what
// is left pending when raising fails, and the message's bytes.

#include <algorithm>
#include <functional>

#include "bridge_test.h"

namespace {

// Makes natives fail and checks which exception is left pending, with which message, and which JNI
// calls led to it. ExceptionClass varies the classes that can be found and whether ThrowNew works;
// UnraisableReadError checks what the readers return when raising itself fails; ExceptionMessage
// checks the exact message bytes. The environment's failure switches are set before the failing
// native runs, and env.calls and env.pending are read after it. The message cases get their text
// either from SQLite's own errors or from an SQL function registered on the fixture's connection.
const std::string androidException = "android/database/SQLException";
const std::string noSuchTable = "Error code: 1, message: no such table: missing";

struct ClassCase {
  std::string name;
  // Class names for which the environment's FindClass is to fail; the test body copies the set
  // into env before the native runs.
  std::set<std::string> missingClasses;
  bool throwNewFails;
  std::vector<std::string> calls;  // from the first class lookup on
  // The class and message expected to be left pending, whether raised by the native or left by a
  // JNI call that failed.
  PendingException pending;
  // Copied to env.failSilently. The default lets the cases that do not need it leave out the last
  // initializer.
  bool lookupLeavesNothingPending = false;
};
void PrintTo(const ClassCase &test, std::ostream *out) { *out << test.name; }

class ExceptionClass : public BridgeTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ExceptionClass, IsLookedUpAndRaisedOrLeavesTheJvmsErrorPending) {
  // The switches are set first and the one native call follows, so both its lookup and its raise
  // meet them.
  const ClassCase &test = GetParam();
  env.missingClasses = test.missingClasses;
  env.failSilently = test.lookupLeavesNothingPending;
  if (test.throwNewFails) env.failing.insert(Failure::ThrowNew);

  // The result is 0 in each case, even where the exception itself could not be raised as intended.
  EXPECT_EQ(0, prepare(u"SELECT * FROM missing"));

  // Calls before the first lookup belong to reading the SQL text and are skipped. If no lookup was
  // made, the iterator is the end of the list, the compared vector is empty and the test fails.
  auto lookup = std::find(env.calls.begin(), env.calls.end(), findException);
  EXPECT_EQ(test.calls, std::vector<std::string>(lookup, env.calls.end()));
  EXPECT_EQ(test.pending, env.pending);
}

// The cases follow the fallback step by step. When the first lookup fails, its error is cleared,
// because JNI does not allow FindClass while an exception is pending, and the Android class is
// tried. When that fails too, ExceptionCheck decides: a pending error is left as it is, and if
// there is none an OutOfMemoryError is raised with the code alone. A ThrowNew that fails is not
// followed by another call.
INSTANTIATE_TEST_SUITE_P(
    Natives, ExceptionClass,
    ::testing::Values(
        ClassCase{"DriverClassFoundNeedsNoFallback", {}, false, {findException, thrown(noSuchTable)},
                  {"corvane/sqlite/SQLiteException", noSuchTable}},
        ClassCase{"DriverClassMissingFallsBackToAndroidsClass",
                  {"corvane/sqlite/SQLiteException"},
                  false,
                  {findException, "ExceptionClear", "FindClass " + androidException,
                   "ThrowNew " + androidException + " \"" + noSuchTable + "\""},
                  {androidException, noSuchTable}},
        ClassCase{"BothClassesMissingLeavesTheLookupsError",
                  {"corvane/sqlite/SQLiteException", androidException},
                  false,
                  {findException, "ExceptionClear", "FindClass " + androidException, "ExceptionCheck"},
                  {"java/lang/NoClassDefFoundError", androidException}},
        ClassCase{"ThrowNewFailingIsNotRetried", {}, true, {findException, thrown(noSuchTable)},
                  {"java/lang/OutOfMemoryError", "ThrowNew"}},
        ClassCase{"BothClassesMissingWithNothingPendingRaisesOutOfMemoryWithTheCode",
                  {"corvane/sqlite/SQLiteException", androidException},
                  false,
                  {findException, "ExceptionClear", "FindClass " + androidException, "ExceptionCheck",
                   "FindClass java/lang/OutOfMemoryError", "ThrowNew java/lang/OutOfMemoryError \"Error code: 1\""},
                  {"java/lang/OutOfMemoryError", "Error code: 1"},
                  true}),
    [](const auto &info) { return info.param.name; });

// The first raise has to fall back to the Android class and the second has to find the driver's
// own, so a class remembered from the first raise would show up as the wrong one in the second.
TEST_F(BridgeTest, EachRaiseLooksTheClassUpAnew) {
  env.missingClasses = {"corvane/sqlite/SQLiteException"};
  prepare(u"SELECT * FROM missing");
  EXPECT_EQ((PendingException{androidException, noSuchTable}), env.pending);
  endCall(env);

  // From here the driver's class can be found again; nothing else differs between the two raises.
  env.missingClasses.clear();
  prepare(u"SELECT * FROM missing");
  EXPECT_EQ(sqliteException(noSuchTable), env.pending);
}

// With no row and a bad index, both checks would fail; only the first raises.
struct ReaderCase {
  std::string name;
  // Answers whether the reader gave its neutral value, so readers that return pointers, integers
  // and doubles fit one signature.
  std::function<bool(JNIEnv *, jlong statement, jint index)> returnsNeutral;
};
void PrintTo(const ReaderCase &test, std::ostream *out) { *out << test.name; }

class UnraisableReadError : public BridgeTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(UnraisableReadError, MakesNoFurtherCallAndReturnsTheNeutralValue) {
  // The new variable is already in scope in its own initializer and hides the method, hence the
  // this->.
  jlong statement = this->statement(u"SELECT 1");
  env.failing.insert(Failure::ThrowNew);

  // The statement was never stepped and -1 is no column, so the row check and the index check
  // would both fail.
  EXPECT_TRUE(GetParam().returnsNeutral(jni(), statement, -1));
  // The list ends at ThrowNew: the index error is not raised on top, and no array or string is
  // made while an exception is pending.
  EXPECT_EQ((std::vector<std::string>{findException, thrown("Error code: 21, message: no row")}), env.calls);
  EXPECT_EQ((PendingException{"java/lang/OutOfMemoryError", "ThrowNew"}), env.pending);
}

// 0 from getColumnType cannot be taken for a real type, as SQLite numbers its types from 1 to 5.
INSTANTIATE_TEST_SUITE_P(
    Readers, UnraisableReadError,
    ::testing::Values(
        ReaderCase{"GetBlob",
                   [](JNIEnv *jni, jlong s, jint i) { return natives::getBlob(jni, nullptr, s, i) == nullptr; }},
        ReaderCase{"GetText",
                   [](JNIEnv *jni, jlong s, jint i) { return natives::getText(jni, nullptr, s, i) == nullptr; }},
        ReaderCase{"GetDouble",
                   [](JNIEnv *jni, jlong s, jint i) { return natives::getDouble(jni, nullptr, s, i) == 0.0; }},
        ReaderCase{"GetLong",
                   [](JNIEnv *jni, jlong s, jint i) { return natives::getLong(jni, nullptr, s, i) == 0; }},
        ReaderCase{"GetColumnType",
                   [](JNIEnv *jni, jlong s, jint i) { return natives::getColumnType(jni, nullptr, s, i) == 0; }}),
    [](const auto &info) { return info.param.name; });

// fail(blob) raises an engine error whose text is the blob's bytes.
void failFunction(sqlite3_context *context, int, sqlite3_value **arguments) {
  // SQLite returns a null pointer for the bytes of an empty blob, so that case passes an empty
  // string of length 0 instead.
  const char *text = static_cast<const char *>(sqlite3_value_blob(arguments[0]));
  // The length is given explicitly because a blob has no terminating zero; SQLite copies the text
  // before returning.
  sqlite3_result_error(context, text != nullptr ? text : "", sqlite3_value_bytes(arguments[0]));
}

struct MessageCase {
  std::string name;
  std::function<void(BridgeTest &)> fail;
  std::string message;  // the bytes that reach ThrowNew
};
void PrintTo(const MessageCase &test, std::ostream *out) { *out << test.name; }

class ExceptionMessage : public BridgeTest, public ::testing::WithParamInterface<MessageCase> {
 protected:
  void SetUp() override {
    // GoogleTest calls only the overriding SetUp, so the base one has to be called here, ahead of
    // the use of database().
    BridgeTest::SetUp();
    // The function takes one argument and exists on this connection only. If registering it fails,
    // the ASSERT keeps the test body from running.
    ASSERT_EQ(SQLITE_OK, sqlite3_create_function_v2(database(), "fail", 1, SQLITE_UTF8, nullptr, failFunction,
                                                    nullptr, nullptr, nullptr));
  }
};

TEST_P(ExceptionMessage, ReachesThrowNewAsExpected) {
  GetParam().fail(*this);
  EXPECT_EQ(sqliteException(GetParam().message), env.pending);
}

// Hex digits in a blob literal can carry any bytes, including malformed UTF-8 that a UTF-16 SQL
// text could not hold. For example, 41F09F98 is an A followed by the first three bytes of a
// four-byte sequence, and comes out as A and three replacement characters.
MessageCase failingWith(std::string name, const std::u16string &hex, std::string text) {
  return MessageCase{std::move(name),
                     [hex](BridgeTest &test) {
                       jlong statement = test.statement(u"SELECT fail(x'" + hex + u"')");
                       EXPECT_FALSE(natives::step(test.jni(), nullptr, statement));
                     },
                     "Error code: 1, message: " + text};
}

// Lets SQLite write the text itself: an unknown table's name is repeated in the prepare error, so
// it must be well-formed text.
MessageCase preparing(std::string name, const std::u16string &sql, std::string message) {
  return MessageCase{std::move(name), [sql](BridgeTest &test) { EXPECT_EQ(0, test.prepare(sql)); },
                     std::move(message)};
}

// U+1F600 as its two surrogates, D83D and DE00, each in three-byte form.
const std::string grinningSurrogates = "\xED\xA0\xBD\xED\xB8\x80";

// U+FFFD, which stands for each byte that begins no sequence JNI can read, n times.
std::string replacement(int n) {
  std::string text;
  // One U+FFFD is three bytes, so replacement(3) is nine bytes long.
  for (int i = 0; i < n; i++) text += "\xEF\xBF\xBD";
  return text;
}

// A malformed sequence costs one replacement per byte, not one per sequence: the eight bytes
// F8808080F5808080 give eight. Reading then resumes at the next byte, so in F09F98F09F9880 the
// three stray bytes are replaced and the whole sequence after them still becomes its surrogates.
// Well-formed sequences of two and three bytes pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Natives, ExceptionMessage,
    ::testing::Values(
        MessageCase{"NullTextGivesTheCodeAlone",
                    [](BridgeTest &test) {
                      // With no error text the message stops after the code, while an empty text,
                      // as in EmptyTextKeepsTheSeparator, still leaves the separator and its
                      // trailing space.
                      EXPECT_EQ(0, natives::open(test.jni(), nullptr,
                                                 makeString(test.env, BridgeTest::missingDirectoryPath())));
                    },
                    "Error code: 14"},
        MessageCase{"NoRow",
                    [](BridgeTest &test) {
                      EXPECT_EQ(0, natives::getLong(test.jni(), nullptr, test.statement(u"SELECT 1"), 0));
                    },
                    "Error code: 21, message: no row"},
        MessageCase{"ColumnIndexOutOfRange",
                    [](BridgeTest &test) {
                      // The statement has one column, so index 1 is the first past the end.
                      EXPECT_EQ(nullptr, natives::getColumnName(test.jni(), nullptr, test.statement(u"SELECT 1"), 1));
                    },
                    "Error code: 25, message: column index out of range"},
        failingWith("EmptyTextKeepsTheSeparator", u"", ""),
        preparing("LineBreakAndNonAsciiPassUnchanged", u"SELECT * FROM \"a\nb\u00e9\u4e2d\"",
                  "Error code: 1, message: no such table: a\nb\xC3\xA9\xE4\xB8\xAD"),
        preparing("FourByteCharacterBecomesItsSurrogates", u"SELECT * FROM \"x\U0001F600y\"",
                  "Error code: 1, message: no such table: x" + grinningSurrogates + "y"),
        failingWith("TruncatedFourByteSequenceAtTheEndBecomesReplacementCharacters", u"41F09F98",
                    "A" + replacement(3)),
        failingWith("FourByteLeadBeforeAsciiBecomesReplacementCharacters", u"F09F4142", replacement(2) + "AB"),
        failingWith("LeadByteAboveF4BecomesReplacementCharacters", u"F8808080F5808080", replacement(8)),
        failingWith("OverlongFourByteSequenceBecomesReplacementCharacters", u"F08F8080", replacement(4)),
        failingWith("SequenceBeyondU10FFFFBecomesReplacementCharacters", u"F4908080", replacement(4)),
        failingWith("TruncatedSequenceThenAWholeOne", u"F09F98F09F9880", replacement(3) + grinningSurrogates),
        failingWith("StrayContinuationByteBecomesAReplacementCharacter", u"61806263", "a" + replacement(1) + "bc"),
        failingWith("ShortestTwoAndThreeByteSequencesPassUnchanged", u"C280DFBFE0A080E282ACEFBFBF",
                    "\xC2\x80\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"),
        // The engine's own decoder reads these as U+FFFD; JNI would read
        // U+0000 or a lone surrogate.
        failingWith("OverlongNulBecomesReplacementCharacters", u"61C08062", "a" + replacement(2) + "b"),
        failingWith("OverlongTwoByteFormBecomesReplacementCharacters", u"C1BF", replacement(2)),
        failingWith("OverlongThreeByteFormBecomesReplacementCharacters", u"E08080E09FBF", replacement(6)),
        failingWith("EncodedSurrogatesBecomeReplacementCharacters", u"EDA080EDBFBF", replacement(6))),
    [](const auto &info) { return info.param.name; });

}  // namespace
