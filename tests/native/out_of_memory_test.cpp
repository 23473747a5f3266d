// Memory running out in the bridge itself, while it copies a text or builds
// an exception message or a re-encoded name: whatever allocation fails, the
// native raises an OutOfMemoryError that carries the code it could not
// report, or, once it gets all the memory it needs, exactly what it raises
// with no limit; and it leaks nothing.

#include <functional>

#include "bridge_test.h"

namespace {

struct RaiseCase {
  std::string name;
  // Makes what the call needs, with no limit, and gives back the native call
  // that raises.
  std::function<std::function<void()>(BridgeTest &)> setUp;
  int code;
  std::string message;
  // Allocations the native makes before it knows what to raise (the copy of
  // a prepared text): without them it has SQLITE_NOMEM to report.
  long before = 0;
};
void PrintTo(const RaiseCase &test, std::ostream *out) { *out << test.name; }

class MemoryRunningOut : public BridgeTest, public ::testing::WithParamInterface<RaiseCase> {};

PendingException outOfMemoryError(int code) {
  return PendingException{"java/lang/OutOfMemoryError", "Error code: " + std::to_string(code)};
}

TEST_P(MemoryRunningOut, RaisesOutOfMemoryWithTheCodeItCouldNotReport) {
  const RaiseCase &test = GetParam();
  withGrowingAllowance([&] { return test.setUp(*this); },
                       [&](long allowed, bool refused) {
                         if (!refused) {
                           EXPECT_EQ(sqliteException(test.message), env.pending) << allowed << " allocations allowed";
                         } else {
                           EXPECT_EQ(outOfMemoryError(allowed < test.before ? SQLITE_NOMEM : test.code), env.pending)
                               << allowed << " allocations allowed";
                         }
                       });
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
                    jstring name = makeString(test.env, BridgeTest::missingDirectoryPath());
                    return [&test, name] { natives::open(test.jni(), nullptr, name); };
                  },
                  14, "Error code: 14"},
        RaiseCase{"FailedPrepare", preparing(u"SELECT * FROM missing"), 1,
                  "Error code: 1, message: no such table: missing", 1},
        RaiseCase{"FailedPrepareQuotingACharacterBeyondTheBmp",
                  preparing(u"SELECT * FROM \"a table named \U0001F600\""), 1,
                  "Error code: 1, message: no such table: a table named \xED\xA0\xBD\xED\xB8\x80", 1},
        RaiseCase{"ReadWithoutARow",
                  [](BridgeTest &test) -> std::function<void()> {
                    jlong statement = test.statement(u"SELECT 1");
                    return [&test, statement] { natives::getLong(test.jni(), nullptr, statement, 0); };
                  },
                  21, "Error code: 21, message: no row"}),
    [](const auto &info) { return info.param.name; });

TEST_F(BridgeTest, PrepareWithoutMemoryForItsCopyRaisesNoMemAndLeavesTheEngineUncalled) {
  jstring sql = makeString(env, u"SELECT * FROM missing");
  allocationLimit::refuseOnly(0);
  EXPECT_EQ(0, natives::prepare(jni(), nullptr, connection, sql));
  allocationLimit::lift();

  EXPECT_EQ(sqliteException("Error code: 7, message: out of memory"), env.pending);
  EXPECT_EQ(SQLITE_OK, sqlite3_errcode(database())) << "the engine saw the text";
}

TEST_F(BridgeTest, ColumnNameBeyondTheBmpWithoutMemoryRaisesOutOfMemoryAndGivesNull) {
  const std::u16string name = u"a long column name with \U0001F600 in it";
  jlong statement = this->statement(u"SELECT 1 AS \"" + name + u"\"");
  jstring result = nullptr;
  withGrowingAllowance(
      [&]() -> std::function<void()> {
        return [&] { result = natives::getColumnName(jni(), nullptr, statement, 0); };
      },
      [&](long allowed, bool refused) {
        if (!refused) {
          ASSERT_NE(nullptr, result);
          EXPECT_EQ(name, unitsOf(result));
          EXPECT_EQ(std::nullopt, env.pending);
          return;
        }
        EXPECT_EQ(nullptr, result) << allowed << " allocations allowed";
        EXPECT_EQ((std::vector<std::string>{"FindClass java/lang/OutOfMemoryError",
                                            "ThrowNew java/lang/OutOfMemoryError \"Error code: 7\""}),
                  env.calls);
        EXPECT_EQ(outOfMemoryError(SQLITE_NOMEM), env.pending);
      });
}

}  // namespace
