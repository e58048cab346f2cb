#pragma once
// UTF-8, the encoding of every path and text inside the program, to and from UTF-16, the
// encoding of the Windows wide-character API, at the boundary with the system.

#include <string>
#include <string_view>

namespace corvane::win32 {

// UTF-16 of a UTF-8 text; bytes that are not UTF-8 become U+FFFD (runtime/utf.h).
std::wstring Widen(std::string_view utf8);
// UTF-8 of a UTF-16 text; a lone surrogate becomes U+FFFD (runtime/utf.h).
std::string Narrow(std::wstring_view utf16);

// The wide path for the file API: "/" becomes "\", and a path too long for the classic limit
// gets the "\\?\" prefix (absolute paths only; they then bypass the "/" and "." handling, which
// is why the separators are turned first).
std::wstring WidePath(std::string_view utf8_path);

}  // namespace corvane::win32
