#pragma once
// The system calls under a numbered file on POSIX: one descriptor, read and written at the
// system's file position. The buffered layer shared by every platform (runtime/numbered_files.cpp)
// reaches the system only through this class; runtime/win32 has one of the same shape. A value
// type: the record that holds it closes it (Close), and nothing is closed behind its back.
//
// Every call that the fault seam can refuse asks it here, once per system call, so that a test
// can make any one of them fail.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/numbered_files.h"

namespace corvane {

class SystemFile {
 public:
  SystemFile() = default;

  // The exclusive opens of NumberedFiles (see there). On success `file` holds the new descriptor.
  static OpenFailure OpenForReading(const std::string& path, SystemFile& file);
  static OpenFailure CreateForWriting(const std::string& path, SystemFile& file);
  // Takes over a descriptor that the caller created and holds exclusively.
  static SystemFile Adopt(intptr_t handle);
  // Takes over a descriptor of any kind (a pipe, a terminal) for writing; false, with the
  // descriptor closed, when it cannot be used.
  static bool AdoptStream(intptr_t handle, SystemFile& file);
  // Closes a descriptor that is not taken over (nothing for an invalid one).
  static void Discard(intptr_t handle);

  // One read or write of at most 2^30 bytes at the position, which moves past what was
  // transferred: the count, 0 at the end of the file (a read), or -1 when the call failed.
  int64_t Read(uint8_t* dest, int64_t n);
  int64_t Write(const uint8_t* src, int64_t n);
  // Moves the position `n` bytes back; false when the system refused.
  bool MoveBack(int64_t n);
  void SeekTo(int64_t position);
  int64_t Position() const;  // -1 when it cannot be known
  int64_t Length() const;    // -1 when it cannot be known
  // Flushes the file to the storage device (fsync); false when that failed.
  bool Sync();
  // Releases the descriptor; false when the close reported an error.
  bool Close();

  // Asks the system to start writing the whole pages between `from` and `position` to the
  // device, without waiting; returns the end of what was asked (at most `position`).
  int64_t StartWriteBack(int64_t from, int64_t position) const;
  // Flushes the written data to the device; called on the device flusher's thread.
  std::function<bool()> DataFlusher() const;

  // True when the path the file was opened by still names it and, with `same_length`, the file
  // has the length it had when it was opened.
  bool Unchanged(bool same_length) const;
  // True when `path` names this file, also through links.
  bool IsAt(const std::string& path) const;
  // A second descriptor on the file, -1 when none can be made.
  intptr_t Duplicate() const;
  int descriptor() const { return fd_; }

 private:
  explicit SystemFile(int fd);

  int fd_ = -1;
  std::string path_;  // the path the file was opened by ("" for an adopted descriptor)
  dev_t device_ = 0;  // the file's identity and length when it was opened
  ino_t inode_ = 0;
  int64_t opened_length_ = 0;
};

}  // namespace corvane
