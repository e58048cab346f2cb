#include "runtime/win32/wide_text.h"

#include <windows.h>

#include "runtime/utf.h"

namespace corvane::win32 {

// A wchar_t is one UTF-16 code unit on Windows: the wide and the char16_t forms hold the same
// units.
std::wstring Widen(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view utf16) {
  return Utf16ToUtf8(std::u16string(utf16.begin(), utf16.end()));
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
