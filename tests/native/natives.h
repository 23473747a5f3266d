// The library's JNI exports, and short names for them.
#pragma once

#include <jni.h>

extern "C" {
// Declares the driver's native methods under the symbols the JVM looks them up by, then gives each
// a short reference in namespace natives, so tests can call them directly as plain C++ functions.
// A symbol is Java_, then the class with its package, then the method, joined by underscores.
// Control runs from open to prepare, through binding, stepping and reading, to the two closes,
// with connections and statements passed as jlong handles. C linkage puts no parameter types in
// the symbol, so a signature that differs from the library's definition would still link and has
// to be kept in step by hand.
jlong JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteDriverKt_nativeOpen(JNIEnv *, jclass, jstring);
// The first jlong is a connection handle and the result a statement handle; the tests expect 0
// when preparing fails.
jlong JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteConnectionKt_nativePrepare(JNIEnv *, jclass, jlong, jstring);
void JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteConnectionKt_nativeClose(JNIEnv *, jclass, jlong);
// Parameter indexes count from 1 in the binding functions, as in SQLite, while the column indexes
// of the readers below count from 0.
void JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindBlob(JNIEnv *, jclass, jlong, jint, jbyteArray);
void JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindDouble(JNIEnv *, jclass, jlong, jint, jdouble);
void JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindLong(JNIEnv *, jclass, jlong, jint, jlong);
void JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindText(JNIEnv *, jclass, jlong, jint, jstring);
void JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindNull(JNIEnv *, jclass, jlong, jint);
// True when a row is ready to be read; a failed step returns false with an exception pending.
jboolean JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeStep(JNIEnv *, jclass, jlong);
// The value readers need a current row and raise an error without one.
jbyteArray JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetBlob(JNIEnv *, jclass, jlong, jint);
jdouble JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetDouble(JNIEnv *, jclass, jlong, jint);
jlong JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetLong(JNIEnv *, jclass, jlong, jint);
jstring JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetText(JNIEnv *, jclass, jlong, jint);
// Works without a column index, so there is no range to check.
jint JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnCount(JNIEnv *, jclass, jlong);
jstring JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnName(JNIEnv *, jclass, jlong, jint);
jint JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnType(JNIEnv *, jclass, jlong, jint);
void JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeReset(JNIEnv *, jclass, jlong);
void JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeClearBindings(JNIEnv *, jclass, jlong);
// The method name is the same as the connection's; only the class part of the symbol tells the two
// apart, so a statement handle must go to this one.
void JNICALL Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeClose(JNIEnv *, jclass, jlong);
}

// Named after the JVM methods; the two closes after their classes.
namespace natives {
// Being inline, these references can be defined in a header that several test sources include.
// auto & takes the full function type from the declaration above, so a changed signature needs no
// edit here, while a misspelt symbol fails to compile.
inline constexpr auto &open = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteDriverKt_nativeOpen;
inline constexpr auto &prepare = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteConnectionKt_nativePrepare;
// Takes a connection handle. Both closes have the same parameters, so the compiler cannot notice a
// call to the wrong one.
inline constexpr auto &closeConnection = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteConnectionKt_nativeClose;
inline constexpr auto &bindBlob = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindBlob;
inline constexpr auto &bindDouble = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindDouble;
inline constexpr auto &bindLong = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindLong;
inline constexpr auto &bindText = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindText;
inline constexpr auto &bindNull = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindNull;
inline constexpr auto &step = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeStep;
inline constexpr auto &getBlob = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetBlob;
inline constexpr auto &getDouble = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetDouble;
inline constexpr auto &getLong = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetLong;
inline constexpr auto &getText = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetText;
inline constexpr auto &getColumnCount = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnCount;
inline constexpr auto &getColumnName = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnName;
inline constexpr auto &getColumnType = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnType;
inline constexpr auto &reset = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeReset;
inline constexpr auto &clearBindings = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeClearBindings;
// Takes a statement handle; the tests call it before closing the connection.
inline constexpr auto &closeStatement = Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeClose;
}  // namespace natives
