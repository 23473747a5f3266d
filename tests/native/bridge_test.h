// The fixture of the native tests: a recording env and a connection to a
// private in-memory database opened through it.  Statements prepared through
// the fixture are closed with it, and every broken JNI rule that the env
// noted fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "allocation_limit.h"
#include "natives.h"
#include "recording_env.h"
#include "sqlite3.h"

class BridgeTest : public ::testing::Test {
 public:
  RecordingEnv env;
  jlong connection = 0;
  std::vector<jlong> statements;

  void SetUp() override {
    connection = natives::open(&env, nullptr, makeString(env, u":memory:"));
    ASSERT_NE(0, connection);
    endCall(env);
  }

  void TearDown() override {
    endCall(env);
    for (jlong statement : statements) natives::closeStatement(&env, nullptr, statement);
    natives::closeConnection(&env, nullptr, connection);
    endCall(env);
    EXPECT_EQ(std::vector<std::string>{}, env.faults);
  }

  // The env as a native receives it.
  JNIEnv *jni() { return &env; }

  // nativePrepare on the fixture's connection; the statement, if any, is
  // closed with the fixture.  The env is left as the native left it.
  jlong prepare(const std::u16string &sql) {
    jlong statement = natives::prepare(jni(), nullptr, connection, makeString(env, sql));
    if (statement != 0) statements.push_back(statement);
    return statement;
  }

  // A statement that prepares without an exception; the env starts afresh.
  jlong statement(const std::u16string &sql) {
    jlong handle = prepare(sql);
    EXPECT_EQ(std::nullopt, env.pending) << "preparing the fixture's statement";
    EXPECT_NE(0, handle);
    endCall(env);
    return handle;
  }

  // A statement of sql stepped onto its first row; the env starts afresh.
  jlong onRow(const std::u16string &sql) {
    jlong handle = statement(sql);
    EXPECT_TRUE(natives::step(jni(), nullptr, handle));
    EXPECT_EQ(std::nullopt, env.pending) << "stepping the fixture's statement";
    endCall(env);
    return handle;
  }

  sqlite3 *database() { return reinterpret_cast<sqlite3 *>(static_cast<uintptr_t>(connection)); }

  static sqlite3_stmt *engineStatement(jlong handle) {
    return reinterpret_cast<sqlite3_stmt *>(static_cast<uintptr_t>(handle));
  }

  PendingException sqliteException(const std::string &message) {
    return PendingException{"corvane/sqlite/SQLiteException", message};
  }

  // Runs the call made by setUp() with memory for 0, 1, 2... allocations
  // until it gets all it needs.  After each run, check(allowed, refused)
  // looks at what the native left, and the env starts afresh; no run may
  // leave an allocation behind.
  void withGrowingAllowance(const std::function<std::function<void()>()> &setUp,
                            const std::function<void(long allowed, bool refused)> &check) {
    for (long allowed = 0;; allowed++) {
      ASSERT_LT(allowed, 100) << "the native never got all the memory it needs";
      std::function<void()> call = setUp();
      allocationLimit::allowOnly(allowed);
      call();
      allocationLimit::lift();
      EXPECT_EQ(0, allocationLimit::outstanding()) << allowed << " allocations allowed";
      const bool refused = allocationLimit::refused() != 0;
      check(allowed, refused);
      endCall(env);
      if (!refused) break;
    }
  }

  // A database name in a directory that does not exist: opening it fails
  // with SQLITE_CANTOPEN.
  static std::u16string missingDirectoryPath() { return widen(::testing::TempDir() + "no-such-directory/x.db"); }

  // ASCII text as the UTF-16 of a JVM string.
  static std::u16string widen(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }
};

// The log entry of a ThrowNew of the bridge's exception.
inline std::string thrown(const std::string &message) {
  return "ThrowNew corvane/sqlite/SQLiteException \"" + message + "\"";
}

inline const std::string findException = "FindClass corvane/sqlite/SQLiteException";
