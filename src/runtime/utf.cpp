/*
 * Converts between UTF-8 and UTF-16 in both directions. A private decoder reads one UTF-8 sequence
 * at a time and a private encoder appends one code point as one or two UTF-16 units. Both UTF-8
 * readers share them and differ only in what an invalid sequence does: the strict one stops, the
 * lenient one substitutes U+FFFD.
 */
#include "runtime/utf.h"

#include <cstdint>

namespace corvane {
namespace {

// Above U+10FFFF, so it can never be a decoded code point.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the sequence at `i`: its code point and its length, or kInvalid.
char32_t DecodeOne(std::string_view bytes, size_t i, size_t& length) {
  const auto b0 = static_cast<uint8_t>(bytes[i]);
  char32_t cp;
  size_t extra;
  if (b0 < 0x80) {
    cp = b0;
    extra = 0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    cp = b0 & 0x1F;
    extra = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    cp = b0 & 0x0F;
    extra = 2;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    cp = b0 & 0x07;
    extra = 3;
  } else {
    return kInvalid;
  }
  // A lead byte whose continuation bytes would run past the end, such as a final 0xE2, is
  // truncated.
  if (extra > 0 && i + extra >= bytes.size()) return kInvalid;
  for (size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<uint8_t>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong two-byte forms are already excluded because lead bytes 0xC0 and 0xC1 are rejected
  // above.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return kInvalid;
  }
  // `length` is written only on success; on failure the caller's value is kept.
  length = extra + 1;
  return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // Example U+1F600: 0xF600 gives high unit 0xD83D (0x3D above 10 bits) and low unit 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

}  // namespace

void AppendUtf16AsUtf8(std::string& out, std::u16string_view text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Example 0xD83D 0xDE00: 0x10000 + 0xF400 + 0x200 = U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // lone surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // One UTF-16 unit yields at most 3 bytes, and a pair yields 4 from 2 units, so this bound is
  // never exceeded.
  out.reserve(text.size() * 3);
  AppendUtf16AsUtf8(out, text);
  return out;
}

bool DecodeUtf8(std::string_view bytes, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < bytes.size();) {
    size_t length = 0;
    const char32_t cp = DecodeOne(bytes, i, length);
    // On failure `out` keeps the units decoded before the bad sequence.
    if (cp == kInvalid) return false;
    AppendUtf16(out, cp);
    i += length;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    // An invalid sequence leaves this at 1, so exactly one byte is skipped per U+FFFD.
    size_t length = 1;
    const char32_t cp = DecodeOne(bytes, i, length);
    AppendUtf16(out, cp == kInvalid ? char32_t{0xFFFD} : cp);
    i += length;
  }
  return out;
}

}  // namespace corvane
