/*
 * Answers POSIX path separator questions: only the forward slash counts.
 */
#include "runtime/path_separators.h"

namespace corvane {

bool IsPathSeparator(char c) {
  return c == '/';
}

char PathSeparator() {
  return '/';
}

}  // namespace corvane
