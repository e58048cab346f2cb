// Fuzz target: the text conversions and the number parser on arbitrary input, with the properties
// that tie them together:
//  - valid UTF-8 decodes and encodes back to the same bytes; any text encodes to valid UTF-8, which
//    decodes back to the same text unless the text held a lone surrogate (encoded as U+FFFD);
//  - DecimalText, "$" hexadecimal digits and "%" BitDigits of a number parse back to that number;
//  - the pieces (Substring, LeftPart, RightPart, PadLeft, Join, path parts) stay inside their
//    text whatever the positions and lengths;
//  - a password file's bytes give a non-empty password without NUL, or an error;
//  - the header's plausibility rule never overflows, whatever counts a file holds.
// Any difference aborts; ASan and UBSan watch the rest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "cli/password_input.h"
#include "engine/fingerprint.h"
#include "engine/key_schedule.h"

namespace corvane {
namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "text target: %s\n", what);
  std::abort();
}

void Expect(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// Reads the input from its front: fixed-size numbers first, the rest as text.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int64_t Number() {
    uint64_t value = 0;
    for (int i = 0; i < 8 && at_ < size_; ++i) value |= uint64_t{data_[at_++]} << (8 * i);
    return static_cast<int64_t>(value);
  }
  std::string_view Rest() const {
    return {reinterpret_cast<const char*>(data_) + at_, size_ - at_};
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

bool HasLoneSurrogate(TextView text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// A value in -limit..limit taken from any number, for lengths that allocate.
int64_t Bounded(int64_t value, int64_t limit) {
  return value % (limit + 1);
}

void CheckUtf8(std::string_view bytes) {
  Text decoded;
  if (FromUtf8(bytes, decoded)) {
    // A decoded text ends at its first NUL for the encoder: compare up to there.
    const std::string again = ToUtf8(decoded);
    Expect(again == bytes.substr(0, bytes.find('\0')), "UTF-8 does not round-trip");
  }
  // The same bytes as UTF-16 code units.
  Text units(bytes.size() / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * 2);
  const std::string encoded = ToUtf8(units);
  Text back;
  Expect(FromUtf8(encoded, back), "the encoder wrote invalid UTF-8");
  const TextView before_nul = TextView(units).substr(0, static_cast<size_t>(Length(units)));
  if (!HasLoneSurrogate(before_nul)) Expect(back == before_nul, "text does not round-trip");
  Expect(Md5Hex(units).size() == 32, "fingerprint is not 32 digits");
}

void CheckNumbers(int64_t n, TextView text) {
  Expect(ParseNumber(DecimalText(n)) == n, "DecimalText does not parse back");
  Expect(ParseNumber(u" \t" + DecimalText(n)) == n, "leading blanks change the number");
  Expect(ParseNumber(u"%" + BitDigits(n)) == n, "BitDigits do not parse back");
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(n));
  Expect(ParseNumber(u"$" + TextOf(hex)) == n, "hexadecimal digits do not parse back");
  // Any text: no crash, and a text that is a number followed by anything parses as that number.
  (void)ParseNumber(text);
  if (!text.empty() && (text[0] < u'0' || text[0] > u'9')) {
    Expect(ParseNumber(DecimalText(n < 0 ? -(n + 1) : n) + Text(text)) == (n < 0 ? -(n + 1) : n),
           "a number followed by other text parses differently");
  }
  const Text unit = UnitText(n);
  Expect(unit.size() == 1 && unit[0] == static_cast<char16_t>(static_cast<uint64_t>(n) & 0xFFFF),
         "UnitText");
}

void CheckPieces(TextView text, int64_t a, int64_t b) {
  const auto length = static_cast<size_t>(Length(text));
  const Text middle = Substring(text, a, b);
  Expect(middle.size() <= text.size() && TextView(text).find(middle) != TextView::npos,
         "Substring is not a piece of its text");
  Expect(LeftPart(text, a).size() <= length && RightPart(text, b).size() <= length,
         "LeftPart or RightPart is longer than its text");
  const int64_t pad_length = Bounded(a, 4096);
  const Text padded = PadLeft(text, pad_length, u"*");
  Expect(pad_length <= 0 ? padded.empty() : padded.size() == static_cast<size_t>(pad_length),
         "PadLeft has the wrong length");
  const Text joined = Join(text, middle);
  Expect(joined.size() >= text.size(), "Join lost units");
  Expect(FolderPart(text).size() <= text.size() && FileNamePart(text).size() <= text.size(),
         "a path part is longer than its path");
}

void CheckPassword(std::string_view bytes) {
  std::string error;
  const auto password = cli::PasswordFromBytes(std::string(bytes), /*french=*/false, error);
  if (password) {
    Expect(!password->empty() && password->find(u'\0') == Text::npos, "bad password accepted");
  } else {
    Expect(!error.empty(), "a refused password without a reason");
  }
}

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  Reader reader(data, size);
  const int64_t a = reader.Number();
  const int64_t b = reader.Number();
  const int64_t c = reader.Number();
  const std::string_view bytes = reader.Rest();
  Text text;
  if (!FromUtf8(bytes, text)) text = Text(bytes.begin(), bytes.end());

  CheckUtf8(bytes);
  CheckNumbers(a, text);
  CheckPieces(text, b, c);
  CheckPassword(bytes);
  // Block and tail counts come from the file as any numbers; the length is a file's (or -1).
  (void)HeaderIsPlausible(a, b, c < -1 ? c & std::numeric_limits<int64_t>::max() : c);
  return 0;
}
