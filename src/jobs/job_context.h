#pragma once
// What the jobs share with the program: the file table (the key files are open in it), the
// program-wide generator, the seed table, the front end they report to, and the password's
// material when the program made it beforehand.

#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/key_schedule.h"
#include "engine/random_generator.h"
#include "engine/transform.h"
#include "jobs/job_host.h"
#include "jobs/key_numbers.h"
#include "jobs/messages.h"
#include "jobs/output_target.h"
#include "jobs/random_table.h"
#include "runtime/numbered_files.h"
#include "runtime/output_file.h"

namespace corvane {

// File numbers of the jobs.
inline constexpr int kEncryptOutputNumber = 0;
inline constexpr int kEncryptSourceNumber = 1;
inline constexpr int kDecryptSourceNumber = 0;
inline constexpr int kDecryptOutputNumber = 1;

struct JobContext {
  NumberedFiles& files;
  RandomGenerator& generator;
  RandomTable& random_table;
  JobHost& host;
  // The password's material made once by a caller that runs many jobs (it must outlive them; jobs
  // on several threads may share it). A job uses it when it was made from the password the host
  // gives, and otherwise makes its own, as it does when there is none.
  const PasswordMaterial* password_material = nullptr;
};

// The shared material of the password when there is one and it was made from `password`.
inline const PasswordMaterial* SharedMaterialFor(const JobContext& context, TextView password) {
  const PasswordMaterial* shared = context.password_material;
  return shared != nullptr && shared->password() == password ? shared : nullptr;
}

// How a job ended. Every status but kCompleted leaves no new file behind and any existing file
// at the output path untouched.
enum class JobStatus {
  kCompleted,
  kCannotCreate,     // the output (or its temporary file) cannot be created
  kCannotRead,       // the source cannot be opened
  kStopped,          // Escape at a refresh, or the host's stop request
  kWriteFailed,      // a write, the sync or the close failed (disk full...)
  kSourceChanged,    // the source could not be read in full, or changed during the job
  kEmptyPassword,    // no password reached the job
  kOutputIsSource,   // the output path names the source file itself
  kBadPassword,      // the header check refused the password
  kTruncated,        // the encrypted file is shorter than its header says
  kOutputAppeared,   // a file is at the output path that may not be replaced (see OutputTarget):
                     // there as the job started, or created by another program while it ran
  kNameTooLong,      // the output's name is longer than the file system allows
  kInUse,            // another program holds the source or the output open
  kPasswordTooLong,  // a password past the limits of password_limit.h
  kOutOfMemory,      // an allocation failed: the job was abandoned, nothing kept
  kNotLikeItsName,   // decryption: the restored bytes do not look like the output's name and
                     // the host asked to stop there (JobHost::StopAtContentWarning)
  kNoDescriptors,    // the process or the system has no file descriptor left
  kFolderVanished,   // the output's folder was removed while the job ran
};

// The message for the first key file (red, green, blue) that cannot be trusted any more, or none:
// a read of it failed since it was opened, or its path no longer names the file that was chosen
// (deleted, replaced) or the file's length changed. A key read that fails or runs short delivers
// zeros instead of the key's bytes, and a key whose file is gone is one the user no longer has: the
// output would be wrong or undecryptable without any sign of it, so the jobs check this when they
// start and before they keep their output.
inline const Notice* FailedKeyNotice(const NumberedFiles& files) {
  const auto failed = [&](int number) {
    return files.HasFailed(number) || (files.IsOpenNumber(number) && !files.Unchanged(number));
  };
  if (failed(kRedKeyNumber)) return &messages::kRedKeyCannotOpen;
  if (failed(kGreenKeyNumber)) return &messages::kGreenKeyCannotOpen;
  if (failed(kBlueKeyNumber)) return &messages::kBlueKeyCannotOpen;
  return nullptr;
}

// The message for a key file that another program holds open, by its file number.
inline const Notice& KeyInUseNotice(int number) {
  if (number == kGreenKeyNumber) return messages::kGreenKeyInUse;
  if (number == kBlueKeyNumber) return messages::kBlueKeyInUse;
  return messages::kRedKeyInUse;
}

// The message for a source that cannot be opened: in use, no descriptor left, or `cannot_read`.
inline const Notice& SourceOpenNotice(const NumberedFiles& files, const Notice& cannot_read) {
  switch (files.LastOpenFailure()) {
    case OpenFailure::kInUse:
      return messages::kFileInUse;
    case OpenFailure::kNoDescriptors:
      return messages::kNoDescriptors;
    default:
      return cannot_read;
  }
}

// Opens a job's output at its target; on failure posts why and returns the job's status,
// kCompleted when the output is ready.
inline JobStatus BeginOutput(OutputFile& output, const OutputTarget& target, JobHost& host) {
  if (target.standard_output()) {
    if (output.BeginStandardOutput()) return JobStatus::kCompleted;
    host.PostNotice(messages::kCannotCreate.french, messages::kCannotCreate.english);
    return JobStatus::kCannotCreate;
  }
  switch (output.Begin(target.path(), target.existing())) {
    case OutputFile::BeginResult::kReady:
      return JobStatus::kCompleted;
    case OutputFile::BeginResult::kExists:
      host.PostNotice(messages::kFileExists.french, messages::kFileExists.english);
      return JobStatus::kOutputAppeared;
    case OutputFile::BeginResult::kNoDescriptors:
      host.PostNotice(messages::kNoDescriptors.french, messages::kNoDescriptors.english);
      return JobStatus::kNoDescriptors;
    case OutputFile::BeginResult::kNameTooLong:
      host.PostNotice(messages::kNameTooLong.french, messages::kNameTooLong.english);
      return JobStatus::kNameTooLong;
    case OutputFile::BeginResult::kInUse:
      host.PostNotice(messages::kFileInUse.french, messages::kFileInUse.english);
      return JobStatus::kInUse;
    case OutputFile::BeginResult::kCannotCreate:
    case OutputFile::BeginResult::kUnchangeable:  // an immutable or append-only file or folder
      break;
  }
  host.PostNotice(messages::kCannotCreate.french, messages::kCannotCreate.english);
  return JobStatus::kCannotCreate;
}

// The error tones: 500 Hz for 100 ms, then 1500 Hz for 200 ms.
inline void ErrorBeep(JobHost& host) {
  host.Beep(500, 100);
  host.Beep(1500, 200);
}

// Puts a job's complete output in place; on failure posts why and returns the job's status. The
// output is synced first, which may take seconds for a large one: a stop asked for meanwhile
// still stops the job, with nothing kept.
inline JobStatus CommitOutput(OutputFile& output, JobHost& host) {
  if (output.SyncAhead() && host.StopRequested()) {
    output.Abort();
    host.PostNotice(messages::kStopped.french, messages::kStopped.english);
    return JobStatus::kStopped;
  }
  switch (output.Commit()) {
    case OutputFile::CommitResult::kDone:
      return JobStatus::kCompleted;
    case OutputFile::CommitResult::kTargetAppeared:
      host.PostNotice(messages::kFileExists.french, messages::kFileExists.english);
      return JobStatus::kOutputAppeared;
    case OutputFile::CommitResult::kFolderVanished:
      host.PostNotice(messages::kFolderVanished.french, messages::kFolderVanished.english);
      return JobStatus::kFolderVanished;
    case OutputFile::CommitResult::kWriteFailed:
      break;
  }
  host.PostNotice(messages::kWriteFailed.french, messages::kWriteFailed.english);
  return JobStatus::kWriteFailed;
}

// Runs a job's body at the job's boundary: an allocation that fails anywhere in it ends the job as
// a failure with its message, never as an abort of the program. The output the body owned is
// abandoned as its OutputFile unwinds; `opened_number` (the file the job reads) is closed.
template <class Body>
JobStatus GuardAllocations(JobHost& host, NumberedFiles& files, int opened_number, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    files.CloseNumber(opened_number);
    host.PostNotice(messages::kOutOfMemory.french, messages::kOutOfMemory.english);
    return JobStatus::kOutOfMemory;
  }
}

}  // namespace corvane
