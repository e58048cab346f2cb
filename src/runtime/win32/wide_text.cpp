#include "runtime/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace corvane::win32 {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring WidePath(std::string_view utf8_path) {
  std::wstring path = Widen(utf8_path);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  // Beyond MAX_PATH only the "\\?\" form reaches the file system, and only for a full path.
  constexpr size_t kClassicLimit = MAX_PATH - 12;
  if (path.size() >= kClassicLimit && path.rfind(L"\\\\?\\", 0) != 0) {
    if (path.size() > 2 && path[1] == L':' && path[2] == L'\\') {
      path.insert(0, L"\\\\?\\");
    } else if (path.rfind(L"\\\\", 0) == 0) {
      path.replace(0, 2, L"\\\\?\\UNC\\");
    }
  }
  return path;
}

}  // namespace corvane::win32
