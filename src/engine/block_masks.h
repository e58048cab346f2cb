#pragma once
// The block transform in batch form. Of the work on one block, only the XOR with the plaintext
// and the chaff decision depend on the data: the pad from the two word tables, the draw mask and
// the key-file groups are fixed by the key material, the generator and the block's index. So a
// job can make the XOR of those three, one 64-bit mask per block, ahead of the data (on another
// core, see mask_pipeline.h), and then only XOR each block and test the chaff rule.
//
// Everything here gives exactly what BlockTransform::EncryptBlock and DecryptBlock give, block
// for block, with the same generator draws; BlockTransform stays the reference.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/key_source.h"
#include "engine/random_generator.h"
#include "engine/transform.h"

namespace corvane {

// One key stream read through its own reader with positioned reads, so that another thread can
// read it while the source is used elsewhere. Gives the groups KeyStream gives:
// from the start position in steps of 8, back to byte 0 once past the last whole group, with the
// bytes missing at the end of the file read as 0. Reads grow from small to 4 MiB, so that a key
// file of up to 4 MiB is soon held whole and the stream then goes round it without reading.
class KeyGroupReader {
 public:
  // Reads the key file of `length` bytes through `file` (a reader of its own on it).
  KeyGroupReader(std::unique_ptr<KeyReader> file, int64_t length, int64_t start, int64_t quads);
  KeyGroupReader(KeyGroupReader&& other) noexcept = default;
  KeyGroupReader& operator=(KeyGroupReader&&) = delete;
  KeyGroupReader(const KeyGroupReader&) = delete;
  KeyGroupReader& operator=(const KeyGroupReader&) = delete;

  // XORs the next `count` groups into masks[0..count).
  void XorInto(int64_t* masks, int64_t count);
  // True once a read of the file failed, or met its end before `length` bytes (the groups it
  // should have given read as 0).
  bool failed() const { return failed_; }

 private:
  // Reads from the next group on, at least what `wanted` groups need, at most a buffer.
  void Refill(int64_t wanted);

  std::unique_ptr<KeyReader> file_;
  int64_t length_ = 0;
  int64_t quads_ = 0;
  int64_t wrap_at_ = 0;
  int64_t position_ = 0;      // of the next group
  int64_t buffer_start_ = 0;  // file position of buffer_[0]
  int64_t buffer_length_ = 0;
  int64_t read_size_ = 16 * 1024;
  std::unique_ptr<uint8_t[]> buffer_;  // allocated at the first read, not initialised
  bool failed_ = false;
};

// Makes the masks of successive blocks: pad XOR draw mask XOR the key groups, from a copy of the
// generator. Needs bounds that take the short form of a draw (below 2^32 - 1), which every real
// password gives; Supports() says whether they do.
class BlockMaskMaker {
 public:
  // `transform` must have started its block loop and set up its key streams; it must outlive the
  // maker. `generator` is the generator as the block loop starts. Key files are read through
  // readers of their own (KeySource::OpenReader); the caller moves their positions on afterwards
  // (KeyStream::PositionAfter).
  // `vectors`: make 8 masks at a time with AVX-512 where the processor has it (checked at run
  // time); otherwise one at a time.
  BlockMaskMaker(const BlockTransform& transform, const RandomGenerator& generator,
                 bool vectors = true);

  static bool Supports(const BlockTransform& transform);

  // Masks of the next `count` blocks.
  void Fill(int64_t* masks, int64_t count);

  // The generator after the blocks made so far (six steps per block).
  const RandomGenerator& generator() const { return generator_; }
  // The key files whose reads failed.
  std::vector<KeySource*> FailedKeys() const;

 private:
  static constexpr int64_t kBlocksPerRound = 512;

  // Masks of `count` blocks from their six generator words each, without the key groups.
  void MakeOneByOne(const uint32_t* words, int64_t count, int64_t* masks) const;

  const BlockTransform& transform_;
  bool vectors_;
  std::array<int32_t, KeySchedule::kMaskLongCount + 1> mask_longs_{};
  std::array<int64_t, 24> salts_{};  // entry r: the salt byte picked by a draw r of Random(20)
  RandomGenerator generator_;
  std::vector<KeyGroupReader> keys_;
  std::vector<KeySource*> key_sources_;
  std::vector<uint32_t> words_;  // six generator words per block of a round
  uint64_t mix_range_ = 0;       // draw bounds + 1
  uint64_t joined_range_ = 0;
  uint64_t draw_range_ = 0;
};

// The chaff rule: after each block the counter goes up by one (as a signed byte), and a chaff
// byte follows the block when its plaintext's remainder by the divisor equals the counter. The
// remainder takes the sign of the dividend, as BlockTransform's does; it is computed by a
// multiplication instead of a division.
class ChaffRule {
 public:
  ChaffRule(int64_t divisor, int8_t counter);

  bool Next(int64_t plain) {
    counter_ = static_cast<int8_t>(counter_ + 1);
    return Remainder(plain) == counter_;
  }

  int64_t Remainder(int64_t value) const {
    // |value| as an unsigned number (2^63 for the most negative value), divided by the divisor
    // with a multiply-high (Granlund and Montgomery's round-up method, valid for every 64-bit
    // dividend); no branch on the sign, which is random for random data.
    const auto sign = static_cast<uint64_t>(value >> 63);  // all ones when negative
    const uint64_t u = (static_cast<uint64_t>(value) ^ sign) - sign;
    __extension__ using Wide = unsigned __int128;
    const auto t = static_cast<uint64_t>((static_cast<Wide>(u) * multiplier_) >> 64);
    const uint64_t quotient = (t + ((u - t) >> 1)) >> shift_;
    const uint64_t remainder = u - quotient * divisor_;
    return static_cast<int64_t>((remainder ^ sign) - sign);
  }

  int8_t counter() const { return counter_; }
  void set_counter(int8_t counter) { counter_ = counter; }

  // For the vector kernels: with the divisor d = 2^twos · q (q odd), a number x is a multiple of d
  // exactly when (x · inverse mod 2^64) rotated right by twos is at most limit, where inverse is
  // q's inverse modulo 2^64 and limit = (2^64 - 1) div d.
  uint64_t divisor() const { return divisor_; }
  uint64_t inverse() const { return inverse_; }
  int twos() const { return twos_; }
  uint64_t limit() const { return limit_; }

 private:
  uint64_t divisor_;
  uint64_t multiplier_;
  int shift_;
  int8_t counter_;
  uint64_t inverse_ = 0;
  int twos_ = 0;
  uint64_t limit_ = 0;
};

// Little-endian 8-byte loads and stores.
inline int64_t LoadBlock(const uint8_t* bytes) {
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
  } else {
    for (int b = 7; b >= 0; --b) value = (value << 8) | bytes[b];
  }
  return static_cast<int64_t>(value);
}
inline void StoreBlock(int64_t value, uint8_t* bytes) {
  auto bits = static_cast<uint64_t>(value);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &bits, sizeof bits);
  } else {
    for (int b = 0; b < 8; ++b, bits >>= 8) bytes[b] = static_cast<uint8_t>(bits);
  }
}

// Encrypts `count` blocks (8 little-endian bytes each, from `plain`) with their masks: writes each
// cipher block to `out`, followed by its chaff byte where the rule fires. Returns the bytes
// written (8 per block, 1 per chaff byte).
// Both kernels test the chaff rule on 8 blocks at a time with AVX-512 when the processor has it
// (checked at run time) and `vectors` allows it, and on one block at a time otherwise.
int64_t EncryptBlocks(const uint8_t* plain, const int64_t* masks, int64_t count, ChaffRule& rule,
                      ChaffWriter& chaff, uint8_t* out, bool vectors = true);

// Decrypts up to `count` blocks from `in`, each followed by one chaff byte where the rule fires on
// its plaintext, and writes the plaintext blocks to `out`. Before each block it checks the bytes
// the file must hold: it stops there when `needed` (one more per chaff byte) exceeds `limit`.
// Returns the blocks done; `in_used` receives the bytes taken from `in`. `in` must hold 9 bytes
// per block.
int64_t DecryptBlocks(const uint8_t* in, const int64_t* masks, int64_t count, ChaffRule& rule,
                      int64_t& needed, int64_t limit, uint8_t* out, int64_t& in_used,
                      bool vectors = true);

// True when the kernels can test 8 blocks at a time on this processor.
bool ChaffVectorsAvailable();

}  // namespace corvane
