#include "jobs/encryption_job.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/block_masks.h"
#include "engine/file_format.h"
#include "engine/key_schedule.h"
#include "engine/mask_pipeline.h"
#include "engine/transform.h"
#include "jobs/messages.h"
#include "jobs/naming.h"
#include "jobs/password_limit.h"
#include "jobs/progress_report.h"
#include "runtime/output_file.h"
#include "runtime/platform_clock.h"

namespace corvane {
namespace {

// Source bytes read per chunk: a whole number of blocks.
constexpr int64_t kChunkBytes = 1 << 20;
constexpr int64_t kPageBytes = 4096;
// Noise bytes made between two asks of the host's stop request, and made at a time.
constexpr int64_t kNoiseBytesPerStopQuery = int64_t{1} << 16;
constexpr int64_t kNoisePieceBytes = 4096;

void Post(JobHost& host, const Notice& notice) {
  host.PostNotice(notice.french, notice.english);
}

JobStatus Fail(JobHost& host, OutputFile& output, NumberedFiles& files, JobStatus status,
               const Notice& notice) {
  files.CloseNumber(kEncryptSourceNumber);
  output.Abort();
  Post(host, notice);
  return status;
}

// How the body ended: kCompleted when every block was written, else the failure and its notice.
struct BodyEnd {
  JobStatus status = JobStatus::kCompleted;
  const Notice* notice = nullptr;
};

// The body, streamed: whole blocks are read a chunk at a time (the chunk after the last whole
// block holds the tail bytes), each block goes through the transform and is written with its
// chaff byte. This is the reference for EncryptBodyAhead.
BodyEnd EncryptBodyOneByOne(NumberedFiles& files, ProgressReporter& progress,
                            BlockTransform& transform, int64_t quad_count) {
  std::vector<uint8_t> chunk(static_cast<size_t>(kChunkBytes));
  int64_t chunk_blocks = 0;
  int64_t chunk_index = 0;
  for (int64_t k = 0; k < quad_count; ++k) {
    if (progress.RefreshProgress(k)) return {JobStatus::kStopped, &messages::kStopped};
    if (chunk_index == chunk_blocks) {
      const int64_t want = std::min<int64_t>(quad_count - k, kChunkBytes / 8) * 8;
      if (files.ReadBlock(kEncryptSourceNumber, chunk.data(), want) != want) {
        return {JobStatus::kSourceChanged, &messages::kSourceChanged};
      }
      if (files.HasFailed(kEncryptOutputNumber)) {
        return {JobStatus::kWriteFailed, &messages::kWriteFailed};
      }
      chunk_blocks = want / 8;
      chunk_index = 0;
    }
    const int64_t plain = LoadBlock(chunk.data() + chunk_index * 8);
    ++chunk_index;
    const auto encrypted = transform.EncryptBlock(plain);
    files.WriteInt64(kEncryptOutputNumber, encrypted.cipher);
    if (encrypted.has_chaff) files.WriteInt8(kEncryptOutputNumber, encrypted.chaff_byte);
  }
  return {};
}

// The same body with the masks made ahead: the same chunks, read at the same blocks, the same
// refreshes and checks at the same blocks, the same bytes out. The output of a chunk is written
// in one piece before the next chunk is read (a write of 4096 bytes or more bypasses the file
// buffer), so a failed write is seen where the plain loop would see it at the latest.
BodyEnd EncryptBodyAhead(NumberedFiles& files, ProgressReporter& progress,
                         const BlockTransform& transform, RandomGenerator& generator,
                         int64_t quad_count, const MaskPipeline::Options& options) {
  if (quad_count == 0) return {};
  MaskPipeline masks(transform, generator, quad_count, options);
  WriteBackStarter write_back(files, kEncryptOutputNumber);
  ChaffRule rule(transform.selector_divisor(), transform.chaff_counter());
  ChaffWriter chaff = transform.chaff_writer();
  // Buffers as large as the source needs, up to a chunk, left uninitialised: on small sources the
  // first touch of fresh memory would cost more than the work.
  const int64_t chunk_bytes = std::min(kChunkBytes, 8 * quad_count);
  const std::unique_ptr<uint8_t[]> chunk(new uint8_t[static_cast<size_t>(chunk_bytes)]);
  const std::unique_ptr<uint8_t[]> out(
      new uint8_t[static_cast<size_t>(chunk_bytes / 8 * 9 + kPageBytes)]);
  int64_t out_length = 0;
  // Where the next piece lands in the output (after the header). Pieces are cut to end on a page
  // boundary of the file, the rest carried over to the next piece: the kernel fills whole pages
  // faster than ragged ones, and a page handed to the disk while partly written would make the
  // next write into it wait.
  int64_t out_position = files.PositionOf(kEncryptOutputNumber);
  int64_t chunk_blocks = 0;
  int64_t chunk_index = 0;
  std::span<const int64_t> batch;
  size_t batch_index = 0;

  BodyEnd end;
  int64_t k = 0;
  while (k < quad_count) {
    if (progress.RefreshProgress(k)) {
      end = {JobStatus::kStopped, &messages::kStopped};
      break;
    }
    if (chunk_index == chunk_blocks) {
      const int64_t carried = (out_position + out_length) % kPageBytes;
      if (out_length > carried) {
        files.WriteBlock(kEncryptOutputNumber, out.get(), out_length - carried);
        write_back.Written();
        std::memmove(out.get(), out.get() + out_length - carried, static_cast<size_t>(carried));
        out_position += out_length - carried;
        out_length = carried;
      }
      const int64_t want = std::min<int64_t>(quad_count - k, kChunkBytes / 8) * 8;
      if (files.ReadBlock(kEncryptSourceNumber, chunk.get(), want) != want) {
        end = {JobStatus::kSourceChanged, &messages::kSourceChanged};
        break;
      }
      if (files.HasFailed(kEncryptOutputNumber)) {
        end = {JobStatus::kWriteFailed, &messages::kWriteFailed};
        break;
      }
      chunk_blocks = want / 8;
      chunk_index = 0;
    }
    if (batch_index == batch.size()) {
      batch = masks.Next().masks;
      batch_index = 0;
    }
    // A run: block k, whose refresh was just made, and the blocks after it in the same chunk and
    // batch whose refresh calls are quiet.
    const int64_t run =
        std::min({chunk_blocks - chunk_index, static_cast<int64_t>(batch.size() - batch_index),
                  1 + progress.QuietCallsAhead()});
    progress.SkipQuietCalls(run - 1);
    out_length += EncryptBlocks(chunk.get() + 8 * chunk_index, batch.data() + batch_index, run,
                                rule, chaff, out.get() + out_length, options.vectors);
    chunk_index += run;
    batch_index += static_cast<size_t>(run);
    k += run;
  }
  if (end.status == JobStatus::kCompleted && out_length > 0) {
    files.WriteBlock(kEncryptOutputNumber, out.get(), out_length);
  }
  masks.Finish(k, generator);
  return end;
}

JobStatus RunEncryption(JobContext& context, const EncryptionRequest& request,
                        const BlockLoopOptions& block_loop) {
  NumberedFiles& files = context.files;
  RandomGenerator& generator = context.generator;
  JobHost& host = context.host;
  const std::function<uint32_t()> ticks =
      request.ticks ? request.ticks : std::function<uint32_t()>(TickCount32);

  // An encrypted file is written to a file only: its body is laid out by its position in it.
  if (request.target.standard_output()) {
    Post(host, messages::kCannotCreate);
    return JobStatus::kCannotCreate;
  }
  const std::string& out_path = request.target.path();
  // Writing the output over the source would destroy it: refused before anything happens.
  if (SameFile(host.SourcePath(), out_path)) {
    Post(host, messages::kCannotCreate);
    return JobStatus::kOutputIsSource;
  }

  // A key whose file is gone or changed since it was chosen is one the user may no longer have.
  if (const Notice* key = FailedKeyNotice(files)) {
    Post(host, *key);
    return JobStatus::kCannotRead;
  }

  OutputFile output(files, kEncryptOutputNumber);
  if (const JobStatus begun = BeginOutput(output, request.target, host);
      begun != JobStatus::kCompleted) {
    return begun;
  }
  const int64_t job_start = host.Milliseconds();

  const StopQuery stop = [&host] { return host.StopRequested(); };
  KeySchedule keys;
  {
    // The job's copy of the password lives only for the preparation (and is wiped then); the
    // key schedule keeps its own until the job key is expanded.
    const SecretText password = TakeSecret(host.PasswordText());
    if (password.empty()) {
      return Fail(host, output, files, JobStatus::kEmptyPassword, messages::kEnterFileAndPassword);
    }
    if (!PasswordFitsEncryption(password.view())) {
      return Fail(host, output, files, JobStatus::kPasswordTooLong, messages::kPasswordTooLong);
    }
    if (const PasswordMaterial* shared = SharedMaterialFor(context, password.view())) {
      keys.UsePasswordMaterial(*shared);
    } else if (!keys.PreparePassword(password.view(), stop)) {
      return Fail(host, output, files, JobStatus::kStopped, messages::kStopped);
    }
  }

  // Noise bytes, written as they are made; the chaff rule reads them back later.
  const std::span<const int8_t> fixed_noise = request.fixed_noise != nullptr
                                                  ? std::span<const int8_t>(*request.fixed_noise)
                                                  : std::span<const int8_t>();
  StartNoise noise(keys, generator, ticks, keys.password_sum(), fixed_noise);
  {
    std::vector<int8_t> piece(static_cast<size_t>(kNoisePieceBytes));
    while (noise.made() < noise.count()) {
      if (noise.made() > 0 && noise.made() % kNoiseBytesPerStopQuery == 0 && stop()) {
        return Fail(host, output, files, JobStatus::kStopped, messages::kStopped);
      }
      const auto length =
          static_cast<size_t>(std::min(kNoisePieceBytes, noise.count() - noise.made()));
      noise.Make(std::span<int8_t>(piece).first(length));
      files.WriteBlock(kEncryptOutputNumber, piece.data(), static_cast<int64_t>(length));
    }
  }
  keys.ReadNoiseValues(noise.kept());
  for (int64_t i = 1; i <= keys.filler_count(); ++i) {
    files.WriteInt8(kEncryptOutputNumber, FillerByte(noise.kept(), noise.count(), i, generator));
  }

  // The job seed: the next entry of the seed table, replaced there by its masked form.
  const int64_t job_seed = context.random_table.TakeNext();
  if (!keys.ExpandJobKey(job_seed, generator, stop)) {
    return Fail(host, output, files, JobStatus::kStopped, messages::kStopped);
  }
  const int64_t seed_quad = job_seed ^ keys.seed_mask();
  files.WriteInt64(kEncryptOutputNumber, seed_quad);
  context.random_table.ReplaceCurrent(seed_quad);

  const std::string source_path = host.SourcePath();
  if (!files.OpenForReading(kEncryptSourceNumber, source_path)) {
    const bool in_use = files.LastOpenFailure() == OpenFailure::kInUse;
    return Fail(host, output, files, in_use ? JobStatus::kInUse : JobStatus::kCannotRead,
                SourceOpenNotice(files, messages::kEncryptCannotRead));
  }
  if (SameFile(source_path, out_path)) {
    return Fail(host, output, files, JobStatus::kOutputIsSource, messages::kCannotCreate);
  }

  // The encrypted copy is as private as its source.
  output.TakeAccessFrom(kEncryptSourceNumber, OutputFile::NewFileAccess::kLikeSource);

  ProgressReporter progress(host);
  progress.PostWaitingTime(JobKind::kEncryption, request.estimated_seconds);

  const int64_t source_length = files.LengthOf(kEncryptSourceNumber);
  const SourceShape shape = ShapeOf(source_length);
  files.WriteInt64(kEncryptOutputNumber, shape.quad_count ^ keys.NextCountMask(generator));
  files.WriteInt64(kEncryptOutputNumber, shape.tail_count ^ keys.NextTailMask(generator));
  keys.BuildJoinedWords();

  progress.StartProgress(shape.quad_count);
  const int level = host.EngineLevel();
  BlockTransform transform(keys, generator);
  transform.StartBlockLoop(level);
  transform.SetChaffSource(noise.kept(), noise.count(), &noise);
  host.ShowEngineLevel(level);
  const NumberedKeys key_files(files);
  transform.SetUpKeyStreams(key_files.sources(), host.PasswordLength(), host.EngineLevel());

  const BodyEnd body = block_loop.reference || !BlockMaskMaker::Supports(transform)
                           ? EncryptBodyOneByOne(files, progress, transform, shape.quad_count)
                           : EncryptBodyAhead(files, progress, transform, generator,
                                              shape.quad_count, block_loop.pipeline);
  if (body.status != JobStatus::kCompleted) {
    return Fail(host, output, files, body.status, *body.notice);
  }
  host.ShowEngineLevel(host.EngineLevel());
  host.SetJobProgress(shape.quad_count - 1);

  uint8_t tail[8] = {};
  if (shape.tail_count > 0 &&
      files.ReadBlock(kEncryptSourceNumber, tail, shape.tail_count) != shape.tail_count) {
    return Fail(host, output, files, JobStatus::kSourceChanged, messages::kSourceChanged);
  }
  // The file read must be the one whose length was written: nothing may have been added to it.
  uint8_t extra = 0;
  if (files.ReadBlock(kEncryptSourceNumber, &extra, 1) != 0 ||
      files.LengthOf(kEncryptSourceNumber) != source_length ||
      files.HasFailed(kEncryptSourceNumber)) {
    return Fail(host, output, files, JobStatus::kSourceChanged, messages::kSourceChanged);
  }
  if (const Notice* key = FailedKeyNotice(files)) {
    return Fail(host, output, files, JobStatus::kCannotRead, *key);
  }
  files.CloseNumber(kEncryptSourceNumber);
  for (int64_t t = 0; t < shape.tail_count; ++t) files.WriteInt8(kEncryptOutputNumber, tail[t]);

  // The trailer: noise from the next seed of the table, never read back.
  generator.SeedRandom(context.random_table.TakeNext());
  NoiseMaker trailer_maker(keys, generator, ticks);
  trailer_maker.StartTrailerCursor();
  const int64_t trailer_count = generator.Random(kMaxTrailerCount - 1) + 1;
  std::vector<int8_t> trailer(static_cast<size_t>(trailer_count));
  trailer_maker.Fill(trailer);
  files.WriteBlock(kEncryptOutputNumber, trailer.data(), trailer_count);
  if (stop()) return Fail(host, output, files, JobStatus::kStopped, messages::kStopped);

  if (const JobStatus committed = CommitOutput(output, host); committed != JobStatus::kCompleted) {
    return committed;
  }
  progress.FinishJob(JobKind::kEncryption, job_start, request.target);
  return JobStatus::kCompleted;
}

}  // namespace

JobStatus RunEncryptionJob(JobContext& context, const EncryptionRequest& request,
                           const BlockLoopOptions& block_loop) {
  return GuardAllocations(context.host, context.files, kEncryptSourceNumber,
                          [&] { return RunEncryption(context, request, block_loop); });
}

}  // namespace corvane
