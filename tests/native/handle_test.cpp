// Handles on a 32-bit build: an address above 2 GiB goes out as a positive
// jlong, widened with zeros, and only the low 32 bits of a handle coming in
// are used.  The engine is given an allocator whose blocks all lie above
// 2 GiB, so that the connection and its statements have such addresses.

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "bridge_test.h"

namespace {

// Replaces SQLite's allocator with one that hands out blocks from a single mapped region, then
// runs a connection and a statement through the natives and checks the handles both ways. SetUp
// maps the region, saves the usual allocator and installs this one; TearDown undoes that in
// reverse. The allocator functions share the global heap, which only moves forward, and the memory
// goes back when the region is unmapped.
struct HighHeap {
  char *base = nullptr;
  size_t size = 0;
  size_t used = 0;
};
HighHeap heap;

// Room before each block for its size; a full 16 bytes keeps the returned address 16-byte aligned.
constexpr size_t header = 16;

void *highMalloc(int size) {
  // The size is rounded up to a multiple of 16 and the header added: a request for 20 bytes takes
  // 16 + 32 = 48.
  size_t block = header + (static_cast<size_t>(size) + 15) / 16 * 16;
  if (heap.used + block > heap.size) return nullptr;
  char *start = heap.base + heap.used;
  heap.used += block;
  std::memcpy(start, &size, sizeof size);
  return start + header;
}
int highSize(void *block) {
  int size;
  std::memcpy(&size, static_cast<char *>(block) - header, sizeof size);
  return size;
}
void highFree(void *) {}
void *highRealloc(void *block, int size) {
  void *moved = highMalloc(size);
  // Copies the smaller of the old and new sizes, so shrinking does not overrun the new block and
  // growing does not read past the old one.
  if (moved != nullptr && block != nullptr) std::memcpy(moved, block, std::min(size, highSize(block)));
  return moved;
}
int highRoundup(int size) { return (size + 15) / 16 * 16; }
int highInit(void *) { return SQLITE_OK; }
void highShutdown(void *) {}

class HighAddresses : public ::testing::Test {
 public:
  RecordingEnv env;
  sqlite3_mem_methods usual{};

  void SetUp() override {
    // A skipped SetUp is still followed by TearDown, which sees the null base and returns at once.
    if (sizeof(void *) != 4) GTEST_SKIP() << "handles are whole addresses on a 64-bit build";
    heap.size = size_t{64} << 20;
    void *region = mmap(nullptr, heap.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, region);
    heap.base = static_cast<char *>(region);
    heap.used = 0;
    ASSERT_GE(reinterpret_cast<uintptr_t>(heap.base), uintptr_t{0x80000000}) << "no memory above 2 GiB to test with";
    static const sqlite3_mem_methods high = {highMalloc, highFree,     highRealloc, highSize,
                                             highRoundup, highInit, highShutdown, nullptr};
    // sqlite3_config is refused while the library is initialized, so it is shut down first; the
    // usual methods are then read before being replaced.
    ASSERT_EQ(SQLITE_OK, sqlite3_shutdown());
    ASSERT_EQ(SQLITE_OK, sqlite3_config(SQLITE_CONFIG_GETMALLOC, &usual));
    ASSERT_EQ(SQLITE_OK, sqlite3_config(SQLITE_CONFIG_MALLOC, &high));
  }

  void TearDown() override {
    if (heap.base == nullptr) return;
    endCall(env);
    EXPECT_EQ(std::vector<std::string>{}, env.faults);
    // The shutdown comes before the unmapping because the engine's own blocks lie in the region.
    EXPECT_EQ(SQLITE_OK, sqlite3_shutdown());
    EXPECT_EQ(SQLITE_OK, sqlite3_config(SQLITE_CONFIG_MALLOC, &usual));
    munmap(heap.base, heap.size);
    heap.base = nullptr;
  }
};

// On a 32-bit build the cast drops the upper half, so a sign-extended handle would pass here; the
// separate comparisons with 0x7FFFFFFF and 0xFFFFFFFF catch it.
bool inHighHeap(jlong handle) {
  auto address = static_cast<uintptr_t>(handle);
  return address >= reinterpret_cast<uintptr_t>(heap.base) &&
         address < reinterpret_cast<uintptr_t>(heap.base) + heap.size;
}

TEST_F(HighAddresses, HandlesGoOutZeroExtendedAndComeInByTheirLow32Bits) {
  // ORed onto a handle, this turns 0x90000000 into 0xFFFFFFFF90000000, the form sign extension
  // would give; the natives must still find the same object.
  const jlong highBits = static_cast<jlong>(0xFFFFFFFF00000000ull);

  jlong connection = natives::open(&env, nullptr, makeString(env, u":memory:"));
  EXPECT_TRUE(inHighHeap(connection)) << connection;
  EXPECT_GT(connection, jlong{0x7FFFFFFF});
  EXPECT_LE(connection, jlong{0xFFFFFFFF});

  jlong statement = natives::prepare(&env, nullptr, connection | highBits, makeString(env, u"SELECT ?1 AS value"));
  EXPECT_EQ(std::nullopt, env.pending);
  EXPECT_TRUE(inHighHeap(statement)) << statement;
  EXPECT_GT(statement, jlong{0x7FFFFFFF});
  EXPECT_LE(statement, jlong{0xFFFFFFFF});

  jlong incoming = statement | highBits;
  natives::bindLong(&env, nullptr, incoming, 1, 42);
  EXPECT_TRUE(natives::step(&env, nullptr, incoming));
  EXPECT_EQ(42, natives::getLong(&env, nullptr, incoming, 0));
  EXPECT_EQ(1, natives::getColumnCount(&env, nullptr, incoming));
  jstring name = natives::getColumnName(&env, nullptr, incoming, 0);
  ASSERT_NE(nullptr, name);
  EXPECT_EQ(u"value", unitsOf(name));
  natives::reset(&env, nullptr, incoming);
  natives::clearBindings(&env, nullptr, incoming);
  EXPECT_EQ(std::nullopt, env.pending);

  // The statement is closed before the connection it belongs to.
  natives::closeStatement(&env, nullptr, incoming);
  natives::closeConnection(&env, nullptr, connection | highBits);
}

}  // namespace
