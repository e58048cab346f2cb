#pragma once
// The layout of an encrypted file and the writer's noise. In file order: PasswordSum noise bytes,
// 1..513 filler bytes, the masked job seed, the masked block count and tail count (8 bytes each,
// little-endian), the body (one 8-byte cipher block per source block, each followed by one chaff
// byte when the chaff rule fires), the last 0..7 source bytes unchanged, and 1..32768 trailer
// bytes of noise. There is no magic number, version or checksum.

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "engine/key_schedule.h"
#include "engine/random_generator.h"
#include "engine/transform.h"

namespace corvane {

inline constexpr int64_t kHeaderFieldsLength = 24;  // seed, count and tail fields
inline constexpr int64_t kMaxFillerCount = 513;
inline constexpr int64_t kMaxTrailerCount = 32768;

// Makes the writer's noise bytes: many draws folded into one byte, mixed with the low bits of the
// tick count and a byte of the password chain. These draws are not replayed by a reader.
class NoiseMaker {
 public:
  using TickSource = std::function<uint32_t()>;
  // Bytes made between two reads of the tick count by Fill: they take a few microseconds, far
  // less than the millisecond between two changes of the count.
  static constexpr int64_t kBytesPerTickRead = 32;

  // `vectors`: Fill folds the rounds of a byte 16 at a time with AVX-512 where the processor has
  // it (checked at run time); otherwise four bytes side by side, a round at a time.
  NoiseMaker(const KeySchedule& keys, RandomGenerator& generator, TickSource ticks,
             bool vectors = true);

  // The cursor into the password chain bytes (1-based); the noise at the start of a file begins
  // at 1.
  void SetCursor(int64_t cursor) { cursor_ = cursor; }
  int64_t cursor() const { return cursor_; }
  // The trailer starts its cursor at a random chain byte.
  void StartTrailerCursor();

  // One byte, the recipe as written: its draws one at a time and a tick read of its own.
  int8_t Next();

  // The next out.size() bytes: the same draws in the same order as that many calls of Next(),
  // leaving the generator and the cursor where they would leave them, but drawn in batches with
  // the generator's vector steps, and with the tick count read once per kBytesPerTickRead bytes.
  void Fill(std::span<int8_t> out);

  // The low byte of the tick count that Fill mixed into each byte it made, as (index of the first
  // byte made with it, counting from 0 over all Fill calls, value) at each change.
  const std::vector<std::pair<int64_t, uint8_t>>& tick_log() const { return tick_log_; }
  // Makes the bytes again from a copy of the state: Fill then mixes in the logged ticks instead
  // of reading the count, from byte `made` on.
  void ReplayTicks(const std::vector<std::pair<int64_t, uint8_t>>* log, int64_t made) {
    replay_log_ = log;
    made_ = made;
  }
  int64_t made() const { return made_; }
  const RandomGenerator& generator() const { return generator_; }

 private:
  uint8_t TickFor(int64_t index);

  const KeySchedule& keys_;
  RandomGenerator& generator_;
  TickSource ticks_;
  bool vectors_;
  int64_t cursor_ = 1;
  int64_t made_ = 0;  // bytes made by Fill so far
  std::vector<std::pair<int64_t, uint8_t>> tick_log_;
  const std::vector<std::pair<int64_t, uint8_t>>* replay_log_ = nullptr;
};

// The noise bytes at the start of a file, made piece by piece as they are written, and read back
// by the chaff rule: only the first kKeptEntries are kept (they hold every entry that the pivot
// byte, the filler count and the filler read); an entry past them is made again when the chaff
// cursor reaches it, by the same recipe from the same generator state, cursor and ticks. Memory
// use does not grow with the password.
class StartNoise : public FarNoise {
 public:
  // The pivot byte's entry is one UTF-16 unit: at most 65535.
  static constexpr int64_t kKeptEntries = 65536;

  // `count` entries (PasswordSum); the first ones are `fixed` when given (a test seam: those are
  // not made and draw nothing).
  StartNoise(const KeySchedule& keys, RandomGenerator& generator, NoiseMaker::TickSource ticks,
             int64_t count, std::span<const int8_t> fixed = {});

  // The next out.size() entries, made.
  void Make(std::span<int8_t> out);
  int64_t made() const { return made_; }
  int64_t count() const { return count_; }
  // Entries 1 .. min(count, kKeptEntries), once made.
  std::span<const int8_t> kept() const { return kept_; }

  int8_t Entry(int64_t k) override;

 private:
  // Entries first + 1 .. first + out.size() from `maker`, the fixed ones taken as they are.
  void MakeWith(NoiseMaker& maker, int64_t first, std::span<int8_t> out);

  int64_t count_;
  std::span<const int8_t> fixed_;
  NoiseMaker maker_;
  std::vector<int8_t> kept_;
  int64_t made_ = 0;
  // The maker's state when entry kKeptEntries + 1 was begun.
  RandomGenerator snapshot_;
  int64_t snapshot_cursor_ = 1;
  int64_t snapshot_made_ = 0;
  // Entries past the kept ones, made again.
  RandomGenerator replay_generator_;
  NoiseMaker replay_;
  std::vector<int8_t> window_;
  int64_t window_first_ = 0;  // the entry of window_[0]
};

// Filler byte i (1-based): noise byte (i rem PasswordSum) mixed with two draws. Entry 0 of the
// noise is 0. `noise_bytes` holds the first entries, at least min(count, kMaxFillerCount) of
// them. Needs a non-empty noise (a non-empty password).
uint8_t FillerByte(std::span<const int8_t> noise_bytes, int64_t count, int64_t i,
                   RandomGenerator& generator);

// Splits a source length into whole blocks and tail bytes.
struct SourceShape {
  int64_t quad_count;
  int64_t tail_count;
};
inline SourceShape ShapeOf(int64_t source_length) {
  return {source_length / 8, source_length % 8};
}

}  // namespace corvane
