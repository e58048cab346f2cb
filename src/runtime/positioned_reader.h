#pragma once
// A second handle on a file that a numbered file holds open, for reads at given positions from
// another thread (the key-file reads of the block masks made ahead). Its reads never move the
// position of the numbered file, and it stays valid while the file table is used elsewhere.

#include <cstdint>

namespace corvane {

class NumberedFiles;

class PositionedReader {
 public:
  PositionedReader() = default;  // reads nothing
  ~PositionedReader();
  PositionedReader(PositionedReader&& other) noexcept;
  PositionedReader& operator=(PositionedReader&& other) noexcept;
  PositionedReader(const PositionedReader&) = delete;
  PositionedReader& operator=(const PositionedReader&) = delete;

  bool valid() const { return handle_ != kNoHandle; }
  // Reads up to `length` bytes at `position`: the count read (short only at the end of the file),
  // or -1 when the read failed.
  int64_t ReadAt(int64_t position, void* memory, int64_t length);

 private:
  friend class NumberedFiles;
  // The platform's handle (a descriptor, or a Windows HANDLE), as an integer.
  static constexpr intptr_t kNoHandle = -1;
  explicit PositionedReader(intptr_t handle) : handle_(handle) {}
  void Close();

  intptr_t handle_ = kNoHandle;
};

}  // namespace corvane
