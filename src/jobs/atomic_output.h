#pragma once
// An output file that appears at its path only when it is complete. The job writes a temporary
// file beside the target; a file already at the target is held locked meanwhile (so that nobody
// else writes it, and so that a file someone else holds cannot be replaced) and is replaced only
// by the rename at the end. A failed or stopped job leaves the target as it was and no temporary
// file behind.

#include <string>

namespace corvane {

class NumberedFiles;

class AtomicOutput {
 public:
  enum class CommitResult { kDone, kWriteFailed, kTargetAppeared };

  AtomicOutput(NumberedFiles& files, int number) : files_(files), number_(number) {}
  ~AtomicOutput() { Abort(); }
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // Creates the temporary file under the file number. False when the target cannot be written:
  // its folder is missing or read-only, it is a folder, or another holder has it open.
  bool Begin(const std::string& final_path);
  // Writes out and syncs the temporary file, closes it and renames it over the target. On any
  // failure the temporary file is deleted and the target is untouched.
  CommitResult Commit();
  // Closes and deletes the temporary file; releases the target. Harmless when nothing is open.
  void Abort();

  const std::string& temp_path() const { return temp_path_; }
  bool active() const { return active_; }

 private:
  void ReleaseTarget();

  NumberedFiles& files_;
  int number_;
  std::string final_path_;
  std::string temp_path_;
  int target_fd_ = -1;  // lock on an existing target
  bool target_existed_ = false;
  bool active_ = false;
};

}  // namespace corvane
