// The encryption job against the golden files (byte for byte where the format is deterministic),
// round trips through both jobs, and every way the job can fail: no failure may leave a file
// behind, damage an existing one, or be reported as a success.
#include "jobs/encryption_job.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "jobs/decryption_job.h"
#include "support/fake_job_host.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::FakeJobHost;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

using Rig = testing::JobRig;

JobStatus Encrypt(Rig& rig, const std::string& source, const std::string& out) {
  rig.host.source_path = source;
  return RunEncryptionJob(rig.context, {testing::Replacing(out), 0, {}, nullptr});
}

JobStatus Decrypt(Rig& rig, const std::string& source, const std::string& out) {
  DecryptionJob job;
  const JobStatus prepared = job.Prepare(rig.context, source);
  if (prepared != JobStatus::kCompleted) return prepared;
  return job.Run(rig.context, testing::Replacing(out), 0, 0);
}

TEST(EncryptionJobGolden, WritesTheGoldenBytesFromTheSameSeedAndNoise) {
  for (const testing::GoldenCase& c : testing::LoadGoldenCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Rig rig;
    ASSERT_TRUE(FromUtf8(ReadFileBytes(c.pw), rig.host.password));
    rig.host.engine_level = c.engine;
    if (!c.red.empty()) {
      ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber, c.red));
    }
    if (!c.green.empty()) {
      ASSERT_TRUE(rig.files.OpenForReading(kGreenKeyNumber, c.green));
    }
    if (!c.blue.empty()) {
      ASSERT_TRUE(rig.files.OpenForReading(kBlueKeyNumber, c.blue));
    }
    rig.table.set_entry(1, c.job_seed);

    const std::string golden = ReadFileBytes(c.cv3);
    KeySchedule keys;
    keys.PreparePassword(rig.host.password);
    const auto noise_count = static_cast<size_t>(keys.password_sum());
    const std::vector<int8_t> noise(golden.begin(), golden.begin() + noise_count);

    rig.host.source_path = c.source;
    const std::string out = dir / "out.cv3";
    ASSERT_EQ(RunEncryptionJob(rig.context, {testing::Replacing(out), 0, {}, &noise}),
              JobStatus::kCompleted);
    const std::string written = ReadFileBytes(out);

    // Noise as given; filler random; then seed, counts, body with chaff and tail exactly.
    EXPECT_EQ(written.substr(0, noise_count), golden.substr(0, noise_count));
    const auto body_end = static_cast<size_t>(c.h + 24 + 8 * c.quads + c.chaff + c.tail);
    ASSERT_GE(written.size(), body_end + 1);
    EXPECT_TRUE(written.substr(c.h, body_end - c.h) == golden.substr(c.h, body_end - c.h));
    // The trailer is 1..32768 bytes.
    EXPECT_LE(written.size(), body_end + 32768);
    // The seed entry was replaced by the masked seed, and the trailer took the next entry.
    EXPECT_EQ(rig.table.cursor(), 2);
    EXPECT_EQ(rig.table.entry(1), c.job_seed ^ keys.seed_mask());
  }
}

// Every byte of the output, noise, filler and trailer included, is fixed by the generator's state,
// the seed table, the tick count and the inputs. Two jobs in a row (the second one's noise goes on
// from the first one's generator) with all of these fixed must write what the plain code wrote:
// the digests were taken from the job before its noise was folded 16 rounds at a time and before
// the password's material could be shared. The same bytes come out whether the jobs make the
// material themselves or take one made beforehand, and a shared one made from another password
// is not used; the decryption job takes it too.
TEST(EncryptionJob, WritesTheSameWholeFilesAsBeforeForTheSameSeedsAndTicks) {
  struct WholeFileCase {
    size_t size;
    const char* md5;
  };
  const WholeFileCase files[] = {
      {5000, "be9d03a0c757afaf3c1c08a8a1803cdf"},
      {70001, "423c450f6e3a387e241e66f98cc8c00b"},
  };
  const Text password = u"small files password";
  PasswordMaterial same;
  ASSERT_TRUE(same.Prepare(password));
  PasswordMaterial other;
  ASSERT_TRUE(other.Prepare(u"another password"));
  const struct {
    const char* name;
    const PasswordMaterial* shared;
  } sharing[] = {{"own material", nullptr}, {"shared", &same}, {"another's", &other}};

  for (const auto& way : sharing) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    Rig rig;
    rig.host.password = password;
    rig.host.engine_level = 17;
    rig.context.password_material = way.shared;
    rig.generator.SeedRandom(20261213);
    for (int i = 0; i < RandomTable::kSize; ++i) rig.table.set_entry(i, 0x9E3779B97F4A7C15LL * i);
    const auto ticks = [] { return 0x2468ACE0u; };
    unsigned seed = 40;
    for (const WholeFileCase& c : files) {
      SCOPED_TRACE("size " + std::to_string(c.size));
      const std::string source = testing::PatternBytes(c.size, seed++);
      WriteFileBytes(dir / "plain", source);
      rig.host.source_path = dir / "plain";
      ASSERT_EQ(
          RunEncryptionJob(rig.context, {testing::Replacing(dir / "plain.cv3"), 0, ticks, nullptr}),
          JobStatus::kCompleted);
      EXPECT_EQ(Md5HexAscii(ReadFileBytes(dir / "plain.cv3")), c.md5);
    }
    ASSERT_EQ(Decrypt(rig, dir / "plain.cv3", dir / "back"), JobStatus::kCompleted);
    EXPECT_TRUE(ReadFileBytes(dir / "back") == ReadFileBytes(dir / "plain"));
  }
}

struct RoundTripCase {
  size_t size;
  int engine;
  std::vector<size_t> key_sizes;  // one per colour in use, red first
};

TEST(EncryptionJob, RoundTripsThroughBothJobs) {
  std::vector<RoundTripCase> cases;
  const std::vector<std::vector<size_t>> key_sets = {{}, {1024}, {1024, 2051}, {1031, 1024, 4099}};
  const int engines[] = {0, 17, 63};
  size_t n = 0;
  for (size_t size : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 4096u, 4099u, 65539u, 300007u}) {
    cases.push_back({size, engines[n % 3], key_sets[n % 4]});
    ++n;
  }
  for (int engine : engines) {
    for (const auto& keys : key_sets) cases.push_back({1000, engine, keys});
  }
  unsigned seed = 1;
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " engine " + std::to_string(c.engine) +
                 " keys " + std::to_string(c.key_sizes.size()));
    TempDir dir;
    Rig rig;
    rig.table = RandomTable::Build(rig.generator);
    rig.host.engine_level = c.engine;
    for (size_t k = 0; k < c.key_sizes.size(); ++k) {
      const std::string key = dir / ("key" + std::to_string(k));
      WriteFileBytes(key, testing::PatternBytes(c.key_sizes[k], seed + 100 + k));
      ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber + static_cast<int>(k), key));
    }
    const std::string source = testing::PatternBytes(c.size, seed++);
    WriteFileBytes(dir / "plain", source);
    ASSERT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kCompleted);
    ASSERT_EQ(Decrypt(rig, dir / "plain.cv3", dir / "back"), JobStatus::kCompleted);
    EXPECT_TRUE(ReadFileBytes(dir / "back") == source);
    EXPECT_TRUE(rig.host.Posted("Created file : " + (dir / "back")));
    EXPECT_EQ(rig.host.beeps.size(), 4u);  // two end tones per job
  }
}

TEST(EncryptionJob, TwoEncryptionsDifferAndAdvanceTheSeedCursorByTwo) {
  TempDir dir;
  Rig rig;
  rig.table = RandomTable::Build(rig.generator);
  WriteFileBytes(dir / "plain", "the same source twice");
  ASSERT_EQ(Encrypt(rig, dir / "plain", dir / "a.cv3"), JobStatus::kCompleted);
  EXPECT_EQ(rig.table.cursor(), 2);
  ASSERT_EQ(Encrypt(rig, dir / "plain", dir / "b.cv3"), JobStatus::kCompleted);
  EXPECT_EQ(rig.table.cursor(), 4);
  EXPECT_NE(ReadFileBytes(dir / "a.cv3"), ReadFileBytes(dir / "b.cv3"));
}

TEST(EncryptionJob, WrongEngineOrKeyGivesWrongOutputOfTheRightLength) {
  TempDir dir;
  Rig rig;
  rig.table = RandomTable::Build(rig.generator);
  const std::string source = testing::PatternBytes(5000, 3);
  WriteFileBytes(dir / "plain", source);
  rig.host.engine_level = 20;
  ASSERT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kCompleted);
  rig.host.engine_level = 21;
  ASSERT_EQ(Decrypt(rig, dir / "plain.cv3", dir / "back"), JobStatus::kCompleted);
  const std::string back = ReadFileBytes(dir / "back");
  EXPECT_EQ(back.size(), source.size());
  EXPECT_NE(back, source);
}

// Each failure: its status, its message, and the folder exactly as it was (an existing output
// byte for byte).
TEST(EncryptionJob, FailuresLeaveNothingBehind) {
  {
    SCOPED_TRACE("output folder missing");
    TempDir dir;
    Rig rig;
    WriteFileBytes(dir / "plain", "data");
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "no/such/folder.cv3"), JobStatus::kCannotCreate);
    EXPECT_TRUE(rig.host.Posted("Creating the impossible file..."));
    EXPECT_EQ(rig.table.cursor(), 0);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
  }
  {
    SCOPED_TRACE("source missing");
    TempDir dir;
    Rig rig;
    EXPECT_EQ(Encrypt(rig, dir / "missing", dir / "missing.cv3"), JobStatus::kCannotRead);
    EXPECT_TRUE(rig.host.Posted("Can not read the file..."));
    EXPECT_EQ(rig.table.cursor(), 1);
    EXPECT_TRUE(dir.Entries().empty());
    EXPECT_TRUE(rig.host.beeps.empty());
  }
  {
    SCOPED_TRACE("source is a folder");
    TempDir dir;
    Rig rig;
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(Encrypt(rig, dir / "folder", dir / "folder.cv3"), JobStatus::kCannotRead);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"folder"});
  }
  {
    SCOPED_TRACE("empty password");
    TempDir dir;
    Rig rig;
    rig.host.password.clear();
    WriteFileBytes(dir / "plain", "data");
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kEmptyPassword);
    EXPECT_TRUE(rig.host.Posted("Please enter a file and a password..."));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
  }
  {
    SCOPED_TRACE("password past the noise limit");
    TempDir dir;
    Rig rig;
    rig.host.password = std::u16string(300, u'\uffff');  // a sum of 19,660,500
    WriteFileBytes(dir / "plain", "data");
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kPasswordTooLong);
    EXPECT_TRUE(rig.host.Posted("Password too long !"));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
  }
  {
    SCOPED_TRACE("an allocation fails");
    TempDir dir;
    Rig rig;
    rig.host.out_of_memory_at_password = true;
    WriteFileBytes(dir / "plain", "data");
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kOutOfMemory);
    EXPECT_TRUE(rig.host.Posted("Not enough memory : operation abandoned !"));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
    // The program goes on: the next job runs.
    rig.host.out_of_memory_at_password = false;
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kCompleted);
  }
  {
    SCOPED_TRACE("output is the source, also through a link");
    TempDir dir;
    Rig rig;
    WriteFileBytes(dir / "plain", "precious");
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain"), JobStatus::kOutputIsSource);
#ifndef _WIN32  // MinGW's library makes no symbolic links
    std::filesystem::create_symlink(dir / "plain", dir / "link");
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "link"), JobStatus::kOutputIsSource);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link", "plain"}));
#endif
    EXPECT_EQ(ReadFileBytes(dir / "plain"), "precious");
  }
  {
    SCOPED_TRACE("a key file that is the source");
    TempDir dir;
    Rig rig;
    WriteFileBytes(dir / "plain", testing::PatternBytes(2000, 9));
    ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber, dir / "plain"));
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kInUse);
    EXPECT_TRUE(rig.host.Posted("File in use..."));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
  }
}

TEST(EncryptionJob, EscapeAtTheFirstRefreshStopsBeforeAnyBlock) {
  TempDir dir;
  Rig rig;
  rig.host.escape_at_snapshot = 1;
  WriteFileBytes(dir / "plain", testing::PatternBytes(100, 1));  // 12 blocks: a refresh per block
  EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kStopped);
  EXPECT_TRUE(rig.host.Posted("Stopped by the user !"));
  EXPECT_EQ(rig.host.snapshots, 1);
  EXPECT_EQ(rig.table.cursor(), 1);
  EXPECT_TRUE(rig.host.beeps.empty());
  // The taskbar is left as it was at the stop: normal state, no "no progress" after it.
  ASSERT_FALSE(rig.host.taskbar_states.empty());
  EXPECT_EQ(rig.host.taskbar_states.back(), TaskbarState::kNormal);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
}

TEST(EncryptionJob, ReplacingAnExistingFileHappensOnlyWhenTheNewOneIsComplete) {
  TempDir dir;
  WriteFileBytes(dir / "plain", testing::PatternBytes(1000, 2));
  WriteFileBytes(dir / "plain.cv3", "the file crush was to replace");
  {
    Rig rig;
    rig.host.escape_at_snapshot = 3;
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kStopped);
    EXPECT_EQ(ReadFileBytes(dir / "plain.cv3"), "the file crush was to replace");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "plain.cv3"}));
  }
  {
    Rig rig;
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kCompleted);
    EXPECT_NE(ReadFileBytes(dir / "plain.cv3"), "the file crush was to replace");
    EXPECT_EQ(Decrypt(rig, dir / "plain.cv3", dir / "back"), JobStatus::kCompleted);
    EXPECT_EQ(ReadFileBytes(dir / "back"), ReadFileBytes(dir / "plain"));
  }
}

TEST(EncryptionJob, AnOutputHeldByAnotherHolderIsNotReplaced) {
  TempDir dir;
  Rig rig;
  WriteFileBytes(dir / "plain", "data");
  WriteFileBytes(dir / "plain.cv3", "held elsewhere");
  NumberedFiles other;
  ASSERT_TRUE(other.OpenForReading(0, dir / "plain.cv3"));
  EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kInUse);
  EXPECT_TRUE(rig.host.Posted("File in use..."));
  EXPECT_TRUE(rig.host.Posted("Fichier en cours d'utilisation...", /*french=*/true));
  other.CloseNumber(0);
  EXPECT_EQ(ReadFileBytes(dir / "plain.cv3"), "held elsewhere");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "plain.cv3"}));
}

#ifndef _WIN32
// A write that fails (here: the file size limit of the process) fails the job, and the
// existing output survives. (Windows has no file size limit for a process.)
TEST(EncryptionJob, AWriteFailureIsReportedAndNothingIsLost) {
  TempDir dir;
  WriteFileBytes(dir / "plain", testing::PatternBytes(200000, 4));
  WriteFileBytes(dir / "plain.cv3", "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Rig rig;
    const JobStatus status = Encrypt(rig, dir / "plain", dir / "plain.cv3");
    const bool posted = rig.host.Posted("Can not write the file (disk full ?)...");
    ::_exit(status == JobStatus::kWriteFailed && posted ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_EQ(ReadFileBytes(dir / "plain.cv3"), "old");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "plain.cv3"}));
}
#endif

}  // namespace
}  // namespace corvane
