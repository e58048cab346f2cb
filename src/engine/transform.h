#pragma once
// The block transform: each 8-byte block of the source is masked by a pad taken from the two word
// tables at random offsets, by a mask drawn from the generator and by one 8-byte group of each key
// file present; after some blocks one chaff byte is inserted, depending on the plaintext. Both
// directions make the same six draws per block in the same order.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/key_schedule.h"
#include "engine/key_source.h"
#include "engine/random_generator.h"

namespace corvane {

inline constexpr int kEngineLevelMax = 63;

// Noise entries past those a chaff writer holds in memory, made again when its cursor reaches
// them: the noise of a long password is never held whole.
class FarNoise {
 public:
  virtual ~FarNoise() = default;
  // Entry k (1-based) past the kept ones, asked for in increasing order until the cursor wraps.
  virtual int8_t Entry(int64_t k) = 0;
};

// The writer's chaff bytes: the cursor moves through the noise bytes (1..PasswordSum, back to 1)
// and each chaff byte is the noise byte plus the counter. `source` holds the first entries; when
// `count` is larger, the entries past them come from `far_noise`.
struct ChaffWriter {
  std::span<const int8_t> source;  // entry 0 is 0
  int64_t cursor = 1;
  int64_t count = -1;  // every noise entry; -1: those of `source`
  FarNoise* far_noise = nullptr;

  uint8_t Next(int8_t counter) {
    const auto kept = static_cast<int64_t>(source.size()) - 1;
    const int64_t all = count < 0 ? kept : count;
    ++cursor;
    if (cursor > all) cursor = 1;
    int64_t value = 0;
    if (cursor <= kept) {
      value = source[static_cast<size_t>(cursor)];
    } else if (cursor <= all && far_noise != nullptr) {
      value = far_noise->Entry(cursor);
    }
    return static_cast<uint8_t>(value + counter);
  }
};

// One key file read as a stream of 8-byte groups from a start position inside its first eighth,
// returning to byte 0 once it has passed the last whole group.
class KeyStream {
 public:
  KeyStream() = default;
  KeyStream(KeySource& source, int64_t start);
  bool present() const { return source_ != nullptr; }
  KeySource* source() const { return source_; }
  int64_t quads() const { return quads_; }
  int64_t length() const { return length_; }  // the file's size when the stream was set up
  int64_t start() const { return start_; }
  int64_t Next();

  // The read position of a stream that starts at `start` in a file of `quads` whole groups after
  // `reads` groups: start + 8 × reads until it passes the last whole group, then aligned groups
  // from byte 0 round and round.
  static int64_t PositionAfter(int64_t start, int64_t quads, int64_t reads);

 private:
  KeySource* source_ = nullptr;
  int64_t quads_ = 0;
  int64_t length_ = 0;
  int64_t start_ = 0;
  int64_t wrap_at_ = 0;
  // The file's read position, kept here: nothing else moves it while the stream is read, and
  // asking the source for it would cost a system call per group.
  int64_t position_ = 0;
};

class BlockTransform {
 public:
  struct KeyStarts {
    int16_t seed_word;
    int64_t red, green, blue;  // before the remainder by the key's group count
  };
  struct Encrypted {
    int64_t cipher;
    bool has_chaff;
    uint8_t chaff_byte;
  };
  struct Decrypted {
    int64_t plain;
    bool skip_chaff;
  };

  // `keys` must hold complete material (joined words built); both references must outlive this.
  BlockTransform(const KeySchedule& keys, RandomGenerator& generator);

  // Start positions of the three key streams for a password length and engine level.
  static KeyStarts ComputeKeyStarts(int64_t job_seed, int64_t password_length, int engine_level);

  // Positions the key files present in `keys`; they must outlive this.
  void SetUpKeyStreams(const KeySources& keys, int64_t password_length, int engine_level);
  // Engine shift and chaff counter, taken from the slider when the block loop starts.
  void StartBlockLoop(int engine_level);
  // The writer's chaff source (the noise bytes, entry 1 first); the chaff cursor restarts at 1.
  // When `count` is larger than the bytes given, the entries past them come from `far_noise`.
  void SetChaffSource(std::span<const int8_t> noise_bytes, int64_t count = -1,
                      FarNoise* far_noise = nullptr);

  Encrypted EncryptBlock(int64_t plain);
  Decrypted DecryptBlock(int64_t cipher);

  const KeyStream& red() const { return red_; }
  const KeyStream& green() const { return green_; }
  const KeyStream& blue() const { return blue_; }
  int8_t chaff_counter() const { return chaff_counter_; }
  int64_t chaff_cursor() const { return chaff_.cursor; }
  void set_chaff_counter(int8_t value) { chaff_counter_ = value; }
  void set_chaff_cursor(int64_t value) { chaff_.cursor = value; }

  // The 8-entry window of `words` at `offset`, each entry sign-extended into the bytes above it.
  static int64_t Window(const std::vector<int16_t>& words, int64_t offset);

  // What the batch form of the transform (block_masks.h) needs: the pads by draw value (entry
  // a + 1 for a draw a), the three draw bounds and the chaff rule's divisor, all fixed once the
  // block loop has started.
  const KeySchedule& keys() const { return keys_; }
  const std::vector<int64_t>& mix_pads() const { return mix_pads_; }
  const std::vector<int64_t>& joined_pads() const { return joined_pads_; }
  int64_t mix_bound() const { return mix_bound_; }
  int64_t joined_bound() const { return joined_bound_; }
  int64_t draw_bound() const { return draw_bound_; }
  int64_t selector_divisor() const { return selector_divisor_; }
  std::span<const int8_t> chaff_source() const { return chaff_source_; }  // entry 0 is 0
  // The chaff writer in its present state, for the batch form.
  const ChaffWriter& chaff_writer() const { return chaff_; }

 private:
  int64_t DrawPad();
  int64_t DrawMask();
  int64_t KeyQuads();
  bool ChaffFollows(int64_t plain);

  const KeySchedule& keys_;
  RandomGenerator& generator_;
  std::vector<int64_t> mix_pads_;     // Window(mix words, a) for a = 0 .. L + 1
  std::vector<int64_t> joined_pads_;  // Window(joined words, b) for b = 0 .. L + 1
  int64_t mix_bound_ = 0;
  int64_t joined_bound_ = 0;
  KeyStream red_, green_, blue_;
  int8_t engine_shift_ = 0;
  int64_t selector_divisor_ = 128;
  int64_t draw_bound_ = 2147483647;
  int8_t chaff_counter_ = 0;
  std::vector<int8_t> chaff_source_;  // entry 0 is 0
  ChaffWriter chaff_;
};

}  // namespace corvane
