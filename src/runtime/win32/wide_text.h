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

// True when the path's last name is one the system keeps for a device: CON, NUL, PRN, AUX,
// COM1-9 or LPT1-9, in any case, with or without an extension ("nul.txt"), trailing spaces or a
// colon. A path ending so names the device, not a file, unless the "\\?\" prefix turns it into an
// ordinary name: such a path never gets the prefix.
bool NamesReservedDevice(std::wstring_view path);

// The full path that the system makes of `path` (the current folder for a relative path, "." and
// ".." resolved, "/" turned into "\"); `path` itself when it cannot.
std::wstring FullPath(const std::wstring& path);

// A full path in the form that reaches the file system at any length: beyond the classic limit
// (MAX_PATH less room for a name) with the "\\?\" prefix ("\\?\UNC\" for a network path), which
// bypasses the system's own normalising; that is why only a full path takes it.
std::wstring LongForm(std::wstring full_path);

// The wide path for the file API: "/" becomes "\"; a path whose full form is too long for the
// classic limit is normalised (FullPath) and then given the prefix (LongForm), so that a long
// path, relative or holding "." and "..", names what its short form would. A path already in the
// system's own form ("\\?\...", "\\.\...") and a reserved device name are left as they are.
std::wstring WidePath(std::string_view utf8_path);

}  // namespace corvane::win32
