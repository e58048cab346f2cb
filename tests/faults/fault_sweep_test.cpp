// The fault sweep: a small encryption and a small decryption, each into a new output and over an
// existing one, are run once cleanly to count the file layer's system calls of every kind; then
// each of those calls is made to fail in turn, and every run is checked:
//  - a failed job says so (never kCompleted) and posts no completion report;
//  - a job may complete despite a failed call only where the call was harmless (the fallback open
//    of the output, the close of a read-only source), and then its output is exactly right;
//  - an existing output is byte for byte as it was whenever the job failed;
//  - no temporary file remains and nothing else appears in the folder; the job's file numbers are
//    free again.
// Deletions happen only on the way out of a failure, so each failing run is repeated with each of
// its deletions failing as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "jobs/decryption_job.h"
#include "jobs/encryption_job.h"
#include "jobs/naming.h"
#include "runtime/fault_injection.h"
#include "support/fake_job_host.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using fault::Call;
using testing::FakeJobHost;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr std::array<Call, 7> kKinds = {Call::kRead,   Call::kWriteOut, Call::kClose, Call::kRename,
                                        Call::kDelete, Call::kSync,     Call::kOpen};

const char* KindName(Call call) {
  switch (call) {
    case Call::kRead:
      return "read";
    case Call::kWriteOut:
      return "write-out";
    case Call::kClose:
      return "close";
    case Call::kRename:
      return "rename";
    case Call::kDelete:
      return "delete";
    case Call::kSync:
      return "sync";
    case Call::kOpen:
      return "open";
    case Call::kTempFile:
      return "unnamed open";
    case Call::kFlush:
      return "flush";
  }
  return "?";
}

// Calls whose failure always loses data or the result: a job that meets one cannot complete.
bool MustFail(Call call) {
  return call == Call::kWriteOut || call == Call::kSync || call == Call::kRename;
}

constexpr char kSourceName[] = "plain.bin";
constexpr char kKeyName[] = "red.key";
constexpr char kEncryptedName[] = "plain.bin.cv3";
constexpr char kOldContent[] = "the existing output, which a failed job must leave as it is\n";
constexpr int64_t kGeneratorSeed = 20240611;

struct Scenario {
  const char* name;
  bool decrypt;
  bool existing_output;
  size_t source_size;
  // The output under a temporary name, as on a file system that refuses unnamed files.
  bool named_temp = false;
};

std::ostream& operator<<(std::ostream& out, const Scenario& s) {
  return out << s.name;
}

// The fixed inputs of a scenario, made once.
struct Inputs {
  std::string source;
  std::string key;
  std::string encrypted;  // what the clean encryption writes; the decryption's source
};

using Rig = testing::JobRig;

struct Outcome {
  JobStatus status = JobStatus::kCompleted;
  std::map<Call, int64_t> counts;
  std::vector<std::string> entries;
  std::string output;  // the bytes at the output path ("" when there is no file)
  bool output_present = false;
  std::vector<std::string> english_lines;
  bool numbers_free = true;
};

std::string OutputName(const Scenario& s) {
  return s.decrypt ? kSourceName : kEncryptedName;
}

// Runs the scenario's job once in a fresh folder; `arm` sets the faults after the front end's own
// opens (the key file), so that only the job's calls are counted.
Outcome RunOnce(const Scenario& s, const Inputs& inputs, const std::function<void()>& arm) {
  TempDir dir;
  // The decryption restores plain.bin from plain.bin.cv3, so its source is not in the folder.
  if (!s.decrypt) WriteFileBytes(dir / kSourceName, inputs.source);
  if (s.decrypt) WriteFileBytes(dir / kEncryptedName, inputs.encrypted);
  WriteFileBytes(dir / kKeyName, inputs.key);
  if (s.existing_output) WriteFileBytes(dir / OutputName(s), kOldContent);

  Rig rig;
  rig.host.password = u"fault sweep";
  rig.host.engine_level = 5;
  rig.host.source_path = dir / (s.decrypt ? kEncryptedName : kSourceName);
  rig.generator.SeedRandom(kGeneratorSeed);
  EXPECT_TRUE(rig.files.OpenForReading(kRedKeyNumber, dir / kKeyName));
  const std::string out = dir / OutputName(s);
  // An existing output is one the user agreed to replace.
  const OutputTarget target = s.existing_output ? testing::Replacing(out) : testing::NewFile(out);

  Outcome outcome;
  fault::Reset();
  arm();
  if (s.named_temp) fault::FailNth(Call::kTempFile, 1, EOPNOTSUPP);
  if (s.decrypt) {
    DecryptionJob job;
    outcome.status = job.Prepare(rig.context, rig.host.source_path);
    if (outcome.status == JobStatus::kCompleted)
      outcome.status = job.Run(rig.context, target, 0, 0);
  } else {
    outcome.status =
        RunEncryptionJob(rig.context, {target, 0, [] { return 0x1234u; }, /*fixed_noise=*/nullptr});
  }
  for (Call kind : kKinds) outcome.counts[kind] = fault::Count(kind);
  fault::Reset();

  outcome.entries = dir.Entries();
  outcome.output_present = OutputExists(out);
  if (outcome.output_present) outcome.output = ReadFileBytes(out);
  outcome.english_lines = rig.host.english_lines;
  outcome.numbers_free = !rig.files.IsOpenNumber(0) && !rig.files.IsOpenNumber(1);
  return outcome;
}

std::vector<std::string> SortedNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class FaultSweep : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    const Scenario& s = GetParam();
    inputs_.source = testing::PatternBytes(s.source_size, 7);
    inputs_.key = testing::PatternBytes(1031, 11);
    // The encrypted file: what a clean encryption of the source writes, the same bytes each time.
    const Scenario encrypt{"clean", false, false, s.source_size, false};
    const Outcome clean = RunOnce(encrypt, inputs_, [] {});
    ASSERT_EQ(clean.status, JobStatus::kCompleted);
    inputs_.encrypted = clean.output;
  }

  // The bytes a completed job must leave at the output path.
  const std::string& Expected() const {
    return GetParam().decrypt ? inputs_.source : inputs_.encrypted;
  }

  // The folder's entries when the job failed, and when it completed.
  std::vector<std::string> EntriesAfter(bool completed) const {
    const Scenario& s = GetParam();
    std::vector<std::string> names = {kKeyName, s.decrypt ? kEncryptedName : kSourceName};
    if (completed || s.existing_output) names.push_back(OutputName(s));
    return SortedNames(names);
  }

  // Checks one faulted run; `failed` names the failing calls for the messages.
  void Check(const Outcome& o, const std::string& failed, bool must_fail) {
    SCOPED_TRACE(failed);
    const bool completed = o.status == JobStatus::kCompleted;
    if (must_fail) {
      EXPECT_FALSE(completed) << "a failed " << failed << " was reported as success";
    }
    EXPECT_EQ(o.entries, EntriesAfter(completed)) << "stray or missing file";
    EXPECT_TRUE(o.numbers_free) << "the job left a file number open";
    bool reported = false;
    for (const std::string& line : o.english_lines) {
      if (line.rfind("Created file : ", 0) == 0) reported = true;
    }
    if (completed) {
      EXPECT_TRUE(o.output == Expected()) << "completed with a wrong output";
      EXPECT_TRUE(reported);
    } else {
      EXPECT_FALSE(reported) << "a failed job posted its completion report";
      EXPECT_FALSE(o.english_lines.empty()) << "a failed job posted no message";
      if (GetParam().existing_output) {
        EXPECT_EQ(o.output, kOldContent) << "the existing output was damaged";
      } else {
        EXPECT_FALSE(o.output_present);
      }
    }
  }

  Inputs inputs_;
};

TEST_P(FaultSweep, EveryFailingCallIsReportedAndLeavesNothingBehind) {
  const Scenario& s = GetParam();
  const Outcome clean = RunOnce(s, inputs_, [] {});
  ASSERT_EQ(clean.status, JobStatus::kCompleted);
  Check(clean, "nothing", false);

  std::map<Call, int64_t> swept;
  int64_t runs = 0, failures = 0, completions = 0;
  auto tally = [&](const Outcome& o) {
    ++runs;
    (o.status == JobStatus::kCompleted ? completions : failures) += 1;
  };
  for (Call kind : kKinds) {
    for (int64_t n = 1; n <= clean.counts.at(kind); ++n) {
      const std::string failed = std::string(KindName(kind)) + " #" + std::to_string(n);
      const Outcome o = RunOnce(s, inputs_, [&] { fault::FailNth(kind, n); });
      Check(o, failed, MustFail(kind));
      tally(o);
      ++swept[kind];
      if (o.status == JobStatus::kCompleted || kind == Call::kDelete) continue;
      // The way out of this failure deletes the temporary file: make each deletion fail too.
      for (int64_t d = 1; d <= o.counts.at(Call::kDelete); ++d) {
        const Outcome od = RunOnce(s, inputs_, [&] {
          fault::FailNth(kind, n);
          fault::FailNth(Call::kDelete, d);
        });
        Check(od, failed + " then delete #" + std::to_string(d), true);
        tally(od);
        ++swept[Call::kDelete];
      }
    }
  }

  std::string figures;
  for (Call kind : kKinds) {
    const std::string key = std::string(KindName(kind));
    RecordProperty(key, std::to_string(swept[kind]));
    figures += " " + key + " " + std::to_string(swept[kind]) + ",";
  }
  RecordProperty("runs", std::to_string(runs));
  std::printf("fault sweep %s: calls swept:%s runs %lld (%lld failed, %lld completed correctly)\n",
              s.name, figures.c_str(), static_cast<long long>(runs),
              static_cast<long long>(failures), static_cast<long long>(completions));
  for (Call kind : kKinds) {
    // An unnamed new output has no name to delete on any way out.
    if (kind == Call::kDelete && !s.named_temp && !s.existing_output) continue;
    EXPECT_GT(swept[kind], 0) << "no " << KindName(kind) << " call swept";
  }
}

// A failure at the start names its cause: out of descriptors is neither a key's fault nor a full
// disk, whichever way the output is created.
TEST(FaultCauses, AFailureToCreateTheOutputNamesItsCause) {
  const struct {
    const char* what;
    Call call;
    int error;
    bool named_temp;
    JobStatus status;
    const char* english;
  } rows[] = {
      {"no descriptor left, unnamed", Call::kTempFile, EMFILE, false, JobStatus::kNoDescriptors,
       "Too many open files !"},
      {"none in the system, named", Call::kOpen, ENFILE, true, JobStatus::kNoDescriptors,
       "Too many open files !"},
      {"no room for a new file", Call::kTempFile, ENOSPC, false, JobStatus::kCannotCreate,
       "Creating the impossible file..."},
  };
  Inputs inputs;
  inputs.source = testing::PatternBytes(1000, 7);
  inputs.key = testing::PatternBytes(1031, 11);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Scenario encrypt{"cause", false, false, 1000, row.named_temp};
    // The job's first open of its kind is the output's (the source is opened after it).
    const Outcome o = RunOnce(encrypt, inputs, [&] { fault::FailNth(row.call, 1, row.error); });
    EXPECT_EQ(o.status, row.status);
    ASSERT_FALSE(o.english_lines.empty());
    EXPECT_EQ(o.english_lines.front(), row.english);
    EXPECT_EQ(o.entries, SortedNames({kKeyName, kSourceName}));
  }
}

// 10873 bytes: 1359 blocks and a tail of 1. The tail group of the encrypted file then starts
// exactly at a 4096-byte boundary, so a decryption that reads through the file buffer reads it
// with a call of its own, which the sweep fails (a failed tail read was once kept as a success).
INSTANTIATE_TEST_SUITE_P(
    Jobs, FaultSweep,
    ::testing::Values(Scenario{"encrypt_new", false, false, 10873},
                      Scenario{"encrypt_replacing", false, true, 10873},
                      Scenario{"decrypt_new", true, false, 10873},
                      Scenario{"decrypt_replacing", true, true, 10873},
                      Scenario{"encrypt_new_named", false, false, 10873, true},
                      Scenario{"decrypt_replacing_named", true, true, 10873, true}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
