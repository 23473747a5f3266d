// Global operator new, in all its forms, is replaced in the test binary so
// that a test can make the bridge's own memory run out after a given number
// of allocations.  Allocations made by the recording env's own JNI functions
// are neither counted nor refused.
#pragma once

namespace allocationLimit {

// From now on, allocations beyond the next `allocations` throw
// std::bad_alloc (the nothrow forms give null).
void allowOnly(long allocations);
// Only the allocation that comes after the next `allocations` is refused.
void refuseOnly(long allocations);
// No limit any more; the counts below stay as they were.
void lift();
// Allocations refused since allowOnly.
long refused();
// Allocations made since allowOnly and not freed yet.
long outstanding();

}  // namespace allocationLimit

// The engine's own allocator, wrapped so that a test can make the engine's
// conversions run out of memory.  install() shuts the engine down to change
// its allocator, so it must be called while no connection is open, and
// uninstall() the same; in between, allocations pass through until
// refuseFrom() is given a size.
namespace engineAllocations {

void install();
void uninstall();
// Allocations of at least `bytes` fail from now on; 0 refuses none.
void refuseFrom(int bytes);

}  // namespace engineAllocations
