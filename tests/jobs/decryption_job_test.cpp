// The decryption job: the golden files through the job, the header refusal, truncated files,
// stops and outputs that cannot be written. A failure never leaves a file or touches an existing
// one.
#include "jobs/decryption_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "jobs/content_check.h"
#include "jobs/encryption_job.h"
#include "support/fake_job_host.h"
#include "support/golden.h"
#include "support/golden_rig.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::FakeJobHost;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

using Rig = testing::JobRig;

// Runs every golden case through Prepare and Run into a new file, then checks the result against
// the source byte for byte. It also checks what the fake host recorded: the engine level shown
// twice, the progress maximum, the two end tones and the taskbar returned to no progress.
TEST(DecryptionJob, GoldenFilesThroughTheJob) {
  for (const testing::GoldenCase& c : testing::LoadGoldenCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Rig rig;
    ASSERT_TRUE(testing::SetUpAsGolden(rig, c));
    DecryptionJob job;
    ASSERT_EQ(job.Prepare(rig.context, c.cv3), JobStatus::kCompleted);
    // Prepare alone fixes the block count, before any output exists.
    EXPECT_EQ(job.quad_count(), c.quads);
    ASSERT_EQ(job.Run(rig.context, testing::NewFile(dir / "out"), 0, 0), JobStatus::kCompleted);
    EXPECT_TRUE(ReadFileBytes(dir / "out") == ReadFileBytes(c.source));
    EXPECT_EQ(rig.host.shown_levels, (std::vector<int>{c.engine, c.engine}));
    // The maximum is one less than the block count, so case5's 512 blocks give 511.
    EXPECT_EQ(rig.host.progress_maximum, c.quads - 1);
    EXPECT_EQ(rig.host.beeps, (std::vector<std::pair<int, int>>{{1800, 100}, {1800, 90}}));
    EXPECT_EQ(rig.host.taskbar_states.back(), TaskbarState::kNoProgress);
  }
}

// A wrong password is caught by Prepare itself, so Run is never reached. The test expects two
// distinct tones and exactly one line in each language.
TEST(DecryptionJob, WrongPasswordBeepsAndCreatesNothing) {
  const auto cases = testing::LoadGoldenCases();
  TempDir dir;
  Rig rig;
  rig.host.password = u"not the password";
  DecryptionJob job;
  EXPECT_EQ(job.Prepare(rig.context, cases[3].cv3), JobStatus::kBadPassword);
  EXPECT_EQ(rig.host.beeps, (std::vector<std::pair<int, int>>{{500, 100}, {1500, 200}}));
  EXPECT_EQ(rig.host.french_lines,
            std::vector<std::string>{"Fichier non crypté ou mot de passe incorrect !"});
  EXPECT_EQ(rig.host.english_lines,
            std::vector<std::string>{"Unencrypted file or incorrect password !"});
  // File number 0 is where these tests look for the encrypted file after a failed Prepare: it must
  // be closed again.
  EXPECT_FALSE(rig.files.IsOpenNumber(0));
  EXPECT_TRUE(dir.Entries().empty());
}

// A password past the key preparation limit, and an allocation that fails during the check: a
// failed job with its message, the encrypted file closed, nothing created.
TEST(DecryptionJob, UnservablePasswordAndAllocationFailureCreateNothing) {
  const auto cases = testing::LoadGoldenCases();
  struct Case {
    std::u16string password;
    bool out_of_memory;
    JobStatus status;
    std::string english;
  };
  // The first case's 65537 characters pass the key preparation limit. The second case uses an
  // ordinary password, but the host makes an allocation fail during the check.
  for (const Case& c : {Case{std::u16string(65537, u'a'), false, JobStatus::kPasswordTooLong,
                             "Password too long !"},
                        Case{u"secret", true, JobStatus::kOutOfMemory,
                             "Not enough memory : operation abandoned !"}}) {
    SCOPED_TRACE(c.english);
    TempDir dir;
    Rig rig;
    rig.host.password = c.password;
    rig.host.out_of_memory_at_password = c.out_of_memory;
    DecryptionJob job;
    EXPECT_EQ(job.Prepare(rig.context, cases[3].cv3), c.status);
    EXPECT_EQ(rig.host.english_lines, std::vector<std::string>{c.english});
    EXPECT_FALSE(rig.files.IsOpenNumber(0));
    // A failed Prepare leaves the job unprepared, so a later Run has nothing to act on.
    EXPECT_FALSE(job.prepared());
    EXPECT_TRUE(dir.Entries().empty());
  }
}

// One job object is reused: a Prepare that failed does not stop the next one from being tried.
TEST(DecryptionJob, MissingOrUnreadableSource) {
  TempDir dir;
  Rig rig;
  DecryptionJob job;
  EXPECT_EQ(job.Prepare(rig.context, dir / "missing.cv3"), JobStatus::kCannotRead);
  std::filesystem::create_directory(dir / "folder.cv3");
  // A folder with the right extension is refused like a missing file, with the same message.
  EXPECT_EQ(job.Prepare(rig.context, dir / "folder.cv3"), JobStatus::kCannotRead);
  EXPECT_EQ(rig.host.english_lines,
            (std::vector<std::string>{"Can not read the file...", "Can not read the file..."}));
  EXPECT_EQ(rig.host.french_lines.front(), "Lecture du fichier impossible...");
  // Unlike a wrong password, an unreadable source gives no tones.
  EXPECT_TRUE(rig.host.beeps.empty());
}

// Golden case 6 (no key, engine 17, 250 blocks, 249 chaff bytes, no tail) cut at several points.
TEST(DecryptionJob, TruncatedFilesFailWithoutOutput) {
  const testing::GoldenCase c = testing::LoadGoldenCases()[5];
  ASSERT_EQ(c.name, "case6");
  const std::string whole = ReadFileBytes(c.cv3);
  // For case6, with 250 blocks, 249 chaff bytes and no tail, this is c.h + 24 + 2000 + 249 = c.h +
  // 2273.
  const auto body_end = static_cast<size_t>(c.h + 24 + 8 * c.quads + c.chaff + c.tail);
  struct Cut {
    size_t length;
    JobStatus prepared;  // kCompleted: the header check passes and the job finds the gap
  };
  // Together these rows show where each check happens. Prepare refuses only when a block byte is
  // missing: c.h + 2024 passes and c.h + 2023 does not. A cut that loses only chaff passes
  // Prepare, and Run finds the gap.
  const Cut cuts[] = {
      {body_end, JobStatus::kCompleted},  // no trailer at all: still complete
      {body_end - 1, JobStatus::kCompleted},
      {static_cast<size_t>(c.h + 24 + 8 * c.quads), JobStatus::kCompleted},
      {static_cast<size_t>(c.h + 24 + 8 * c.quads - 1), JobStatus::kTruncated},
      {static_cast<size_t>(c.h + 100), JobStatus::kTruncated},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.length);
    TempDir dir;
    WriteFileBytes(dir / "cut.cv3", whole.substr(0, cut.length));
    Rig rig;
    // Case6 uses no key file, so the password and engine level are all the rig needs.
    ASSERT_TRUE(FromUtf8(ReadFileBytes(c.pw), rig.host.password));
    rig.host.engine_level = c.engine;
    DecryptionJob job;
    const JobStatus prepared = job.Prepare(rig.context, dir / "cut.cv3");
    ASSERT_EQ(prepared, cut.prepared);
    JobStatus status = prepared;
    if (prepared == JobStatus::kCompleted)
      status = job.Run(rig.context, testing::NewFile(dir / "cut"), 0, 0);
    // Only the full body restores the source: the trailer is never read, so its absence changes
    // nothing.
    if (cut.length >= body_end) {
      EXPECT_EQ(status, JobStatus::kCompleted);
      EXPECT_TRUE(ReadFileBytes(dir / "cut") == ReadFileBytes(c.source));
    } else {
      EXPECT_EQ(status, JobStatus::kTruncated);
      EXPECT_TRUE(rig.host.Posted("Incomplete or damaged encrypted file !"));
      // The run that failed left no output file beside the cut input.
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"cut.cv3"});
    }
  }
}

// All three runs use one folder and try to overwrite existing files. The checks at the end prove
// that the stop and both refusals left every file as it was.
TEST(DecryptionJob, StopAndUnwritableOutputsKeepExistingFiles) {
  const testing::GoldenCase c = testing::LoadGoldenCases()[5];
  TempDir dir;
  std::filesystem::copy_file(c.cv3, dir / "data.cv3");
  WriteFileBytes(dir / "data", "existing");
  {
    SCOPED_TRACE("escape");
    Rig rig;
    ASSERT_TRUE(FromUtf8(ReadFileBytes(c.pw), rig.host.password));
    // The job stops at the second refresh, after Prepare, and while "data" is being replaced.
    rig.host.escape_at_snapshot = 2;
    DecryptionJob job;
    ASSERT_EQ(job.Prepare(rig.context, dir / "data.cv3"), JobStatus::kCompleted);
    EXPECT_EQ(job.Run(rig.context, testing::Replacing(dir / "data"), 0, 0), JobStatus::kStopped);
    EXPECT_TRUE(rig.host.Posted("Stopped by the user !"));
    // A stop is reported by a message only, with no end tones.
    EXPECT_TRUE(rig.host.beeps.empty());
  }
  {
    SCOPED_TRACE("the encrypted file itself as the output");
    Rig rig;
    ASSERT_TRUE(FromUtf8(ReadFileBytes(c.pw), rig.host.password));
    DecryptionJob job;
    ASSERT_EQ(job.Prepare(rig.context, dir / "data.cv3"), JobStatus::kCompleted);
    // Writing over the encrypted file that is being read is refused as a creation failure.
    EXPECT_EQ(job.Run(rig.context, testing::Replacing(dir / "data.cv3"), 0, 0),
              JobStatus::kCannotCreate);
    EXPECT_TRUE(rig.host.Posted("Creating the impossible file..."));
  }
  {
    SCOPED_TRACE("a folder as the output");
    Rig rig;
    ASSERT_TRUE(FromUtf8(ReadFileBytes(c.pw), rig.host.password));
    std::filesystem::create_directory(dir / "sub");
    DecryptionJob job;
    ASSERT_EQ(job.Prepare(rig.context, dir / "data.cv3"), JobStatus::kCompleted);
    EXPECT_EQ(job.Run(rig.context, testing::Replacing(dir / "sub"), 0, 0),
              JobStatus::kCannotCreate);
    // The folder is removed so that the final entry list shows only the two files.
    std::filesystem::remove(dir / "sub");
  }
  EXPECT_EQ(ReadFileBytes(dir / "data"), "existing");
  EXPECT_EQ(ReadFileBytes(dir / "data.cv3"), ReadFileBytes(c.cv3));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"data", "data.cv3"}));
}

// The first restored bytes made in memory are the source's, for the setting used; another setting
// gives other bytes; and neither moves the prepared job, which then restores the whole file.
TEST(DecryptionJob, RestoredStartIsTheSourceStartAndLeavesTheJobPrepared) {
  for (const testing::GoldenCase& c : testing::LoadGoldenCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Rig rig;
    ASSERT_TRUE(testing::SetUpAsGolden(rig, c));
    const std::string source = ReadFileBytes(c.source);
    // Only the first kContentSampleBytes of the source are restored in memory. Output_length still
    // reports the full size.
    const std::string head = source.substr(0, kContentSampleBytes);
    DecryptionJob job;
    ASSERT_EQ(job.Prepare(rig.context, c.cv3), JobStatus::kCompleted);
    // The modulo keeps the other setting within 0..kEngineLevelMax: 17 gives 18, and the maximum
    // wraps to 0.
    const int other = (c.engine + 1) % (kEngineLevelMax + 1);
    // The wrong setting is tried first, so the correct result below also shows that the earlier
    // call left the job unchanged.
    const DecryptionJob::RestoredStart wrong = job.RestoreStart(rig.context, other);
    const DecryptionJob::RestoredStart right = job.RestoreStart(rig.context, c.engine);
    ASSERT_EQ(right.status, JobStatus::kCompleted);
    EXPECT_EQ(right.output_length, static_cast<int64_t>(source.size()));
    EXPECT_TRUE(std::string(right.bytes.begin(), right.bytes.end()) == head);
    ASSERT_EQ(wrong.status, JobStatus::kCompleted);
    // A wrong setting still restores a start of the same length. Only its bytes differ.
    ASSERT_EQ(wrong.bytes.size(), head.size());
    // Sources under one block are stored in clear: every setting restores them.
    if (c.quads > 0) {
      EXPECT_FALSE(std::string(wrong.bytes.begin(), wrong.bytes.end()) == head);
    }
    // After both in-memory restores, the full run still reproduces the source exactly.
    ASSERT_EQ(job.Run(rig.context, testing::NewFile(dir / "out"), 0, 0), JobStatus::kCompleted);
    EXPECT_TRUE(ReadFileBytes(dir / "out") == source);
  }
}

// A file cut short after its header was checked: the chaff bytes of its blocks are missing, and
// the start, like the whole job, is refused as truncated.
TEST(DecryptionJob, RestoredStartOfACutFile) {
  // The file keeps every block but loses all chaff and everything after it. By the earlier cut
  // table, Prepare accepts this length.
  const testing::GoldenCase c = testing::LoadGoldenCases()[5];
  ASSERT_EQ(c.name, "case6");
  TempDir dir;
  WriteFileBytes(dir / "cut.cv3",
                 ReadFileBytes(c.cv3).substr(0, static_cast<size_t>(c.h + 24 + 8 * c.quads)));
  Rig rig;
  ASSERT_TRUE(FromUtf8(ReadFileBytes(c.pw), rig.host.password));
  DecryptionJob job;
  ASSERT_EQ(job.Prepare(rig.context, dir / "cut.cv3"), JobStatus::kCompleted);
  // The start needs the chaff bytes that Prepare does not check, so RestoreStart fails the same
  // way Run would, without writing anything.
  EXPECT_EQ(job.RestoreStart(rig.context, c.engine).status, JobStatus::kTruncated);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"cut.cv3"});
}

}  // namespace
}  // namespace corvane
