// What the jobs' outputs may be and who may read them, and the inputs checked again: what an
// output may replace and what is refused before any work, permissions of new and replaced outputs
// under the usual file-creation mask, and key files and encrypted files that change under a job.
//
// The tables run on every platform through support/system_facts.h; the rows that are POSIX's own
// (modes, the mask, FIFOs, links, /sys files, files changed while held) skip elsewhere with their
// reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "jobs/decryption_job.h"
#include "jobs/encryption_job.h"
#include "runtime/fault_injection.h"
#include "support/fake_job_host.h"
#include "support/golden.h"
#include "support/system_facts.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScopedUmask;
using testing::TempDir;
using testing::WriteFileBytes;
using Rig = testing::JobRig;

bool OnPosix() {
  return testing::ThisSystem() == testing::System::kPosix;
}

// The permission bits of the file at `path` (through links), 0 when there is none.
unsigned ModeOf(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return error ? 0 : static_cast<unsigned>(status.permissions()) & 07777;
}

void SetMode(const std::string& path, unsigned mode) {
  fs::permissions(path, static_cast<fs::perms>(mode));
}

// The jobs on an output file; `existing` says whether a file at its path may be replaced.
JobStatus Encrypt(Rig& rig, const std::string& source, const std::string& out,
                  OutputTarget::Existing existing = OutputTarget::Existing::kKeep) {
  rig.host.source_path = source;
  return RunEncryptionJob(rig.context, {OutputTarget::File(out, existing), 0, {}, nullptr});
}

JobStatus Decrypt(Rig& rig, const std::string& source, const std::string& out,
                  OutputTarget::Existing existing = OutputTarget::Existing::kKeep) {
  DecryptionJob job;
  const JobStatus prepared = job.Prepare(rig.context, source);
  if (prepared != JobStatus::kCompleted) return prepared;
  return job.Run(rig.context, OutputTarget::File(out, existing), 0, 0);
}

constexpr auto kReplace = OutputTarget::Existing::kReplace;

// The output's permissions while the job writes it, seen at every refresh.
void WatchOutputMode(Rig& rig, int number, unsigned& widest) {
  rig.host.on_snapshot = [&rig, number, &widest] {
    widest |= testing::ModeOfOpenFile(rig.files, number) & 0777;
  };
}

TEST(OutputModes, PrivateAsTheirSourcesUnderTheUsualMask) {
  if (!OnPosix()) GTEST_SKIP() << testing::kFileModes;
  const ScopedUmask mask(022);
  TempDir dir;
  const std::string source = testing::PatternBytes(40000, 3);  // 5000 blocks: many refreshes
  WriteFileBytes(dir / "secret", source);
  SetMode(dir / "secret", 0600);
  {
    SCOPED_TRACE("encrypt a 0600 file");
    Rig rig;
    unsigned widest = 0;
    WatchOutputMode(rig, kEncryptOutputNumber, widest);
    ASSERT_EQ(Encrypt(rig, dir / "secret", dir / "secret.cv3"), JobStatus::kCompleted);
    EXPECT_EQ(ModeOf(dir / "secret.cv3"), 0600u);
    EXPECT_GT(rig.host.snapshots, 10);
    EXPECT_EQ(widest, 0600u) << "the output was readable by others while it was written";
  }
  {
    SCOPED_TRACE("decrypt its .cv3, also after chmod 644");
    for (const unsigned cv3_mode : {0600, 0644}) {
      SetMode(dir / "secret.cv3", cv3_mode);
      Rig rig;
      unsigned widest = 0;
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
    for (const unsigned source_mode : {0644, 0640}) {
      SetMode(dir / "secret", source_mode);
      Rig rig;
      ASSERT_EQ(Encrypt(rig, dir / "secret", dir / "copy.cv3"), JobStatus::kCompleted);
      EXPECT_EQ(ModeOf(dir / "copy.cv3"), source_mode);
      fs::remove(dir / "copy.cv3");
    }
    SetMode(dir / "secret", 0600);
  }
  {
    SCOPED_TRACE("crush a 0640 file: its bits stay");
    WriteFileBytes(dir / "shared", "to be replaced");
    SetMode(dir / "shared", 0640);
    Rig rig;
    ASSERT_EQ(Decrypt(rig, dir / "secret.cv3", dir / "shared", kReplace), JobStatus::kCompleted);
    EXPECT_EQ(ModeOf(dir / "shared"), 0640u);
    EXPECT_TRUE(ReadFileBytes(dir / "shared") == source);
  }
  {
    SCOPED_TRACE("crush a link to a 0600 file: the link stays, its target is replaced");
    fs::create_directory(dir / "elsewhere");
    WriteFileBytes(dir / "elsewhere/target", "to be replaced");
    SetMode(dir / "elsewhere/target", 0600);
    fs::create_symlink("elsewhere/target", dir / "link");
    Rig rig;
    ASSERT_EQ(Decrypt(rig, dir / "secret.cv3", dir / "link", kReplace), JobStatus::kCompleted);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ModeOf(dir / "elsewhere/target"), 0600u);
    EXPECT_TRUE(ReadFileBytes(dir / "elsewhere/target") == source);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()),
              1);
  }
}

TEST(OutputModes, TheMaskStillApplies) {
  if (!OnPosix()) GTEST_SKIP() << testing::kFileModes;
  const ScopedUmask mask(077);
  TempDir dir;
  WriteFileBytes(dir / "open", "readable by all");
  SetMode(dir / "open", 0666);
  Rig rig;
  ASSERT_EQ(Encrypt(rig, dir / "open", dir / "open.cv3"), JobStatus::kCompleted);
  EXPECT_EQ(ModeOf(dir / "open.cv3"), 0600u);
}

// What a job's output may be: a new file (whatever its name), or an existing one that it replaces
// once that was agreed, with nothing else left in the folder; everything else is refused before
// any work (no refresh, no seed drawn) with the folder as it was. A file found at the path without
// that consent (one that appeared since the front end looked) is the existing-file outcome.
struct OutputRow {
  const char* name;
  // Prepares the folder (holding "plain", 1000 bytes) and returns the output path.
  std::function<std::string(const TempDir&)> prepare;
  JobStatus status;
  const char* english = nullptr;  // the refusal's message, both languages checked
  const char* french = nullptr;
  // Another holder holds the file at the output path during the job.
  bool held_by_another = false;
  // Why the row is POSIX's own, when it is: elsewhere it is skipped with this reason.
  const char* posix_only = nullptr;
  // Whether the user agreed to replace a file at the output path.
  OutputTarget::Existing existing = OutputTarget::Existing::kReplace;
};

const std::vector<OutputRow>& OutputRows() {
  static const std::vector<OutputRow> rows = {
      {"a new file", [](const TempDir& d) { return d / "plain.cv3"; }, JobStatus::kCompleted},
      {"a new file named -", [](const TempDir& d) { return d / "-"; }, JobStatus::kCompleted},
      {"an existing file, replaced",
       [](const TempDir& d) {
         WriteFileBytes(d / "old.cv3", "an older output");
         return d / "old.cv3";
       },
       JobStatus::kCompleted},
      {"an existing file, not agreed to be replaced",
       [](const TempDir& d) {
         WriteFileBytes(d / "old.cv3", "an older output");
         return d / "old.cv3";
       },
       JobStatus::kOutputAppeared, "The file exists...", "Le fichier existe...", false, nullptr,
       OutputTarget::Existing::kKeep},
      {"a 255-character output name",
       [](const TempDir& d) { return d / (std::string(251, 'n') + ".cv3"); },
       JobStatus::kCompleted},
      {"a 256-character output name",
       [](const TempDir& d) { return d / (std::string(252, 'n') + ".cv3"); },
       JobStatus::kNameTooLong, "File name too long !", "Nom de fichier trop long !"},
      {"a folder",
       [](const TempDir& d) {
         fs::create_directory(d / "folder");
         return d / "folder";
       },
       JobStatus::kCannotCreate, "Creating the impossible file...",
       "Création du fichier impossible..."},
      {"in a missing folder", [](const TempDir& d) { return d / "missing/plain.cv3"; },
       JobStatus::kCannotCreate, "Creating the impossible file...",
       "Création du fichier impossible..."},
      {"a file held by another holder",
       [](const TempDir& d) {
         WriteFileBytes(d / "held", "held elsewhere");
         return d / "held";
       },
       JobStatus::kInUse, "File in use...", "Fichier en cours d'utilisation...", true},
      {"a FIFO",
       [](const TempDir& d) {
         EXPECT_TRUE(testing::MakeFifo(d / "fifo"));
         return d / "fifo";
       },
       JobStatus::kCannotCreate, "Creating the impossible file...",
       "Création du fichier impossible...", false, testing::kSpecialFiles},
      {"a link to a FIFO",
       [](const TempDir& d) {
         EXPECT_TRUE(testing::MakeFifo(d / "fifo"));
         fs::create_symlink("fifo", d / "link-to-fifo");
         return d / "link-to-fifo";
       },
       JobStatus::kCannotCreate, "Creating the impossible file...",
       "Création du fichier impossible...", false, testing::kSpecialFiles},
  };
  return rows;
}

class OutputRules : public ::testing::TestWithParam<size_t> {};

TEST_P(OutputRules, WrittenOrRefusedBeforeAnyWorkWithNothingLeftBehind) {
  const OutputRow& row = OutputRows()[GetParam()];
  SCOPED_TRACE(row.name);
  if (row.posix_only != nullptr && !OnPosix()) GTEST_SKIP() << row.posix_only;
  TempDir dir;
  const std::string source = testing::PatternBytes(1000, 1);
  WriteFileBytes(dir / "plain", source);
  const std::string out = row.prepare(dir);
  if (HasFailure()) return;
  std::error_code error;  // a name too long to look up is no file
  std::vector<std::string> expected = dir.Entries();
  if (row.status == JobStatus::kCompleted && !fs::exists(out, error)) {
    expected.push_back(fs::path(out).filename().string());
    std::sort(expected.begin(), expected.end());
  }
  // Read only a regular file: opening a FIFO to read would wait for a writer.
  const bool regular = fs::is_regular_file(out, error);
  const std::string before = regular ? ReadFileBytes(out) : "";
  NumberedFiles held;
  if (row.held_by_another) {
    ASSERT_TRUE(held.OpenForReading(0, out));
  }
  Rig rig;
  const int64_t cursor = rig.table.cursor();
  EXPECT_EQ(Encrypt(rig, dir / "plain", out, row.existing), row.status);
  EXPECT_EQ(dir.Entries(), expected);
  if (row.status == JobStatus::kCompleted) {
    // The output is the source's encrypted form: it decrypts back to it.
    Rig back;
    EXPECT_EQ(Decrypt(back, out, dir / "restored"), JobStatus::kCompleted);
    EXPECT_TRUE(ReadFileBytes(dir / "restored") == source);
    return;
  }
  EXPECT_TRUE(rig.host.Posted(row.english));
  EXPECT_TRUE(rig.host.Posted(row.french, /*french=*/true));
  EXPECT_EQ(rig.host.snapshots, 0) << "work was done before the refusal";
  EXPECT_EQ(rig.table.cursor(), cursor) << "a seed was used before the refusal";
  held.CloseNumber(0);
  if (regular) {
    EXPECT_EQ(ReadFileBytes(out), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, OutputRules, ::testing::Range<size_t>(0, OutputRows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char c : std::string(OutputRows()[info.param].name)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// A key file that no longer is what was chosen: refused when the job starts, with the key's own
// message, and nothing is created.
TEST(InputsCheckedAgain, AKeyChangedSinceItWasChosenIsRefusedAtTheStart) {
  if (!OnPosix()) GTEST_SKIP() << testing::kHeldFilesChange;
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
  if (!OnPosix()) GTEST_SKIP() << testing::kHeldFilesChange;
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
  if (!OnPosix()) GTEST_SKIP() << testing::kSysFiles;
  const std::string key = "/sys/devices/system/cpu/online";
  std::error_code error;
  if (!fs::is_regular_file(key, error) || fs::file_size(key, error) < 1024 ||
      ReadFileBytes(key).size() >= fs::file_size(key, error)) {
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
      EXPECT_EQ(RunEncryptionJob(rig.context, {testing::NewFile(dir / "again.cv3"), 0, {}, nullptr},
                                 loop),
                JobStatus::kCannotRead);
      EXPECT_TRUE(rig.host.Posted("DANGER : Red key can not be read !"));
    }
    {
      Rig rig;
      ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber, key));
      DecryptionJob job;
      job.set_block_loop(loop);
      ASSERT_EQ(job.Prepare(rig.context, dir / "plain.cv3"), JobStatus::kCompleted);
      EXPECT_EQ(job.Run(rig.context, testing::NewFile(dir / "back"), 0, 0), JobStatus::kCannotRead);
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
      // "old" exists: the user agreed to replace it.
      const OutputTarget target =
          std::string(out) == "old" ? testing::Replacing(dir / out) : testing::NewFile(dir / out);
      JobStatus status;
      if (decrypt) {
        DecryptionJob job;
        ASSERT_EQ(job.Prepare(context, dir / "plain.cv3"), JobStatus::kCompleted);
        status = job.Run(context, target, 0, 0);
      } else {
        host.source_path = dir / "plain";
        status = RunEncryptionJob(context, {target, 0, {}, nullptr});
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
