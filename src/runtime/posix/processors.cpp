/*
 * Counts the processors this process may run on: its affinity mask where the system offers one,
 * else those online, and never fewer than one.
 */
#include "runtime/processors.h"

#include <sched.h>

#include <thread>

namespace corvane {

int UsableProcessors() {
#ifdef CPU_COUNT
  cpu_set_t set;
  CPU_ZERO(&set);
  // A failed or empty affinity query falls through to the online count.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace corvane
