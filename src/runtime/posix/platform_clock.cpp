/*
 * Reads the steady clock in milliseconds and gets the kernel's id for the calling thread through a
 * raw gettid system call.
 */
#include "runtime/platform_clock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace corvane {

int64_t Milliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t TickCount32() {
  // Keeps only the low 32 bits, so the count wraps every 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(Milliseconds());
}

uint32_t CurrentThreadId32() {
  return static_cast<uint32_t>(::syscall(SYS_gettid));
}

}  // namespace corvane
