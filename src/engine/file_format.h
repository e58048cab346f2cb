#pragma once
// The layout of an encrypted file and the writer's noise. In file order: PasswordSum noise bytes,
// 1..513 filler bytes, the masked job seed, the masked block count and tail count (8 bytes each,
// little-endian), the body (one 8-byte cipher block per source block, each followed by one chaff
// byte when the chaff rule fires), the last 0..7 source bytes unchanged, and 1..32768 trailer
// bytes of noise. There is no magic number, version or checksum.

#include <cstdint>
#include <functional>
#include <span>

#include "engine/key_schedule.h"
#include "engine/random_generator.h"

namespace corvane {

inline constexpr int64_t kHeaderFieldsLength = 24;  // seed, count and tail fields
inline constexpr int64_t kMaxFillerCount = 513;
inline constexpr int64_t kMaxTrailerCount = 32768;

// Makes the writer's noise bytes: many draws folded into one byte, mixed with the low bits of the
// tick count and a byte of the password chain. These draws are not replayed by a reader.
class NoiseMaker {
 public:
  using TickSource = std::function<uint32_t()>;

  NoiseMaker(const KeySchedule& keys, RandomGenerator& generator, TickSource ticks);

  // The cursor into the password chain bytes (1-based); the noise at the start of a file begins
  // at 1.
  void SetCursor(int64_t cursor) { cursor_ = cursor; }
  // The trailer starts its cursor at a random chain byte.
  void StartTrailerCursor();
  int8_t Next();

 private:
  const KeySchedule& keys_;
  RandomGenerator& generator_;
  TickSource ticks_;
  int64_t cursor_ = 1;
};

// Filler byte i (1-based): noise byte (i rem PasswordSum) mixed with two draws. Entry 0 of the
// noise is 0. Needs a non-empty noise (a non-empty password).
uint8_t FillerByte(std::span<const int8_t> noise_bytes, int64_t i, RandomGenerator& generator);

// Splits a source length into whole blocks and tail bytes.
struct SourceShape {
  int64_t quad_count;
  int64_t tail_count;
};
inline SourceShape ShapeOf(int64_t source_length) {
  return {source_length / 8, source_length % 8};
}

}  // namespace corvane
