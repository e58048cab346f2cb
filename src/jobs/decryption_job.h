#pragma once
// The decryption job, in two stages. Prepare opens the encrypted file and checks its header
// against the password; Run then restores the source block by block into the output, with
// progress, a stop on Escape and a completion report. Between the two the front end names the
// output and may ask the user what to do with an existing file; the prepared state (the open
// encrypted file, the key material and the generator's position) waits for Run.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/key_schedule.h"
#include "jobs/block_loop.h"
#include "jobs/job_context.h"

namespace corvane {

class DecryptionJob {
 public:
  // Opens `source_path` under file number 0 and checks its header with the password field.
  // kCannotRead, kBadPassword (after the error tones), kTruncated (the file cannot hold what its
  // header promises), kStopped (the host's stop request during a long key preparation), each with
  // its message posted; kCompleted when the job may run.
  JobStatus Prepare(JobContext& context, const std::string& source_path);
  // Decrypts into `target`. Needs a successful Prepare since the last Run. The first restored
  // bytes are checked against the output's name (content_check.h) as soon as they are restored;
  // when they do not fit, the warning is posted at once and the host may stop the job there
  // (kNotLikeItsName, nothing kept), else the warning follows the completion report again, with
  // the error tones. The standard output (a pipe, a terminal) has nothing to put in place and no
  // name to check: what was written before a failure is the reader's, and the failure is Run's
  // status.
  JobStatus Run(JobContext& context, const OutputTarget& target, int64_t estimated_seconds,
                int64_t job_start_ms);

  // The first restored bytes, made in memory: kContentSampleBytes of them, or the whole output
  // when it is shorter. Nothing is written and the prepared state stays as it is, so this may be
  // called for one engine setting after another (the key material depends on the password and
  // the file only, not on the setting) and Run may still follow.
  struct RestoredStart {
    JobStatus status = JobStatus::kCompleted;  // kTruncated when the file ends too soon
    std::vector<uint8_t> bytes;
    int64_t output_length = 0;  // the whole restored file's length
  };
  // Needs a successful Prepare; uses the key files open in `context` and `engine_level` (0..63).
  RestoredStart RestoreStart(JobContext& context, int engine_level);

  // Test seam: the plain block loop, or other batch sizes.
  void set_block_loop(const BlockLoopOptions& options) { block_loop_ = options; }

  bool prepared() const { return prepared_; }
  // After a completed Run: the restored file did not look like its name (the warning was posted
  // as soon as that was known, and again after the completion report).
  bool content_warning() const { return content_warning_; }
  int64_t quad_count() const { return header_.quad_count; }
  int64_t tail_count() const { return header_.tail_count; }

 private:
  JobStatus PrepareJob(JobContext& context, const std::string& source_path);
  JobStatus RunJob(JobContext& context, const OutputTarget& target, int64_t estimated_seconds,
                   int64_t job_start_ms);

  KeySchedule keys_;
  HeaderCheck header_;
  int64_t file_length_ = 0;
  int64_t body_start_ = 0;
  std::vector<uint8_t> body_head_;  // the encrypted bytes RestoreStart reads, once read
  bool prepared_ = false;
  bool content_warning_ = false;
  BlockLoopOptions block_loop_;
};

}  // namespace corvane
