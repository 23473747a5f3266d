// What the readers hand to the JVM: one new object per read, null with the
// JVM's error left pending when it cannot make one, and column names passed
// to NewStringUTF as the engine gives them unless they need re-encoding.

#include <functional>

#include "bridge_test.h"

namespace {

struct AllocationCase {
  std::string name;
  Failure failure;
  std::function<jobject(JNIEnv *, jlong statement)> read;
  std::vector<std::string> calls;
};
void PrintTo(const AllocationCase &test, std::ostream *out) { *out << test.name; }

class FailedAllocation : public BridgeTest, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(FailedAllocation, GivesNullWithTheJvmsErrorPendingAndNothingMore) {
  const AllocationCase &test = GetParam();
  jlong statement = onRow(u"SELECT x'0102' AS b, 'text' AS t");
  env.failing.insert(test.failure);

  EXPECT_EQ(nullptr, test.read(jni(), statement));
  EXPECT_EQ(test.calls, env.calls);
  EXPECT_EQ((PendingException{"java/lang/OutOfMemoryError", test.calls.back().substr(0, test.calls.back().find(' '))}),
            env.pending);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, FailedAllocation,
    ::testing::Values(
        AllocationCase{"GetBlob", Failure::NewByteArray,
                       [](JNIEnv *jni, jlong statement) -> jobject { return natives::getBlob(jni, nullptr, statement, 0); },
                       {"NewByteArray 2"}},
        AllocationCase{"GetText", Failure::NewString,
                       [](JNIEnv *jni, jlong statement) -> jobject { return natives::getText(jni, nullptr, statement, 1); },
                       {"NewString 4"}},
        AllocationCase{"GetColumnName", Failure::NewStringUTF,
                       [](JNIEnv *jni, jlong statement) -> jobject {
                         return natives::getColumnName(jni, nullptr, statement, 1);
                       },
                       {"NewStringUTF"}}),
    [](const auto &info) { return info.param.name; });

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

}  // namespace
