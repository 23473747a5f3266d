/*
 * Makes memory run out on demand at two separate levels, C++ operator new and SQLite's allocator.
 * Every replaced form of new and delete leads to allocate and release, which work on counters that
 * allowOnly or refuseOnly set and lift freezes. The engine's side refuses by size instead of by
 * count, through functions that forward to the allocator install saved. The state is plain
 * variables without locking, so counts are reliable only while one thread allocates.
 */
#include "allocation_limit.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "recording_env.h"
#include "sqlite3.h"

namespace {

bool limited = false;
bool refusingOne = false;
// Counts down to 0, where refusal starts; -1 means no further limit. After allowOnly(2) the third
// and all later allocations are refused, as 0 stays. After refuseOnly(2) the third is refused and
// sets -1, so the fourth passes.
long remaining = 0;
long refusedCount = 0;
long outstandingCount = 0;

bool counted() { return limited && recordingEnvDepth == 0; }

void *allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  if (counted()) {
    if (remaining == 0) {
      if (refusingOne) remaining = -1;
      refusedCount++;
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    if (remaining > 0) remaining--;
  }
  // malloc(0) may return null, which would pass for a failure, while new must give a real pointer.
  if (size == 0) size = 1;
  // aligned_alloc is given a multiple of the alignment: 40 bytes aligned to 32 become 64. Blocks
  // from either function go back through free, so release need not know which one made them.
  void *block = alignment <= alignof(std::max_align_t)
                    ? std::malloc(size)
                    : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (block == nullptr) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  if (counted()) outstandingCount++;
  return block;
}

void release(void *block) {
  if (block == nullptr) return;
  // Blocks carry no mark, so the count balances only if what is allocated under a limit is also
  // freed under it.
  if (counted()) outstandingCount--;
  std::free(block);
}

constexpr std::size_t plain = alignof(std::max_align_t);

}  // namespace

namespace allocationLimit {

void allowOnly(long allocations) {
  limited = true;
  refusingOne = false;
  remaining = allocations;
  refusedCount = 0;
  outstandingCount = 0;
}

void refuseOnly(long allocations) {
  allowOnly(allocations);
  // Must follow allowOnly, which clears the flag.
  refusingOne = true;
}

void lift() { limited = false; }

long refused() { return refusedCount; }

long outstanding() { return outstandingCount; }

}  // namespace allocationLimit

void *operator new(std::size_t size) { return allocate(size, plain, false); }
void *operator new[](std::size_t size) { return allocate(size, plain, false); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size, plain, true); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size, plain, true); }
void *operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment), false);
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment), false);
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment), true);
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment), true);
}

void operator delete(void *block) noexcept { release(block); }
void operator delete[](void *block) noexcept { release(block); }
void operator delete(void *block, std::size_t) noexcept { release(block); }
void operator delete[](void *block, std::size_t) noexcept { release(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { release(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { release(block); }
void operator delete(void *block, std::align_val_t) noexcept { release(block); }
void operator delete[](void *block, std::align_val_t) noexcept { release(block); }
void operator delete(void *block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void *block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept { release(block); }
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept { release(block); }

namespace {

sqlite3_mem_methods engineDefault{};
int engineRefusedFrom = 0;

// The threshold itself is refused: after refuseFrom(1000), 999 bytes pass and 1000 give null.
void *engineMalloc(int size) {
  if (engineRefusedFrom > 0 && size >= engineRefusedFrom) return nullptr;
  return engineDefault.xMalloc(size);
}

// A refusal leaves the old block untouched and still owned by the engine, as realloc does.
void *engineRealloc(void *block, int size) {
  if (engineRefusedFrom > 0 && size >= engineRefusedFrom) return nullptr;
  return engineDefault.xRealloc(block, size);
}

void engineFree(void *block) { engineDefault.xFree(block); }
int engineSize(void *block) { return engineDefault.xSize(block); }
int engineRoundup(int size) { return engineDefault.xRoundup(size); }
int engineInit(void *data) { return engineDefault.xInit(data); }
void engineShutdown(void *data) { engineDefault.xShutdown(data); }

}  // namespace

namespace engineAllocations {

void install() {
  static const sqlite3_mem_methods refusing = {engineMalloc, engineFree,     engineRealloc, engineSize,
                                               engineRoundup, engineInit, engineShutdown, nullptr};
  engineRefusedFrom = 0;
  // SQLite accepts these settings only while it is shut down. The default methods are fetched
  // before the wrappers go in; a second install without uninstall would save the wrappers
  // themselves, and they would call each other without end.
  sqlite3_shutdown();
  sqlite3_config(SQLITE_CONFIG_GETMALLOC, &engineDefault);
  sqlite3_config(SQLITE_CONFIG_MALLOC, &refusing);
}

void uninstall() {
  engineRefusedFrom = 0;
  sqlite3_shutdown();
  sqlite3_config(SQLITE_CONFIG_MALLOC, &engineDefault);
}

void refuseFrom(int bytes) { engineRefusedFrom = bytes; }

}  // namespace engineAllocations
