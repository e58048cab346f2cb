#include "jobs/decryption_job.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/block_masks.h"
#include "engine/mask_pipeline.h"
#include "engine/transform.h"
#include "jobs/content_check.h"
#include "jobs/messages.h"
#include "jobs/progress_report.h"
#include "runtime/output_file.h"

namespace corvane {
namespace {

void Post(JobHost& host, const Notice& notice) {
  host.PostNotice(notice.french, notice.english);
}

// How the body ended: kCompleted when every block was written, else the failure and its notice.
struct BodyEnd {
  JobStatus status = JobStatus::kCompleted;
  const Notice* notice = nullptr;
};

// What both forms of the body loop share.
struct BodyLoop {
  NumberedFiles& files;
  ProgressReporter& progress;
  int64_t quad_count;
  int64_t file_length;
  int64_t& needed;  // bytes the body and tail need, growing by one per chaff byte
};

// Before each block: the refresh, then the length check, then the output's write check. This is
// the reference for DecryptBodyAhead.
BodyEnd DecryptBodyOneByOne(BodyLoop& loop, BlockTransform& transform) {
  NumberedFiles& files = loop.files;
  for (int64_t k = 0; k < loop.quad_count; ++k) {
    if (loop.progress.RefreshProgress(k)) return {JobStatus::kStopped, &messages::kStopped};
    if (loop.needed > loop.file_length) return {JobStatus::kTruncated, &messages::kTruncated};
    if (files.HasFailed(kDecryptOutputNumber)) {
      return {JobStatus::kWriteFailed, &messages::kWriteFailed};
    }
    const auto decrypted = transform.DecryptBlock(files.ReadInt64(kDecryptSourceNumber));
    files.WriteInt64(kDecryptOutputNumber, decrypted.plain);
    if (decrypted.skip_chaff) {
      files.ReadInt8(kDecryptSourceNumber);
      ++loop.needed;
    }
  }
  return {};
}

// Input read per piece by the loop with masks made ahead.
constexpr int64_t kPieceBytes = 1 << 20;
// Output written per piece: 255 pages, a whole number of blocks. Not 1 MiB: the output starts at
// byte 0, so 1 MiB pieces would each fill exactly one 1 MiB-aligned stretch of the file, which
// Linux's page cache takes as one large folio per write; on the virtual machine measured such
// writes were 3 to 8 times slower than pieces that do not line up so (as the encrypted output,
// behind its header, never does). See docs/performance.md.
constexpr int64_t kOutPieceBytes = 255 * 4096;
// Room for one block and the chaff byte that may follow it.
constexpr int64_t kBlockRoom = 9;

// The same body with the masks made ahead. The encrypted file is read a piece at a time (bytes
// past its end read as 0, as single reads give them); at the end the file is positioned where the
// plain loop leaves it. The output is written a piece at a time; its write check before a block
// sees every write made so far, as the plain loop's does.
BodyEnd DecryptBodyAhead(BodyLoop& loop, const BlockTransform& transform,
                         RandomGenerator& generator, const MaskPipeline::Options& options) {
  if (loop.quad_count == 0) return {};
  NumberedFiles& files = loop.files;
  const int64_t body_start = files.PositionOf(kDecryptSourceNumber);
  MaskPipeline masks(transform, generator, loop.quad_count, options);
  WriteBackStarter write_back(files, kDecryptOutputNumber);
  ChaffRule rule(transform.selector_divisor(), transform.chaff_counter());
  // Buffers as large as the body needs, up to a piece, left uninitialised: on small files the
  // first touch of fresh memory would cost more than the work.
  const int64_t in_capacity = std::min(kPieceBytes, kBlockRoom * loop.quad_count);
  const int64_t out_capacity = std::min(kOutPieceBytes, 8 * loop.quad_count);
  const std::unique_ptr<uint8_t[]> in(new uint8_t[static_cast<size_t>(in_capacity)]);
  const std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(out_capacity)]);
  int64_t in_begin = 0;
  int64_t in_end = 0;
  int64_t consumed = 0;  // bytes of the body taken so far, chaff bytes included
  int64_t out_length = 0;
  bool write_failed = files.HasFailed(kDecryptOutputNumber);
  std::span<const int64_t> batch;
  size_t batch_index = 0;

  BodyEnd end;
  int64_t k = 0;
  while (k < loop.quad_count) {
    if (loop.progress.RefreshProgress(k)) {
      end = {JobStatus::kStopped, &messages::kStopped};
      break;
    }
    if (loop.needed > loop.file_length) {
      end = {JobStatus::kTruncated, &messages::kTruncated};
      break;
    }
    if (out_length + 8 > out_capacity) {
      files.WriteBlock(kDecryptOutputNumber, out.get(), out_length);
      write_back.Written();
      out_length = 0;
      write_failed = files.HasFailed(kDecryptOutputNumber);
    }
    if (write_failed) {
      end = {JobStatus::kWriteFailed, &messages::kWriteFailed};
      break;
    }
    if (in_end - in_begin < kBlockRoom) {
      const int64_t left = in_end - in_begin;
      std::memmove(in.get(), in.get() + in_begin, static_cast<size_t>(left));
      consumed += in_begin;
      const int64_t got =
          files.ReadBlock(kDecryptSourceNumber, in.get() + left, in_capacity - left);
      std::memset(in.get() + left + got, 0, static_cast<size_t>(in_capacity - left - got));
      in_begin = 0;
      in_end = in_capacity;
    }
    if (batch_index == batch.size()) {
      batch = masks.Next().masks;
      batch_index = 0;
    }
    // A run: block k, whose refresh and checks were just made, and the blocks after it while the
    // input, the output room and the batch last, whose refresh calls are quiet. The length check
    // stays before each block: a run ends early at the block where it fails, after that block's
    // quiet refresh call.
    const int64_t run = std::min({(in_end - in_begin) / kBlockRoom, (out_capacity - out_length) / 8,
                                  static_cast<int64_t>(batch.size() - batch_index),
                                  1 + loop.progress.QuietCallsAhead()});
    int64_t in_used = 0;
    const int64_t done =
        DecryptBlocks(in.get() + in_begin, batch.data() + batch_index, run, rule, loop.needed,
                      loop.file_length, out.get() + out_length, in_used, options.vectors);
    loop.progress.SkipQuietCalls(done < run ? done : run - 1);
    in_begin += in_used;
    out_length += 8 * done;
    batch_index += static_cast<size_t>(done);
    k += done;
    if (done < run) {
      end = {JobStatus::kTruncated, &messages::kTruncated};
      break;
    }
  }
  if (end.status == JobStatus::kCompleted) {
    if (out_length > 0) files.WriteBlock(kDecryptOutputNumber, out.get(), out_length);
    files.SeekTo(kDecryptSourceNumber, body_start + consumed + in_begin);
  }
  masks.Finish(k, generator);
  return end;
}

// Reads the first bytes of the restored file and checks them against its name. A file that can
// no longer be read is not judged.
bool RestoredContentPlausible(NumberedFiles& files, const std::string& out_path) {
  if (!files.OpenForReading(kDecryptOutputNumber, out_path)) return true;
  const int64_t size = files.LengthOf(kDecryptOutputNumber);
  std::vector<uint8_t> head(
      static_cast<size_t>(std::clamp<int64_t>(size, 0, static_cast<int64_t>(kContentSampleBytes))));
  const int64_t got =
      files.ReadBlock(kDecryptOutputNumber, head.data(), static_cast<int64_t>(head.size()));
  files.CloseNumber(kDecryptOutputNumber);
  head.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  return CheckContent(out_path, head, size) == ContentVerdict::kPlausible;
}

}  // namespace

JobStatus DecryptionJob::Prepare(JobContext& context, const std::string& source_path) {
  prepared_ = false;
  NumberedFiles& files = context.files;
  // A key whose file is gone or changed since it was chosen is one the user may no longer have.
  if (const Notice* key = FailedKeyNotice(files)) {
    Post(context.host, *key);
    return JobStatus::kCannotRead;
  }
  if (!files.OpenForReading(kDecryptSourceNumber, source_path)) {
    const bool in_use = files.LastOpenFailure() == OpenFailure::kInUse;
    Post(context.host, SourceOpenNotice(files, messages::kDecryptCannotRead));
    return in_use ? JobStatus::kInUse : JobStatus::kCannotRead;
  }
  const SecretText password = TakeSecret(context.host.PasswordText());
  header_ = CheckHeader(files, kDecryptSourceNumber, password.view(), context.generator, keys_,
                        [&context] { return context.host.StopRequested(); });
  if (header_.stopped) {
    files.CloseNumber(kDecryptSourceNumber);
    Post(context.host, messages::kStopped);
    return JobStatus::kStopped;
  }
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
  content_warning_ = false;

  // The inputs again, as the job starts (the existing-file panel may have come in between): the
  // keys as Prepare checked them, the encrypted file at the length that Prepare read.
  const bool to_standard_output = out_path == kStandardOutputPath;
  const Notice* refused = FailedKeyNotice(files);
  if (refused == nullptr && files.LengthOf(kDecryptSourceNumber) != file_length_) {
    refused = &messages::kTruncated;
  }
  // Writing the output over the encrypted file would destroy it.
  if (refused == nullptr && !to_standard_output && files.IsOpenAt(kDecryptSourceNumber, out_path)) {
    refused = &messages::kCannotCreate;
  }
  if (refused != nullptr) {
    files.CloseNumber(kDecryptSourceNumber);
    Post(host, *refused);
    if (refused == &messages::kTruncated) return JobStatus::kTruncated;
    return refused == &messages::kCannotCreate ? JobStatus::kCannotCreate : JobStatus::kCannotRead;
  }

  OutputFile output(files, kDecryptOutputNumber);
  if (const JobStatus begun = BeginOutput(output, out_path, host); begun != JobStatus::kCompleted) {
    files.CloseNumber(kDecryptSourceNumber);
    return begun;
  }
  // A restored file is private by default: the encrypted file's owner permissions only.
  output.TakeAccessFrom(kDecryptSourceNumber, OutputFile::NewFileAccess::kOwnerOnly);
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
  const NumberedKeys key_files(files);
  transform.SetUpKeyStreams(key_files.sources(), host.PasswordLength(), host.EngineLevel());

  // Bytes the body and tail need; checked against the file's length as the chaff bytes add up.
  int64_t needed = header_.header_length + 8 * header_.quad_count + header_.tail_count;
  BodyLoop loop{files, progress, header_.quad_count, file_length_, needed};
  const BodyEnd body =
      block_loop_.reference || !BlockMaskMaker::Supports(transform)
          ? DecryptBodyOneByOne(loop, transform)
          : DecryptBodyAhead(loop, transform, context.generator, block_loop_.pipeline);
  if (body.status != JobStatus::kCompleted) return fail(body.status, *body.notice);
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
  // A failed read delivers zeros, and so does a read past the end of a file cut short meanwhile:
  // checked once every byte, the tail's included, has been read.
  if (files.HasFailed(kDecryptSourceNumber) ||
      files.LengthOf(kDecryptSourceNumber) != file_length_) {
    return fail(JobStatus::kTruncated, messages::kTruncated);
  }
  if (const Notice* key = FailedKeyNotice(files)) return fail(JobStatus::kCannotRead, *key);
  if (host.StopRequested()) return fail(JobStatus::kStopped, messages::kStopped);
  files.CloseNumber(kDecryptSourceNumber);

  if (const JobStatus committed = CommitOutput(output, host); committed != JobStatus::kCompleted) {
    return committed;
  }
  progress.FinishJob(JobKind::kDecryption, job_start_ms, out_path);
  // The standard output cannot be read back.
  if (to_standard_output) return JobStatus::kCompleted;
  content_warning_ = !RestoredContentPlausible(files, out_path);
  if (content_warning_) {
    const ContentWarning warning = ContentWarningFor(LastExtension(out_path));
    host.PostNotice(warning.french, warning.english);
    ErrorBeep(host);
  }
  return JobStatus::kCompleted;
}

}  // namespace corvane
