// What the readers hand to the JVM: one new object per read; null with the
// JVM's error left pending when it cannot make one, or SQLITE_NOMEM where it
// leaves none; SQLITE_NOMEM where the engine runs out of memory converting a
// value, while an SQL NULL still reads as one; and column names passed to
// NewStringUTF as the engine gives them unless they need re-encoding.

#include <functional>

#include "bridge_test.h"

namespace {

const std::string outOfMemory = "Error code: 7, message: out of memory";

struct AllocationCase {
  std::string name;
  Failure failure;
  std::function<jobject(JNIEnv *, jlong statement)> read;
  std::string call;
  bool leavesNothingPending;
};
void PrintTo(const AllocationCase &test, std::ostream *out) { *out << test.name; }

class FailedAllocation : public BridgeTest, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(FailedAllocation, GivesNullWithOneErrorPending) {
  const AllocationCase &test = GetParam();
  jlong statement = onRow(u"SELECT x'0102' AS b, 'text' AS t");
  env.failing.insert(test.failure);
  env.failSilently = test.leavesNothingPending;

  EXPECT_EQ(nullptr, test.read(jni(), statement));
  EXPECT_EQ(test.call, env.calls.at(0));
  const PendingException jvmsError{"java/lang/OutOfMemoryError", test.call.substr(0, test.call.find(' '))};
  EXPECT_EQ(test.leavesNothingPending ? sqliteException(outOfMemory) : jvmsError, env.pending);
}

std::vector<AllocationCase> allocationCases() {
  const std::vector<AllocationCase> reads = {
      {"GetBlob", Failure::NewByteArray,
       [](JNIEnv *jni, jlong statement) -> jobject { return natives::getBlob(jni, nullptr, statement, 0); },
       "NewByteArray 2", false},
      {"GetText", Failure::NewString,
       [](JNIEnv *jni, jlong statement) -> jobject { return natives::getText(jni, nullptr, statement, 1); },
       "NewString 4", false},
      {"GetColumnName", Failure::NewStringUTF,
       [](JNIEnv *jni, jlong statement) -> jobject { return natives::getColumnName(jni, nullptr, statement, 1); },
       "NewStringUTF", false},
  };
  std::vector<AllocationCase> cases;
  for (const AllocationCase &read : reads) {
    cases.push_back(read);
    AllocationCase silent = read;
    silent.name += "WithNothingPending";
    silent.leavesNothingPending = true;
    cases.push_back(silent);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Readers, FailedAllocation, ::testing::ValuesIn(allocationCases()),
                         [](const auto &info) { return info.param.name; });

// A connection whose engine can be made to run out of memory.
class EngineOutOfMemory : public BridgeTest {
 protected:
  void SetUp() override {
    engineAllocations::install();
    BridgeTest::SetUp();
  }
  void TearDown() override {
    engineAllocations::refuseFrom(0);
    BridgeTest::TearDown();
    engineAllocations::uninstall();
  }
};

// Values large enough that their conversion is not served from the
// connection's lookaside memory, which the engine allocates in advance.
const std::u16string largeValues = u"SELECT printf('%.*c', 5000, 'x') AS text, NULL AS absent";
constexpr int refusedFrom = 4096;

TEST_F(EngineOutOfMemory, TextThatCannotBeConvertedRaisesNoMemInsteadOfReadingAsNull) {
  jlong statement = onRow(largeValues);
  engineAllocations::refuseFrom(refusedFrom);

  EXPECT_EQ(nullptr, natives::getText(jni(), nullptr, statement, 0));
  EXPECT_EQ(sqliteException(outOfMemory), env.pending);
}

TEST_F(EngineOutOfMemory, BlobThatCannotBeExpandedRaisesNoMemInsteadOfReadingAsEmpty) {
  // Computed from a column, the zero-filled blob is only expanded when read.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(database(), "CREATE TABLE sizes(n); INSERT INTO sizes VALUES (100000)", nullptr,
                                    nullptr, nullptr));
  jlong statement = onRow(u"SELECT zeroblob(n) FROM sizes");
  engineAllocations::refuseFrom(refusedFrom);

  EXPECT_EQ(nullptr, natives::getBlob(jni(), nullptr, statement, 0));
  EXPECT_EQ(sqliteException(outOfMemory), env.pending);
}

TEST_F(EngineOutOfMemory, NullStillReadsAsNullWhenMemoryRunsOut) {
  jlong statement = onRow(largeValues);
  engineAllocations::refuseFrom(1);

  EXPECT_EQ(nullptr, natives::getText(jni(), nullptr, statement, 1));
  EXPECT_EQ(std::nullopt, env.pending);
  jbyteArray blob = natives::getBlob(jni(), nullptr, statement, 1);
  ASSERT_NE(nullptr, blob);
  EXPECT_EQ(std::vector<jbyte>{}, bytesOf(blob));
  EXPECT_EQ(std::nullopt, env.pending);
}

TEST_F(EngineOutOfMemory, ColumnNameThatCannotBeConvertedRaisesNoMemInsteadOfReadingAsNull) {
  jlong statement = this->statement(u"SELECT 1 AS " + std::u16string(2000, u'n'));
  // Once read in UTF-16, the name must be converted back to be read in UTF-8.
  ASSERT_NE(nullptr, sqlite3_column_name16(engineStatement(statement), 0));
  engineAllocations::refuseFrom(1024);

  EXPECT_EQ(nullptr, natives::getColumnName(jni(), nullptr, statement, 0));
  EXPECT_EQ(sqliteException(outOfMemory), env.pending);
}

TEST_F(BridgeTest, ColumnNameWithinTheBmpReachesNewStringUtfAsTheEnginesOwnPointer) {
  jlong statement = this->statement(u"SELECT 1 AS \"na\u00efve \u4e2d\"");

  jstring name = natives::getColumnName(jni(), nullptr, statement, 0);

  ASSERT_NE(nullptr, name);
  EXPECT_EQ(sqlite3_column_name(engineStatement(statement), 0), env.newStringUtfPointer);
  EXPECT_EQ(u"na\u00efve \u4e2d", unitsOf(name));
}

TEST_F(BridgeTest, ColumnNameBeyondTheBmpReachesNewStringUtfAsSurrogatesInThreeByteForm) {
  jlong statement = this->statement(u"SELECT 1 AS \"a\U0001F600b\"");

  jstring name = natives::getColumnName(jni(), nullptr, statement, 0);

  ASSERT_NE(nullptr, name);
  EXPECT_EQ("a\xED\xA0\xBD\xED\xB8\x80" "b", env.newStringUtfBytes);
  EXPECT_EQ(u"a\U0001F600b", unitsOf(name));
}

// Names in a schema written by another program can hold any bytes.
struct CraftedNameCase {
  std::string name;
  std::string bytes;
  std::u16string read;
};
void PrintTo(const CraftedNameCase &test, std::ostream *out) { *out << test.name; }

class CraftedColumnName : public BridgeTest, public ::testing::WithParamInterface<CraftedNameCase> {};

TEST_P(CraftedColumnName, ReadsAsTheEnginesDecoderReadsIt) {
  sqlite3_stmt *crafted = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(database(), ("SELECT 1 AS \"" + GetParam().bytes + "\"").c_str(), -1,
                                          &crafted, nullptr));
  statements.push_back(static_cast<jlong>(reinterpret_cast<uintptr_t>(crafted)));

  jstring name = natives::getColumnName(jni(), nullptr, statements.back(), 0);

  ASSERT_NE(nullptr, name);
  EXPECT_EQ(GetParam().read, unitsOf(name));
}

INSTANTIATE_TEST_SUITE_P(
    Readers, CraftedColumnName,
    ::testing::Values(CraftedNameCase{"OverlongNul", "a\xC0\x80" "b", u"a\uFFFD\uFFFDb"},
                      CraftedNameCase{"OverlongThreeByteNul", "a\xE0\x80\x80", u"a\uFFFD\uFFFD\uFFFD"},
                      CraftedNameCase{"EncodedSurrogate", "\xED\xA0\x80z", u"\uFFFD\uFFFD\uFFFDz"},
                      CraftedNameCase{"EncodedSurrogatePair", "\xED\xA0\xBD\xED\xB8\x80",
                                      u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
                      CraftedNameCase{"StrayByte", "caf\x9E", u"caf\uFFFD"}),
    [](const auto &info) { return info.param.name; });

}  // namespace
