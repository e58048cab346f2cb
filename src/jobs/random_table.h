#pragma once
// The in-memory pool of 1001 job seeds, built once at start-up from the self-seeding generator.
// Each encryption job takes the next entry for its seed and the one after for its trailer; the
// table is never saved.

#include <array>
#include <cstdint>

#include "engine/random_generator.h"

namespace corvane {

class RandomTable {
 public:
  static constexpr int kSize = 1001;

  // Builds the table with draws from `generator` (which seeds itself on its first draw if it was
  // never seeded) mixed with the system tick count.
  static RandomTable Build(RandomGenerator& generator);

  // Advances the cursor (back to 0 past the last entry) and returns the entry it lands on.
  int64_t TakeNext() {
    cursor_ = (cursor_ + 1 >= kSize) ? 0 : cursor_ + 1;
    return entries_[cursor_];
  }
  // Replaces the entry under the cursor (the job stores its masked seed there).
  void ReplaceCurrent(int64_t value) { entries_[cursor_] = value; }

  int64_t cursor() const { return cursor_; }
  int64_t entry(int index) const { return entries_[index]; }
  void set_entry(int index, int64_t value) { entries_[index] = value; }

 private:
  std::array<int64_t, kSize> entries_{};
  int cursor_ = 0;
};

}  // namespace corvane
