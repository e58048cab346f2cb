#include "engine/block_masks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace corvane {
namespace {

// Bytes of a key file read at once: the first read is small (a short job needs little), each
// next one twice as large, up to a buffer. A key file that fits the buffer is thus soon held whole,
// and the stream then goes round in memory without any further read.
constexpr int64_t kKeyBufferBytes = 4 << 20;

// The largest bound that takes the short form of a draw, (N · A) >> 32 with N = bound + 1.
constexpr int64_t kShortFormMax = 0xFFFFFFFELL;

inline int64_t Draw(uint64_t range, uint32_t word) {
  return static_cast<int64_t>((range * word) >> 32);
}

}  // namespace

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define CORVANE_HAVE_AVX512_KERNELS 1

// Some AVX-512 intrinsics of GCC 12 start from an undefined vector, which its flow analysis then
// reports as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The chaff rule on 8 blocks: bit i set when block i's plaintext p makes a chaff byte follow it
// with the counter c of that block: |p| mod d = |c| (|c| < d, |p| ≥ |c|, |p| - |c| a multiple of
// d) and p, c of the same sign, or c = 0.
__attribute__((target("avx512f,avx512dq"))) inline __mmask8 ChaffLanes(
    __m512i plain, __m512i counters, __m512i divisor, __m512i inverse, __m512i twos,
    __m512i limit) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i u = _mm512_abs_epi64(plain);  // 2^63 for the most negative value
  const __m512i c = _mm512_abs_epi64(counters);
  const __m512i product = _mm512_mullo_epi64(_mm512_sub_epi64(u, c), inverse);
  const __mmask8 multiple = _mm512_cmple_epu64_mask(_mm512_rorv_epi64(product, twos), limit);
  const __mmask8 reachable = _mm512_cmpge_epu64_mask(u, c) & _mm512_cmplt_epu64_mask(c, divisor);
  const __mmask8 same_sign = static_cast<__mmask8>(
      ~(_mm512_cmplt_epi64_mask(plain, zero) ^ _mm512_cmplt_epi64_mask(counters, zero)) |
      _mm512_cmpeq_epi64_mask(counters, zero));
  return multiple & reachable & same_sign;
}

// The counters of the next 8 blocks: counter + 1 .. counter + 8 as signed bytes.
__attribute__((target("avx512f,avx512dq"))) inline __m512i NextCounters(int8_t counter) {
  const __m512i steps = _mm512_setr_epi64(1, 2, 3, 4, 5, 6, 7, 8);
  const __m512i raw = _mm512_add_epi64(_mm512_set1_epi64(counter), steps);
  return _mm512_srai_epi64(_mm512_slli_epi64(raw, 56), 56);
}

__attribute__((target("avx512f,avx512dq"))) int64_t EncryptGroupsAvx512(
    const uint8_t* plain, const int64_t* masks, int64_t groups, ChaffRule& rule, ChaffWriter& chaff,
    uint8_t*& out) {
  const __m512i divisor = _mm512_set1_epi64(static_cast<int64_t>(rule.divisor()));
  const __m512i inverse = _mm512_set1_epi64(static_cast<int64_t>(rule.inverse()));
  const __m512i twos = _mm512_set1_epi64(rule.twos());
  const __m512i limit = _mm512_set1_epi64(static_cast<int64_t>(rule.limit()));
  int8_t counter = rule.counter();
  for (int64_t g = 0; g < groups; ++g, plain += 64, masks += 8) {
    const __m512i blocks = _mm512_loadu_si512(plain);
    const __m512i cipher = _mm512_xor_si512(blocks, _mm512_loadu_si512(masks));
    const __mmask8 fire = ChaffLanes(blocks, NextCounters(counter), divisor, inverse, twos, limit);
    if (fire == 0) {
      _mm512_storeu_si512(out, cipher);
      out += 64;
      counter = static_cast<int8_t>(counter + 8);
      continue;
    }
    for (int i = 0; i < 8; ++i) {
      StoreBlock(LoadBlock(plain + 8 * i) ^ masks[i], out);
      out += 8;
      counter = static_cast<int8_t>(counter + 1);
      if ((fire >> i) & 1) *out++ = chaff.Next(counter);
    }
  }
  rule.set_counter(counter);
  return groups * 8;
}

// Decrypts whole groups of 8 blocks while the input holds no chaff byte among them; stops at the
// first group that does (or when the length check fails), for the one-by-one loop to take it.
__attribute__((target("avx512f,avx512dq"))) int64_t DecryptGroupsAvx512(
    const uint8_t*& in, const int64_t* masks, int64_t groups, ChaffRule& rule, uint8_t* out) {
  const __m512i divisor = _mm512_set1_epi64(static_cast<int64_t>(rule.divisor()));
  const __m512i inverse = _mm512_set1_epi64(static_cast<int64_t>(rule.inverse()));
  const __m512i twos = _mm512_set1_epi64(rule.twos());
  const __m512i limit = _mm512_set1_epi64(static_cast<int64_t>(rule.limit()));
  int8_t counter = rule.counter();
  int64_t g = 0;
  for (; g < groups; ++g, in += 64, masks += 8, out += 64) {
    const __m512i blocks = _mm512_xor_si512(_mm512_loadu_si512(in), _mm512_loadu_si512(masks));
    if (ChaffLanes(blocks, NextCounters(counter), divisor, inverse, twos, limit) != 0) break;
    _mm512_storeu_si512(out, blocks);
    counter = static_cast<int8_t>(counter + 8);
  }
  rule.set_counter(counter);
  return g * 8;
}

// Draws of Random(max) from generator words in the low 32 bits of each lane: (word × range) >> 32
// with range = max + 1.
__attribute__((target("avx512f,avx512dq"))) inline __m512i Cut(__m512i words, __m512i range) {
  return _mm512_srli_epi64(_mm512_mul_epu32(words, range), 32);
}

// Masks of 8 blocks at a time from their generator words (6 per block, in order): the words of
// each draw are gathered into the 64-bit lanes by permutations of the 48 words, the draws cut by
// 32 × 32-bit products, the pads and mask longs gathered, the salt bytes permuted from registers.
// Returns the blocks done.
__attribute__((target("avx512f,avx512dq"))) int64_t MakeGroupsAvx512(
    const uint32_t* words, int64_t groups, const int64_t* mix_pads, const int64_t* joined_pads,
    const int32_t* mask_longs, const int64_t* salts, uint64_t mix_range, uint64_t joined_range,
    uint64_t draw_range, int64_t* masks) {
  // Word j of block k is word 6k + j of the group: from the first 32 words by a two-source
  // permutation, then, for the blocks whose word lies beyond, from the last 16.
  __m512i low_index[6], high_index[6];
  __mmask16 high_lanes[6];
  for (int j = 0; j < 6; ++j) {
    alignas(64) int32_t low[16] = {}, high[16] = {};
    unsigned lanes = 0;
    for (int k = 0; k < 8; ++k) {
      const int word = 6 * k + j;
      if (word < 32) {
        low[2 * k] = word;
      } else {
        high[2 * k] = word - 32;
        lanes |= 1u << (2 * k);
      }
    }
    low_index[j] = _mm512_load_si512(low);
    high_index[j] = _mm512_load_si512(high);
    high_lanes[j] = static_cast<__mmask16>(lanes);
  }
  const __m512i mix = _mm512_set1_epi64(static_cast<int64_t>(mix_range));
  const __m512i joined = _mm512_set1_epi64(static_cast<int64_t>(joined_range));
  const __m512i draw = _mm512_set1_epi64(static_cast<int64_t>(draw_range));
  const __m512i hundred_one = _mm512_set1_epi64(101);
  const __m512i half_range = _mm512_set1_epi64(int64_t{1} << 31);
  const __m512i twenty_one = _mm512_set1_epi64(21);
  const __m512i salts_low = _mm512_loadu_si512(salts);
  const __m512i salts_mid = _mm512_loadu_si512(salts + 8);
  const __m512i salts_high = _mm512_loadu_si512(salts + 16);
  const __m512i sixteen = _mm512_set1_epi64(16);
  for (int64_t g = 0; g < groups; ++g, words += 48, masks += 8) {
    const __m512i first_words = _mm512_loadu_si512(words);
    const __m512i middle_words = _mm512_loadu_si512(words + 16);
    const __m512i last_words = _mm512_loadu_si512(words + 32);
    __m512i w[6];
    for (int j = 0; j < 6; ++j) {
      w[j] = _mm512_permutex2var_epi32(first_words, low_index[j], middle_words);
      w[j] = _mm512_mask_permutexvar_epi32(w[j], high_lanes[j], high_index[j], last_words);
    }
    const __m512i pad = _mm512_xor_si512(_mm512_i64gather_epi64(Cut(w[0], mix), mix_pads, 8),
                                         _mm512_i64gather_epi64(Cut(w[1], joined), joined_pads, 8));
    const __m512i first = Cut(w[2], draw);
    const __m512i mask_long =
        _mm512_cvtepi32_epi64(_mm512_i64gather_epi32(Cut(w[3], hundred_one), mask_longs, 4));
    const __m512i factor = Cut(w[4], half_range);
    const __m512i salt_draw = Cut(w[5], twenty_one);
    __m512i salt = _mm512_permutex2var_epi64(salts_low, salt_draw, salts_mid);
    salt = _mm512_mask_permutexvar_epi64(salt, _mm512_cmpge_epu64_mask(salt_draw, sixteen),
                                         salt_draw, salts_high);
    const __m512i mask =
        _mm512_mullo_epi64(_mm512_mullo_epi64(_mm512_add_epi64(first, mask_long), factor), salt);
    _mm512_storeu_si512(masks, _mm512_xor_si512(pad, mask));
  }
  return groups * 8;
}

#pragma GCC diagnostic pop
#endif  // x86-64

}  // namespace

bool ChaffVectorsAvailable() {
#ifdef CORVANE_HAVE_AVX512_KERNELS
  static const bool available =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  return available;
#else
  return false;
#endif
}

KeyGroupReader::KeyGroupReader(std::unique_ptr<KeyReader> file, int64_t length, int64_t start,
                               int64_t quads)
    : file_(std::move(file)),
      length_(length),
      quads_(quads),
      wrap_at_(quads * 8),
      position_(start) {}

void KeyGroupReader::Refill(int64_t wanted) {
  if (!buffer_) buffer_.reset(new uint8_t[static_cast<size_t>(kKeyBufferBytes)]);
  // From the next group to just past the last group before the wrap.
  const int64_t want =
      std::min({kKeyBufferBytes, wrap_at_ + 8 - position_, std::max(read_size_, 8 * wanted + 8)});
  read_size_ = std::min(2 * read_size_, kKeyBufferBytes);
  int64_t got = 0;
  while (got < want) {
    const int64_t n = file_->ReadAt(position_ + got, buffer_.get() + got, want - got);
    if (n < 0) failed_ = true;
    if (n <= 0) break;
    got += n;
  }
  // Past the file's end only the bytes beyond its size read as 0; an end met before is a file
  // that gives fewer bytes than it says it has.
  if (got < want && position_ + got < length_) failed_ = true;
  std::memset(buffer_.get() + got, 0, static_cast<size_t>(want - got));
  buffer_start_ = position_;
  buffer_length_ = want;
}

void KeyGroupReader::XorInto(int64_t* masks, int64_t count) {
  while (count > 0) {
    if (position_ < buffer_start_ || position_ + 8 > buffer_start_ + buffer_length_) {
      Refill(count);
    }
    // Groups available in the buffer, and groups before the wrap.
    const int64_t in_buffer = (buffer_start_ + buffer_length_ - position_) / 8;
    const int64_t before_wrap = (wrap_at_ - position_ + 7) / 8;
    const int64_t run = std::min({count, in_buffer, before_wrap});
    const uint8_t* groups = buffer_.get() + (position_ - buffer_start_);
    for (int64_t g = 0; g < run; ++g) masks[g] ^= LoadBlock(groups + 8 * g);
    masks += run;
    count -= run;
    position_ += 8 * run;
    if (position_ >= wrap_at_) position_ = 0;
  }
}

BlockMaskMaker::BlockMaskMaker(const BlockTransform& transform, const RandomGenerator& generator,
                               bool vectors)
    : transform_(transform),
      vectors_(vectors),
      generator_(generator),
      words_(static_cast<size_t>(6 * kBlocksPerRound)),
      mix_range_(static_cast<uint64_t>(transform.mix_bound()) + 1),
      joined_range_(static_cast<uint64_t>(transform.joined_bound()) + 1),
      draw_range_(static_cast<uint64_t>(transform.draw_bound()) + 1) {
  for (int i = 0; i <= KeySchedule::kMaskLongCount; ++i) {
    mask_longs_[static_cast<size_t>(i)] = transform.keys().mask_long(i);
  }
  for (int r = 0; r < KeySchedule::kSaltCount; ++r) {
    salts_[static_cast<size_t>(r)] = transform.keys().salt_byte(r + 1);
  }
  for (const KeyStream* stream : {&transform.red(), &transform.green(), &transform.blue()}) {
    if (!stream->present()) continue;
    keys_.emplace_back(stream->source()->OpenReader(), stream->length(), stream->start(),
                       stream->quads());
    key_sources_.push_back(stream->source());
  }
}

bool BlockMaskMaker::Supports(const BlockTransform& transform) {
  return transform.mix_bound() >= 0 && transform.mix_bound() <= kShortFormMax &&
         transform.joined_bound() >= 0 && transform.joined_bound() <= kShortFormMax &&
         transform.draw_bound() >= 0 && transform.draw_bound() <= kShortFormMax;
}

void BlockMaskMaker::MakeOneByOne(const uint32_t* w, int64_t count, int64_t* masks) const {
  const int64_t* mix_pads = transform_.mix_pads().data();
  const int64_t* joined_pads = transform_.joined_pads().data();
  for (int64_t k = 0; k < count; ++k, w += 6) {
    // The six draws of a block, in their order: Random(Length(MixChain)),
    // Random(Length(JoinedChain)), Random(draw bound), Random(100), Random(2147483647),
    // Random(20).
    const int64_t pad =
        mix_pads[Draw(mix_range_, w[0]) + 1] ^ joined_pads[Draw(joined_range_, w[1]) + 1];
    const auto first = static_cast<uint64_t>(Draw(draw_range_, w[2]));
    const auto mask_long =
        static_cast<uint64_t>(static_cast<int64_t>(mask_longs_[Draw(101, w[3])]));
    uint64_t mask = first + mask_long;
    mask *= static_cast<uint64_t>(Draw(uint64_t{1} << 31, w[4]));
    mask *= static_cast<uint64_t>(salts_[Draw(21, w[5])]);
    masks[k] = pad ^ static_cast<int64_t>(mask);
  }
}

void BlockMaskMaker::Fill(int64_t* masks, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int64_t blocks = std::min(kBlocksPerRound, count - done);
    generator_.StepMany(words_.data(), 6 * blocks);
    int64_t k = 0;
#ifdef CORVANE_HAVE_AVX512_KERNELS
    if (vectors_ && ChaffVectorsAvailable()) {
      k = MakeGroupsAvx512(words_.data(), blocks / 8, transform_.mix_pads().data() + 1,
                           transform_.joined_pads().data() + 1, mask_longs_.data(), salts_.data(),
                           mix_range_, joined_range_, draw_range_, masks + done);
    }
#endif
    MakeOneByOne(words_.data() + 6 * k, blocks - k, masks + done + k);
    for (KeyGroupReader& key : keys_) key.XorInto(masks + done, blocks);
    done += blocks;
  }
}

std::vector<KeySource*> BlockMaskMaker::FailedKeys() const {
  std::vector<KeySource*> failed;
  for (size_t k = 0; k < keys_.size(); ++k) {
    if (keys_[k].failed()) failed.push_back(key_sources_[k]);
  }
  return failed;
}

int64_t EncryptBlocks(const uint8_t* plain, const int64_t* masks, int64_t count, ChaffRule& rule,
                      ChaffWriter& chaff, uint8_t* out, bool vectors) {
  uint8_t* const start = out;
  int64_t k = 0;
#ifdef CORVANE_HAVE_AVX512_KERNELS
  if (vectors && count >= 8 && ChaffVectorsAvailable()) {
    k = EncryptGroupsAvx512(plain, masks, count / 8, rule, chaff, out);
  }
#else
  (void)vectors;
#endif
  ChaffRule local = rule;  // kept in registers through the loop
  for (; k < count; ++k) {
    const int64_t block = LoadBlock(plain + 8 * k);
    StoreBlock(block ^ masks[k], out);
    out += 8;
    if (local.Next(block)) *out++ = chaff.Next(local.counter());
  }
  rule = local;
  return out - start;
}

int64_t DecryptBlocks(const uint8_t* in, const int64_t* masks, int64_t count, ChaffRule& rule,
                      int64_t& needed, int64_t limit, uint8_t* out, int64_t& in_used,
                      bool vectors) {
  ChaffRule local = rule;
  int64_t need = needed;
  const uint8_t* const start = in;
  int64_t k = 0;
#ifndef CORVANE_HAVE_AVX512_KERNELS
  (void)vectors;
#endif
  while (k < count && need <= limit) {
#ifdef CORVANE_HAVE_AVX512_KERNELS
    // Groups without chaff go 8 at a time; the length check cannot fail inside them, as only a
    // chaff byte moves it.
    if (vectors && count - k >= 8 && ChaffVectorsAvailable()) {
      k += DecryptGroupsAvx512(in, masks + k, (count - k) / 8, local, out + 8 * k);
    }
#endif
    // Then one by one, up to the end of the group that holds a chaff byte (or of the count).
    const int64_t group_end = std::min(count, (k / 8 + 1) * 8);
    for (; k < group_end && need <= limit; ++k) {
      const int64_t block = LoadBlock(in) ^ masks[k];
      StoreBlock(block, out + 8 * k);
      const bool chaff = local.Next(block);
      in += 8 + (chaff ? 1 : 0);
      need += chaff ? 1 : 0;
    }
  }
  rule = local;
  needed = need;
  in_used = in - start;
  return k;
}

ChaffRule::ChaffRule(int64_t divisor, int8_t counter)
    : divisor_(static_cast<uint64_t>(divisor)), counter_(counter) {
  // l = ceil(log2 d); multiplier = floor(2^64 (2^l - d) / d) + 1; quotient shift l - 1.
  int l = 0;
  while ((uint64_t{1} << l) < divisor_) ++l;
  __extension__ using Wide = unsigned __int128;
  const Wide numerator = (static_cast<Wide>((uint64_t{1} << l) - divisor_)) << 64;
  multiplier_ = static_cast<uint64_t>(numerator / divisor_) + 1;
  shift_ = l - 1;
  // The divisibility test: d = 2^twos · q; Newton's iteration doubles the correct low bits of
  // q's inverse at each step (q · q ≡ 1 mod 8 starts it with 3 of them).
  twos_ = std::countr_zero(divisor_);
  const uint64_t odd = divisor_ >> twos_;
  uint64_t inverse = odd;
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  inverse_ = inverse;
  limit_ = ~uint64_t{0} / divisor_;
}

}  // namespace corvane
