// What every platform's PositionedReader shares: the ownership of its handle. Each platform's
// folder closes the handle and reads through it.

#include "runtime/positioned_reader.h"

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

}  // namespace corvane
