#include "jobs/decryption_job.h"

#include "engine/transform.h"
#include "jobs/atomic_output.h"
#include "jobs/messages.h"
#include "jobs/progress_report.h"

namespace corvane {
namespace {

void Post(JobHost& host, const Notice& notice) {
  host.PostNotice(notice.french, notice.english);
}

}  // namespace

JobStatus DecryptionJob::Prepare(JobContext& context, const std::string& source_path) {
  prepared_ = false;
  NumberedFiles& files = context.files;
  if (!files.OpenForReading(kDecryptSourceNumber, source_path)) {
    Post(context.host, messages::kDecryptCannotRead);
    return JobStatus::kCannotRead;
  }
  header_ = CheckHeader(files, kDecryptSourceNumber, context.host.PasswordText(), context.generator,
                        keys_);
  if (!header_.accepted) {
    files.CloseNumber(kDecryptSourceNumber);
    ErrorBeep(context.host);
    Post(context.host, messages::kBadPassword);
    return JobStatus::kBadPassword;
  }
  // Every block and the tail must be in the file; without this a short file would decrypt to
  // zeros and be reported as a success.
  file_length_ = files.LengthOf(kDecryptSourceNumber);
  if (header_.header_length + 8 * header_.quad_count + header_.tail_count > file_length_) {
    files.CloseNumber(kDecryptSourceNumber);
    Post(context.host, messages::kTruncated);
    return JobStatus::kTruncated;
  }
  prepared_ = true;
  return JobStatus::kCompleted;
}

JobStatus DecryptionJob::Run(JobContext& context, const std::string& out_path,
                             int64_t estimated_seconds, int64_t job_start_ms) {
  NumberedFiles& files = context.files;
  JobHost& host = context.host;
  if (!prepared_) {
    Post(host, messages::kDecryptCannotRead);
    return JobStatus::kCannotRead;
  }
  prepared_ = false;

  AtomicOutput output(files, kDecryptOutputNumber);
  if (!output.Begin(out_path)) {
    files.CloseNumber(kDecryptSourceNumber);
    Post(host, messages::kCannotCreate);
    return JobStatus::kCannotCreate;
  }
  auto fail = [&](JobStatus status, const Notice& notice) {
    output.Abort();
    files.CloseNumber(kDecryptSourceNumber);
    Post(host, notice);
    return status;
  };

  ProgressReporter progress(host);
  progress.PostWaitingTime(JobKind::kDecryption, estimated_seconds);
  progress.StartProgress(header_.quad_count);
  const int level = host.EngineLevel();
  BlockTransform transform(keys_, context.generator);
  transform.StartBlockLoop(level);
  host.ShowEngineLevel(level);
  transform.SetUpKeyStreams(files, Length(host.PasswordText()), host.EngineLevel());

  // Bytes the body and tail need; checked against the file's length as the chaff bytes add up.
  int64_t needed = header_.header_length + 8 * header_.quad_count + header_.tail_count;
  for (int64_t k = 0; k < header_.quad_count; ++k) {
    if (progress.RefreshProgress(k)) return fail(JobStatus::kStopped, messages::kStopped);
    if (needed > file_length_) return fail(JobStatus::kTruncated, messages::kTruncated);
    if (files.HasFailed(kDecryptOutputNumber)) {
      return fail(JobStatus::kWriteFailed, messages::kWriteFailed);
    }
    const auto decrypted = transform.DecryptBlock(files.ReadInt64(kDecryptSourceNumber));
    files.WriteInt64(kDecryptOutputNumber, decrypted.plain);
    if (decrypted.skip_chaff) {
      files.ReadInt8(kDecryptSourceNumber);
      ++needed;
    }
  }
  host.ShowEngineLevel(host.EngineLevel());
  host.SetJobProgress(header_.quad_count - 1);
  if (needed > file_length_) return fail(JobStatus::kTruncated, messages::kTruncated);

  // The tail: the bytes after the body are the last source bytes, unchanged.
  if (header_.tail_count > 0) {
    const int64_t group = files.ReadInt64(kDecryptSourceNumber);
    for (int64_t t = 0; t < header_.tail_count; ++t) {
      files.WriteInt8(kDecryptOutputNumber, group >> (8 * t));
    }
  }
  // A failed read delivers zeros: checked once every byte, the tail's included, has been read.
  if (files.HasFailed(kDecryptSourceNumber)) {
    return fail(JobStatus::kTruncated, messages::kTruncated);
  }
  if (const Notice* key = FailedKeyNotice(files)) return fail(JobStatus::kCannotRead, *key);
  files.CloseNumber(kDecryptSourceNumber);

  switch (output.Commit()) {
    case AtomicOutput::CommitResult::kDone:
      break;
    case AtomicOutput::CommitResult::kTargetAppeared:
      Post(host, messages::kFileExists);
      return JobStatus::kOutputAppeared;
    case AtomicOutput::CommitResult::kWriteFailed:
      Post(host, messages::kWriteFailed);
      return JobStatus::kWriteFailed;
  }
  progress.FinishJob(JobKind::kDecryption, job_start_ms, out_path);
  return JobStatus::kCompleted;
}

}  // namespace corvane
