/*
 * Converts, slices and fingerprints UTF-16 texts for the key schedule. Conversion to UTF-8 stops
 * at the first unit 0, and Md5Hex hashes those UTF-8 bytes through Md5HexAscii. The number helpers
 * turn numbers into text and read them back. Slicing helpers take 1-based positions and clamp them
 * to the text, and path helpers split on either slash.
 */
#include "engine/fingerprint.h"

#include <algorithm>

#include "runtime/utf.h"

namespace corvane {

void AppendUtf8(std::string& out, TextView text) {
  // When the text holds no unit 0, find gives npos and substr keeps the whole text.
  AppendUtf16AsUtf8(out, text.substr(0, text.find(u'\0')));
}

std::string ToUtf8(TextView text) {
  std::string out;
  // A single unit needs at most three UTF-8 bytes, and a surrogate pair needs four for two units,
  // so the reserve is never exceeded.
  out.reserve(text.size() * 3);
  AppendUtf8(out, text);
  return out;
}

bool FromUtf8(std::string_view bytes, Text& out) {
  return DecodeUtf8(bytes, out);
}

std::string Md5HexAscii(std::string_view utf8_bytes) {
  std::string out(32, '0');
  AppendHex(Md5::Of(utf8_bytes), out.data());
  return out;
}

Text Md5Hex(TextView text) {
  return TextOf(Md5HexAscii(ToUtf8(text)));
}

Text UnitText(int64_t code) {
  return Text(1, static_cast<char16_t>(static_cast<uint64_t>(code) & 0xFFFF));
}

Text DecimalText(int64_t number) {
  // Unsigned negation keeps the minimum value exact: 0 - 2^63 wraps to 2^63, whose 19 digits fit
  // the buffer.
  uint64_t magnitude =
      number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  char16_t digits[24];
  int count = 0;
  // Digits are collected lowest first and pushed back in reverse, so 305 is stored as 5,0,3 and
  // gives "305". The do-while makes 0 give "0".
  do {
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text out;
  if (number < 0) out.push_back(u'-');
  while (count > 0) out.push_back(digits[--count]);
  return out;
}

int64_t ParseNumber(TextView text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  uint64_t value = 0;
  auto digit_of = [](char16_t c, int base) -> int {
    int d = -1;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    // A digit too large for the base ends the number, so "%12" reads as 1.
    return d < base ? d : -1;
  };
  int base = 10;
  // The base prefix comes after the sign, so "-$ff" gives -255.
  if (i < n && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i < n && text[i] == u'%') {
    base = 2;
    ++i;
  }
  for (; i < n; ++i) {
    const int d = digit_of(text[i], base);
    if (d < 0) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (negative) value = 0 - value;
  return static_cast<int64_t>(value);
}

Text BitDigits(int64_t number) {
  auto value = static_cast<uint64_t>(number);
  // The loop below only emits digits from the first 1 bit on, so zero would give an empty text.
  if (value == 0) return u"0";
  Text out;
  bool started = false;
  for (int bit = 63; bit >= 0; --bit) {
    const bool one = (value >> bit) & 1u;
    if (one) started = true;
    if (started) out.push_back(one ? u'1' : u'0');
  }
  return out;
}

Text PadLeft(TextView text, int64_t length, TextView pad) {
  if (pad.empty() || length <= 0) return Text();
  const auto n = static_cast<size_t>(length);
  const size_t keep = std::min(text.size(), n);
  // A text longer than `length` is cut to its first units. For example, "7" padded to 3 with "0"
  // gives "007", and "abc" padded to 2 gives "ab".
  Text out(n - keep, pad.front());
  out.append(text.substr(0, keep));
  return out;
}

Text Substring(TextView text, int64_t start, int64_t length) {
  if (length <= 0) return Text();
  const int64_t skip = start <= 1 ? 0 : start - 1;
  // Length stops at the first unit 0, so a start past it gives an empty text.
  if (skip >= Length(text)) return Text();
  return Text(text.substr(static_cast<size_t>(skip), static_cast<size_t>(length)));
}

Text LeftPart(TextView text, int64_t n) {
  n = std::clamp<int64_t>(n, 0, Length(text));
  return Text(text.substr(0, static_cast<size_t>(n)));
}

Text RightPart(TextView text, int64_t n) {
  n = std::clamp<int64_t>(n, 0, Length(text));
  return Text(text.substr(text.size() - static_cast<size_t>(n)));
}

Text Join(TextView a, TextView b) {
  if (a.find(u'\0') != TextView::npos) return Text(a);
  Text out(a);
  out.append(b);
  return out;
}

Text FolderPart(TextView path) {
  if (!path.empty() && path.front() == u'"') path.remove_prefix(1);
  const size_t bar = path.find(u'|');
  if (bar != TextView::npos) path = path.substr(0, bar);
  const size_t last = path.find_last_of(u"\\/");
  // The separator is kept, so "C:\a\b.txt" gives "C:\a\"; text after '|' is dropped first.
  return last == TextView::npos ? Text() : Text(path.substr(0, last + 1));
}

Text FileNamePart(TextView path) {
  if (!path.empty() && path.front() == u'"') path.remove_prefix(1);
  const size_t last = path.find_last_of(u"\\/");
  TextView name = last == TextView::npos ? path : path.substr(last + 1);
  const size_t quote = name.find(u'"');
  // The name stops at the first double quote; with none, npos keeps all of it.
  return Text(name.substr(0, quote));
}

Text TextOf(std::string_view ascii) {
  return Text(ascii.begin(), ascii.end());
}

}  // namespace corvane
