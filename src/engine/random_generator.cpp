#include "engine/random_generator.h"

#include "runtime/platform_clock.h"

namespace corvane {

void RandomGenerator::SeedRandom(int64_t seed) {
  seeded_ = true;
  uint32_t x = static_cast<uint32_t>(seed);
  for (int k = 0; k < kTableSize; ++k) {
    x = 1u - kSeedMultiplier * x;
    b_[k] = x;
    x = 1u - kSeedMultiplier * x;
    a_[k] = x;
  }
  i_ = 0;
  j_ = kLag;
  for (int k = 0; k < kWarmUpSteps; ++k) Step();
}

void RandomGenerator::SeedAutomatically() {
  // First draw of a run that was never seeded: the thread id and the tick count make the
  // start-up seed table differ from run to run.
  SeedRandom(static_cast<int64_t>(CurrentThreadId32() ^ TickCount32()));
}

}  // namespace corvane
