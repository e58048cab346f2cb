/*
 * Serves key bytes from a string held in memory through KeySource, either through a cursor
 * (Length, SeekTo, ReadInt64) or through independent readers from OpenReader that share the same
 * bytes. Both paths read through Copy, which stops at the string's end.
 */
#pragma once
// A key file held in memory, for the engine's tests: the engine reads key material through
// KeySource and needs no file for it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/key_source.h"

namespace corvane::testing {

class MemoryKeySource final : public KeySource {
 public:
  explicit MemoryKeySource(std::string bytes)
      : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}

  int64_t Length() override { return static_cast<int64_t>(bytes_->size()); }
  void SeekTo(int64_t position) override { position_ = position; }
  int64_t ReadInt64() override {
    uint8_t group[8] = {};
    position_ += Copy(*bytes_, position_, group, 8);
    uint64_t value = 0;
    // The bytes are put together with the first one read as the lowest, and missing bytes stay
    // zero, so two remaining bytes 01 02 give 0x0201.
    for (int b = 7; b >= 0; --b) value = (value << 8) | group[b];
    return static_cast<int64_t>(value);
  }
  std::unique_ptr<KeyReader> OpenReader() const override {
    // The reader holds its own share of the bytes, so it outlives this source and never moves
    // position_.
    return std::make_unique<Reader>(bytes_);
  }
  void NoteReadFailure() override { ++failures_; }

  int64_t position() const { return position_; }
  int failures() const { return failures_; }

 private:
  class Reader final : public KeyReader {
   public:
    explicit Reader(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
    int64_t ReadAt(int64_t position, void* memory, int64_t length) override {
      return Copy(*bytes_, position, memory, length);
    }

   private:
    std::shared_ptr<const std::string> bytes_;
  };

  static int64_t Copy(const std::string& bytes, int64_t position, void* memory, int64_t length) {
    const auto size = static_cast<int64_t>(bytes.size());
    // The count is clamped to what is left, so size 10, position 6 and length 8 copy 4 bytes, and
    // a position at or past the end copies none.
    const int64_t count = std::clamp<int64_t>(size - position, 0, length);
    if (count > 0) std::memcpy(memory, bytes.data() + position, static_cast<size_t>(count));
    return count;
  }

  std::shared_ptr<const std::string> bytes_;
  int64_t position_ = 0;
  int failures_ = 0;
};

}  // namespace corvane::testing
