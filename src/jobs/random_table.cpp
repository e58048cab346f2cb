#include "jobs/random_table.h"

#include "runtime/platform_clock.h"

namespace corvane {

RandomTable RandomTable::Build(RandomGenerator& generator) {
  RandomTable table;
  auto r = [&generator] { return static_cast<uint64_t>(generator.Random(2147483647)); };
  for (int i = 0; i < kSize; ++i) {
    const int64_t n = generator.Random(200) + 100;
    // The tick count changes once a millisecond at most, and an entry's rounds take microseconds:
    // it is read once per entry, not once per round (each read is a system clock call).
    const auto tick = static_cast<uint64_t>(TickCount32());
    // Unsigned arithmetic: the products wrap modulo 2^64 like the signed 64-bit original.
    uint64_t e = 0;
    for (int64_t round = 0; round <= n; ++round) {
      e += r();
      e *= r();
      e *= tick;
      e *= r();
      e *= r();
      e *= r();
      e += r();
      e += r();
    }
    table.entries_[i] = static_cast<int64_t>(e);
  }
  return table;
}

}  // namespace corvane
