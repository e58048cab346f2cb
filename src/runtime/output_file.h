#pragma once
// A job's output file, which appears at its path only when it is complete. The job writes its
// bytes under a file number of the numbered-file layer; the output is put in place by Commit, in
// one step, or not at all. Each platform implements this class in its own folder
// (runtime/posix, runtime/win32); the jobs and the front ends see only this interface.
//
// What every implementation promises:
//  - What may be replaced: a regular file, or a symbolic link to one, which is written through
//    (the link stays; its target is replaced the same way, in the target's folder). Anything else
//    at the path (a folder, FIFO, socket, device, a link to one of those, a dangling link) is
//    refused by Begin, and so is a path whose folder is missing or cannot be written: nothing is
//    ever written in place. On POSIX, in a sticky folder that others may write, a file that
//    belongs neither to the user nor to the folder's owner is refused, and such a link is not
//    followed (the kernel's protected_regular and protected_symlinks rules, whatever its settings).
//  - Begin refuses at once, before the job does any work, with nothing created or changed: kInUse
//    when the file at the path is held open by a numbered file of this or another process (the
//    exclusive open of the numbered-file layer), kNameTooLong when the output's name (or the
//    temporary name the implementation needs) is longer than the file system allows,
//    kCannotCreate for everything else above.
//  - Between Begin and Commit a file already at the path keeps its content and its name, and it is
//    held so that no numbered file of any process opens it meanwhile. The bytes go to a file that
//    is never opened again by name, so no other program can redirect them: on POSIX an unnamed
//    file (O_TMPFILE) or one created with O_EXCL | O_NOFOLLOW through the folder's descriptor, on
//    Windows a file created with share mode 0. While it is written only its owner may read it,
//    and so may every name it has before its final one.
//  - Commit writes out and flushes the output to the storage device (fsync, FlushFileBuffers)
//    before anything is put in place, gives it its final permissions, then puts it at the path in
//    one atomic step (linkat or rename(2); on Windows a rename through the output's own handle, or
//    ReplaceFileW where only it keeps what the replaced file had). Without a file at the path at
//    Begin it never replaces one that appeared since: kTargetAppeared, and the other file is
//    untouched.
//  - Permissions where the platform has them: a replaced file keeps its permission bits, its POSIX
//    access list and its group (and its owner when running as the administrator); on POSIX,
//    where its access list, or a group that has access, cannot be given, Begin refuses rather
//    than make the output readable by others than before. A new file gets the access chosen with
//    TakeAccessFrom, less the user's file-creation mask.
//  - Any failure, Abort, or the destruction of an active output leaves the path as it was at Begin
//    and no temporary file behind; the file number is free afterwards. A job killed outright
//    leaves nothing where the platform offers unnamed files (Linux), but for the instant between
//    the two last steps of a replacement; elsewhere it may leave its temporary file, named "." +
//    the output's name + ".XXXXXX.part", beside the output.
//  - The standard output form (BeginStandardOutput) writes straight to the already-open standard
//    output: no temporary file, nothing to put in place, and nothing to take back on a failure
//    (the reader sees the bytes written so far, and the job's failure).

#include <memory>
#include <string>

namespace corvane {

class NumberedFiles;

class OutputFile {
 public:
  enum class BeginResult { kReady, kCannotCreate, kNameTooLong, kInUse, kExists };
  enum class CommitResult { kDone, kWriteFailed, kTargetAppeared };
  // The permissions a new output takes from its source (the file the job reads).
  enum class NewFileAccess {
    kLikeSource,  // the source's read and write bits: an encrypted copy as private as its source
    kOwnerOnly,   // the source's owner bits only: a restored file is private by default
  };

  OutputFile(NumberedFiles& files, int number);
  ~OutputFile();  // aborts an active output
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Whether a file already at the path may be replaced. Only a front end that asked the user (or
  // was told by --force) passes kReplace; with kKeep a file at the path, or one that appears
  // before the output is put in place, is never touched: Begin gives kExists, Commit
  // kTargetAppeared.
  enum class Existing { kKeep, kReplace };
  // Opens the output under the file number, for writing. Anything but kReady leaves the number
  // free and nothing changed (see above).
  BeginResult Begin(const std::string& final_path, Existing existing);
  // Opens the process's standard output under the file number, for writing only. False when
  // there is no standard output.
  bool BeginStandardOutput();
  // Chooses the permissions of a new output from the file open under `source_number`. Without it
  // a new output gets the default permissions of a new file.
  void TakeAccessFrom(int source_number, NewFileAccess access);
  // Writes out and syncs the output ahead of Commit, whose own sync is then quick: the longest
  // step of putting a large output in place is behind, and a stop asked for during it can still
  // be honoured with Abort. Nothing for the standard output form. False when that failed (Commit
  // then fails too).
  bool SyncAhead();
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
