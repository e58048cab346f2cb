#pragma once
// Numbered, buffered files, and the path operations of the program. This interface is the same on
// every platform. The buffered files are one implementation (numbered_files.cpp) over each
// platform's system calls (system_file.h); the path operations are each platform's own
// (runtime/posix, runtime/win32).
//
// Numbered, buffered files. Every file of the program (the jobs' source and output, the three key
// files) is opened under a small number chosen by the caller and then read or written by width
// through a 4096-byte buffer. Opens are exclusive: an open file is locked (flock) so that no other
// descriptor of this or another process can open it meanwhile.
//
// Failures give neutral results (0, -1), as the callers expect; in addition the first failed
// write-out of a number is remembered and reported by CloseNumber, so that no job can report
// success over a short or damaged file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/positioned_reader.h"

namespace corvane {

// Why the last open of a NumberedFiles failed.
enum class OpenFailure {
  kNone,           // the last open succeeded (or none was made)
  kInUse,          // another numbered file of this or another process holds the file
  kNameTooLong,    // the path or one of its names is longer than the file system allows
  kNoDescriptors,  // the process or the system has no file descriptor left
  kOther,          // missing, not a regular file, no permission...
};

class NumberedFiles {
 public:
  static constexpr int kBufferSize = 4096;
  static constexpr int kInitialTableSize = 16;

  NumberedFiles();
  ~NumberedFiles();  // closes every open file as CloseNumber does
  NumberedFiles(const NumberedFiles&) = delete;
  NumberedFiles& operator=(const NumberedFiles&) = delete;

  // Opens an existing regular file for reading only, exclusively. A number in use is closed first.
  // On failure the number is left free.
  bool OpenForReading(int number, const std::string& path);
  // Creates the file, or empties an existing one, for reading and writing, exclusively. The lock is
  // taken before anything is truncated: a refused open never empties a file.
  bool CreateForWriting(int number, const std::string& path);
  // Binds a file that the caller has just created and holds exclusively (the platform's handle: a
  // descriptor, or a Windows HANDLE, as an integer) to the number, for reading and writing, so
  // that it is written through the very handle that created it. Takes the handle over. A number
  // in use is closed first.
  void AdoptForWriting(int number, intptr_t handle);
  // Binds an open handle that may be a pipe, a terminal or any file (a job's standard output) to
  // the number, for writing only: no lock, no seek, no read. Takes the handle over. False (the
  // handle closed, the number free) when it cannot be used.
  bool AdoptStream(int number, intptr_t handle);
  // Binds to `number` a second, read-only handle on the file that `from` holds open under the same
  // number, for a table used on another thread (the key files of jobs run side by side): it has
  // its own buffer and position, its reads name their position so that neither handle moves the
  // other's, and a failed read is recorded in this table only. `from` keeps the file open, and
  // locked, for as long as this one uses it. False, with the number free, when `from` has no file
  // under the number or no second handle can be made.
  bool ShareForReading(int number, const NumberedFiles& from);
  // Why the last OpenForReading or CreateForWriting failed.
  OpenFailure LastOpenFailure() const { return last_failure_; }
  // Writes pending bytes, releases the handle and frees the number. Returns false when a write-out
  // of this file failed at any time since it was opened, or when the close itself failed; true
  // otherwise (also for a free number).
  bool CloseNumber(int number);
  bool IsOpenNumber(int number) const;

  int8_t ReadInt8(int number);    // 0 past the end or for a free number
  int64_t ReadInt64(int number);  // bytes missing past the end read as 0 (high-order bytes)
  // Copies up to `length` bytes; returns the count copied (0 for a free number). Any length is
  // handled; the count is short only at the end of the file or when a read fails.
  int64_t ReadBlock(int number, void* memory, int64_t length);

  int WriteInt8(int number, int64_t value);   // 1, or 0 for a read-only or free number
  int WriteInt64(int number, int64_t value);  // 8, or 0 for a read-only or free number
  // Writes `length` bytes with the same buffering rule as the single writes (4096 bytes or more
  // bypass the buffer); returns `length`, or 0 for a read-only or free number.
  int64_t WriteBlock(int number, const void* memory, int64_t length);

  void SeekTo(int number, int64_t position);
  int64_t PositionOf(int number) const;  // -1 for a free number
  int64_t LengthOf(int number);          // pending writes included; -1 for a free number

  // Writes pending bytes and flushes the file to the storage device (fsync). False for a free
  // number or when a write-out of this file has failed at any time since it was opened.
  bool SyncNumber(int number);

  // True when a write-out (or a read) of this number failed since it was opened. A read that meets
  // the end of a read-only file before the size the file reports counts as a failed one.
  bool HasFailed(int number) const;
  // Records a failed read of an open number, for a reader that reads the file through a duplicate
  // of its descriptor (the block masks made on another thread): HasFailed reports it from then on.
  void NoteReadFailure(int number);
  // The platform's handle of an open number (a descriptor, or a Windows HANDLE, as an integer),
  // -1 for a free one: for the platform's own calls on the file (runtime/posix/descriptor.h).
  intptr_t Handle(int number) const;
  // True when the number is open, the path it was opened by still names the same file, and the
  // file still has the length it had when it was opened: nobody deleted, replaced, cut short or
  // lengthened it since (for a file opened for writing, only its identity is compared).
  bool Unchanged(int number) const;
  // True when `path` names the file open under the number, also through links.
  bool IsOpenAt(int number, const std::string& path) const;
  // True when both numbers are open on the same file (a standard output that a shell's ">>" opened
  // on an input, say).
  bool SameFile(int a, int b) const;

  // Asks the system to start writing the bytes written so far from `from` to the storage device,
  // without waiting; returns the position up to which it was asked (`from` when nothing was). A
  // hint: nothing depends on it, and a platform without such a call does nothing.
  int64_t StartWriteBack(int number, int64_t from) const;
  // A second handle on an open number's file for positioned reads from another thread; reads
  // nothing for a free number.
  PositionedReader ReaderOf(int number) const;

 private:
  struct Record;
  Record* Find(int number) const;
  void Bind(int number, std::unique_ptr<Record> record);
  std::vector<std::unique_ptr<Record>> table_;
  OpenFailure last_failure_ = OpenFailure::kNone;
};

// Size of the named file in bytes; -1 when it does not exist (or the name is empty), -2 for a
// directory. Trailing "/" characters are ignored ("/" alone is the root directory).
int64_t PathSize(const std::string& path);
// Deletes the named file; never a directory, nor a file that a numbered file (of any process)
// holds open. True on success.
bool DeletePath(const std::string& path);
// Renames a file. With `replace` an existing `to` is replaced atomically; without it the rename
// fails when `to` exists (also on file systems that cannot refuse atomically: there a hard link is
// made and the old name removed). Locks are not looked at: a caller that replaces a file others
// may hold checks that first (and may hold the target itself meanwhile). True on success.
bool RenamePath(const std::string& from, const std::string& to, bool replace);

// True when anything exists at `path`: a file, a folder, a symbolic link, also one that points
// nowhere. An output for which this is true is never written without the user's consent.
bool OutputExists(const std::string& path);

// True when both paths name the same existing file, also through links; false when either is
// missing.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace corvane
