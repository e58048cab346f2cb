#include "runtime/processors.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace corvane {

int UsableProcessors() {
  // The affinity mask covers the process's processor group (64 processors at most).
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) != 0 &&
      process_mask != 0) {
    return std::popcount(static_cast<unsigned long long>(process_mask));
  }
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace corvane
