#pragma once
// The descriptor of a numbered file, for POSIX calls on it (fstat, fchmod...).

#include "runtime/numbered_files.h"

namespace corvane {

// -1 for a free number.
inline int Descriptor(const NumberedFiles& files, int number) {
  return static_cast<int>(files.Handle(number));
}

}  // namespace corvane
