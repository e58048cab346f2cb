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

  // Runs `count` steps and stores the A word of each in new_a[0..count): the same words, and the
  // same final state, as `count` calls of Step(). Because a step reads the words written 10 and 17
  // steps before it, runs of up to 10 steps are independent; this computes 10 at a time with
  // AVX-512 or 8 at a time with AVX2 when the processor has them (checked at run time), and one
  // at a time otherwise.
  void StepMany(uint32_t* new_a, int64_t count) { StepMany(new_a, count, BestPath()); }

  // The ways StepMany can go; tests run each one that the processor offers.
  enum class VectorPath { kScalar, kAvx2, kAvx512 };
  static bool Supports(VectorPath path);
  static VectorPath BestPath();
  void StepMany(uint32_t* new_a, int64_t count, VectorPath path);

  // Moves the sequence on by `count` steps, as `count` draws would.
  void Skip(int64_t count);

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
