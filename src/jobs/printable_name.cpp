/*
 * Copies a file name byte by byte into message text, replacing control bytes with backslash
 * escapes, so the result is never shorter than the name.
 */
#include "jobs/printable_name.h"

#include <cstdint>

#include "runtime/paths.h"

namespace corvane {

std::string PrintableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The prefix uses paths::Separator(), so the result is "./-" or ".\-" depending on the platform.
  if (name == "-") return std::string(".") + paths::Separator() + "-";
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<uint8_t>(name[i]);
    // C1 controls (U+0080..U+009F) are two bytes in UTF-8: 0xC2 then 0x80..0x9F.
    const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                    static_cast<uint8_t>(name[i + 1]) >= 0x80 &&
                    static_cast<uint8_t>(name[i + 1]) <= 0x9F;
    if (c1) {
      const auto second = static_cast<uint8_t>(name[++i]);
      shown += "\\u00";
      shown += kHex[second >> 4];
      shown += kHex[second & 0xF];
    } else if (byte == 0x1B) {
      shown += "\\e";
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\t') {
      shown += "\\t";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      // High nibble first, then low: 0x07 becomes "\x07" and 0x7F becomes "\x7f".
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace corvane
