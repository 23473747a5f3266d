/*
 * Stands in for a JVM: a table of JNI functions working on plain memory, which logs the calls a
 * native makes and notes the JNI rules it breaks. A call turns the JNIEnv back into its
 * RecordingEnv, is logged and checked by Entry, and then works on FakeObjects that the env owns
 * and whose addresses serve as references. A broken rule becomes a text in faults and does not
 * stop the run. Contents lent to the native stay in borrowed until the matching release, and
 * endCall closes one native call by reporting what is still lent and resetting the per-call state.
 */
#include "recording_env.h"

#include <cstdlib>
#include <cstring>

// Above zero while a function of the table runs. makeString, makeByteArray and endCall do not
// raise it.
int recordingEnvDepth = 0;

std::ostream &operator<<(std::ostream &out, const PendingException &exception) {
  return out << exception.className << " \"" << exception.message << "\"";
}

namespace {

// Valid only for an env that is a RecordingEnv; the cast does not check it.
RecordingEnv &recorder(JNIEnv *env) { return *static_cast<RecordingEnv *>(env); }

void fault(RecordingEnv &env, const std::string &text) { env.faults.push_back(text); }

// A second exception is a fault, yet it replaces the first, so pending holds the newest one. The
// fault is noted first because its text names the old class.
void raise(RecordingEnv &env, const std::string &className, const std::string &message) {
  if (env.pending) fault(env, className + " raised while " + env.pending->className + " is pending");
  env.pending = PendingException{className, message};
}

bool holdsCriticalPin(const RecordingEnv &env) {
  for (const Borrowed &item : env.borrowed) {
    // Of the calls that lend contents, only GetStringUTFChars is not critical. Another
    // non-critical one would have to be excepted here too, or the calls made while it is held
    // would count as faults.
    if (item.call != "GetStringUTFChars") return true;
  }
  return false;
}

// Every JNI function starts with one, before it allocates anything: the
// env's own work is not the native's, for the allocation counter of the tests.
struct OwnWork {
  OwnWork() { ++recordingEnvDepth; }
  ~OwnWork() { --recordingEnvDepth; }
  // A copy would lower the depth twice after raising it once.
  OwnWork(const OwnWork &) = delete;
  OwnWork &operator=(const OwnWork &) = delete;
};

// And then one of these: it logs the call and checks the rules that hold
// for every call.
struct Entry {
  RecordingEnv &env;
  // A call made against the rules is still logged and carried out. Only the releases pass true for
  // both flags, since a native must be able to clean up with an exception pending and a pin held;
  // ExceptionClear and ExceptionCheck are allowed while one is pending, but not under a pin.
  Entry(JNIEnv *jni, std::string call, bool allowedWhilePending = false, bool allowedWhilePinned = false)
      : env(recorder(jni)) {
    if (env.pending && !allowedWhilePending) fault(env, call + " while " + env.pending->className + " is pending");
    if (!allowedWhilePinned && holdsCriticalPin(env)) fault(env, call + " while a critical pin is held");
    // Moved last, because the fault texts above quote the call.
    env.calls.push_back(std::move(call));
  }
};

// Gives null after noting the fault, and the callers then return a neutral result. The kind is
// read through the reference, so a reference that is not null must point to a live FakeObject.
FakeObject *objectOf(RecordingEnv &env, jobject reference, FakeObject::Kind kind, const char *call) {
  auto *object = reinterpret_cast<FakeObject *>(reference);
  if (object == nullptr) {
    fault(env, std::string(call) + " given null");
    return nullptr;
  }
  if (object->kind != kind) {
    fault(env, std::string(call) + " given an object of another kind");
    return nullptr;
  }
  return object;
}

bool failing(const RecordingEnv &env, Failure call) { return env.failing.count(call) != 0; }

// What a call that cannot give its result leaves pending: an
// OutOfMemoryError named after the call, or nothing when failing silently.
void failCall(RecordingEnv &env, const std::string &call) {
  // Counted for silent failures too, which leave no other trace in pending.
  env.failuresGiven++;
  if (!env.failSilently) raise(env, "java/lang/OutOfMemoryError", call);
}

void *borrow(RecordingEnv &env, const char *call, const FakeObject *object, const void *contents, size_t size) {
  // An empty text or array still gets one byte, since malloc(0) may give null and the native would
  // take that for a failure.
  void *copy = std::malloc(size == 0 ? 1 : size);  // exactly sized, so a read beyond it is caught
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (size != 0) std::memcpy(copy, contents, size);
  env.borrowed.push_back(Borrowed{call, object, copy});
  return copy;
}

// Ends a borrowing; false when the pointer is not one that call gave out for object.
bool giveBack(RecordingEnv &env, const char *call, const FakeObject *object, const void *pointer) {
  for (auto item = env.borrowed.begin(); item != env.borrowed.end(); ++item) {
    // The call, the object and the pointer must all match, so units pinned by GetStringCritical
    // cannot be given back as UTF chars. Without a match nothing is freed.
    if (item->call == call && item->object == object && item->pointer == pointer) {
      std::free(const_cast<void *>(item->pointer));
      env.borrowed.erase(item);
      return true;
    }
  }
  return false;
}

// Modified UTF-8 as a checking JVM accepts it: sequences of one byte below
// 0x80, or a lead byte of two or three bytes with its continuation bytes;
// no four-byte sequence and no byte that begins no sequence.
bool isModifiedUtf8(const char *text) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  while (*bytes != 0) {
    // Length 0 marks a byte that cannot lead: a stray continuation byte (0x80 to 0xBF) or 0xF0 and
    // above. U+1F600 as F0 9F 98 80 is refused at its first byte, while its surrogates as ED A0 BD
    // ED B8 80 pass as two sequences of three.
    int length = *bytes < 0x80 ? 1 : *bytes < 0xC0 ? 0 : *bytes < 0xE0 ? 2 : *bytes < 0xF0 ? 3 : 0;
    if (length == 0) return false;
    for (int i = 1; i < length; i++) {
      // The terminating zero fails this test as well, so a sequence cut short never leads the loop
      // past the end of the text.
      if ((bytes[i] & 0xC0) != 0x80) return false;
    }
    bytes += length;
  }
  return true;
}

std::string toModifiedUtf8(const std::u16string &units) {
  std::string bytes;
  for (char16_t unit : units) {
    // U+0000 goes to the two-byte branch and becomes C0 80, so the result holds no zero byte and a
    // C string of it is not cut short.
    if (unit != 0 && unit < 0x80) {
      bytes += static_cast<char>(unit);
    } else if (unit < 0x800) {
      bytes += static_cast<char>(0xC0 | (unit >> 6));
      bytes += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      // Surrogates are encoded one by one, not as a pair: 0xD83D gives ED A0 BD.
      bytes += static_cast<char>(0xE0 | (unit >> 12));
      bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return bytes;
}

// Reads modified UTF-8 as a JVM does; a byte that starts no sequence of one
// to three bytes reads as U+FFFD.
std::u16string fromModifiedUtf8(const char *text) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  std::u16string units;
  while (*bytes != 0) {
    if (bytes[0] < 0x80) {
      units += static_cast<char16_t>(*bytes++);
    } else if ((bytes[0] & 0xE0) == 0xC0 && (bytes[1] & 0xC0) == 0x80) {
      // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, and C0 80 gives U+0000 back.
      units += static_cast<char16_t>(((bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F));
      bytes += 2;
    } else if ((bytes[0] & 0xF0) == 0xE0 && (bytes[1] & 0xC0) == 0x80 && (bytes[2] & 0xC0) == 0x80) {
      // E4 B8 AD gives 0x4000 | 0xE00 | 0x2D = 0x4E2D.
      units += static_cast<char16_t>(((bytes[0] & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F));
      bytes += 3;
    } else {
      units += u'\uFFFD';
      // Only one byte is skipped, so the four bytes F0 9F 98 80 read as four U+FFFD.
      bytes++;
    }
  }
  return units;
}

// Each object has its own heap allocation, so its address stays valid as a reference while objects
// grows. endCall does not remove it, so a result can still be read after that.
FakeObject *adopt(RecordingEnv &env, FakeObject object) {
  env.objects.push_back(std::make_unique<FakeObject>(std::move(object)));
  return env.objects.back().get();
}

jclass JNICALL findClass(JNIEnv *jni, const char *name) {
  OwnWork own;
  // Adding a null pointer to a std::string is undefined, so null is spelled out before the check
  // below.
  Entry entry(jni, std::string("FindClass ") + (name ? name : "(null)"));
  if (name == nullptr) {
    fault(entry.env, "FindClass given null");
    return nullptr;
  }
  if (entry.env.missingClasses.count(name) != 0) {
    if (!entry.env.failSilently) raise(entry.env, "java/lang/NoClassDefFoundError", name);
    return nullptr;
  }
  // The name is kept in the object because throwNew takes the class of the exception from it.
  return reinterpret_cast<jclass>(adopt(entry.env, FakeObject{FakeObject::Class, {}, {}, name}));
}

void JNICALL exceptionClear(JNIEnv *jni) {
  OwnWork own;
  Entry entry(jni, "ExceptionClear", true);
  entry.env.pending.reset();
}

jboolean JNICALL exceptionCheck(JNIEnv *jni) {
  OwnWork own;
  Entry entry(jni, "ExceptionCheck", true);
  return entry.env.pending ? JNI_TRUE : JNI_FALSE;
}

jint JNICALL throwNew(JNIEnv *jni, jclass type, const char *message) {
  OwnWork own;
  const auto *object = reinterpret_cast<const FakeObject *>(type);
  // Read before objectOf checks the reference, because the log entry needs the name. A null or
  // wrong reference is logged as "(no class)" and then noted as a fault.
  std::string className = object != nullptr && object->kind == FakeObject::Class ? object->name : "(no class)";
  Entry entry(jni, "ThrowNew " + className + " \"" + (message ? message : "(null)") + "\"");
  RecordingEnv &env = entry.env;
  // Counted before anything can fail, so a failed attempt also counts towards the one ThrowNew
  // that endCall accepts.
  env.throwNewCalls++;
  if (objectOf(env, type, FakeObject::Class, "ThrowNew") == nullptr) return -1;
  if (message != nullptr && !isModifiedUtf8(message)) fault(env, "ThrowNew given text that is not modified UTF-8");
  // This failure does not go through failCall: it raises even when failSilently is set, and
  // failuresGiven does not count it.
  if (failing(env, Failure::ThrowNew)) {
    raise(env, "java/lang/OutOfMemoryError", "ThrowNew");
    return -1;
  }
  raise(env, className, message ? message : "");
  return 0;
}

const char *JNICALL getStringUTFChars(JNIEnv *jni, jstring string, jboolean *isCopy) {
  OwnWork own;
  Entry entry(jni, "GetStringUTFChars");
  FakeObject *object = objectOf(entry.env, string, FakeObject::String, "GetStringUTFChars");
  if (object == nullptr) return nullptr;
  if (failing(entry.env, Failure::GetStringUTFChars)) {
    failCall(entry.env, "GetStringUTFChars");
    return nullptr;
  }
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  std::string bytes = toModifiedUtf8(object->units);
  // One byte more than the text, for its terminator.
  return static_cast<const char *>(borrow(entry.env, "GetStringUTFChars", object, bytes.c_str(), bytes.size() + 1));
}

void JNICALL releaseStringUTFChars(JNIEnv *jni, jstring string, const char *chars) {
  OwnWork own;
  Entry entry(jni, "ReleaseStringUTFChars", true, true);
  FakeObject *object = objectOf(entry.env, string, FakeObject::String, "ReleaseStringUTFChars");
  // A null or wrong string matches no borrowing, so it gives two faults: one from objectOf and
  // this one.
  if (!giveBack(entry.env, "GetStringUTFChars", object, chars)) {
    fault(entry.env, "ReleaseStringUTFChars of bytes that GetStringUTFChars did not give for the string");
  }
}

jsize JNICALL getStringLength(JNIEnv *jni, jstring string) {
  OwnWork own;
  Entry entry(jni, "GetStringLength");
  FakeObject *object = objectOf(entry.env, string, FakeObject::String, "GetStringLength");
  return object == nullptr ? 0 : static_cast<jsize>(object->units.size());
}

void JNICALL getStringRegion(JNIEnv *jni, jstring string, jsize start, jsize length, jchar *units) {
  OwnWork own;
  Entry entry(jni, "GetStringRegion " + std::to_string(start) + " " + std::to_string(length));
  FakeObject *object = objectOf(entry.env, string, FakeObject::String, "GetStringRegion");
  if (object == nullptr) return;
  // Negative values are ruled out first, and the sum is made in size_t so that it cannot overflow
  // jsize. In a string of 4 units, start 2 with length 3 ends at 5 and is refused, while start 4
  // with length 0 is accepted.
  if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > object->units.size()) {
    fault(entry.env, "GetStringRegion outside the string");
    raise(entry.env, "java/lang/StringIndexOutOfBoundsException", std::to_string(start));
    return;
  }
  // With length 0 the buffer is not touched, so it may be null.
  if (length > 0) std::memcpy(units, object->units.data() + start, static_cast<size_t>(length) * sizeof(jchar));
}

const jchar *JNICALL getStringCritical(JNIEnv *jni, jstring string, jboolean *isCopy) {
  OwnWork own;
  Entry entry(jni, "GetStringCritical");
  FakeObject *object = objectOf(entry.env, string, FakeObject::String, "GetStringCritical");
  if (object == nullptr) return nullptr;
  if (failing(entry.env, Failure::GetStringCritical)) {
    failCall(entry.env, "GetStringCritical");
    return nullptr;
  }
  if (isCopy != nullptr) *isCopy = JNI_FALSE;
  // No terminator is added, so the native needs the length, and must ask for it before pinning:
  // GetStringLength under a pin is a fault.
  return static_cast<const jchar *>(
      borrow(entry.env, "GetStringCritical", object, object->units.data(), object->units.size() * sizeof(jchar)));
}

void JNICALL releaseStringCritical(JNIEnv *jni, jstring string, const jchar *units) {
  OwnWork own;
  Entry entry(jni, "ReleaseStringCritical", true, true);
  FakeObject *object = objectOf(entry.env, string, FakeObject::String, "ReleaseStringCritical");
  if (!giveBack(entry.env, "GetStringCritical", object, units)) {
    fault(entry.env, "ReleaseStringCritical of units that GetStringCritical did not give for the string");
  }
}

jsize JNICALL getArrayLength(JNIEnv *jni, jarray array) {
  OwnWork own;
  Entry entry(jni, "GetArrayLength");
  FakeObject *object = objectOf(entry.env, array, FakeObject::ByteArray, "GetArrayLength");
  return object == nullptr ? 0 : static_cast<jsize>(object->bytes.size());
}

void *JNICALL getPrimitiveArrayCritical(JNIEnv *jni, jarray array, jboolean *isCopy) {
  OwnWork own;
  Entry entry(jni, "GetPrimitiveArrayCritical");
  FakeObject *object = objectOf(entry.env, array, FakeObject::ByteArray, "GetPrimitiveArrayCritical");
  if (object == nullptr) return nullptr;
  if (failing(entry.env, Failure::GetPrimitiveArrayCritical)) {
    failCall(entry.env, "GetPrimitiveArrayCritical");
    return nullptr;
  }
  if (isCopy != nullptr) *isCopy = JNI_FALSE;
  return borrow(entry.env, "GetPrimitiveArrayCritical", object, object->bytes.data(), object->bytes.size());
}

std::string modeName(jint mode) {
  switch (mode) {
    case 0: return "0";
    case JNI_COMMIT: return "JNI_COMMIT";
    case JNI_ABORT: return "JNI_ABORT";
    default: return std::to_string(mode);
  }
}

void JNICALL releasePrimitiveArrayCritical(JNIEnv *jni, jarray array, void *bytes, jint mode) {
  OwnWork own;
  Entry entry(jni, "ReleasePrimitiveArrayCritical " + modeName(mode), true, true);
  RecordingEnv &env = entry.env;
  FakeObject *object = objectOf(env, array, FakeObject::ByteArray, "ReleasePrimitiveArrayCritical");
  // Modes other than JNI_ABORT are faults but still take effect. The copy back comes before
  // giveBack, which frees the bytes.
  if (mode != JNI_ABORT) {
    fault(env, "ReleasePrimitiveArrayCritical with mode " + modeName(mode) + " copies the bytes back");
    if (object != nullptr && bytes != nullptr) std::memcpy(object->bytes.data(), bytes, object->bytes.size());
    // JNI_COMMIT does not end the borrowing, so the array still needs a later release, or endCall
    // reports it.
    if (mode == JNI_COMMIT) return;
  }
  if (!giveBack(env, "GetPrimitiveArrayCritical", object, bytes)) {
    fault(env, "ReleasePrimitiveArrayCritical of bytes that GetPrimitiveArrayCritical did not give for the array");
  }
}

jbyteArray JNICALL newByteArray(JNIEnv *jni, jsize length) {
  OwnWork own;
  Entry entry(jni, "NewByteArray " + std::to_string(length));
  if (failing(entry.env, Failure::NewByteArray)) {
    failCall(entry.env, "NewByteArray");
    return nullptr;
  }
  // Raised as an exception, not noted as a fault. It must return before the cast below, which
  // would turn -1 into a huge size.
  if (length < 0) {
    raise(entry.env, "java/lang/NegativeArraySizeException", std::to_string(length));
    return nullptr;
  }
  FakeObject array{FakeObject::ByteArray, {}, std::vector<jbyte>(static_cast<size_t>(length)), {}};
  return reinterpret_cast<jbyteArray>(adopt(entry.env, std::move(array)));
}

void JNICALL setByteArrayRegion(JNIEnv *jni, jbyteArray array, jsize start, jsize length, const jbyte *bytes) {
  OwnWork own;
  Entry entry(jni, "SetByteArrayRegion " + std::to_string(start) + " " + std::to_string(length));
  FakeObject *object = objectOf(entry.env, array, FakeObject::ByteArray, "SetByteArrayRegion");
  if (object == nullptr) return;
  // The same bounds rule as in getStringRegion: for 2 bytes, start 1 with length 2 ends at 3 and
  // is refused, leaving the array as it was.
  if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > object->bytes.size()) {
    fault(entry.env, "SetByteArrayRegion outside the array");
    raise(entry.env, "java/lang/ArrayIndexOutOfBoundsException", std::to_string(start));
    return;
  }
  if (length > 0) std::memcpy(object->bytes.data() + start, bytes, static_cast<size_t>(length));
}

jstring JNICALL newString(JNIEnv *jni, const jchar *units, jsize length) {
  OwnWork own;
  Entry entry(jni, "NewString " + std::to_string(length));
  // Null units are accepted with length 0 and give an empty string. Otherwise the result is null
  // with a fault noted but no exception pending.
  if (length < 0 || (units == nullptr && length > 0)) {
    fault(entry.env, "NewString given no units or a negative length");
    return nullptr;
  }
  if (failing(entry.env, Failure::NewString)) {
    failCall(entry.env, "NewString");
    return nullptr;
  }
  FakeObject string{FakeObject::String, std::u16string(), {}, {}};
  if (length > 0) string.units.assign(reinterpret_cast<const char16_t *>(units), static_cast<size_t>(length));
  return reinterpret_cast<jstring>(adopt(entry.env, std::move(string)));
}

jstring JNICALL newStringUTF(JNIEnv *jni, const char *bytes) {
  OwnWork own;
  Entry entry(jni, "NewStringUTF");
  RecordingEnv &env = entry.env;
  // Kept before any check, so a test can compare the pointer even when the call fails.
  env.newStringUtfPointer = bytes;
  if (bytes == nullptr) {
    fault(env, "NewStringUTF given null");
    return nullptr;
  }
  // Copied now, since the native may free its buffer before the test looks. It follows the null
  // check because a std::string cannot be assigned a null pointer.
  env.newStringUtfBytes = bytes;
  if (!isModifiedUtf8(bytes)) fault(env, "NewStringUTF given text that is not modified UTF-8");
  if (failing(env, Failure::NewStringUTF)) {
    failCall(env, "NewStringUTF");
    return nullptr;
  }
  // Text that was noted as a fault still makes a string, with U+FFFD for the bytes that start no
  // sequence.
  return reinterpret_cast<jstring>(adopt(env, FakeObject{FakeObject::String, fromModifiedUtf8(bytes), {}, {}}));
}

}  // namespace

// The table starts zeroed, so a JNI function not set here is a null pointer. A native that begins
// to use another one needs an entry for it first.
RecordingEnv::RecordingEnv() : table{} {
  table.FindClass = findClass;
  table.ExceptionClear = exceptionClear;
  table.ExceptionCheck = exceptionCheck;
  table.ThrowNew = throwNew;
  table.GetStringUTFChars = getStringUTFChars;
  table.ReleaseStringUTFChars = releaseStringUTFChars;
  table.GetStringLength = getStringLength;
  table.GetStringRegion = getStringRegion;
  table.GetStringCritical = getStringCritical;
  table.ReleaseStringCritical = releaseStringCritical;
  table.GetArrayLength = getArrayLength;
  table.GetPrimitiveArrayCritical = getPrimitiveArrayCritical;
  table.ReleasePrimitiveArrayCritical = releasePrimitiveArrayCritical;
  table.NewByteArray = newByteArray;
  table.SetByteArrayRegion = setByteArrayRegion;
  table.NewString = newString;
  table.NewStringUTF = newStringUTF;
  // Points into this very object, so the env must outlive the natives' use of it, and a copied
  // pointer would still lead to this table.
  functions = &table;
}

RecordingEnv::~RecordingEnv() {
  // Frees what was lent after the last endCall, without noting a fault.
  for (const Borrowed &item : borrowed) std::free(const_cast<void *>(item.pointer));
}

// Does not go through the table, so it adds nothing to calls and may be used while an exception is
// pending.
jstring makeString(RecordingEnv &env, const std::u16string &units) {
  return reinterpret_cast<jstring>(adopt(env, FakeObject{FakeObject::String, units, {}, {}}));
}

jbyteArray makeByteArray(RecordingEnv &env, const std::vector<jbyte> &bytes) {
  return reinterpret_cast<jbyteArray>(adopt(env, FakeObject{FakeObject::ByteArray, {}, bytes, {}}));
}

// Checks neither for null nor for the kind, so a test must first make sure that it got a string.
std::u16string unitsOf(jstring string) { return reinterpret_cast<const FakeObject *>(string)->units; }

std::vector<jbyte> bytesOf(jbyteArray array) { return reinterpret_cast<const FakeObject *>(array)->bytes; }

// Objects, faults and the failures set up for the env are kept; what belongs to a single native
// call is reset.
void endCall(RecordingEnv &env) {
  for (const Borrowed &item : env.borrowed) {
    env.faults.push_back(item.call + " not given back before the native returned");
    std::free(const_cast<void *>(item.pointer));
  }
  // Without this, the destructor would free the same pointers again.
  env.borrowed.clear();
  // Checked before the count is reset below.
  if (env.throwNewCalls > 1) env.faults.push_back(std::to_string(env.throwNewCalls) + " ThrowNew calls in one native call");
  env.throwNewCalls = 0;
  env.failuresGiven = 0;
  // The next native's first call is then at index 0.
  env.calls.clear();
  env.pending.reset();
  env.newStringUtfPointer = nullptr;
  env.newStringUtfBytes.clear();
}
