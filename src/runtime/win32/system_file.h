#pragma once
// The system calls under a numbered file on Windows: one HANDLE of the wide-character API. The
// buffered layer shared by every platform (runtime/numbered_files.cpp) reaches the system only
// through this class; runtime/posix has one of the same shape. A value type: the record that holds
// it closes it (Close), and nothing is closed behind its back.
//
// Exclusive opens are opens with share mode 0: while a number holds a file, any other open of it,
// by this or another process, fails with a sharing violation, and so does its deletion or its
// replacement. Every transfer names its file position (OVERLAPPED offsets): the position is kept
// here, so the positioned reads that another thread makes through a duplicate of the handle
// (which shares the system's file pointer) never disturb it.
//
// Every call that the fault seam can refuse asks it here, once per system call, so that a test
// can make any one of them fail.

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/numbered_files.h"

namespace corvane {

class SystemFile {
 public:
  SystemFile() = default;

  // The exclusive opens of NumberedFiles (see there). On success `file` holds the new handle.
  static OpenFailure OpenForReading(const std::string& path, SystemFile& file);
  static OpenFailure CreateForWriting(const std::string& path, SystemFile& file);
  // Takes over a handle that the caller created and holds exclusively.
  static SystemFile Adopt(intptr_t handle);
  // Takes over a handle of any kind (a pipe, a console) for writing; false when it is no handle.
  static bool AdoptStream(intptr_t handle, SystemFile& file);
  // Closes a handle that is not taken over (nothing for an invalid one).
  static void Discard(intptr_t handle);

  // One read or write of at most 2^30 bytes at the position, which moves past what was
  // transferred: the count, 0 at the end of the file (a read), or -1 when the call failed.
  int64_t Read(uint8_t* dest, int64_t n);
  int64_t Write(const uint8_t* src, int64_t n);
  // Moves the position `n` bytes back.
  bool MoveBack(int64_t n) {
    position_ -= n;
    return true;
  }
  void SeekTo(int64_t position) {
    if (position >= 0) position_ = position;
  }
  int64_t Position() const { return position_; }
  int64_t Length() const;  // -1 when it cannot be known
  // Flushes the file to the storage device (FlushFileBuffers); false when that failed.
  bool Sync();
  // Releases the handle; false when the close reported an error.
  bool Close();

  // Windows has no call that starts the write-back of a range without waiting for it; the cache
  // manager writes on its own. Returns `position`: everything written so far counts as asked.
  int64_t StartWriteBack(int64_t /*from*/, int64_t position) const { return position; }
  // Flushes the written data to the device; called on the device flusher's thread.
  std::function<bool()> DataFlusher() const;

  // Held with share mode 0, a file opened by name can be neither deleted, renamed nor written by
  // others while it is open: only its length is looked at, with `same_length`.
  bool Unchanged(bool same_length) const {
    const int64_t length = Length();
    return !same_length || (length >= 0 && length == opened_length_);
  }
  // True when `path` names this file, also through links.
  bool IsAt(const std::string& path) const;
  // A second handle on the file, -1 when none can be made.
  intptr_t Duplicate() const;
  // Windows handles are no descriptors.
  int descriptor() const { return -1; }

 private:
  explicit SystemFile(intptr_t handle) : handle_(handle) {}

  intptr_t handle_ = -1;        // the HANDLE
  int64_t position_ = 0;        // where the next transfer starts
  int64_t opened_length_ = -1;  // a file opened for reading: its length then
};

}  // namespace corvane
