#pragma once
// Conversions between the window's UTF-16 texts and the UTF-8 texts of the shell, on the
// program's one converter (runtime/utf.h). On Windows a wchar_t is one UTF-16 code unit, so the
// wide and the char16_t forms hold the same units.

#include <string>
#include <string_view>

#include "runtime/win32/wide_text.h"

namespace corvane {

using win32::Narrow;
using win32::Widen;

inline std::u16string ToU16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}
inline std::wstring FromU16(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace corvane
