/*
 * Reads a descriptor at a given offset with pread, which leaves the file position alone, and
 * closes that descriptor at most once.
 */
#include "runtime/positioned_reader.h"

#include <unistd.h>

#include <cerrno>

namespace corvane {

void PositionedReader::Close() {
  if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
  // Reset so that a second Close, or a later ReadAt, never touches a reused descriptor number.
  handle_ = kNoHandle;
}

int64_t PositionedReader::ReadAt(int64_t position, void* memory, int64_t length) {
  if (handle_ == kNoHandle) return -1;
  ssize_t n;
  // A read cut short by a signal is retried; any other failure returns -1 with errno set, and 0
  // means the end of the file.
  do {
    n = ::pread(static_cast<int>(handle_), memory, static_cast<size_t>(length),
                static_cast<off_t>(position));
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace corvane
