// Memory running out in the bridge itself, while an exception message or a
// re-encoded name is built: whatever allocation fails, the native raises an
// OutOfMemoryError that carries the code it could not report, or, once it
// gets all the memory it needs, exactly what it raises with no limit; and it
// leaks nothing.

#include <functional>

#include "allocation_limit.h"
#include "bridge_test.h"

namespace {

struct RaiseCase {
  std::string name;
  // Makes what the call needs, with no limit, and gives back the native call
  // that raises, which allocates nothing of its own.
  std::function<std::function<void()>(BridgeTest &)> setUp;
  int code;
  std::string message;
};
void PrintTo(const RaiseCase &test, std::ostream *out) { *out << test.name; }

class MemoryRunningOut : public BridgeTest, public ::testing::WithParamInterface<RaiseCase> {};

TEST_P(MemoryRunningOut, WhileTheMessageIsBuiltRaisesOutOfMemoryWithTheCode) {
  const RaiseCase &test = GetParam();
  const PendingException outOfMemory{"java/lang/OutOfMemoryError", "Error code: " + std::to_string(test.code)};
  for (long allowed = 0;; allowed++) {
    ASSERT_LT(allowed, 100) << "the native never got all the memory it needs";
    std::function<void()> raise = test.setUp(*this);
    allocationLimit::allowOnly(allowed);
    raise();
    allocationLimit::lift();
    EXPECT_EQ(0, allocationLimit::outstanding()) << allowed << " allocations allowed";
    if (allocationLimit::refused() == 0) {
      EXPECT_EQ(sqliteException(test.message), env.pending) << allowed << " allocations allowed";
      break;
    }
    EXPECT_EQ(outOfMemory, env.pending) << allowed << " allocations allowed";
    endCall(env);
  }
}

std::function<std::function<void()>(BridgeTest &)> preparing(std::u16string sql) {
  return [sql](BridgeTest &test) -> std::function<void()> {
    jstring text = makeString(test.env, sql);
    return [&test, text] { natives::prepare(test.jni(), nullptr, test.connection, text); };
  };
}

INSTANTIATE_TEST_SUITE_P(
    Natives, MemoryRunningOut,
    ::testing::Values(
        RaiseCase{"FailedOpen",
                  [](BridgeTest &test) -> std::function<void()> {
                    std::string path = ::testing::TempDir() + "no-such-directory/x.db";
                    jstring name = makeString(test.env, std::u16string(path.begin(), path.end()));
                    return [&test, name] { natives::open(test.jni(), nullptr, name); };
                  },
                  14, "Error code: 14"},
        RaiseCase{"FailedPrepare", preparing(u"SELECT * FROM missing"), 1,
                  "Error code: 1, message: no such table: missing"},
        RaiseCase{"FailedPrepareQuotingACharacterBeyondTheBmp",
                  preparing(u"SELECT * FROM \"a table named \U0001F600\""), 1,
                  "Error code: 1, message: no such table: a table named \xED\xA0\xBD\xED\xB8\x80"},
        RaiseCase{"ReadWithoutARow",
                  [](BridgeTest &test) -> std::function<void()> {
                    jlong statement = test.statement(u"SELECT 1");
                    return [&test, statement] { natives::getLong(test.jni(), nullptr, statement, 0); };
                  },
                  21, "Error code: 21, message: no row"}),
    [](const auto &info) { return info.param.name; });

TEST_F(BridgeTest, ColumnNameBeyondTheBmpWithoutMemoryRaisesOutOfMemoryAndGivesNull) {
  const std::u16string name = u"a long column name with \U0001F600 in it";
  jlong statement = this->statement(u"SELECT 1 AS \"" + name + u"\"");
  for (long allowed = 0;; allowed++) {
    ASSERT_LT(allowed, 100) << "the native never got all the memory it needs";
    allocationLimit::allowOnly(allowed);
    jstring result = natives::getColumnName(jni(), nullptr, statement, 0);
    allocationLimit::lift();
    EXPECT_EQ(0, allocationLimit::outstanding()) << allowed << " allocations allowed";
    if (allocationLimit::refused() == 0) {
      ASSERT_NE(nullptr, result);
      EXPECT_EQ(name, unitsOf(result));
      EXPECT_EQ(std::nullopt, env.pending);
      break;
    }
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ((std::vector<std::string>{"FindClass java/lang/OutOfMemoryError",
                                        "ThrowNew java/lang/OutOfMemoryError \"Error code: 7\""}),
              env.calls);
    EXPECT_EQ((PendingException{"java/lang/OutOfMemoryError", "Error code: 7"}), env.pending);
    endCall(env);
  }
}

}  // namespace
