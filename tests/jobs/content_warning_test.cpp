// The decryption job checks what it restored: after a decryption with another engine setting or
// without the key file, one more line follows the completion report, with the error tones, and
// the file is kept; a correct decryption ends as it always did.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "jobs/decryption_job.h"
#include "jobs/encryption_job.h"
#include "support/fake_job_host.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using Rig = testing::JobRig;
using Beeps = std::vector<std::pair<int, int>>;

const Beeps kEndBeeps = {{1800, 100}, {1800, 90}};
const Beeps kEndThenErrorBeeps = {{1800, 100}, {1800, 90}, {500, 100}, {1500, 200}};

class ContentWarning : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    while (text.size() < 6000)
      text += "Ligne de texte ordinaire, numéro " + std::to_string(text.size()) + "\n";
    WriteFileBytes(dir_ / "notes.txt", text);
    WriteFileBytes(dir_ / "red.key", testing::PatternBytes(4096, 3));
    Rig rig;
    rig.host.engine_level = kEngine;
    ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber, dir_ / "red.key"));
    rig.host.source_path = dir_ / "notes.txt";
    ASSERT_EQ(RunEncryptionJob(rig.context, {dir_ / "notes.txt.cv3", 0, {}, nullptr}),
              JobStatus::kCompleted);
  }

  // Decrypts notes.txt.cv3 into `out` with the engine setting and, if `with_key`, the key file.
  void Decrypt(Rig& rig, int engine, bool with_key, const std::string& out, JobStatus& status,
               bool& warning) {
    rig.host.engine_level = engine;
    if (with_key) {
      ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber, dir_ / "red.key"));
    }
    DecryptionJob job;
    ASSERT_EQ(job.Prepare(rig.context, dir_ / "notes.txt.cv3"), JobStatus::kCompleted);
    status = job.Run(rig.context, out, 0, 0);
    warning = job.content_warning();
  }

  static constexpr int kEngine = 20;
  TempDir dir_;
};

TEST_F(ContentWarning, CorrectDecryptionEndsWithoutWarning) {
  Rig rig;
  JobStatus status;
  bool warning = true;
  Decrypt(rig, kEngine, true, dir_ / "restored.txt", status, warning);
  EXPECT_EQ(status, JobStatus::kCompleted);
  EXPECT_FALSE(warning);
  EXPECT_EQ(ReadFileBytes(dir_ / "restored.txt"), ReadFileBytes(dir_ / "notes.txt"));
  EXPECT_EQ(rig.host.english_lines.back(), "Created file : " + (dir_ / "restored.txt"));
  EXPECT_EQ(rig.host.beeps, kEndBeeps);
}

TEST_F(ContentWarning, WrongEngineOrMissingKeyWarnsAfterTheReportAndKeepsTheFile) {
  struct Case {
    const char* label;
    int engine;
    bool with_key;
  };
  for (const Case& c : {Case{"engine one step off", kEngine + 1, true}, Case{"engine 0", 0, true},
                        Case{"no key file", kEngine, false}}) {
    SCOPED_TRACE(c.label);
    Rig rig;
    JobStatus status;
    bool warning = false;
    const std::string out = dir_ / "Restored.TXT";
    Decrypt(rig, c.engine, c.with_key, out, status, warning);
    EXPECT_EQ(status, JobStatus::kCompleted);
    EXPECT_TRUE(warning);
    ASSERT_GE(rig.host.english_lines.size(), 2u);
    const size_t n = rig.host.english_lines.size();
    EXPECT_EQ(rig.host.english_lines[n - 2], "Created file : " + out);
    EXPECT_EQ(rig.host.english_lines[n - 1],
              "Warning: the restored file does not look like a .TXT file! Other key files or "
              "engine setting?");
    EXPECT_EQ(rig.host.french_lines[n - 1],
              "Attention : le fichier restauré ne ressemble pas à un fichier .TXT ! Clés ou "
              "réglage du moteur différents ?");
    EXPECT_EQ(rig.host.beeps, kEndThenErrorBeeps);
    // The decryption itself is unchanged: the wrong output is there, of the right length.
    EXPECT_EQ(ReadFileBytes(out).size(), ReadFileBytes(dir_ / "notes.txt").size());
  }
}

}  // namespace
}  // namespace corvane
