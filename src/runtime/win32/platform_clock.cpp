#include "runtime/platform_clock.h"

#include <windows.h>

namespace corvane {

int64_t Milliseconds() {
  // The performance counter: high resolution, monotonic, its frequency fixed at start-up.
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  const auto ticks = static_cast<int64_t>(now.QuadPart);
  return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

uint32_t TickCount32() {
  return static_cast<uint32_t>(::GetTickCount());
}

uint32_t CurrentThreadId32() {
  return static_cast<uint32_t>(::GetCurrentThreadId());
}

}  // namespace corvane
