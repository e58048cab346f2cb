/*
 * POSIX path helpers that treat only the forward slash as a separator.
 */
#include "runtime/paths.h"

namespace corvane::paths {

char Separator() {
  return '/';
}

bool IsSeparator(char c) {
  return c == '/';
}

// Index just after the last slash, or 0 when there is none; "a/b" gives 2.
size_t NameStart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool IsAbsolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

}  // namespace corvane::paths
