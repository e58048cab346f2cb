#pragma once
// The program-wide pseudo-random generator: two lagged tables of 17 words stepped together with
// two rotations and a lag of 10. Every constant here is part of the encrypted file format: a
// decrypting run must reproduce the encrypting run's sequence bit for bit.

#include <array>
#include <cstdint>

namespace corvane {

class RandomGenerator {
 public:
  static constexpr int kTableSize = 17;
  static constexpr int kLag = 10;
  static constexpr int kWarmUpSteps = 31;
  static constexpr uint32_t kSeedMultiplier = 1403630843u;  // 0x53A9B4FB

  struct StepResult {
    uint32_t a;
    uint32_t b;
  };

  // Replaces the whole state; only the low 32 bits of the seed matter.
  void SeedRandom(int64_t seed);

  // One step, then a value in 0..max inclusive (max itself can come out).
  int64_t Random(int64_t max) {
    EnsureSeeded();
    const StepResult s = Step();
    return Scale(max, s);
  }

  // One raw step of the tables (seeds automatically on first use, like Random).
  StepResult Step() {
    EnsureSeeded();
    const uint32_t a = a_[i_];
    const uint32_t b = b_[i_];
    const uint32_t new_a = RotateRight(b, 13) + b_[j_];
    const uint32_t new_b = RotateRight(a, 5) + a_[j_];
    a_[i_] = new_a;
    b_[i_] = new_b;
    i_ = (i_ == 0) ? kTableSize - 1 : i_ - 1;
    j_ = (j_ == 0) ? kTableSize - 1 : j_ - 1;
    return {new_a, new_b};
  }

  // Moves the sequence on by `count` steps, as `count` draws would.
  void Skip(int64_t count) {
    for (int64_t k = 0; k < count; ++k) Step();
  }

  // Cuts a bounded result out of one raw step.
  static int64_t Scale(int64_t max, StepResult s) {
    const uint64_t n = static_cast<uint64_t>(max) + 1u;
    const uint64_t hi = n >> 32;
    const uint64_t lo = n & 0xFFFFFFFFu;
    const uint64_t r = ((lo * s.a) >> 32) + ((hi * s.b) >> 32) + hi * s.a;
    return static_cast<int64_t>(r);
  }

  bool seeded() const { return seeded_; }
  int index_i() const { return i_; }
  int index_j() const { return j_; }
  const std::array<uint32_t, kTableSize>& table_a() const { return a_; }
  const std::array<uint32_t, kTableSize>& table_b() const { return b_; }

 private:
  static uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
  void EnsureSeeded() {
    if (!seeded_) SeedAutomatically();
  }
  void SeedAutomatically();

  int i_ = 0;
  int j_ = 0;
  std::array<uint32_t, kTableSize> a_{};
  std::array<uint32_t, kTableSize> b_{};
  bool seeded_ = false;
};

}  // namespace corvane
