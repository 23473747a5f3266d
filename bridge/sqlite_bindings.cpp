/*
** JNI natives of libsqlbridge: the connection, statement and driver methods
** of corvane.sqlite.driver.wrenfold, implemented on the SQLite engine that is
** linked into this library.
**
** Every export converts its arguments, makes one engine call (or a short
** fixed series of them), gives back whatever it borrowed from the JVM before
** the result is looked at, and turns a failure into a pending
** SQLiteException.  Nothing is kept between calls but the bounds of each
** calling thread's stack: connections and statements live in the engine,
** and the JVM side holds their handles.
**
** No C++ exception leaves an export: the only code that can throw is the
** building of an exception message or of a re-encoded name, and both catch
** what they throw.
*/
#include <jni.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "sqlite3.h"

namespace {

/*
** Handles are addresses.  Going out, an address is widened with zeros, so a
** handle is never negative on a 32-bit build; coming in, only as many low
** bits as an address holds are used.
*/
jlong toHandle(const void *pointer) {
  return static_cast<jlong>(reinterpret_cast<uintptr_t>(pointer));
}

sqlite3 *toConnection(jlong handle) {
  return reinterpret_cast<sqlite3 *>(static_cast<uintptr_t>(handle));
}

sqlite3_stmt *toStatement(jlong handle) {
  return reinterpret_cast<sqlite3_stmt *>(static_cast<uintptr_t>(handle));
}

/*
** Length of the sequence at text when JNI's modified UTF-8 reads it as the
** engine's own decoder does: one byte below 0x80, or a lead byte of two or
** three bytes with its continuation bytes; otherwise 0.  Overlong forms
** (C0 80 would be read as U+0000) and encoded surrogates begin no sequence,
** since the engine reads them as U+FFFD.
*/
int modifiedUtf8Length(const unsigned char *text) {
  const unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  if (lead < 0xC2 || lead >= 0xF0) return 0;
  const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
  if (text[1] < low || text[1] > high) return 0;
  if (lead < 0xE0) return 2;
  return (text[2] & 0xC0) == 0x80 ? 3 : 0;
}

/*
** Return text in the modified UTF-8 that ThrowNew and NewStringUTF read.
** The engine writes a character beyond the Basic Multilingual Plane as one
** four-byte sequence, which JNI does not decode; such a sequence is written
** again as its two UTF-16 surrogates, each in three-byte form, into storage.
** A byte that begins no sequence at all (the engine quotes values and names
** as they were stored, UTF-8 or not) is written as U+FFFD: JNI would misread
** it and lose what follows.  Text that needs neither is returned as it is,
** uncopied.  May throw std::bad_alloc.
*/
const char *toModifiedUtf8(const char *text, std::string &storage) {
  const unsigned char *scan = reinterpret_cast<const unsigned char *>(text);
  for (int length; *scan != 0 && (length = modifiedUtf8Length(scan)) != 0;) scan += length;
  if (*scan == 0) return text;

  storage.assign(text, reinterpret_cast<const char *>(scan) - text);
  while (*scan != 0) {
    const int length = modifiedUtf8Length(scan);
    if (length != 0) {
      storage.append(reinterpret_cast<const char *>(scan), length);
      scan += length;
      continue;
    }
    if (*scan >= 0xF0 && *scan <= 0xF4 && (scan[1] & 0xC0) == 0x80 &&
        (scan[2] & 0xC0) == 0x80 && (scan[3] & 0xC0) == 0x80) {
      uint32_t codePoint = ((scan[0] & 0x07u) << 18) | ((scan[1] & 0x3Fu) << 12) |
                           ((scan[2] & 0x3Fu) << 6) | (scan[3] & 0x3Fu);
      if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
        codePoint -= 0x10000;
        const uint32_t surrogates[2] = {0xD800 + (codePoint >> 10), 0xDC00 + (codePoint & 0x3FF)};
        for (uint32_t unit : surrogates) {
          storage += static_cast<char>(0xE0 | (unit >> 12));
          storage += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
          storage += static_cast<char>(0x80 | (unit & 0x3F));
        }
        scan += 4;
        continue;
      }
    }
    storage += "\xEF\xBF\xBD";
    scan++;
  }
  return storage.c_str();
}

/*
** Raise an OutOfMemoryError carrying the code of the failure that could not
** be reported: the runtime ran out of memory while the message was built.
** Allocates nothing of its own.
*/
void throwOutOfMemoryError(JNIEnv *env, int code) {
  char message[32];
  std::snprintf(message, sizeof message, "Error code: %d", code);
  jclass errorClass = env->FindClass("java/lang/OutOfMemoryError");
  if (errorClass != nullptr) env->ThrowNew(errorClass, message);
}

/*
** Raise the bridge's exception: "Error code: " and the code and, when text
** is not null, ", message: " and the text.  The class is the driver's
** SQLiteException, or Android's SQLException where the first is missing;
** where neither is found, the lookup's own error stays pending.  To be
** called with no exception pending.
*/
void throwSQLiteException(JNIEnv *env, int code, const char *text) {
  jclass exceptionClass = env->FindClass("corvane/sqlite/SQLiteException");
  if (exceptionClass == nullptr) {
    env->ExceptionClear();
    exceptionClass = env->FindClass("android/database/SQLException");
    if (exceptionClass == nullptr) {
      if (!env->ExceptionCheck()) throwOutOfMemoryError(env, code);
      return;
    }
  }
  try {
    std::ostringstream message;
    message << "Error code: " << code;
    if (text != nullptr) {
      std::string storage;
      message << ", message: " << toModifiedUtf8(text, storage);
    }
    /* A stream that fails to grow sets badbit instead of throwing. */
    if (!message) throw std::bad_alloc();
    const std::string finished = message.str();
    env->ThrowNew(exceptionClass, finished.c_str());
  } catch (...) {
    throwOutOfMemoryError(env, code);
  }
}

/*
** Raise a failed open: the code alone, with no text.
*/
void throwCodeAlone(JNIEnv *env, int code) {
  throwSQLiteException(env, code, nullptr);
}

/*
** Raise a code with the engine's generic text for it, sqlite3_errstr, for a
** failure the engine was not asked about: SQLITE_MISUSE for a null argument,
** SQLITE_TOOBIG for an over-long text, SQLITE_NOMEM when memory for a copy
** or a conversion runs out.
*/
void throwErrstr(JNIEnv *env, int code) {
  throwSQLiteException(env, code, sqlite3_errstr(code));
}

/*
** A JNI call that gives null has normally left its error pending.  Where it
** has left none (HotSpot does so when it cannot allocate the C-heap copy of
** a string), raise SQLITE_NOMEM, so that the failure is not taken for a
** result.
*/
void throwIfNothingPending(JNIEnv *env) {
  if (!env->ExceptionCheck()) throwErrstr(env, SQLITE_NOMEM);
}

/*
** Lowest address of the calling thread's stack, as the thread library
** tells it, or 0 where it cannot.  Kept out of line: the callers need it
** once per thread.
*/
[[gnu::noinline, gnu::cold]] uintptr_t askStackFloor() {
  uintptr_t lowest = 0;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void *low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) lowest = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attributes);
  }
  return lowest;
}

/*
** Lowest address of the calling thread's stack, or 0 where the thread
** library cannot tell.  Asking takes a system call and the answer never
** changes for a thread, so each thread asks once.
*/
uintptr_t stackFloor() {
  thread_local uintptr_t lowest = 0;
  if (lowest == 0) lowest = askStackFloor();
  return lowest;
}

/*
** What is left of the calling thread's stack below the caller's frame.
** Where the floor is not known, as good as unlimited.
*/
size_t stackLeft() {
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const uintptr_t floor = stackFloor();
  if (floor == 0) return SIZE_MAX;
  return here > floor ? here - floor : 0;
}

/*
** Stack that a recursion of the engine must leave unused: the JVM's guard
** zones at the bottom of a thread's stack, the engine's way back from the
** level it refused, and a signal handler that may run on top of it.
*/
constexpr size_t stackReserve = 64 * 1024;

/*
** Stack that the engine's LIKE and GLOB matcher takes for each byte of a
** pattern, with a third or more to spare: it recurses once for every "%x"
** or "*x", at 144 bytes a level on x86-64 and 112 on 32-bit x86.
*/
constexpr size_t stackPerPatternByte = sizeof(void *) == 8 ? 96 : 80;

/*
** The longest LIKE or GLOB pattern that the engine may match on what is
** left of the calling thread's stack.  The engine checks each pattern
** against the connection's limit, so the limit is set from the stepping
** thread before every step; the engine caps it at its own maximum.
*/
int likePatternLimit() {
  const size_t left = stackLeft();
  if (left <= stackReserve) return 0;
  return static_cast<int>(std::min<size_t>((left - stackReserve) / stackPerPatternByte, INT32_MAX));
}

/*
** Authorizer of the bridge's connections.  The engine compiles a chain of
** triggers or of foreign-key actions by recursing on the calling thread's
** stack, and asks the authorizer at every level; it is told no once the
** stack runs low, so that the statement fails with SQLITE_AUTH instead of
** overflowing the stack.  Everything else is allowed.
*/
int denyWhenStackRunsLow(void *, int, const char *, const char *, const char *, const char *) {
  return stackLeft() < stackReserve ? SQLITE_DENY : SQLITE_OK;
}

/*
** Raise the failure of a call on a connection or on one of its statements
** with the connection's message, sqlite3_errmsg.  SQLITE_AUTH comes only
** from the bridge's authorizer, whose refusal the engine words as a denied
** access to a table; it is raised with the bridge's own text.
*/
void throwErrmsg(JNIEnv *env, sqlite3 *connection, int code) {
  if (code == SQLITE_AUTH) {
    throwSQLiteException(env, code, "statement nests too deeply for the stack of this thread");
  } else {
    throwSQLiteException(env, code, sqlite3_errmsg(connection));
  }
}

/*
** Row check: true, with "no row" raised, unless the most recent result of
** the statement's connection is SQLITE_ROW.  The result belongs to the
** connection, so any call on another of its statements moves it.
*/
bool throwIfNoRow(JNIEnv *env, sqlite3_stmt *statement) {
  if (sqlite3_errcode(sqlite3_db_handle(statement)) == SQLITE_ROW) return false;
  throwSQLiteException(env, SQLITE_MISUSE, "no row");
  return true;
}

/*
** Column check: true, with "column index out of range" raised, unless index
** names one of the statement's result columns.
*/
bool throwIfInvalidColumn(JNIEnv *env, sqlite3_stmt *statement, int index) {
  if (index >= 0 && index < sqlite3_column_count(statement)) return false;
  throwSQLiteException(env, SQLITE_RANGE, "column index out of range");
  return true;
}

/*
** For a column read that gave no value: true, with SQLITE_NOMEM raised,
** when the engine ran out of memory converting it; false for an SQL NULL.
** The row check passed just before, so the connection's code was
** SQLITE_ROW and only this read can have changed it.
*/
bool throwIfConversionFailed(JNIEnv *env, sqlite3_stmt *statement) {
  if (sqlite3_errcode(sqlite3_db_handle(statement)) != SQLITE_NOMEM) return false;
  throwErrstr(env, SQLITE_NOMEM);
  return true;
}

/*
** The engine refuses strings and blobs longer than its length limit, in
** bytes; for UTF-16 text that is half as many units.  The limit of a
** connection may be lowered below the engine's maximum.
*/
constexpr jsize maxTextUnits() { return 1000000000 / 2; }

jsize textUnitLimit(sqlite3 *connection) {
  if (connection == nullptr) return maxTextUnits();
  return sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, -1) / 2;
}

/*
** Byte count of length UTF-16 units as the engine's int length argument.
** Beyond what the int holds the count is capped, still over the engine's
** limit and still even, so the engine refuses the text before reading it.
*/
int utf16ByteCount(jsize length) {
  constexpr jsize maxUnits = INT32_MAX / 2;
  return length > maxUnits ? INT32_MAX - 1 : length * 2;
}

/*
** The engine takes a first unit U+FEFF or U+FFFE of a UTF-16 text for a
** byte-order mark: it drops it and, for U+FFFE, reads the rest byte-swapped.
*/
bool startsWithByteOrderMark(const jchar *units, jsize length) {
  return length > 0 && (units[0] == 0xFEFF || units[0] == 0xFFFE);
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteDriverKt_nativeOpen(JNIEnv *env, jclass,
                                                                       jstring name) {
  if (name == nullptr) {
    throwCodeAlone(env, SQLITE_MISUSE);
    return 0;
  }
  const char *path = env->GetStringUTFChars(name, nullptr);
  if (path == nullptr) {
    throwIfNothingPending(env);
    return 0;
  }
  sqlite3 *connection = nullptr;
  int result = sqlite3_open_v2(path, &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  env->ReleaseStringUTFChars(name, path);
  if (result != SQLITE_OK) {
    if (connection != nullptr) sqlite3_close_v2(connection);
    throwCodeAlone(env, result);
    return 0;
  }
  sqlite3_set_authorizer(connection, denyWhenStackRunsLow, nullptr);
  return toHandle(connection);
}

JNIEXPORT jlong JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteConnectionKt_nativePrepare(JNIEnv *env, jclass,
                                                                             jlong connectionHandle,
                                                                             jstring sql) {
  if (sql == nullptr) {
    throwErrstr(env, SQLITE_MISUSE);
    return 0;
  }
  sqlite3 *connection = toConnection(connectionHandle);
  const jsize length = env->GetStringLength(sql);

  /* The text is copied, not pinned: the engine may wait in the busy handler
  ** for another thread's lock, and a pin can hold up the JVM's collector
  ** meanwhile.  The engine reads up to the first U+0000, and one unit past
  ** the connection's limit is enough to tell a text over it.  Slot 0 is
  ** kept for a byte-order mark. */
  const jsize limit = textUnitLimit(connection);
  const jsize copied = std::min(length, limit + 1);
  std::unique_ptr<jchar[]> buffer(new (std::nothrow) jchar[copied + 1]);
  if (buffer == nullptr) {
    throwErrstr(env, SQLITE_NOMEM);
    return 0;
  }
  jchar *units = buffer.get() + 1;
  env->GetStringRegion(sql, 0, copied, units);

  /* A first U+FFFE would make the engine read the rest byte-swapped; behind
  ** a mark in the platform's own order, which the engine drops, it is read
  ** as a character.  A first U+FEFF is dropped as a mark, as files of SQL
  ** may carry one. */
  jsize count = copied;
  if (copied > 0 && units[0] == 0xFFFE) {
    *--units = 0xFEFF;
    count++;
  }
  /* sqlite3_prepare16_v2 returns SQLITE_OK with no statement for a text over
  ** the length limit, so the bridge refuses it itself. */
  if (count > limit) count = static_cast<jsize>(std::find(units, units + count, 0) - units);
  if (count > limit) {
    throwErrstr(env, SQLITE_TOOBIG);
    return 0;
  }
  sqlite3_stmt *statement = nullptr;
  int result = sqlite3_prepare16_v2(connection, units, count * 2, &statement, nullptr);
  if (result != SQLITE_OK) {
    throwErrmsg(env, connection, result);
    return 0;
  }
  return toHandle(statement);
}

JNIEXPORT void JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteConnectionKt_nativeClose(JNIEnv *, jclass,
                                                                           jlong connectionHandle) {
  sqlite3_close_v2(toConnection(connectionHandle));
}

JNIEXPORT void JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindBlob(JNIEnv *env, jclass,
                                                                             jlong statementHandle,
                                                                             jint index,
                                                                             jbyteArray value) {
  if (value == nullptr) {
    throwErrstr(env, SQLITE_MISUSE);
    return;
  }
  sqlite3_stmt *statement = toStatement(statementHandle);
  jsize length = env->GetArrayLength(value);
  void *bytes = env->GetPrimitiveArrayCritical(value, nullptr);
  if (bytes == nullptr) {
    throwIfNothingPending(env);
    return;
  }
  /* Binding takes no lock under THREADSAFE=2, so the pin waits for no other thread. */
  int result = sqlite3_bind_blob(statement, index, bytes, length, SQLITE_TRANSIENT);
  env->ReleasePrimitiveArrayCritical(value, bytes, JNI_ABORT);
  if (result != SQLITE_OK) throwErrmsg(env, sqlite3_db_handle(statement), result);
}

JNIEXPORT void JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindDouble(JNIEnv *env, jclass,
                                                                               jlong statementHandle,
                                                                               jint index,
                                                                               jdouble value) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  int result = sqlite3_bind_double(statement, index, value);
  if (result != SQLITE_OK) throwErrmsg(env, sqlite3_db_handle(statement), result);
}

JNIEXPORT void JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindLong(JNIEnv *env, jclass,
                                                                             jlong statementHandle,
                                                                             jint index,
                                                                             jlong value) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  int result = sqlite3_bind_int64(statement, index, value);
  if (result != SQLITE_OK) throwErrmsg(env, sqlite3_db_handle(statement), result);
}

JNIEXPORT void JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindText(JNIEnv *env, jclass,
                                                                             jlong statementHandle,
                                                                             jint index,
                                                                             jstring value) {
  if (value == nullptr) {
    throwErrstr(env, SQLITE_MISUSE);
    return;
  }
  sqlite3_stmt *statement = toStatement(statementHandle);
  jsize length = env->GetStringLength(value);
  const jchar *units = env->GetStringCritical(value, nullptr);
  if (units == nullptr) {
    throwIfNothingPending(env);
    return;
  }
  /* Binding takes no lock under THREADSAFE=2, so the pin waits for no other thread. */
  int result = SQLITE_OK;
  bool outOfMemory = false;
  if (startsWithByteOrderMark(units, length) && length <= maxTextUnits()) {
    /* Behind a mark in the platform's own order, which the engine drops,
    ** every unit arrives as it is. */
    jchar *marked = new (std::nothrow) jchar[length + 1];
    if (marked == nullptr) {
      outOfMemory = true;
    } else {
      marked[0] = 0xFEFF;
      std::memcpy(marked + 1, units, length * sizeof(jchar));
      result = sqlite3_bind_text16(statement, index, marked, (length + 1) * 2, SQLITE_TRANSIENT);
      delete[] marked;
    }
  } else {
    result = sqlite3_bind_text16(statement, index, units, utf16ByteCount(length), SQLITE_TRANSIENT);
  }
  env->ReleaseStringCritical(value, units);
  if (outOfMemory) {
    throwErrstr(env, SQLITE_NOMEM);
  } else if (result != SQLITE_OK) {
    throwErrmsg(env, sqlite3_db_handle(statement), result);
  }
}

JNIEXPORT void JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeBindNull(JNIEnv *env, jclass,
                                                                             jlong statementHandle,
                                                                             jint index) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  int result = sqlite3_bind_null(statement, index);
  if (result != SQLITE_OK) throwErrmsg(env, sqlite3_db_handle(statement), result);
}

JNIEXPORT jboolean JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeStep(JNIEnv *env, jclass,
                                                                         jlong statementHandle) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  sqlite3 *connection = sqlite3_db_handle(statement);
  if (connection != nullptr) sqlite3_limit(connection, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, likePatternLimit());
  int result = sqlite3_step(statement);
  if (result == SQLITE_ROW) return JNI_TRUE;
  if (result != SQLITE_DONE) throwErrmsg(env, connection, result);
  return JNI_FALSE;
}

JNIEXPORT jbyteArray JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetBlob(JNIEnv *env, jclass,
                                                                            jlong statementHandle,
                                                                            jint index) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  if (throwIfNoRow(env, statement) || throwIfInvalidColumn(env, statement, index)) return nullptr;
  const void *bytes = sqlite3_column_blob(statement, index);
  if (bytes == nullptr && throwIfConversionFailed(env, statement)) return nullptr;
  int length = sqlite3_column_bytes(statement, index);
  jbyteArray array = env->NewByteArray(length);
  if (array == nullptr) {
    throwIfNothingPending(env);
    return nullptr;
  }
  if (length > 0) env->SetByteArrayRegion(array, 0, length, static_cast<const jbyte *>(bytes));
  return array;
}

JNIEXPORT jdouble JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetDouble(JNIEnv *env, jclass,
                                                                              jlong statementHandle,
                                                                              jint index) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  if (throwIfNoRow(env, statement) || throwIfInvalidColumn(env, statement, index)) return 0.0;
  return sqlite3_column_double(statement, index);
}

JNIEXPORT jlong JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetLong(JNIEnv *env, jclass,
                                                                            jlong statementHandle,
                                                                            jint index) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  if (throwIfNoRow(env, statement) || throwIfInvalidColumn(env, statement, index)) return 0;
  return sqlite3_column_int64(statement, index);
}

JNIEXPORT jstring JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetText(JNIEnv *env, jclass,
                                                                            jlong statementHandle,
                                                                            jint index) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  if (throwIfNoRow(env, statement) || throwIfInvalidColumn(env, statement, index)) return nullptr;
  const void *text = sqlite3_column_text16(statement, index);
  if (text == nullptr) {
    throwIfConversionFailed(env, statement);
    return nullptr;
  }
  int units = sqlite3_column_bytes16(statement, index) / 2;
  jstring string = env->NewString(static_cast<const jchar *>(text), units);
  if (string == nullptr) throwIfNothingPending(env);
  return string;
}

JNIEXPORT jint JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnCount(JNIEnv *, jclass,
                                                                                   jlong statementHandle) {
  return sqlite3_column_count(toStatement(statementHandle));
}

JNIEXPORT jstring JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnName(JNIEnv *env, jclass,
                                                                                  jlong statementHandle,
                                                                                  jint index) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  if (throwIfInvalidColumn(env, statement, index)) return nullptr;
  /* Every result column has a name; the engine gives none for a valid index
  ** only when it runs out of memory converting it. */
  const char *name = sqlite3_column_name(statement, index);
  if (name == nullptr) {
    throwErrstr(env, SQLITE_NOMEM);
    return nullptr;
  }
  try {
    std::string storage;
    jstring string = env->NewStringUTF(toModifiedUtf8(name, storage));
    if (string == nullptr) throwIfNothingPending(env);
    return string;
  } catch (...) {
    throwOutOfMemoryError(env, SQLITE_NOMEM);
    return nullptr;
  }
}

JNIEXPORT jint JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeGetColumnType(JNIEnv *env, jclass,
                                                                                  jlong statementHandle,
                                                                                  jint index) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  if (throwIfNoRow(env, statement) || throwIfInvalidColumn(env, statement, index)) return 0;
  return sqlite3_column_type(statement, index);
}

JNIEXPORT void JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeReset(JNIEnv *env, jclass,
                                                                          jlong statementHandle) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  int result = sqlite3_reset(statement);
  if (result != SQLITE_OK) throwErrmsg(env, sqlite3_db_handle(statement), result);
}

JNIEXPORT void JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeClearBindings(JNIEnv *env, jclass,
                                                                                  jlong statementHandle) {
  sqlite3_stmt *statement = toStatement(statementHandle);
  if (statement == nullptr) return;
  int result = sqlite3_clear_bindings(statement);
  if (result != SQLITE_OK) throwErrmsg(env, sqlite3_db_handle(statement), result);
}

JNIEXPORT void JNICALL
Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteStatementKt_nativeClose(JNIEnv *, jclass,
                                                                          jlong statementHandle) {
  sqlite3_finalize(toStatement(statementHandle));
}

}  // extern "C"
