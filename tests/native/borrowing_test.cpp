// Strings and arrays that the natives borrow from the JVM: what a native does
// when the JVM cannot give their contents, with its error pending or with
// none, and when it is given null.

#include <functional>

#include "bridge_test.h"

namespace {

// Each case runs one native on the fixture's connection or on `parameter`, a
// statement "SELECT ?1" whose parameter is bound to 7.
struct BorrowCase {
  std::string name;
  std::function<jlong(BridgeTest &, JNIEnv *, jlong parameter)> run;
  std::vector<std::string> calls;
};
void PrintTo(const BorrowCase &test, std::ostream *out) { *out << test.name; }

class Borrowing : public BridgeTest {
 protected:
  jlong parameter = 0;

  void SetUp() override {
    BridgeTest::SetUp();
    parameter = statement(u"SELECT ?1");
    natives::bindLong(jni(), nullptr, parameter, 1, 7);
    ASSERT_EQ(std::nullopt, env.pending);
    endCall(env);
  }

  // What the statement reads after the native ran: the parameter's value.
  jlong boundValue() {
    natives::reset(jni(), nullptr, parameter);
    EXPECT_TRUE(natives::step(jni(), nullptr, parameter));
    jlong value = natives::getLong(jni(), nullptr, parameter, 0);
    EXPECT_EQ(std::nullopt, env.pending);
    endCall(env);
    return value;
  }
};

struct FailedBorrowCase : BorrowCase {
  Failure failure;
  bool leavesNothingPending;
};

class FailedBorrow : public Borrowing, public ::testing::WithParamInterface<FailedBorrowCase> {};

TEST_P(FailedBorrow, ReturnsAtOnceWithAnErrorPendingAndTheEngineUncalled) {
  const FailedBorrowCase &test = GetParam();
  env.failing.insert(test.failure);
  env.failSilently = test.leavesNothingPending;
  jlong result = test.run(*this, jni(), parameter);
  env.failing.clear();
  env.failSilently = false;

  EXPECT_EQ(0, result);
  ASSERT_GE(env.calls.size(), test.calls.size());
  EXPECT_EQ(test.calls, std::vector<std::string>(env.calls.begin(), env.calls.begin() + test.calls.size()));
  // The JVM's own error is left as it is; where the JVM left none, the
  // failure is the bridge's to report.
  const PendingException jvmsError{"java/lang/OutOfMemoryError", test.calls.back()};
  EXPECT_EQ(test.leavesNothingPending ? sqliteException("Error code: 7, message: out of memory") : jvmsError,
            env.pending);
  endCall(env);
  // Had the text reached the engine, a bind would have replaced the 7.
  EXPECT_EQ(SQLITE_OK, sqlite3_errcode(database()));
  EXPECT_EQ(7, boundValue());
}

std::vector<FailedBorrowCase> failedBorrowCases() {
  const std::vector<std::pair<BorrowCase, Failure>> borrows = {
      {{"nativeOpen",
        [](BridgeTest &test, JNIEnv *jni, jlong) {
          return natives::open(jni, nullptr, makeString(test.env, u":memory:"));
        },
        {"GetStringUTFChars"}},
       Failure::GetStringUTFChars},
      {{"nativeBindText",
        [](BridgeTest &test, JNIEnv *jni, jlong parameter) {
          natives::bindText(jni, nullptr, parameter, 1, makeString(test.env, u"eight"));
          return jlong{0};
        },
        {"GetStringLength", "GetStringCritical"}},
       Failure::GetStringCritical},
      {{"nativeBindBlob",
        [](BridgeTest &test, JNIEnv *jni, jlong parameter) {
          natives::bindBlob(jni, nullptr, parameter, 1, makeByteArray(test.env, {8, 8}));
          return jlong{0};
        },
        {"GetArrayLength", "GetPrimitiveArrayCritical"}},
       Failure::GetPrimitiveArrayCritical},
  };
  std::vector<FailedBorrowCase> cases;
  for (const auto &[borrow, failure] : borrows) {
    cases.push_back({borrow, failure, false});
    FailedBorrowCase silent{borrow, failure, true};
    silent.name += "WithNothingPending";
    cases.push_back(silent);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Natives, FailedBorrow, ::testing::ValuesIn(failedBorrowCases()),
                         [](const auto &info) { return info.param.name; });

class NullArgument : public Borrowing, public ::testing::WithParamInterface<BorrowCase> {};

TEST_P(NullArgument, RaisesMisuseWithoutAnyJniCallOnIt) {
  const BorrowCase &test = GetParam();
  jlong result = test.run(*this, jni(), parameter);

  EXPECT_EQ(0, result);
  EXPECT_EQ(test.calls, env.calls);
  endCall(env);
  EXPECT_EQ(7, boundValue());
}

const std::string misuse = "Error code: 21, message: bad parameter or other API misuse";

INSTANTIATE_TEST_SUITE_P(
    Natives, NullArgument,
    ::testing::Values(
        BorrowCase{"nativeOpen",
                   [](BridgeTest &, JNIEnv *jni, jlong) { return natives::open(jni, nullptr, nullptr); },
                   {findException, thrown("Error code: 21")}},
        BorrowCase{"nativePrepare",
                   [](BridgeTest &test, JNIEnv *jni, jlong) {
                     return natives::prepare(jni, nullptr, test.connection, nullptr);
                   },
                   {findException, thrown(misuse)}},
        BorrowCase{"nativeBindText",
                   [](BridgeTest &, JNIEnv *jni, jlong parameter) {
                     natives::bindText(jni, nullptr, parameter, 1, nullptr);
                     return jlong{0};
                   },
                   {findException, thrown(misuse)}},
        BorrowCase{"nativeBindBlob",
                   [](BridgeTest &, JNIEnv *jni, jlong parameter) {
                     natives::bindBlob(jni, nullptr, parameter, 1, nullptr);
                     return jlong{0};
                   },
                   {findException, thrown(misuse)}}),
    [](const auto &info) { return info.param.name; });

}  // namespace
