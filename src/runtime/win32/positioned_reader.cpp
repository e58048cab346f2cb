#include "runtime/positioned_reader.h"

#include <windows.h>

#include <algorithm>

namespace corvane {

void PositionedReader::Close() {
  if (handle_ != kNoHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNoHandle;
}

int64_t PositionedReader::ReadAt(int64_t position, void* memory, int64_t length) {
  if (handle_ == kNoHandle || position < 0) return -1;
  // The duplicate shares the system's file pointer with the numbered file, which keeps its own
  // position and names it on every transfer: moving the pointer here disturbs nothing.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(position));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  DWORD got = 0;
  const auto want = static_cast<DWORD>(std::min<int64_t>(length, int64_t{1} << 30));
  if (::ReadFile(reinterpret_cast<HANDLE>(handle_), memory, want, &got, &at) == 0) {
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return got;
}

}  // namespace corvane
