#include "engine/file_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CORVANE_HAVE_AVX512_FOLD 1
#endif

namespace corvane {
namespace {

// The rounds of one noise byte: `rounds` triples x, y, z of Random(255) draws. A draw's value is
// the top byte of the generator's A word (Random(255) of a word w is w >> 24), read in place.
constexpr int kTopByte = std::endian::native == std::endian::little ? 3 : 0;
constexpr int64_t kTripleBytes = 12;

struct ByteRounds {
  const uint8_t* draws;  // the top byte of the first word; the words follow 4 bytes apart
  int64_t rounds;
};

// One round, b = (b + x) × y + z, on the triple whose x is at `p`. Only the low 8 bits of each
// operand count, so on a little-endian machine one 8-byte load gives x (its low byte) and y (the
// low byte of its upper half) and the bytes above them do no harm; z comes from a second load,
// which may read 3 bytes past the triple's last word.
inline uint64_t Round(uint64_t b, const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t xy;
    uint32_t z;
    std::memcpy(&xy, p, sizeof xy);
    std::memcpy(&z, p + 8, sizeof z);
    return (b + xy) * (xy >> 32) + z;
  } else {
    return (b + p[0]) * p[4] + p[8];
  }
}

// b = 0; b = (b + x) × y + z for each triple, modulo 256. Each byte is a chain of dependent
// multiplications, so four bytes are folded at once, each lane taking the next byte when its own
// is done, and the multiplications of the four overlap. Arithmetic modulo 2^64 keeps the low 8
// bits exact.
void FoldRounds(const ByteRounds* bytes, int64_t count, uint8_t* out) {
  constexpr int kLanes = 4;
  constexpr int64_t kIdle = std::numeric_limits<int64_t>::max();
  static constexpr uint8_t kIdleDraws[kTripleBytes + 4] = {};
  std::array<const uint8_t*, kLanes> p{};
  std::array<int64_t, kLanes> stride{};
  std::array<int64_t, kLanes> left{};
  std::array<int64_t, kLanes> index{};
  std::array<uint64_t, kLanes> b{};
  int64_t next = 0;
  int active = 0;
  auto start = [&](int lane) {
    b[lane] = 0;
    if (next < count) {
      p[lane] = bytes[next].draws;
      left[lane] = bytes[next].rounds;
      stride[lane] = kTripleBytes;
      index[lane] = next++;
      ++active;
    } else {
      p[lane] = kIdleDraws;
      left[lane] = kIdle;
      stride[lane] = 0;
      index[lane] = -1;
    }
  };
  for (int lane = 0; lane < kLanes; ++lane) start(lane);
  while (active > 0) {
    const int64_t run = std::min({left[0], left[1], left[2], left[3]});
    // The lanes in locals, so that the chains stay in registers.
    const uint8_t *p0 = p[0], *p1 = p[1], *p2 = p[2], *p3 = p[3];
    const int64_t s0 = stride[0], s1 = stride[1], s2 = stride[2], s3 = stride[3];
    uint64_t b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
    for (int64_t k = 0; k < run; ++k) {
      b0 = Round(b0, p0);
      b1 = Round(b1, p1);
      b2 = Round(b2, p2);
      b3 = Round(b3, p3);
      p0 += s0;
      p1 += s1;
      p2 += s2;
      p3 += s3;
    }
    p = {p0, p1, p2, p3};
    b = {b0, b1, b2, b3};
    for (int lane = 0; lane < kLanes; ++lane) {
      if (left[lane] == kIdle) continue;
      left[lane] -= run;
      if (left[lane] == 0) {
        out[index[lane]] = static_cast<uint8_t>(b[lane]);
        --active;
        start(lane);
      }
    }
  }
}

#ifdef CORVANE_HAVE_AVX512_FOLD

// The same fold with AVX-512, one byte at a time, 16 rounds per step. A round is the affine map
// b -> y·b + (x·y + z) modulo 256, and maps compose: (m2, c2) after (m1, c1) is
// (m2·m1, m2·c1 + c2). So the 16 maps of 16 rounds are made side by side from three loads and
// composed in four halvings, and the byte's chain of dependent multiplications is one step per
// 16 rounds instead of one per round. Lane l holds round bitrev4(l): each halving then pairs
// lane l with lane l + half, which holds the round (or group of rounds) just after lane l's.
constexpr std::array<int, 16> BitReversedRounds() {
  std::array<int, 16> rounds{};
  for (int l = 0; l < 16; ++l) {
    rounds[l] = ((l & 1) << 3) | ((l & 2) << 1) | ((l & 4) >> 1) | ((l & 8) >> 3);
  }
  return rounds;
}

// Lanes whose round is below `s`: the rounds of a last, partial group of 16.
constexpr std::array<uint16_t, 17> ActiveLanes() {
  std::array<uint16_t, 17> masks{};
  for (int s = 0; s <= 16; ++s) {
    for (int l = 0; l < 16; ++l) {
      if (BitReversedRounds()[l] < s) masks[s] = static_cast<uint16_t>(masks[s] | (1u << l));
    }
  }
  return masks;
}

// Word 3·round + t of each lane's round, as an index into the 48 words of a group.
constexpr std::array<int32_t, 16> WordOfLane(int t) {
  std::array<int32_t, 16> index{};
  for (int l = 0; l < 16; ++l) index[l] = 3 * BitReversedRounds()[l] + t;
  return index;
}

// The lanes of the 48 words whose index is in `index`: from the first two vectors, then those at
// 32 and above from the third.
__attribute__((target("avx512f"))) inline __m512i Pick(__m512i v0, __m512i v1, __m512i v2,
                                                       __m512i index) {
  const __m512i low = _mm512_permutex2var_epi32(v0, index, v1);
  const __mmask16 high = _mm512_cmpge_epi32_mask(index, _mm512_set1_epi32(32));
  return _mm512_mask_permutexvar_epi32(low, high, index, v2);
}

// One halving: the lane `shuffled` brings next to each lane is the later map.
__attribute__((target("avx512f"))) inline void Compose(__m512i& m, __m512i& c, __m512i later_m,
                                                       __m512i later_c) {
  c = _mm512_add_epi32(_mm512_mullo_epi32(later_m, c), later_c);
  m = _mm512_mullo_epi32(later_m, m);
}

// Every lane (the masked forms: GCC 12 warns about the unmasked ones' undefined start value).
constexpr __mmask16 kAll = 0xFFFF;

__attribute__((target("avx512f"))) void FoldRoundsAvx512(const ByteRounds* bytes, int64_t count,
                                                         uint8_t* out) {
  static constexpr auto kX = WordOfLane(0), kY = WordOfLane(1), kZ = WordOfLane(2);
  static constexpr auto kActive = ActiveLanes();
  const __m512i index_x = _mm512_loadu_si512(kX.data());
  const __m512i index_y = _mm512_loadu_si512(kY.data());
  const __m512i index_z = _mm512_loadu_si512(kZ.data());
  const __m512i ones = _mm512_set1_epi32(1);
  for (int64_t i = 0; i < count; ++i) {
    const auto* words = reinterpret_cast<const uint32_t*>(bytes[i].draws - kTopByte);
    uint32_t b = 0;
    for (int64_t done = 0; done < bytes[i].rounds; done += 16, words += 48) {
      const int64_t left = std::min<int64_t>(bytes[i].rounds - done, 16);
      // A last, partial group loads only its own words; the other lanes become the identity map.
      const int64_t wanted = 3 * left;
      auto load_mask = [wanted](int64_t first) -> __mmask16 {
        const int64_t n = std::clamp<int64_t>(wanted - first, 0, 16);
        return static_cast<__mmask16>((1u << n) - 1u);
      };
      const __m512i v0 =
          _mm512_maskz_srli_epi32(kAll, _mm512_maskz_loadu_epi32(load_mask(0), words), 24);
      const __m512i v1 =
          _mm512_maskz_srli_epi32(kAll, _mm512_maskz_loadu_epi32(load_mask(16), words + 16), 24);
      const __m512i v2 =
          _mm512_maskz_srli_epi32(kAll, _mm512_maskz_loadu_epi32(load_mask(32), words + 32), 24);
      const __m512i x = Pick(v0, v1, v2, index_x);
      const __m512i y = Pick(v0, v1, v2, index_y);
      const __m512i z = Pick(v0, v1, v2, index_z);
      const __mmask16 active = kActive[static_cast<size_t>(left)];
      __m512i m = _mm512_mask_blend_epi32(active, ones, y);
      __m512i c = _mm512_maskz_add_epi32(active, _mm512_mullo_epi32(x, y), z);
      // Lanes 8..15 after lanes 0..7, then 4..7 after 0..3, 2..3 after 0..1, 1 after 0.
      Compose(m, c, _mm512_maskz_shuffle_i32x4(kAll, m, m, _MM_SHUFFLE(3, 2, 3, 2)),
              _mm512_maskz_shuffle_i32x4(kAll, c, c, _MM_SHUFFLE(3, 2, 3, 2)));
      Compose(m, c, _mm512_maskz_shuffle_i32x4(kAll, m, m, _MM_SHUFFLE(1, 1, 1, 1)),
              _mm512_maskz_shuffle_i32x4(kAll, c, c, _MM_SHUFFLE(1, 1, 1, 1)));
      Compose(m, c, _mm512_maskz_shuffle_epi32(kAll, m, _MM_PERM_DCDC),
              _mm512_maskz_shuffle_epi32(kAll, c, _MM_PERM_DCDC));
      Compose(m, c, _mm512_maskz_shuffle_epi32(kAll, m, _MM_PERM_BBBB),
              _mm512_maskz_shuffle_epi32(kAll, c, _MM_PERM_BBBB));
      b = static_cast<uint32_t>(_mm512_cvtsi512_si32(m)) * b +
          static_cast<uint32_t>(_mm512_cvtsi512_si32(c));
    }
    out[i] = static_cast<uint8_t>(b);
  }
}

#endif  // CORVANE_HAVE_AVX512_FOLD

// The fold of `count` bytes, with AVX-512 when `vectors` allows it and the processor has it.
void Fold(const ByteRounds* bytes, int64_t count, uint8_t* out, bool vectors) {
#ifdef CORVANE_HAVE_AVX512_FOLD
  if (vectors && RandomGenerator::Supports(RandomGenerator::VectorPath::kAvx512)) {
    FoldRoundsAvx512(bytes, count, out);
    return;
  }
#else
  (void)vectors;
#endif
  FoldRounds(bytes, count, out);
}

// Generator words drawn per batch by Fill, and the most one noise byte takes: its round count,
// 301 rounds of three, and a new cursor.
constexpr int64_t kWordsPerBatch = 65536;
constexpr int64_t kMaxWordsPerByte = 1 + 3 * 301 + 1;

// Random(max) of a step whose A word is `a`, for 0 <= max < 2^32 - 1 (only the A word counts).
int64_t ScaleA(int64_t max, uint32_t a) {
  return static_cast<int64_t>(((static_cast<uint64_t>(max) + 1) * a) >> 32);
}

}  // namespace

NoiseMaker::NoiseMaker(const KeySchedule& keys, RandomGenerator& generator, TickSource ticks,
                       bool vectors)
    : keys_(keys), generator_(generator), ticks_(std::move(ticks)), vectors_(vectors) {}

void NoiseMaker::StartTrailerCursor() {
  cursor_ = generator_.Random(keys_.password_chain_byte_count() - 2) + 1;
}

int8_t NoiseMaker::Next() {
  const int64_t rounds = generator_.Random(200) + 100;
  uint8_t b = 0;
  for (int64_t k = 0; k <= rounds; ++k) {
    b = static_cast<uint8_t>(b + generator_.Random(255));
    b = static_cast<uint8_t>(b * generator_.Random(255));
    b = static_cast<uint8_t>(b + generator_.Random(255));
  }
  b ^= static_cast<uint8_t>(ticks_());
  b ^= keys_.PasswordChainByte(cursor_);
  ++cursor_;
  const int64_t count = keys_.password_chain_byte_count();
  if (cursor_ > count) cursor_ = generator_.Random(count - 2) + 1;
  return static_cast<int8_t>(b);
}

uint8_t NoiseMaker::TickFor(int64_t index) {
  if (replay_log_ != nullptr) {
    // The last logged change at or before `index`.
    const auto after = std::upper_bound(
        replay_log_->begin(), replay_log_->end(), index,
        [](int64_t i, const std::pair<int64_t, uint8_t>& entry) { return i < entry.first; });
    return after == replay_log_->begin() ? 0 : std::prev(after)->second;
  }
  if (tick_log_.empty() || index % kBytesPerTickRead == 0) {
    const auto tick = static_cast<uint8_t>(ticks_());
    if (tick_log_.empty() || tick_log_.back().second != tick) tick_log_.emplace_back(index, tick);
  }
  return tick_log_.back().second;
}

void NoiseMaker::Fill(std::span<int8_t> out) {
  const int64_t chain_count = keys_.password_chain_byte_count();
  const auto n = static_cast<int64_t>(out.size());
  if (n == 0) return;
  if (chain_count - 2 >= 0xFFFFFFFFLL) {
    // A chain this long (no password the jobs serve) needs both words of a step: one at a time.
    for (auto& byte : out) byte = Next();
    made_ += n;
    return;
  }

  // Words are drawn ahead, on a copy of the generator, a batch at a time; the generator itself is
  // moved on at the end by exactly the words used. `base` is the copy's state before its last
  // batch, which a byte that needed that batch always reaches into.
  RandomGenerator ahead = generator_;
  RandomGenerator base = generator_;
  int64_t base_drawn = 0;
  int64_t drawn = 0;
  int64_t consumed = 0;
  // One word more than a batch and a byte's words can fill: Round reads past a byte's last word.
  const std::unique_ptr<uint32_t[]> words(new uint32_t[kWordsPerBatch + kMaxWordsPerByte + 1]);
  const auto* word_bytes = reinterpret_cast<const uint8_t*>(words.get());
  int64_t have = 0;
  int64_t used = 0;

  std::vector<ByteRounds> pending;
  pending.reserve(static_cast<size_t>(kWordsPerBatch / 300 + 1));
  std::vector<uint8_t> folded(static_cast<size_t>(n));
  std::vector<uint8_t> chain_bytes(static_cast<size_t>(n));
  int64_t first_pending = 0;  // the byte of pending[0]

  auto fold_pending = [&] {
    Fold(pending.data(), static_cast<int64_t>(pending.size()), folded.data() + first_pending,
         vectors_);
    first_pending += static_cast<int64_t>(pending.size());
    pending.clear();
  };
  auto refill = [&] {
    fold_pending();
    const int64_t carried = have - used;
    std::memmove(words.get(), words.get() + used, static_cast<size_t>(carried) * 4);
    base = ahead;
    base_drawn = drawn;
    ahead.StepMany(words.get() + carried, kWordsPerBatch);
    drawn += kWordsPerBatch;
    have = carried + kWordsPerBatch;
    used = 0;
  };

  for (int64_t i = 0; i < n; ++i) {
    if (used == have) refill();
    const int64_t rounds = ScaleA(200, words[static_cast<size_t>(used)]) + 100 + 1;
    const bool new_cursor = cursor_ + 1 > chain_count;
    const int64_t need = 1 + 3 * rounds + (new_cursor ? 1 : 0);
    if (have - used < need) refill();
    pending.push_back({word_bytes + 4 * (used + 1) + kTopByte, rounds});
    chain_bytes[static_cast<size_t>(i)] = keys_.PasswordChainByte(cursor_);
    ++cursor_;
    if (new_cursor) {
      cursor_ = ScaleA(chain_count - 2, words[static_cast<size_t>(used + need - 1)]) + 1;
    }
    used += need;
    consumed += need;
  }
  fold_pending();

  generator_ = base;
  generator_.Skip(consumed - base_drawn);
  for (int64_t i = 0; i < n; ++i) {
    const auto k = static_cast<size_t>(i);
    out[k] = static_cast<int8_t>(folded[k] ^ TickFor(made_ + i) ^ chain_bytes[k]);
  }
  made_ += n;
}

StartNoise::StartNoise(const KeySchedule& keys, RandomGenerator& generator,
                       NoiseMaker::TickSource ticks, int64_t count, std::span<const int8_t> fixed)
    : count_(count),
      fixed_(fixed.first(static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(fixed.size()), std::max<int64_t>(count, 0))))),
      maker_(keys, generator, std::move(ticks)),
      replay_(keys, replay_generator_, {}) {
  kept_.reserve(static_cast<size_t>(std::clamp<int64_t>(count, 0, kKeptEntries)));
}

void StartNoise::MakeWith(NoiseMaker& maker, int64_t first, std::span<int8_t> out) {
  const auto fixed_count = static_cast<int64_t>(fixed_.size());
  size_t k = 0;
  for (; k < out.size() && first + static_cast<int64_t>(k) < fixed_count; ++k) {
    out[k] = fixed_[static_cast<size_t>(first) + k];
  }
  maker.Fill(out.subspan(k));
}

void StartNoise::Make(std::span<int8_t> out) {
  while (!out.empty()) {
    if (made_ == kKeptEntries) {
      snapshot_ = maker_.generator();
      snapshot_cursor_ = maker_.cursor();
      snapshot_made_ = maker_.made();
    }
    // A piece ends where the kept entries end, so that the state there can be taken.
    const int64_t room =
        made_ < kKeptEntries ? kKeptEntries - made_ : static_cast<int64_t>(out.size());
    const auto piece = out.first(
        static_cast<size_t>(std::min({room, static_cast<int64_t>(out.size()), count_ - made_})));
    if (piece.empty()) return;
    MakeWith(maker_, made_, piece);
    if (made_ < kKeptEntries) kept_.insert(kept_.end(), piece.begin(), piece.end());
    made_ += static_cast<int64_t>(piece.size());
    out = out.subspan(piece.size());
  }
}

int8_t StartNoise::Entry(int64_t k) {
  constexpr int64_t kWindow = 4096;
  if (k <= kKeptEntries || k > count_) {
    return k >= 1 && k <= static_cast<int64_t>(kept_.size()) ? kept_[static_cast<size_t>(k - 1)]
                                                             : 0;
  }
  int64_t position = window_first_ + static_cast<int64_t>(window_.size());  // the replay's next
  if (k >= window_first_ && k < position) return window_[static_cast<size_t>(k - window_first_)];
  if (window_.empty() || k < position) {
    // From the start of the replay: the state the maker had after the kept entries.
    replay_generator_ = snapshot_;
    replay_.SetCursor(snapshot_cursor_);
    replay_.ReplayTicks(&maker_.tick_log(), snapshot_made_);
    position = kKeptEntries + 1;
  }
  do {
    window_first_ = position;
    window_.resize(static_cast<size_t>(std::min(kWindow, count_ - position + 1)));
    MakeWith(replay_, position - 1, window_);
    position += static_cast<int64_t>(window_.size());
  } while (k >= position);
  return window_[static_cast<size_t>(k - window_first_)];
}

uint8_t FillerByte(std::span<const int8_t> noise_bytes, int64_t count, int64_t i,
                   RandomGenerator& generator) {
  const int64_t index = count > 0 ? i % count : 0;
  const int64_t noise = index >= 1 ? noise_bytes[static_cast<size_t>(index - 1)] : 0;
  const int64_t first = generator.Random(255);
  const int64_t second = generator.Random(255);
  return static_cast<uint8_t>(noise ^ first ^ second);
}

}  // namespace corvane
