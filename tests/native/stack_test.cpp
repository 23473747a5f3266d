// The engine recurses on the stack of the thread that calls a native: a
// LIKE pattern while a statement steps, a chain of triggers or of
// foreign-key actions while a statement is prepared.  On a thread with a
// small stack, these fail with an exception before the stack runs out,
// while shallow ones still give their result; the stack each level takes
// is measured on a thread with a large one.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <pthread.h>

#include "bridge_test.h"

namespace {

constexpr unsigned char paint = 0xA5;

void *runWork(void *work) {
  (*static_cast<std::function<void()> *>(work))();
  return nullptr;
}

// Runs work on a new thread whose stack of `size` bytes lies above an
// inaccessible page, and gives back how much of that stack it used.
size_t stackUsedBy(size_t size, std::function<void()> work) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *region = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) {
    ADD_FAILURE() << "no memory for a thread stack";
    return 0;
  }
  mprotect(region, page, PROT_NONE);
  auto *base = static_cast<unsigned char *>(region) + page;
  std::memset(base, paint, size);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, base, size);
  pthread_t thread;
  EXPECT_EQ(0, pthread_create(&thread, &attributes, runWork, &work));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  size_t untouched = 0;
  while (untouched < size && base[untouched] == paint) untouched++;
  munmap(region, size + page);
  return size - untouched;
}

std::string repeated(const std::string &unit, int times) {
  std::string text;
  for (int i = 0; i < times; i++) text += unit;
  return text;
}

// One kind of deep input: setUp() builds a chain of `length` levels, run()
// executes a statement that recurses through `levels` of them, the last
// ones, on the calling thread, and gives back what it raised, or "" with
// the expected result.
struct Recursion {
  std::string name;
  std::function<void(BridgeTest &, int length)> setUp;
  std::function<std::string(BridgeTest &, int levels, int length)> run;
};

void exec(BridgeTest &test, const std::string &sql) {
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(test.database(), sql.c_str(), nullptr, nullptr, nullptr)) << sql.substr(0, 200);
}

// What the native raised, or "" when it raised nothing; the env starts afresh.
std::string raised(BridgeTest &test) {
  std::string message = test.env.pending ? test.env.pending->message : "";
  endCall(test.env);
  return message;
}

// The statement prepared and stepped once; "" when both succeed.
std::string prepareAndStep(BridgeTest &test, const std::u16string &sql) {
  jlong statement = test.prepare(sql);
  std::string failure = raised(test);
  if (!failure.empty()) return failure;
  natives::step(test.jni(), nullptr, statement);
  return raised(test);
}

int64_t count(BridgeTest &test, const std::string &sql) {
  sqlite3_stmt *statement = nullptr;
  sqlite3_prepare_v2(test.database(), sql.c_str(), -1, &statement, nullptr);
  int64_t value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  return value;
}

// A pattern of "%a" `levels` times makes the matcher recurse once per "%a".
const Recursion likePattern{
    "LikePattern", [](BridgeTest &, int) {},
    [](BridgeTest &test, int levels, int) -> std::string {
      jlong statement = test.statement(u"SELECT ?1 LIKE ?2");
      natives::bindText(test.jni(), nullptr, statement, 1, makeString(test.env, std::u16string(levels, u'a')));
      jstring pattern = makeString(test.env, BridgeTest::widen(repeated("%a", levels)));
      natives::bindText(test.jni(), nullptr, statement, 2, pattern);
      EXPECT_EQ(std::nullopt, test.env.pending);
      endCall(test.env);
      if (!natives::step(test.jni(), nullptr, statement)) return raised(test);
      EXPECT_EQ(1, natives::getLong(test.jni(), nullptr, statement, 0));
      return raised(test);
    }};

const Recursion triggerChain{
    "TriggerChain",
    [](BridgeTest &test, int length) {
      std::string schema;
      for (int i = 0; i <= length; i++) schema += "CREATE TABLE t" + std::to_string(i) + "(x);";
      for (int i = 0; i < length; i++) {
        schema += "CREATE TRIGGER g" + std::to_string(i) + " AFTER INSERT ON t" + std::to_string(i) +
                  " BEGIN INSERT INTO t" + std::to_string(i + 1) + " VALUES (new.x); END;";
      }
      exec(test, schema);
    },
    [](BridgeTest &test, int levels, int length) -> std::string {
      const std::string first = std::to_string(length - levels), value = std::to_string(levels);
      const std::string insert = "INSERT INTO t" + first + " VALUES (" + value + ")";
      std::string failure = prepareAndStep(test, BridgeTest::widen(insert));
      if (failure.empty()) {
        EXPECT_EQ(1, count(test, "SELECT count(*) FROM t" + std::to_string(length) + " WHERE x = " + value));
      }
      return failure;
    }};

const Recursion cascadeChain{
    "CascadeChain",
    [](BridgeTest &test, int length) {
      std::string schema =
          "PRAGMA foreign_keys = ON; CREATE TABLE c0(id INTEGER PRIMARY KEY); INSERT INTO c0 VALUES (1);";
      for (int i = 1; i <= length; i++) {
        const std::string table = "c" + std::to_string(i);
        schema += "CREATE TABLE " + table + "(id INTEGER PRIMARY KEY, up REFERENCES c" + std::to_string(i - 1) +
                  " ON DELETE CASCADE); INSERT INTO " + table + " VALUES (1, 1);";
      }
      exec(test, schema);
    },
    [](BridgeTest &test, int levels, int length) -> std::string {
      std::string failure = prepareAndStep(test, BridgeTest::widen("DELETE FROM c" + std::to_string(length - levels)));
      if (failure.empty()) EXPECT_EQ(0, count(test, "SELECT count(*) FROM c" + std::to_string(length)));
      return failure;
    }};

// The engine expands views with the authorizer switched off: nothing guards
// them, so they are only measured, never run deep on a small stack.
const Recursion viewChain{
    "ViewChain",
    [](BridgeTest &test, int length) {
      std::string schema = "CREATE TABLE v0(x); INSERT INTO v0 VALUES (7);";
      for (int i = 1; i <= length; i++) {
        schema += "CREATE VIEW v" + std::to_string(i) + " AS SELECT x FROM v" + std::to_string(i - 1) + ";";
      }
      exec(test, schema);
    },
    [](BridgeTest &test, int levels, int) -> std::string {
      jlong statement = test.prepare(u"SELECT x FROM v" + BridgeTest::widen(std::to_string(levels)));
      std::string failure = raised(test);
      if (!failure.empty()) return failure;
      EXPECT_TRUE(natives::step(test.jni(), nullptr, statement));
      EXPECT_EQ(7, natives::getLong(test.jni(), nullptr, statement, 0));
      return raised(test);
    }};

const std::string patternTooComplex = "Error code: 1, message: LIKE or GLOB pattern too complex";
const std::string nestsTooDeeply = "Error code: 23, message: statement nests too deeply for the stack of this thread";

// A thread as small as a JVM may make one, and what its stack must keep
// unused: the JVM's guard zones lie at its bottom.
constexpr size_t smallStack = 256 * 1024;
constexpr size_t untouchable = 24 * 1024;

struct DepthCase {
  const Recursion *recursion;
  int levels;
  std::string raised;  // "" for the right result
};
void PrintTo(const DepthCase &test, std::ostream *out) { *out << test.recursion->name << " " << test.levels; }

class SmallStack : public BridgeTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(SmallStack, RefusesADeepInputBeforeTheStackRunsOutAndRunsAShallowOne) {
  const DepthCase &test = GetParam();
  test.recursion->setUp(*this, test.levels);
  std::string failure;
  size_t used = stackUsedBy(smallStack, [&] { failure = test.recursion->run(*this, test.levels, test.levels); });

  EXPECT_EQ(test.raised, failure);
  EXPECT_LE(used, smallStack - untouchable) << "of " << smallStack << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Natives, SmallStack,
    ::testing::Values(DepthCase{&likePattern, 500, ""}, DepthCase{&likePattern, 24999, patternTooComplex},
                      DepthCase{&triggerChain, 30, ""}, DepthCase{&triggerChain, 999, nestsTooDeeply},
                      DepthCase{&cascadeChain, 30, ""}, DepthCase{&cascadeChain, 999, nestsTooDeeply},
                      DepthCase{&viewChain, 30, ""}),
    [](const auto &info) { return info.param.recursion->name + std::to_string(info.param.levels); });

class StackPerLevel : public BridgeTest, public ::testing::WithParamInterface<const Recursion *> {};

TEST_P(StackPerLevel, IsMeasuredOnALargeStack) {
  const Recursion &recursion = *GetParam();
  constexpr size_t largeStack = 16 * 1024 * 1024;
  constexpr int fewer = 200, more = 400;
  recursion.setUp(*this, more);
  size_t used[2];
  const int levels[2] = {fewer, more};
  for (int i = 0; i < 2; i++) {
    used[i] = stackUsedBy(largeStack, [&] { EXPECT_EQ("", recursion.run(*this, levels[i], more)); });
  }
  std::printf("figure: stack per level of %s on a %zu-bit build: %zu bytes\n", recursion.name.c_str(),
              sizeof(void *) * 8, (used[1] - used[0]) / (more - fewer));
}

INSTANTIATE_TEST_SUITE_P(Natives, StackPerLevel,
                         ::testing::Values(&likePattern, &triggerChain, &cascadeChain, &viewChain),
                         [](const auto &info) { return info.param->name; });

}  // namespace
