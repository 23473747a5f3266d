// Text binds: every unit of the string reaches the statement, a first unit
// that the engine would take for a byte-order mark included.

#include "allocation_limit.h"
#include "bridge_test.h"

namespace {

struct TextCase {
  std::u16string units;
  std::string stored;  // the UTF-8 that the statement holds
};
// GoogleTest finds this by argument-dependent lookup, so a failure shows the expected text instead
// of the raw bytes of the struct.
void PrintTo(const TextCase &test, std::ostream *out) { *out << test.stored; }

class TextBind : public BridgeTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextBind, ReachesTheStatementWithEveryUnit) {
  jlong statement = this->statement(u"SELECT ?1");
  natives::bindText(jni(), nullptr, statement, 1, makeString(env, GetParam().units));
  EXPECT_EQ(std::nullopt, env.pending);
  // Clears the pending exception, so the check above has to come first.
  endCall(env);

  ASSERT_TRUE(natives::step(jni(), nullptr, statement));
  const auto *stored = reinterpret_cast<const char *>(sqlite3_column_text(engineStatement(statement), 0));
  ASSERT_NE(nullptr, stored);
  // The byte count, not a terminator, ends the text: U+FEFF, NUL, z must give 3 + 1 + 1 = 5 bytes.
  EXPECT_EQ(GetParam().stored, std::string(stored, sqlite3_column_bytes(engineStatement(statement), 0)));
}

// The literals are split before "abc" because a hex escape would swallow those letters as further
// digits. The NUL case passes explicit lengths, since construction from a bare literal stops at
// the NUL.
INSTANTIATE_TEST_SUITE_P(
    Natives, TextBind,
    ::testing::Values(TextCase{u"\uFEFFabc", "\xEF\xBB\xBF" "abc"}, TextCase{u"\uFFFEabc", "\xEF\xBF\xBE" "abc"},
                      TextCase{u"\uFEFF", "\xEF\xBB\xBF"}, TextCase{u"\uFFFE", "\xEF\xBF\xBE"},
                      TextCase{u"a\uFEFF\uFFFE", "a\xEF\xBB\xBF\xEF\xBF\xBE"},
                      TextCase{std::u16string(u"\uFEFF\0z", 3), std::string("\xEF\xBB\xBF\0z", 5)}));

TEST_F(BridgeTest, TextBehindAByteOrderMarkWithoutMemoryForItsCopyRaisesOutOfMemoryAfterTheRelease) {
  jlong statement = this->statement(u"SELECT ?1");
  jstring value = makeString(env, u"\uFEFFabc");

  // Set only once the statement and string exist, so that their allocations are not counted.
  allocationLimit::refuseOnly(0);
  natives::bindText(jni(), nullptr, statement, 1, value);
  allocationLimit::lift();

  // The release must precede FindClass: JNI forbids other JNI calls while a critical string is
  // held.
  EXPECT_EQ((std::vector<std::string>{"GetStringLength", "GetStringCritical", "ReleaseStringCritical", findException,
                                      thrown("Error code: 7, message: out of memory")}),
            env.calls);
  EXPECT_EQ(0, allocationLimit::outstanding());
}

}  // namespace
