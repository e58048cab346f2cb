#include "jobs/decryption_job.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/block_masks.h"
#include "engine/mask_pipeline.h"
#include "engine/transform.h"
#include "jobs/content_check.h"
#include "jobs/messages.h"
#include "jobs/password_limit.h"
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

// The check of the restored file (content_check.h), made on its first bytes as they are
// restored: kContentSampleBytes of them, or the whole output when it is shorter. A wrong key file
// or engine setting is so told while the job goes on, not after a long decryption; the bytes are
// judged in memory, nothing of the output is read back.
class EarlyContentCheck {
 public:
  // `out_path` is the output's path, whose name is judged, and `output_length` its length once
  // restored. With `judged` false (the standard output, which has no name) nothing is judged.
  EarlyContentCheck(JobHost& host, const std::string& out_path, int64_t output_length, bool judged)
      : host_(host),
        out_path_(out_path),
        output_length_(output_length),
        wanted_(static_cast<size_t>(
            std::clamp<int64_t>(output_length, 0, static_cast<int64_t>(kContentSampleBytes)))),
        done_(!judged) {
    if (!done_) sample_.reserve(wanted_);
  }

  // Takes the next restored bytes, in order. Once the sample is complete it is judged, the
  // warning is posted when the content does not fit the name, and the host is asked whether the
  // job stops there: true when it does. Bytes past the sample are ignored; an empty call judges
  // an output shorter than the sample once all of it was taken.
  bool Take(std::span<const uint8_t> bytes) {
    if (done_) return false;
    const size_t room = wanted_ - sample_.size();
    sample_.insert(sample_.end(), bytes.begin(),
                   bytes.begin() + static_cast<ptrdiff_t>(std::min(room, bytes.size())));
    if (sample_.size() < wanted_) return false;
    done_ = true;
    warned_ = CheckContent(out_path_, sample_, output_length_) == ContentVerdict::kImplausible;
    std::vector<uint8_t>().swap(sample_);
    if (!warned_) return false;
    PostWarning();
    return host_.StopAtContentWarning();
  }
  // Takes one restored block (8 bytes, little-endian).
  bool TakeBlock(int64_t block) {
    if (done_) return false;
    std::array<uint8_t, 8> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(block >> (8 * i));
    return Take(bytes);
  }

  bool warned() const { return warned_; }
  void PostWarning() {
    const ContentWarning warning = ContentWarningFor(LastExtension(out_path_));
    host_.PostNotice(warning.french, warning.english);
  }

 private:
  JobHost& host_;
  const std::string& out_path_;
  int64_t output_length_;
  size_t wanted_;
  std::vector<uint8_t> sample_;
  bool done_;
  bool warned_ = false;
};

// What both forms of the body loop share.
struct BodyLoop {
  NumberedFiles& files;
  ProgressReporter& progress;
  int64_t quad_count;
  int64_t file_length;
  int64_t& needed;  // bytes the body and tail need, growing by one per chaff byte
  EarlyContentCheck& content;
};

// How the body ends when the host stops the job at the content warning (already posted).
constexpr BodyEnd kStoppedAtWarning{JobStatus::kNotLikeItsName, nullptr};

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
    if (loop.content.TakeBlock(decrypted.plain)) return kStoppedAtWarning;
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
    const std::span<const uint8_t> restored(out.get() + out_length, static_cast<size_t>(8 * done));
    out_length += 8 * done;
    batch_index += static_cast<size_t>(done);
    k += done;
    if (done < run) {
      end = {JobStatus::kTruncated, &messages::kTruncated};
      break;
    }
    if (loop.content.Take(restored)) {
      end = kStoppedAtWarning;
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

}  // namespace

JobStatus DecryptionJob::Prepare(JobContext& context, const std::string& source_path) {
  prepared_ = false;
  return GuardAllocations(context.host, context.files, kDecryptSourceNumber,
                          [&] { return PrepareJob(context, source_path); });
}

JobStatus DecryptionJob::Run(JobContext& context, const OutputTarget& target,
                             int64_t estimated_seconds, int64_t job_start_ms) {
  return GuardAllocations(context.host, context.files, kDecryptSourceNumber,
                          [&] { return RunJob(context, target, estimated_seconds, job_start_ms); });
}

JobStatus DecryptionJob::PrepareJob(JobContext& context, const std::string& source_path) {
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
  if (!PasswordFitsDecryption(password.view())) {
    files.CloseNumber(kDecryptSourceNumber);
    Post(context.host, messages::kPasswordTooLong);
    return JobStatus::kPasswordTooLong;
  }
  const StopQuery stop = [&context] { return context.host.StopRequested(); };
  const PasswordMaterial* shared = SharedMaterialFor(context, password.view());
  header_ = shared != nullptr
                ? CheckHeader(files, kDecryptSourceNumber, *shared, context.generator, keys_, stop)
                : CheckHeader(files, kDecryptSourceNumber, password.view(), context.generator,
                              keys_, stop);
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
  body_start_ = files.PositionOf(kDecryptSourceNumber);
  body_head_.clear();
  prepared_ = true;
  return JobStatus::kCompleted;
}

DecryptionJob::RestoredStart DecryptionJob::RestoreStart(JobContext& context, int engine_level) {
  RestoredStart start;
  if (!prepared_) {
    start.status = JobStatus::kCannotRead;
    return start;
  }
  NumberedFiles& files = context.files;
  start.output_length = 8 * header_.quad_count + header_.tail_count;
  const auto wanted = static_cast<size_t>(
      std::min<int64_t>(start.output_length, static_cast<int64_t>(kContentSampleBytes)));
  const int64_t blocks = std::min<int64_t>(header_.quad_count, (wanted + 7) / 8);
  // The encrypted bytes those blocks may take (each with a chaff byte) and the tail, read once
  // and the file put back where Prepare left it.
  if (body_head_.empty()) {
    const int64_t room = std::min(kBlockRoom * blocks + 8, file_length_ - body_start_);
    body_head_.resize(static_cast<size_t>(std::max<int64_t>(room, 0)));
    files.SeekTo(kDecryptSourceNumber, body_start_);
    const int64_t got = files.ReadBlock(kDecryptSourceNumber, body_head_.data(), room);
    body_head_.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    files.SeekTo(kDecryptSourceNumber, body_start_);
  }
  // A copy of the generator: the prepared one stays where the header left it.
  RandomGenerator generator = context.generator;
  BlockTransform transform(keys_, generator);
  transform.StartBlockLoop(engine_level);
  const NumberedKeys key_files(files);
  transform.SetUpKeyStreams(key_files.sources(), context.host.PasswordLength(), engine_level);

  start.bytes.reserve(static_cast<size_t>(8 * blocks) + 8);
  size_t at = 0;
  for (int64_t k = 0; k < blocks; ++k) {
    if (at + 8 > body_head_.size()) {
      start.status = JobStatus::kTruncated;
      return start;
    }
    int64_t cipher = 0;
    for (size_t i = 0; i < 8; ++i) cipher |= int64_t{body_head_[at + i]} << (8 * i);
    at += 8;
    const BlockTransform::Decrypted decrypted = transform.DecryptBlock(cipher);
    for (size_t i = 0; i < 8; ++i)
      start.bytes.push_back(static_cast<uint8_t>(decrypted.plain >> (8 * i)));
    if (decrypted.skip_chaff) ++at;
  }
  // An output shorter than the sample ends with its tail, stored as it is.
  if (start.bytes.size() < wanted) {
    const size_t tail = wanted - start.bytes.size();
    if (at + tail > body_head_.size()) {
      start.status = JobStatus::kTruncated;
      return start;
    }
    start.bytes.insert(start.bytes.end(), body_head_.begin() + static_cast<ptrdiff_t>(at),
                       body_head_.begin() + static_cast<ptrdiff_t>(at + tail));
  }
  start.bytes.resize(wanted);
  return start;
}

JobStatus DecryptionJob::RunJob(JobContext& context, const OutputTarget& target,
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
  const bool to_standard_output = target.standard_output();
  const std::string& out_path = target.path();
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
  if (const JobStatus begun = BeginOutput(output, target, host); begun != JobStatus::kCompleted) {
    files.CloseNumber(kDecryptSourceNumber);
    return begun;
  }
  // A standard output that is the encrypted file or a key file (a shell's ">>" onto it) would
  // have the plaintext appended to it: refused before anything is written.
  if (to_standard_output) {
    for (const int input : {kDecryptSourceNumber, kRedKeyNumber, kGreenKeyNumber, kBlueKeyNumber}) {
      if (files.SameFile(kDecryptOutputNumber, input)) {
        output.Abort();
        files.CloseNumber(kDecryptSourceNumber);
        Post(host, messages::kCannotCreate);
        return JobStatus::kOutputIsSource;
      }
    }
  }
  // A restored file is private by default: the encrypted file's owner permissions only.
  output.TakeAccessFrom(kDecryptSourceNumber, OutputFile::NewFileAccess::kOwnerOnly);
  // `notice` is none when the message is already posted.
  auto fail = [&](JobStatus status, const Notice* notice) {
    output.Abort();
    files.CloseNumber(kDecryptSourceNumber);
    if (notice != nullptr) Post(host, *notice);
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
  EarlyContentCheck content(host, out_path, 8 * header_.quad_count + header_.tail_count,
                            !to_standard_output);
  BodyLoop loop{files, progress, header_.quad_count, file_length_, needed, content};
  const BodyEnd body =
      block_loop_.reference || !BlockMaskMaker::Supports(transform)
          ? DecryptBodyOneByOne(loop, transform)
          : DecryptBodyAhead(loop, transform, context.generator, block_loop_.pipeline);
  if (body.status != JobStatus::kCompleted) return fail(body.status, body.notice);
  host.ShowEngineLevel(host.EngineLevel());
  host.SetJobProgress(header_.quad_count - 1);
  if (needed > file_length_) return fail(JobStatus::kTruncated, &messages::kTruncated);

  // The tail: the bytes after the body are the last source bytes, unchanged.
  std::array<uint8_t, 8> tail{};
  if (header_.tail_count > 0) {
    const int64_t group = files.ReadInt64(kDecryptSourceNumber);
    for (int64_t t = 0; t < header_.tail_count; ++t) {
      tail[static_cast<size_t>(t)] = static_cast<uint8_t>(group >> (8 * t));
      files.WriteInt8(kDecryptOutputNumber, tail[static_cast<size_t>(t)]);
    }
  }
  // A failed read delivers zeros, and so does a read past the end of a file cut short meanwhile:
  // checked once every byte, the tail's included, has been read.
  if (files.HasFailed(kDecryptSourceNumber) ||
      files.LengthOf(kDecryptSourceNumber) != file_length_) {
    return fail(JobStatus::kTruncated, &messages::kTruncated);
  }
  // An output shorter than the sample is judged now that all of it is restored.
  if (content.Take(std::span(tail).first(static_cast<size_t>(header_.tail_count)))) {
    return fail(JobStatus::kNotLikeItsName, nullptr);
  }
  if (const Notice* key = FailedKeyNotice(files)) return fail(JobStatus::kCannotRead, key);
  if (host.StopRequested()) return fail(JobStatus::kStopped, &messages::kStopped);
  files.CloseNumber(kDecryptSourceNumber);

  if (const JobStatus committed = CommitOutput(output, host); committed != JobStatus::kCompleted) {
    return committed;
  }
  progress.FinishJob(JobKind::kDecryption, job_start_ms, target);
  // The warning, posted as soon as it was known, once more after the report, with the tones.
  content_warning_ = content.warned();
  if (content_warning_) {
    content.PostWarning();
    ErrorBeep(host);
  }
  return JobStatus::kCompleted;
}

}  // namespace corvane
