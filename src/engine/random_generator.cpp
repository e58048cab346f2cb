#include "engine/random_generator.h"

#include <algorithm>

#include "runtime/platform_clock.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CORVANE_HAVE_AVX2_PATH 1
#endif

namespace corvane {
namespace {

using Table = std::array<uint32_t, RandomGenerator::kTableSize>;
constexpr int kN = RandomGenerator::kTableSize;

// The 17 most recent words of one table in the order they were written, oldest first, at
// positions 7..23 of a history array; positions 0..6 are padding, so that positions 0..23 read as
// three vectors of 8 whose last 17 words are the history.
constexpr int kHistoryStart = 7;

// The step at index i reads the word it replaces (written 17 steps before) at i and the word
// written 10 steps before at i + 10; the word written s steps before is at i + s (mod 17).
void LoadHistory(const Table& table, int i, uint32_t* history) {
  for (int s = 0; s < kN; ++s) history[kHistoryStart + s] = table[(i - s + kN) % kN];
}

void StoreHistory(const uint32_t* history, int i, Table& table) {
  for (int s = 0; s < kN; ++s) table[(i - s + kN) % kN] = history[kHistoryStart + s];
}

#ifdef CORVANE_HAVE_AVX2_PATH

// Runs 8 × `vectors` steps on the histories, writing the A word of each step to `out`. Vector m
// holds steps 8m..8m+7; it needs the words of steps 8m-17..8m-10 (the last lane of vector m-3 and
// the first seven of m-2) and 8m-10..8m-3 (the last two lanes of m-2 and the first six of m-1).
// Both are formed from lane rotations of the three previous vectors, kept in registers.
__attribute__((target("avx2"))) void StepVectorsAvx2(uint32_t* history_a, uint32_t* history_b,
                                                     uint32_t* out, int64_t vectors) {
  const __m256i up1 = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);  // lane l takes lane l - 1
  const __m256i up2 = _mm256_setr_epi32(6, 7, 0, 1, 2, 3, 4, 5);  // lane l takes lane l - 2
  auto* va = reinterpret_cast<__m256i*>(history_a);
  auto* vb = reinterpret_cast<__m256i*>(history_b);
  __m256i a3 = _mm256_loadu_si256(va), a2 = _mm256_loadu_si256(va + 1);
  __m256i a1 = _mm256_loadu_si256(va + 2);
  __m256i b3 = _mm256_loadu_si256(vb), b2 = _mm256_loadu_si256(vb + 1);
  __m256i b1 = _mm256_loadu_si256(vb + 2);
  __m256i a3u1 = _mm256_permutevar8x32_epi32(a3, up1);
  __m256i a2u1 = _mm256_permutevar8x32_epi32(a2, up1);
  __m256i a2u2 = _mm256_permutevar8x32_epi32(a2, up2);
  __m256i a1u2 = _mm256_permutevar8x32_epi32(a1, up2);
  __m256i b3u1 = _mm256_permutevar8x32_epi32(b3, up1);
  __m256i b2u1 = _mm256_permutevar8x32_epi32(b2, up1);
  __m256i b2u2 = _mm256_permutevar8x32_epi32(b2, up2);
  __m256i b1u2 = _mm256_permutevar8x32_epi32(b1, up2);
  auto* vout = reinterpret_cast<__m256i*>(out);
  for (int64_t m = 0; m < vectors; ++m) {
    const __m256i b17 = _mm256_blend_epi32(b2u1, b3u1, 0x01);
    const __m256i b10 = _mm256_blend_epi32(b1u2, b2u2, 0x03);
    const __m256i a17 = _mm256_blend_epi32(a2u1, a3u1, 0x01);
    const __m256i a10 = _mm256_blend_epi32(a1u2, a2u2, 0x03);
    // newA = rotr(b, 13) + B[j]; newB = rotr(a, 5) + A[j].
    const __m256i new_a = _mm256_add_epi32(
        _mm256_or_si256(_mm256_srli_epi32(b17, 13), _mm256_slli_epi32(b17, 19)), b10);
    const __m256i new_b = _mm256_add_epi32(
        _mm256_or_si256(_mm256_srli_epi32(a17, 5), _mm256_slli_epi32(a17, 27)), a10);
    _mm256_storeu_si256(vout + m, new_a);
    a3 = a2;
    a2 = a1;
    a1 = new_a;
    b3 = b2;
    b2 = b1;
    b1 = new_b;
    a3u1 = a2u1;
    a2u1 = _mm256_permutevar8x32_epi32(a2, up1);
    a2u2 = a1u2;
    a1u2 = _mm256_permutevar8x32_epi32(a1, up2);
    b3u1 = b2u1;
    b2u1 = _mm256_permutevar8x32_epi32(b2, up1);
    b2u2 = b1u2;
    b1u2 = _mm256_permutevar8x32_epi32(b1, up2);
  }
  _mm256_storeu_si256(va, a3);
  _mm256_storeu_si256(va + 1, a2);
  _mm256_storeu_si256(va + 2, a1);
  _mm256_storeu_si256(vb, b3);
  _mm256_storeu_si256(vb + 1, b2);
  _mm256_storeu_si256(vb + 2, b1);
}

// Runs 10 × `rows` steps, writing the A word of each step to `out` (which must have room for 6
// words more: each row is stored 16 lanes wide and the next row overwrites the spare lanes). Row
// r holds steps 10r..10r+9: each of them reads the same lane of row r-1 (10 steps before) and the
// word 17 steps before, which is lane c+3 of row r-2 for c ≤ 6 and lane c-7 of row r-1 for
// c ≥ 7: one two-source permutation. The history is read as row -2 from position 4 and row -1
// from position 14 of a 32-word array, and written back the same way.
__attribute__((target("avx512f"))) void StepRowsAvx512(uint32_t* history_a, uint32_t* history_b,
                                                       uint32_t* out, int64_t rows) {
  const __m512i lag17 = _mm512_setr_epi32(3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 0, 0, 0, 0, 0, 0);
  __m512i a2 = _mm512_loadu_si512(history_a + 4), a1 = _mm512_loadu_si512(history_a + 14);
  __m512i b2 = _mm512_loadu_si512(history_b + 4), b1 = _mm512_loadu_si512(history_b + 14);
  for (int64_t r = 0; r < rows; ++r) {
    // newA = rotr(b, 13) + B[j]; newB = rotr(a, 5) + A[j].
    const __m512i new_a = _mm512_add_epi32(
        _mm512_maskz_ror_epi32(0xFFFF, _mm512_permutex2var_epi32(b2, lag17, b1), 13), b1);
    const __m512i new_b = _mm512_add_epi32(
        _mm512_maskz_ror_epi32(0xFFFF, _mm512_permutex2var_epi32(a2, lag17, a1), 5), a1);
    _mm512_storeu_si512(out + 10 * r, new_a);
    a2 = a1;
    a1 = new_a;
    b2 = b1;
    b1 = new_b;
  }
  _mm512_storeu_si512(history_a + 4, a2);
  _mm512_storeu_si512(history_a + 14, a1);
  _mm512_storeu_si512(history_b + 4, b2);
  _mm512_storeu_si512(history_b + 14, b1);
}

bool ProcessorHasAvx512() {
  static const bool has_avx512 = __builtin_cpu_supports("avx512f");
  return has_avx512;
}

bool ProcessorHasAvx2() {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2;
}

#endif  // CORVANE_HAVE_AVX2_PATH

// Below this many steps the vector set-up costs more than it saves.
constexpr int64_t kMinVectorSteps = 32;

}  // namespace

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

bool RandomGenerator::Supports(VectorPath path) {
  switch (path) {
    case VectorPath::kScalar:
      return true;
#ifdef CORVANE_HAVE_AVX2_PATH
    case VectorPath::kAvx2:
      return ProcessorHasAvx2();
    case VectorPath::kAvx512:
      return ProcessorHasAvx512();
#else
    case VectorPath::kAvx2:
    case VectorPath::kAvx512:
      return false;
#endif
  }
  return false;
}

RandomGenerator::VectorPath RandomGenerator::BestPath() {
  static const VectorPath best = Supports(VectorPath::kAvx512) ? VectorPath::kAvx512
                                 : Supports(VectorPath::kAvx2) ? VectorPath::kAvx2
                                                               : VectorPath::kScalar;
  return best;
}

void RandomGenerator::StepMany(uint32_t* new_a, int64_t count, VectorPath path) {
  if (count <= 0) return;
  EnsureSeeded();
  int64_t done = 0;
#ifdef CORVANE_HAVE_AVX2_PATH
  if (count >= kMinVectorSteps && path != VectorPath::kScalar && Supports(path)) {
    // The 17 most recent words of each table, oldest first, at positions 7..23.
    alignas(64) uint32_t history_a[32] = {};
    alignas(64) uint32_t history_b[32] = {};
    LoadHistory(a_, i_, history_a);
    LoadHistory(b_, i_, history_b);
    if (path == VectorPath::kAvx512) {
      // Each row is stored 16 words wide: the last one must end within `count` words.
      const int64_t rows = (count - 6) / 10;
      StepRowsAvx512(history_a, history_b, new_a, rows);
      done = rows * 10;
    } else {
      const int64_t vectors = count / 8;
      StepVectorsAvx2(history_a, history_b, new_a, vectors);
      done = vectors * 8;
    }
    i_ = static_cast<int>(((i_ - done) % kN + kN) % kN);
    j_ = (i_ + kLag) % kN;
    StoreHistory(history_a, i_, a_);
    StoreHistory(history_b, i_, b_);
  }
#else
  (void)path;
#endif
  for (; done < count; ++done) new_a[done] = Step().a;
}

void RandomGenerator::Skip(int64_t count) {
  uint32_t scratch[1024];
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, 1024);
    StepMany(scratch, n);
    count -= n;
  }
}

void RandomGenerator::SeedAutomatically() {
  // First draw of a run that was never seeded: the thread id and the tick count make the
  // start-up seed table differ from run to run.
  SeedRandom(static_cast<int64_t>(CurrentThreadId32() ^ TickCount32()));
}

}  // namespace corvane
