// The length limit of a prepared text is the connection's own, lowered
// through the engine's C interface here: a text over it raises
// SQLITE_TOOBIG instead of giving handle 0 with nothing raised, counting the
// byte-order mark that the bridge puts before a first U+FFFE, and only the
// units before the first U+0000 count.

#include "bridge_test.h"

namespace {

struct LimitCase {
  std::string name;
  std::u16string sql;
  std::optional<std::string> raised;  // none: the text prepares
};
void PrintTo(const LimitCase &test, std::ostream *out) { *out << test.name; }

class ConnectionLengthLimit : public BridgeTest, public ::testing::WithParamInterface<LimitCase> {};

// 1001 bytes hold 500 UTF-16 units, not 501.
constexpr int limitBytes = 1001;
constexpr size_t limitUnits = 500;

std::u16string padded(std::u16string sql, size_t units) {
  sql.resize(units, u' ');
  return sql;
}

TEST_P(ConnectionLengthLimit, RefusesOnlyWhatIsOverIt) {
  ASSERT_EQ(1000000000, sqlite3_limit(database(), SQLITE_LIMIT_LENGTH, limitBytes));
  const LimitCase &test = GetParam();

  jlong statement = prepare(test.sql);

  if (test.raised) {
    EXPECT_EQ(0, statement);
    EXPECT_EQ(sqliteException(*test.raised), env.pending);
  } else {
    EXPECT_NE(0, statement);
    EXPECT_EQ(std::nullopt, env.pending);
  }
}

const std::string tooBig = "Error code: 18, message: string or blob too big";

INSTANTIATE_TEST_SUITE_P(
    Natives, ConnectionLengthLimit,
    ::testing::Values(
        LimitCase{"AtTheLimit", padded(u"SELECT 1", limitUnits), std::nullopt},
        LimitCase{"OneUnitOver", padded(u"SELECT 1", limitUnits + 1), tooBig},
        LimitCase{"OverButCutShortByANul", padded(std::u16string(u"SELECT 1\0", 9), limitUnits + 1), std::nullopt},
        LimitCase{"OverWithTheNulPastTheLimit",
                  padded(u"SELECT 1", limitUnits + 1) + std::u16string(1, u'\0'), tooBig},
        LimitCase{"MarkedAtTheLimitIsOverWithTheMark", padded(u"\uFFFESELECT 1", limitUnits), tooBig},
        LimitCase{"MarkedBelowTheLimitReachesTheEngine", padded(u"\uFFFESELECT 1", limitUnits - 1),
                  "Error code: 1, message: near \"\xEF\xBF\xBESELECT\": syntax error"},
        LimitCase{"ByteOrderMarkAtTheLimitIsDropped", padded(u"\uFEFFSELECT 1", limitUnits), std::nullopt}),
    [](const auto &info) { return info.param.name; });

}  // namespace
