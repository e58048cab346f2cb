#pragma once
// Clocks and ids of the platform that the generator, the writer's noise and the jobs' timing use.

#include <cstdint>

namespace corvane {

// Milliseconds of the monotonic clock, truncated to 32 bits (the system tick count).
uint32_t TickCount32();
// The calling thread's id, truncated to 32 bits.
uint32_t CurrentThreadId32();
// Milliseconds since an arbitrary start, from the monotonic clock, for elapsed times.
int64_t Milliseconds();

}  // namespace corvane
