// The decryption job checks what it restores: as soon as the first restored bytes are there, a
// decryption with another engine setting or without the key file posts the warning while the job
// goes on, and once more after the completion report with the error tones; the file is kept,
// unless the front end asks to stop there, which keeps nothing. A correct decryption ends as it
// always did. The verdict on the bytes in memory is the one the check gives on the written file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "jobs/content_check.h"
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
constexpr const char* kTxtWarning =
    "Warning: the restored file does not look like a .txt file! Other key files or engine "
    "setting?";

std::string Text(size_t size) {
  std::string text;
  while (text.size() < size) {
    text += "Ligne de texte ordinaire, numéro " + std::to_string(text.size()) + "\n";
  }
  text.resize(size);
  return text;
}

// The index of the first English line that starts with `head`, or the line count.
size_t LineStarting(const testing::FakeJobHost& host, const std::string& head) {
  const auto& lines = host.english_lines;
  return static_cast<size_t>(
      std::find_if(lines.begin(), lines.end(),
                   [&](const std::string& line) { return line.starts_with(head); }) -
      lines.begin());
}

class ContentWarning : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "red.key", testing::PatternBytes(4096, 3));
    Encrypt("notes.txt", Text(6000));
  }

  // Writes `name` with `bytes` and encrypts it into name.cv3 with the key file and kEngine.
  void Encrypt(const std::string& name, const std::string& bytes) {
    WriteFileBytes(dir_ / name, bytes);
    Rig rig;
    rig.host.engine_level = kEngine;
    ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber, dir_ / "red.key"));
    rig.host.source_path = dir_ / name;
    ASSERT_EQ(
        RunEncryptionJob(rig.context, {testing::Replacing(dir_ / (name + ".cv3")), 0, {}, nullptr}),
        JobStatus::kCompleted);
  }

  // Decrypts `cv3` into `out` with the engine setting and, if `with_key`, the key file.
  JobStatus Decrypt(Rig& rig, const std::string& cv3, int engine, bool with_key,
                    const std::string& out, bool& warning, bool reference_loop = false) {
    rig.host.engine_level = engine;
    if (with_key) {
      EXPECT_TRUE(rig.files.OpenForReading(kRedKeyNumber, dir_ / "red.key"));
    }
    DecryptionJob job;
    job.set_block_loop({.reference = reference_loop, .pipeline = {}});
    EXPECT_EQ(job.Prepare(rig.context, cv3), JobStatus::kCompleted);
    const JobStatus status = job.Run(rig.context, testing::Replacing(out), 0, 0);
    warning = job.content_warning();
    return status;
  }

  static constexpr int kEngine = 20;
  TempDir dir_;
};

TEST_F(ContentWarning, CorrectDecryptionEndsWithoutWarning) {
  Rig rig;
  rig.host.stop_at_content_warning = true;  // a front end that would stop is never asked
  bool warning = true;
  EXPECT_EQ(Decrypt(rig, dir_ / "notes.txt.cv3", kEngine, true, dir_ / "restored.txt", warning),
            JobStatus::kCompleted);
  EXPECT_FALSE(warning);
  EXPECT_EQ(rig.host.content_warning_queries, 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "restored.txt"), ReadFileBytes(dir_ / "notes.txt"));
  EXPECT_EQ(rig.host.english_lines.back(), "Created file : " + (dir_ / "restored.txt"));
  EXPECT_EQ(rig.host.beeps, kEndBeeps);
}

TEST_F(ContentWarning, WrongEngineOrMissingKeyWarnsBeforeAndAfterTheReportAndKeepsTheFile) {
  struct Case {
    const char* label;
    int engine;
    bool with_key;
  };
  for (const Case& c : {Case{"engine one step off", kEngine + 1, true}, Case{"engine 0", 0, true},
                        Case{"no key file", kEngine, false}}) {
    SCOPED_TRACE(c.label);
    Rig rig;
    bool warning = false;
    const std::string out = dir_ / "Restored.TXT";
    EXPECT_EQ(Decrypt(rig, dir_ / "notes.txt.cv3", c.engine, c.with_key, out, warning),
              JobStatus::kCompleted);
    EXPECT_TRUE(warning);
    EXPECT_EQ(rig.host.content_warning_queries, 1);
    const std::string english =
        "Warning: the restored file does not look like a .TXT file! Other key files or engine "
        "setting?";
    const std::string french =
        "Attention : le fichier restauré ne ressemble pas à un fichier .TXT ! Clés ou réglage du "
        "moteur différents ?";
    // Known as soon as the file's bytes are restored, before the report; once more after it.
    const size_t done = LineStarting(rig.host, "Decryption completed");
    ASSERT_EQ(done + 3, rig.host.english_lines.size());
    EXPECT_EQ(rig.host.english_lines[done - 1], english);
    EXPECT_EQ(rig.host.french_lines[done - 1], french);
    EXPECT_EQ(rig.host.english_lines[done + 1], "Created file : " + out);
    EXPECT_EQ(rig.host.english_lines[done + 2], english);
    EXPECT_EQ(rig.host.french_lines[done + 2], french);
    EXPECT_EQ(rig.host.beeps, kEndThenErrorBeeps);
    // The decryption itself is unchanged: the wrong output is there, of the right length.
    EXPECT_EQ(ReadFileBytes(out).size(), ReadFileBytes(dir_ / "notes.txt").size());
  }
}

// A long file: the warning is there after the first 64 KiB, while most of the job is to come,
// in both forms of the block loop; a front end that stops there keeps nothing.
TEST_F(ContentWarning, LongFileWarnsEarlyAndMayStopThere) {
  constexpr size_t kSize = 1 << 20;  // 131072 blocks: a refresh every 4369
  Encrypt("long.txt", Text(kSize));
  for (const bool reference : {false, true}) {
    for (const bool stop : {false, true}) {
      SCOPED_TRACE(std::string(reference ? "plain loop" : "masks ahead") +
                   (stop ? ", stopped at the warning" : ""));
      WriteFileBytes(dir_ / "out.txt", "kept as it was");
      Rig rig;
      rig.host.stop_at_content_warning = stop;
      int64_t progress_at_warning = -1;
      rig.host.on_snapshot = [&] {
        if (progress_at_warning < 0 && rig.host.Posted(kTxtWarning)) {
          progress_at_warning = rig.host.progress_value;
        }
      };
      bool warning = false;
      const JobStatus status = Decrypt(rig, dir_ / "long.txt.cv3", kEngine + 1, true,
                                       dir_ / "out.txt", warning, reference);
      if (stop) {
        EXPECT_EQ(status, JobStatus::kNotLikeItsName);
        // Stopped before the next refresh, with the warning posted once and nothing else.
        EXPECT_EQ(progress_at_warning, -1);
        EXPECT_LE(rig.host.snapshots, 2);
        EXPECT_EQ(rig.host.english_lines.back(), kTxtWarning);
        EXPECT_EQ(LineStarting(rig.host, "Decryption completed"), rig.host.english_lines.size());
        EXPECT_TRUE(rig.host.beeps.empty());
        EXPECT_EQ(ReadFileBytes(dir_ / "out.txt"), "kept as it was");
        EXPECT_EQ(dir_.Entries(),
                  (std::vector<std::string>{"long.txt", "long.txt.cv3", "notes.txt",
                                            "notes.txt.cv3", "out.txt", "red.key"}));
      } else {
        EXPECT_EQ(status, JobStatus::kCompleted);
        EXPECT_TRUE(warning);
        // Seen at the second refresh (block 8738), far from the last block.
        EXPECT_GE(progress_at_warning, 0);
        EXPECT_LT(progress_at_warning, rig.host.progress_maximum / 10);
        EXPECT_EQ(rig.host.english_lines.back(), kTxtWarning);
        EXPECT_EQ(ReadFileBytes(dir_ / "out.txt").size(), kSize);
      }
    }
  }
}

// The verdict on the first restored bytes in memory equals the check of the written file, for
// sizes around the sample's end (the tail inside or outside it), for right and wrong
// decryptions, on made-up contents and on the project's own files.
TEST_F(ContentWarning, EarlyVerdictIsTheVerdictOnTheWrittenFile) {
  const std::string pdf = "%PDF-1.5\n" + Text(70000);
  struct Sample {
    std::string name;
    std::string bytes;
  };
  std::vector<Sample> samples = {
      {"empty.txt", ""},
      {"seven.txt", Text(7)},
      {"eight.txt", Text(8)},
      {"a.txt", Text(4096)},
      {"tail-in-sample.txt", Text(kContentSampleBytes - 1)},
      {"exact.txt", Text(kContentSampleBytes)},
      {"tail-after.txt", Text(kContentSampleBytes + 5)},
      {"long.csv", Text(200000)},
      {"doc.pdf", pdf},
      {"noise.bin", testing::PatternBytes(70000, 9)},
      {"noise.xyz", testing::PatternBytes(70000, 9)},
  };
  const std::filesystem::path root = std::filesystem::path(CORVANE_GOLDEN_DIR) / ".." / "..";
  for (const char* path : {"README.md", "docs/screenshot.png", "src/app/images/banner.bmp",
                           "src/app/images/icon_256.png", "packaging/corvane-cli.1"}) {
    samples.push_back(
        {std::filesystem::path(path).filename().string(), ReadFileBytes((root / path).string())});
  }
  int warnings = 0;
  for (const Sample& sample : samples) {
    Encrypt(sample.name, sample.bytes);
    for (const int engine : {kEngine, kEngine + 1}) {
      for (const bool reference : {false, true}) {
        SCOPED_TRACE(sample.name + " engine " + std::to_string(engine) +
                     (reference ? " plain loop" : ""));
        Rig rig;
        const std::string out = dir_ / ("out-" + sample.name);
        bool warning = false;
        ASSERT_EQ(
            Decrypt(rig, dir_ / (sample.name + ".cv3"), engine, true, out, warning, reference),
            JobStatus::kCompleted);
        const std::string written = ReadFileBytes(out);
        ASSERT_EQ(written.size(), sample.bytes.size());
        if (engine == kEngine) {
          ASSERT_TRUE(written == sample.bytes);
        }
        const auto* data = reinterpret_cast<const uint8_t*>(written.data());
        const ContentVerdict on_disk =
            CheckContent(out, {data, std::min(written.size(), kContentSampleBytes)},
                         static_cast<int64_t>(written.size()));
        EXPECT_EQ(warning, on_disk == ContentVerdict::kImplausible);
        warnings += warning ? 1 : 0;
      }
    }
  }
  // Not a table of equal verdicts only: the wrong decryptions of typed files were noticed.
  EXPECT_GE(warnings, 2 * 8);
}

}  // namespace
}  // namespace corvane
