// Global operator new, in all its forms, is replaced in the test binary so
// that a test can make memory run out after a given number of allocations.
// Allocations made by the recording env's own JNI functions are neither
// counted nor refused.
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
