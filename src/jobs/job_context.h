#pragma once
// What the jobs share with the program: the file table (the key files are open in it), the
// program-wide generator, the seed table, and the front end they report to.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/random_generator.h"
#include "engine/transform.h"
#include "jobs/job_host.h"
#include "jobs/messages.h"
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
};

// How a job ended. Every status but kCompleted leaves no new file behind and any existing file
// at the output path untouched.
enum class JobStatus {
  kCompleted,
  kCannotCreate,    // the output (or its temporary file) cannot be created
  kCannotRead,      // the source cannot be opened
  kStopped,         // Escape at a refresh, or the host's stop request
  kWriteFailed,     // a write, the sync or the close failed (disk full...)
  kSourceChanged,   // the source could not be read in full, or changed during the job
  kEmptyPassword,   // no password reached the job
  kOutputIsSource,  // the output path names the source file itself
  kBadPassword,     // the header check refused the password
  kTruncated,       // the encrypted file is shorter than its header says
  kOutputAppeared,  // another program created the output while the job ran
};

// The message for the first key file (red, green, blue) whose read failed since it was opened, or
// none. A key read that fails delivers zeros instead of the key's bytes: the output would be wrong
// without any sign of it, so the jobs check this before they keep their output.
inline const Notice* FailedKeyNotice(const NumberedFiles& files) {
  if (files.HasFailed(kRedKeyNumber)) return &messages::kRedKeyCannotOpen;
  if (files.HasFailed(kGreenKeyNumber)) return &messages::kGreenKeyCannotOpen;
  if (files.HasFailed(kBlueKeyNumber)) return &messages::kBlueKeyCannotOpen;
  return nullptr;
}

// The error tones: 500 Hz for 100 ms, then 1500 Hz for 200 ms.
inline void ErrorBeep(JobHost& host) {
  host.Beep(500, 100);
  host.Beep(1500, 200);
}

// Puts a job's complete output in place; on failure posts why and returns the job's status.
inline JobStatus CommitOutput(OutputFile& output, JobHost& host) {
  switch (output.Commit()) {
    case OutputFile::CommitResult::kDone:
      return JobStatus::kCompleted;
    case OutputFile::CommitResult::kTargetAppeared:
      host.PostNotice(messages::kFileExists.french, messages::kFileExists.english);
      return JobStatus::kOutputAppeared;
    case OutputFile::CommitResult::kWriteFailed:
      break;
  }
  host.PostNotice(messages::kWriteFailed.french, messages::kWriteFailed.english);
  return JobStatus::kWriteFailed;
}

}  // namespace corvane
