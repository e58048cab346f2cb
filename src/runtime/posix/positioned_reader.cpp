#include "runtime/positioned_reader.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace corvane {

PositionedReader::~PositionedReader() {
  Close();
}

PositionedReader::PositionedReader(PositionedReader&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)) {}

PositionedReader& PositionedReader::operator=(PositionedReader&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

void PositionedReader::Close() {
  if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
}

int64_t PositionedReader::ReadAt(int64_t position, void* memory, int64_t length) {
  if (handle_ == kNoHandle) return -1;
  ssize_t n;
  do {
    n = ::pread(static_cast<int>(handle_), memory, static_cast<size_t>(length),
                static_cast<off_t>(position));
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace corvane
