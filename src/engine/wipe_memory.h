#pragma once
// Overwriting memory that held a secret.

#include <cstddef>

namespace corvane {

// Overwrites `size` bytes with zeros in a way the compiler may not leave out.
inline void WipeMemory(void* data, size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace corvane
