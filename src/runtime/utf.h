#pragma once
// The program's one converter between UTF-8, the encoding of every path and text inside the
// program, and UTF-16, the encoding of the engine's texts, of Qt and of the Windows API.

#include <string>
#include <string_view>

namespace corvane {

// UTF-8 of UTF-16 code units, all of them (a NUL included); a lone surrogate (half of a pair
// without its other half) becomes U+FFFD.
void AppendUtf16AsUtf8(std::string& out, std::u16string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16 of UTF-8 bytes; false when the bytes are not valid UTF-8 (overlong forms, surrogates,
// truncated sequences and code points above U+10FFFF are invalid).
bool DecodeUtf8(std::string_view bytes, std::u16string& out);
// The same, where no error can be reported: each invalid byte becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view bytes);

}  // namespace corvane
