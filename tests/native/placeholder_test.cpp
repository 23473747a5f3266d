/*
 * Calls the column-count native directly, with no JNIEnv and handle 0, and expects 0 columns.
 */
#include <gtest/gtest.h>
#include <jni.h>

extern "C" jint JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnCount(JNIEnv *, jclass, jlong);

TEST(Frame, HandleZeroHasNoColumns) {
  EXPECT_EQ(0, Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnCount(nullptr, nullptr, 0));
}
