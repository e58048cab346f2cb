#include "engine/file_format.h"

#include <utility>

namespace corvane {

NoiseMaker::NoiseMaker(const KeySchedule& keys, RandomGenerator& generator, TickSource ticks)
    : keys_(keys), generator_(generator), ticks_(std::move(ticks)) {}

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

uint8_t FillerByte(std::span<const int8_t> noise_bytes, int64_t i, RandomGenerator& generator) {
  const auto count = static_cast<int64_t>(noise_bytes.size());
  const int64_t index = count > 0 ? i % count : 0;
  const int64_t noise = index >= 1 ? noise_bytes[static_cast<size_t>(index - 1)] : 0;
  const int64_t first = generator.Random(255);
  const int64_t second = generator.Random(255);
  return static_cast<uint8_t>(noise ^ first ^ second);
}

}  // namespace corvane
