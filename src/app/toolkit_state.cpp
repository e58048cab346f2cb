/*
 * Implements the shared toolkit state. The event queue keeps drop paths in a second queue beside
 * the events, and Pop moves a path into view only when its drop is handed out. OptionGroups
 * numbers groups from the order of creations, and ReadBitmap24 checks the BMP headers and that the
 * padded rows fit inside the data.
 */
#include "app/toolkit_state.h"

#include <cstdint>
#include <utility>

namespace corvane {

void EventQueue::PushDrop(std::u16string path) {
  // The path is queued beside its event, so both queues keep the drops in the same order.
  dropped_paths_.push_back(std::move(path));
  Push({EventType::kDrop, -1, {}});
}

EventType EventQueue::Pop() {
  if (events_.empty()) return EventType::kNone;
  current_ = events_.front();
  events_.pop_front();
  // A drop that has no queued path keeps the path of the previous drop.
  if (current_.type == EventType::kDrop && !dropped_paths_.empty()) {
    dropped_path_ = std::move(dropped_paths_.front());
    dropped_paths_.pop_front();
  }
  return current_.type;
}

void AccessibleTexts::Set(int control, std::string_view name, std::string_view description) {
  texts_[control] = {std::string(name), std::string(description)};
}

const AccessibleTexts::Text* AccessibleTexts::Find(int control) const {
  auto found = texts_.find(control);
  return found == texts_.end() ? nullptr : &found->second;
}

OptionGroups::Membership OptionGroups::Created(bool option) {
  if (!option) {
    last_was_option_ = false;
    return {};
  }
  // For example, creating option, option, label, option gives groups 1, 1, 0, 2, and first is true
  // for the first and fourth calls.
  const bool first = !last_was_option_;
  if (first) ++groups_;
  last_was_option_ = true;
  return {groups_, first};
}

namespace {

// A little-endian field of the BMP headers; the caller has checked that it lies within the data.
uint32_t Field(std::span<const std::uint8_t> bytes, size_t at, size_t size) {
  uint32_t value = 0;
  // The highest byte is read first and shifted down, so the bytes 36 00 00 00 read at offset 10
  // give 54.
  for (size_t i = size; i > 0; --i) value = value << 8 | bytes[at + i - 1];
  return value;
}

}  // namespace

std::optional<Bitmap24> ReadBitmap24(std::span<const std::uint8_t> bmp) {
  // A 14-byte file header, then the 40-byte bitmap header.
  constexpr size_t kHeaders = 14 + 40;
  if (bmp.size() < kHeaders || bmp[0] != 'B' || bmp[1] != 'M') return std::nullopt;
  const uint32_t offset = Field(bmp, 10, 4);
  const auto width = static_cast<int32_t>(Field(bmp, 18, 4));
  const auto height = static_cast<int32_t>(Field(bmp, 22, 4));
  const uint32_t planes = Field(bmp, 26, 2);
  const uint32_t bits = Field(bmp, 28, 2);
  const uint32_t compression = Field(bmp, 30, 4);
  if (bits != 24 || compression != 0 || planes != 1 || width <= 0 || height == 0) {
    return std::nullopt;
  }
  // Each row is padded to a multiple of four bytes, so a width of 5 gives 15 bytes, rounded up to
  // 16.
  const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
  // A negative height marks rows stored top down, and its magnitude is the row count; widening to
  // 64 bits before negating keeps the most negative height from overflowing.
  const uint64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  // Checking the offset first keeps the subtraction from wrapping.
  if (offset > bmp.size() || stride * rows > bmp.size() - offset) return std::nullopt;
  return Bitmap24{offset, stride * rows};
}

}  // namespace corvane
