#pragma once
// The system calls under a numbered file: one open handle of the platform. The buffered layer that
// every platform shares (numbered_files.cpp) reaches the system only through this class; each
// platform implements it in its own folder (runtime/posix, runtime/win32), whose system_file.cpp
// defines SystemFileState: what is kept beside the handle. Moved, never copied: the record that
// holds it closes it (Close), and nothing is closed behind its back.
//
// The fault seam is asked here before each open, read, write, sync, flush and close, once per
// system call, so that a test can make any one of them fail.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runtime/numbered_files.h"

namespace corvane {

// The handle and what the platform keeps beside it; defined by each platform's system_file.cpp.
struct SystemFileState;

class SystemFile {
 public:
  SystemFile();  // no handle
  ~SystemFile();
  SystemFile(SystemFile&& other) noexcept;
  SystemFile& operator=(SystemFile&& other) noexcept;

  // The exclusive opens of NumberedFiles (see there). On success `file` holds the new handle.
  static OpenFailure OpenForReading(const std::string& path, SystemFile& file);
  static OpenFailure CreateForWriting(const std::string& path, SystemFile& file);
  // Takes over a handle that the caller created and holds exclusively.
  static SystemFile Adopt(intptr_t handle);
  // Takes over a handle of any kind (a pipe, a terminal) for writing; false, with the handle
  // closed, when it cannot be used.
  static bool AdoptStream(intptr_t handle, SystemFile& file);
  // Closes a handle that is not taken over (nothing for an invalid one).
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
  // Flushes the file to the storage device; false when that failed.
  bool Sync();
  // Releases the handle; false when the close reported an error.
  bool Close();

  // Asks the system to start writing what was written between `from` and `position` to the
  // device, without waiting, where it has such a call; returns the end of what counts as asked
  // (at most `position`).
  int64_t StartWriteBack(int64_t from, int64_t position) const;
  // What flushes the written data to the device, called on the device flusher's thread; none
  // (empty) for a file that has no device to flush.
  std::function<bool()> DataFlusher() const;

  // True when nobody deleted or replaced the file since it was opened by its path and, with
  // `same_length`, it still has the length it had then.
  bool Unchanged(bool same_length) const;
  // True when `path` names this file, also through links.
  bool IsAt(const std::string& path) const;
  // True when both handles are on the same file.
  bool SameFileAs(const SystemFile& other) const;
  // A second handle on the file, read only, whose reads name their position and so never move
  // this one's (nor this one's reads it); Unchanged compares what this one compares. False when
  // no handle can be made.
  bool ShareForReading(SystemFile& copy) const;
  // A second handle on the file, -1 when none can be made.
  intptr_t Duplicate() const;
  // The platform's handle (a descriptor, or a Windows HANDLE), as an integer.
  intptr_t Handle() const;

 private:
  explicit SystemFile(SystemFileState state);

  std::unique_ptr<SystemFileState> state_;
};

}  // namespace corvane
