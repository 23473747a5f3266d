// A JNIEnv for driving the natives without a JVM.  It implements the JNI
// functions that the bridge may call over fake strings, byte arrays and
// classes, records every call in order with its key arguments, holds one
// pending exception as a JVM would, can be told to make a call fail the way
// a JVM does, and notes every broken JNI rule.  Any other JNI function is a
// null entry of the function table, so calling one crashes at once.
#pragma once

#include <jni.h>

#include <memory>
#include <ostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What a jstring, jbyteArray or jclass handed out by the env points to.
struct FakeObject {
  enum Kind { String, ByteArray, Class } kind;
  std::u16string units;      // String
  std::vector<jbyte> bytes;  // ByteArray
  std::string name;          // Class
};

// Calls that can be told to fail.  The allocating and pinning ones then give
// null and leave an OutOfMemoryError pending, as a JVM out of memory does,
// or, with failSilently, leave nothing pending, as HotSpot does when it
// cannot allocate the C-heap copy of a string; ThrowNew returns -1 and
// leaves an OutOfMemoryError pending.
enum class Failure {
  GetStringUTFChars,
  GetStringCritical,
  GetPrimitiveArrayCritical,
  NewByteArray,
  NewString,
  NewStringUTF,
  ThrowNew,
};

struct PendingException {
  std::string className;
  std::string message;  // the bytes as ThrowNew received them
  bool operator==(const PendingException &other) const {
    return className == other.className && message == other.message;
  }
};
std::ostream &operator<<(std::ostream &out, const PendingException &exception);

// A critical pin or a UTF conversion that the native has not given back yet.
struct Borrowed {
  std::string call;  // "GetStringCritical", "GetPrimitiveArrayCritical", "GetStringUTFChars"
  const FakeObject *object;
  const void *pointer;
};

struct RecordingEnv : JNIEnv {
  RecordingEnv();
  ~RecordingEnv();
  RecordingEnv(const RecordingEnv &) = delete;
  RecordingEnv &operator=(const RecordingEnv &) = delete;

  // Knobs.
  std::set<Failure> failing;
  bool failSilently = false;             // failing calls and missing classes leave nothing pending
  std::set<std::string> missingClasses;  // FindClass gives null for these

  // What happened during the current native call.
  std::vector<std::string> calls;  // e.g. "GetStringLength", "NewByteArray 3"
  std::optional<PendingException> pending;
  int throwNewCalls = 0;
  int failuresGiven = 0;  // calls that failed as told, pin and allocation calls only
  std::vector<Borrowed> borrowed;
  const char *newStringUtfPointer = nullptr;  // the last NewStringUTF argument, as received
  std::string newStringUtfBytes;

  // Broken JNI rules, kept across calls until a test looks at them.
  std::vector<std::string> faults;

  std::vector<std::unique_ptr<FakeObject>> objects;
  JNINativeInterface_ table;
};

// Nonzero while one of the env's JNI functions runs: the env's own
// allocations are not the native's.
extern int recordingEnvDepth;

jstring makeString(RecordingEnv &env, const std::u16string &units);
jbyteArray makeByteArray(RecordingEnv &env, const std::vector<jbyte> &bytes);
std::u16string unitsOf(jstring string);
std::vector<jbyte> bytesOf(jbyteArray array);

// What the JVM does when a native returns: anything still borrowed and a
// second ThrowNew become faults; the log, the pending exception and the
// per-call counts start afresh.
void endCall(RecordingEnv &env);
