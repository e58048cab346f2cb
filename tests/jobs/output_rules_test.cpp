// What the jobs' outputs may be and who may read them, and the inputs checked again: permissions of
// new and replaced outputs under the usual file-creation mask, the output while it is written,
// names that are too long, and key files and encrypted files that change under a job.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "jobs/decryption_job.h"
#include "jobs/encryption_job.h"
#include "runtime/fault_injection.h"
#include "runtime/posix/descriptor.h"
#include "support/fake_job_host.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using Rig = testing::JobRig;

// The process's file-creation mask for one test.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

JobStatus Encrypt(Rig& rig, const std::string& source, const std::string& out) {
  rig.host.source_path = source;
  return RunEncryptionJob(rig.context, {out, 0, {}, nullptr});
}

JobStatus Decrypt(Rig& rig, const std::string& source, const std::string& out) {
  DecryptionJob job;
  const JobStatus prepared = job.Prepare(rig.context, source);
  if (prepared != JobStatus::kCompleted) return prepared;
  return job.Run(rig.context, out, 0, 0);
}

// The output's permissions while the job writes it, seen at every refresh.
void WatchOutputMode(Rig& rig, int number, mode_t& widest) {
  rig.host.on_snapshot = [&rig, number, &widest] {
    struct stat info {};
    if (::fstat(Descriptor(rig.files, number), &info) == 0) widest |= info.st_mode & 0777;
  };
}

TEST(OutputModes, PrivateAsTheirSourcesUnderTheUsualMask) {
  const ScopedUmask mask(022);
  TempDir dir;
  const std::string source = testing::PatternBytes(40000, 3);  // 5000 blocks: many refreshes
  WriteFileBytes(dir / "secret", source);
  ::chmod((dir / "secret").c_str(), 0600);
  {
    SCOPED_TRACE("encrypt a 0600 file");
    Rig rig;
    mode_t widest = 0;
    WatchOutputMode(rig, kEncryptOutputNumber, widest);
    ASSERT_EQ(Encrypt(rig, dir / "secret", dir / "secret.cv3"), JobStatus::kCompleted);
    EXPECT_EQ(ModeOf(dir / "secret.cv3"), 0600u);
    EXPECT_GT(rig.host.snapshots, 10);
    EXPECT_EQ(widest, 0600u) << "the output was readable by others while it was written";
  }
  {
    SCOPED_TRACE("decrypt its .cv3, also after chmod 644");
    for (const mode_t cv3_mode : {0600, 0644}) {
      ::chmod((dir / "secret.cv3").c_str(), cv3_mode);
      Rig rig;
      mode_t widest = 0;
      WatchOutputMode(rig, kDecryptOutputNumber, widest);
      ASSERT_EQ(Decrypt(rig, dir / "secret.cv3", dir / "restored"), JobStatus::kCompleted);
      EXPECT_EQ(ModeOf(dir / "restored"), 0600u);
      EXPECT_EQ(widest, 0600u) << "the output was readable by others while it was written";
      EXPECT_TRUE(ReadFileBytes(dir / "restored") == source);
      fs::remove(dir / "restored");
    }
  }
  {
    SCOPED_TRACE("a 0644 source and a 0640 one keep their bits");
    for (const mode_t source_mode : {0644, 0640}) {
      ::chmod((dir / "secret").c_str(), source_mode);
      Rig rig;
      ASSERT_EQ(Encrypt(rig, dir / "secret", dir / "copy.cv3"), JobStatus::kCompleted);
      EXPECT_EQ(ModeOf(dir / "copy.cv3"), source_mode);
      fs::remove(dir / "copy.cv3");
    }
    ::chmod((dir / "secret").c_str(), 0600);
  }
  {
    SCOPED_TRACE("crush a 0640 file: its bits stay");
    WriteFileBytes(dir / "shared", "to be replaced");
    ::chmod((dir / "shared").c_str(), 0640);
    Rig rig;
    ASSERT_EQ(Decrypt(rig, dir / "secret.cv3", dir / "shared"), JobStatus::kCompleted);
    EXPECT_EQ(ModeOf(dir / "shared"), 0640u);
    EXPECT_TRUE(ReadFileBytes(dir / "shared") == source);
  }
  {
    SCOPED_TRACE("crush a link to a 0600 file: the link stays, its target is replaced");
    fs::create_directory(dir / "elsewhere");
    WriteFileBytes(dir / "elsewhere/target", "to be replaced");
    ::chmod((dir / "elsewhere/target").c_str(), 0600);
    fs::create_symlink("elsewhere/target", dir / "link");
    Rig rig;
    ASSERT_EQ(Decrypt(rig, dir / "secret.cv3", dir / "link"), JobStatus::kCompleted);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ModeOf(dir / "elsewhere/target"), 0600u);
    EXPECT_TRUE(ReadFileBytes(dir / "elsewhere/target") == source);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()),
              1);
  }
}

TEST(OutputModes, TheMaskStillApplies) {
  const ScopedUmask mask(077);
  TempDir dir;
  WriteFileBytes(dir / "open", "readable by all");
  ::chmod((dir / "open").c_str(), 0666);
  Rig rig;
  ASSERT_EQ(Encrypt(rig, dir / "open", dir / "open.cv3"), JobStatus::kCompleted);
  EXPECT_EQ(ModeOf(dir / "open.cv3"), 0600u);
}

TEST(OutputRefusals, NotAPlainFileOrANameTooLongRefusedBeforeAnyWork) {
  TempDir dir;
  WriteFileBytes(dir / "plain", testing::PatternBytes(1000, 1));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("fifo", dir / "link-to-fifo");
  const std::string long_name(252, 'n');
  WriteFileBytes(dir / long_name, "a name at the limit");
  struct Case {
    const char* what;
    std::string source;
    std::string out;
    JobStatus status;
    const char* english;
    const char* french;
  };
  const std::vector<Case> cases = {
      {"a FIFO", dir / "plain", dir / "fifo", JobStatus::kCannotCreate,
       "Creating the impossible file...", "Création du fichier impossible..."},
      {"a link to a FIFO", dir / "plain", dir / "link-to-fifo", JobStatus::kCannotCreate,
       "Creating the impossible file...", "Création du fichier impossible..."},
      {"a 256-character output name", dir / long_name, dir / (long_name + ".cv3"),
       JobStatus::kNameTooLong, "File name too long !", "Nom de fichier trop long !"},
  };
  const std::vector<std::string> before = dir.Entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    const int64_t cursor = rig.table.cursor();
    EXPECT_EQ(Encrypt(rig, c.source, c.out), c.status);
    EXPECT_TRUE(rig.host.Posted(c.english));
    EXPECT_TRUE(rig.host.Posted(c.french, /*french=*/true));
    EXPECT_EQ(rig.host.snapshots, 0) << "work was done before the refusal";
    EXPECT_EQ(rig.table.cursor(), cursor) << "a seed was used before the refusal";
    EXPECT_EQ(dir.Entries(), before);
  }
}

// A key file that no longer is what was chosen: refused when the job starts, with the key's own
// message, and nothing is created.
TEST(InputsCheckedAgain, AKeyChangedSinceItWasChosenIsRefusedAtTheStart) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> change;
  };
  const std::vector<Case> cases = {
      {"deleted", [](const TempDir& d) { fs::remove(d / "red.key"); }},
      {"replaced",
       [](const TempDir& d) {
         WriteFileBytes(d / "other", testing::PatternBytes(2000, 4));
         fs::rename(d / "other", d / "red.key");
       }},
      {"cut short", [](const TempDir& d) { fs::resize_file(d / "red.key", 1500); }},
      {"lengthened", [](const TempDir& d) { fs::resize_file(d / "red.key", 2500); }},
  };
  for (const bool decrypt : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (decrypt ? ", decrypt" : ", encrypt"));
      TempDir dir;
      WriteFileBytes(dir / "plain", testing::PatternBytes(3000, 2));
      WriteFileBytes(dir / "red.key", testing::PatternBytes(2000, 3));
      Rig rig;
      ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber, dir / "red.key"));
      if (decrypt) {
        ASSERT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kCompleted);
      }
      c.change(dir);
      const std::vector<std::string> changed = dir.Entries();
      const JobStatus status = decrypt ? Decrypt(rig, dir / "plain.cv3", dir / "back")
                                       : Encrypt(rig, dir / "plain", dir / "plain.cv3");
      EXPECT_EQ(status, JobStatus::kCannotRead);
      EXPECT_TRUE(rig.host.Posted("DANGER : Red key can not be read !"));
      EXPECT_TRUE(rig.host.Posted("DANGER : Clé rouge illisible !", /*french=*/true));
      EXPECT_EQ(dir.Entries(), changed);
    }
  }
}

// Inputs that change while the job runs: the job fails with nothing kept.
TEST(InputsCheckedAgain, AKeyOrEncryptedFileCutShortDuringTheJobFailsIt) {
  TempDir dir;
  const std::string source = testing::PatternBytes(40000, 6);
  WriteFileBytes(dir / "plain", source);
  WriteFileBytes(dir / "red.key", testing::PatternBytes(300000, 5));
  {
    SCOPED_TRACE("a key cut short during encryption");
    Rig rig;
    ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber, dir / "red.key"));
    rig.host.on_snapshot = [&] {
      if (rig.host.snapshots == 5) fs::resize_file(dir / "red.key", 2000);
    };
    EXPECT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kCannotRead);
    EXPECT_TRUE(rig.host.Posted("DANGER : Red key can not be read !"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "red.key"}));
  }
  {
    SCOPED_TRACE("a .cv3 cut short during decryption");
    Rig rig;
    ASSERT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kCompleted);
    const auto length = static_cast<uintmax_t>(fs::file_size(dir / "plain.cv3"));
    const int start = rig.host.snapshots;
    rig.host.on_snapshot = [&] {
      if (rig.host.snapshots == start + 5) fs::resize_file(dir / "plain.cv3", length - 20000);
    };
    EXPECT_EQ(Decrypt(rig, dir / "plain.cv3", dir / "back"), JobStatus::kTruncated)
        << rig.host.snapshots << " refreshes";
    EXPECT_TRUE(rig.host.Posted("Incomplete or damaged encrypted file !"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "plain.cv3", "red.key"}));
  }
}

// A key file that gives fewer bytes than its size says (a /sys file: 4096 bytes, a few there) is
// refused with the key's message when the job ends, by both block loops: the missing bytes
// would have counted as zeros.
TEST(InputsCheckedAgain, AKeyShorterThanItsSizeFailsTheJob) {
  const std::string key = "/sys/devices/system/cpu/online";
  struct stat info {};
  if (::stat(key.c_str(), &info) != 0 || info.st_size < 1024 ||
      ReadFileBytes(key).size() >= static_cast<size_t>(info.st_size)) {
    GTEST_SKIP() << key << " is missing or reads as long as its size here";
  }
  TempDir dir;
  WriteFileBytes(dir / "plain", testing::PatternBytes(40000, 9));
  {
    Rig rig;
    ASSERT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kCompleted);
  }
  for (const bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "the plain block loop" : "the loop with masks made ahead");
    BlockLoopOptions loop;
    loop.reference = reference;
    {
      Rig rig;
      ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber, key));
      rig.host.source_path = dir / "plain";
      EXPECT_EQ(RunEncryptionJob(rig.context, {dir / "again.cv3", 0, {}, nullptr}, loop),
                JobStatus::kCannotRead);
      EXPECT_TRUE(rig.host.Posted("DANGER : Red key can not be read !"));
    }
    {
      Rig rig;
      ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber, key));
      DecryptionJob job;
      job.set_block_loop(loop);
      ASSERT_EQ(job.Prepare(rig.context, dir / "plain.cv3"), JobStatus::kCompleted);
      EXPECT_EQ(job.Run(rig.context, dir / "back", 0, 0), JobStatus::kCannotRead);
      EXPECT_TRUE(rig.host.Posted("DANGER : Red key can not be read !"));
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "plain.cv3"}));
  }
}

// A stop asked for while the output is synced, the last and possibly long step before it is put
// in place, stops the job: nothing is kept.
TEST(OutputStops, AStopDuringTheFinalSyncKeepsNothing) {
#ifndef CORVANE_FAULT_INJECTION
  GTEST_SKIP() << "needs the file layer's test seam to stop during the sync";
#else
  struct StoppableHost : testing::FakeJobHost {
    bool StopRequested() override { return stop; }
    bool stop = false;
  };
  TempDir dir;
  WriteFileBytes(dir / "plain", testing::PatternBytes(40000, 10));
  WriteFileBytes(dir / "old", "an existing output");
  for (const bool decrypt : {false, true}) {
    for (const char* out : {"new", "old"}) {
      SCOPED_TRACE(std::string(decrypt ? "decrypt into " : "encrypt into ") + out);
      if (decrypt) {
        Rig rig;
        ASSERT_EQ(Encrypt(rig, dir / "plain", dir / "plain.cv3"), JobStatus::kCompleted);
      }
      const std::vector<std::string> before = dir.Entries();
      NumberedFiles files;
      RandomGenerator generator;
      RandomTable table;
      StoppableHost host;
      JobContext context{files, generator, table, host};
      fault::Reset();
      fault::BeforeNth(fault::Call::kSync, 1, [&host] { host.stop = true; });
      JobStatus status;
      if (decrypt) {
        DecryptionJob job;
        ASSERT_EQ(job.Prepare(context, dir / "plain.cv3"), JobStatus::kCompleted);
        status = job.Run(context, dir / out, 0, 0);
      } else {
        host.source_path = dir / "plain";
        status = RunEncryptionJob(context, {dir / out, 0, {}, nullptr});
      }
      fault::Reset();
      EXPECT_EQ(status, JobStatus::kStopped);
      EXPECT_TRUE(host.Posted("Stopped by the user !"));
      EXPECT_EQ(dir.Entries(), before);
      EXPECT_EQ(ReadFileBytes(dir / "old"), "an existing output");
      if (decrypt) fs::remove(dir / "plain.cv3");
    }
  }
#endif
}

}  // namespace
}  // namespace corvane
