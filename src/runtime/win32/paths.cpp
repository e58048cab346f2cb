/*
 * Windows path rules: both slashes count as separators, a drive prefix "C:" is two characters, and
 * only a drive with a separator or a double-separator network path is absolute.
 */
#include "runtime/paths.h"

namespace corvane::paths {
namespace {

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':';
}

}  // namespace

char Separator() {
  return '\\';
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// For "C:\a\b.txt" the last separator sits at 4, so the name starts at 5; "C:b.txt" starts at 2.
size_t NameStart(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  return HasDrive(path) ? 2 : 0;
}

bool IsAbsolute(std::string_view path) {
  // "C:x" is relative to that drive's current folder, so it is not absolute.
  if (HasDrive(path)) return path.size() >= 3 && IsSeparator(path[2]);
  // A network path: \\server\share\... (either separator).
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

}  // namespace corvane::paths
