#include "runtime/win32/wide_text.h"

#include <windows.h>

#include <array>
#include <climits>
#include "runtime/utf.h"

namespace corvane::win32 {
namespace {

// Paths from this length on may not reach the file system without the prefix: MAX_PATH, less
// the room that a folder must leave for an 8.3 name.
constexpr size_t kClassicLimit = MAX_PATH - 12;

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool StartsWith(std::wstring_view text, std::wstring_view start) {
  return text.substr(0, start.size()) == start;
}

wchar_t Upper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool SameLetters(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// A port's number: 1 to 9, or the superscript digits that the system counts as well.
bool IsPortDigit(wchar_t c) {
  return (c >= L'1' && c <= L'9') || c == L'\u00b9' || c == L'\u00b2' || c == L'\u00b3';
}

}  // namespace

// A wchar_t is one UTF-16 code unit on Windows: the wide and the char16_t forms hold the same
// units.
std::wstring Widen(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view utf16) {
  return Utf16ToUtf8(std::u16string(utf16.begin(), utf16.end()));
}

bool NamesReservedDevice(std::wstring_view path) {
  // The system's reading: trailing colons dropped, the last name (after a separator, or a colon
  // that no "." follows: "C:nul", but "nul:.txt" is one name), then everything from its first "."
  // and the spaces and colon before it.
  while (!path.empty() && path.back() == L':') path.remove_suffix(1);
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1]) &&
         !(path[start - 1] == L':' && (start == path.size() || path[start] != L'.'))) {
    --start;
  }
  std::wstring_view name = path.substr(start);
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && (name.back() == L' ' || name.back() == L':')) name.remove_suffix(1);
  static constexpr std::array<std::wstring_view, 4> kDevices = {L"CON", L"NUL", L"PRN", L"AUX"};
  for (const std::wstring_view device : kDevices) {
    if (SameLetters(name, device)) return true;
  }
  return name.size() == 4 &&
         (SameLetters(name.substr(0, 3), L"COM") || SameLetters(name.substr(0, 3), L"LPT")) &&
         IsPortDigit(name[3]);
}

std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return path;
  const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return full;
}

std::wstring LongForm(std::wstring full_path) {
  if (full_path.size() < kClassicLimit || StartsWith(full_path, L"\\\\?\\") ||
      StartsWith(full_path, L"\\\\.\\") || NamesReservedDevice(full_path)) {
    return full_path;
  }
  if (full_path.size() > 2 && full_path[1] == L':' && full_path[2] == L'\\') {
    full_path.insert(0, L"\\\\?\\");
  } else if (StartsWith(full_path, L"\\\\")) {
    full_path.replace(0, 2, L"\\\\?\\UNC\\");
  }
  return full_path;
}

std::wstring WidePath(std::string_view utf8_path) {
  std::wstring path = Widen(utf8_path);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\") || NamesReservedDevice(path)) {
    return path;
  }
  // A short path goes as it is: the system makes the same full path of it. A relative one may
  // still be long once the current folder is in front.
  std::wstring full = FullPath(path);
  if (full.size() < kClassicLimit) return path;
  return LongForm(std::move(full));
}

}  // namespace corvane::win32
