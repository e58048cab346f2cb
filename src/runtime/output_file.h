#pragma once
// A job's output file, which appears at its path only when it is complete. The job writes its
// bytes under a file number of the numbered-file layer; the output is put in place by Commit, in
// one step, or not at all. Each platform implements this class in its own folder
// (runtime/posix, runtime/win32); the jobs and the front ends see only this interface.
//
// What every implementation promises:
//  - Begin refuses at once (false, nothing created, nothing changed) when the output cannot be
//    written: the path is empty or ends with a separator, names a folder, its folder is missing or
//    cannot be written, or a file at the path is held open by a numbered file of this or another
//    process (the exclusive open of the numbered-file layer).
//  - Between Begin and Commit a file already at the path keeps its content and its name, and it is
//    held so that no numbered file of any process opens it meanwhile. The bytes go to a file that
//    no other program can open by a name chosen beforehand (on POSIX an unnamed or freshly created
//    file reached only through descriptors, on Windows a file opened with share mode 0).
//  - Commit writes out and flushes the output to the storage device (fsync, FlushFileBuffers)
//    before anything is put in place, then puts it at the path in one atomic step (rename(2),
//    ReplaceFileW or MoveFileExW with MOVEFILE_WRITE_THROUGH). Without a file at the path at Begin
//    it never replaces one that appeared since: kTargetAppeared, and the other file is untouched.
//  - Any failure, Abort, or the destruction of an active output leaves the path as it was at Begin
//    and no temporary file behind; the file number is free afterwards.

#include <memory>
#include <string>

namespace corvane {

class NumberedFiles;

class OutputFile {
 public:
  enum class CommitResult { kDone, kWriteFailed, kTargetAppeared };

  OutputFile(NumberedFiles& files, int number);
  ~OutputFile();  // aborts an active output
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output under the file number, for writing. False when the target cannot be written
  // (see above); the number is free then.
  bool Begin(const std::string& final_path);
  // Writes out and syncs the output, closes its number and puts it at the final path. On any
  // failure nothing is left behind and the target is untouched.
  CommitResult Commit();
  // Closes the number and removes what was written; releases the target. Harmless when nothing is
  // open.
  void Abort();

  bool active() const { return active_; }

 private:
  struct Platform;  // the platform's handles and names, defined by each implementation

  NumberedFiles& files_;
  int number_;
  bool active_ = false;
  std::unique_ptr<Platform> platform_;
};

}  // namespace corvane
