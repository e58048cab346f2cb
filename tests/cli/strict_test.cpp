// corvane-cli after a decryption whose restored bytes do not look like the output's name: the
// warning line on standard error as soon as the first bytes are restored (before the completion
// report, and once more after it), exit status 0 with the file kept; with --strict the job stops
// at the warning, keeps nothing and exits 5. Each of several files is judged on its own. Run on
// both platforms.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_system.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace cli = testing::cli;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr const char* kWarning =
    "Warning: the restored file does not look like a .csv file! Other key files or engine "
    "setting?";

std::string Table(size_t size) {
  std::string table = "name;size;date\n";
  for (int i = 0; table.size() < size; ++i) {
    table += "file" + std::to_string(i) + ";" + std::to_string(i * 37) + ";2024-01-01\n";
  }
  return table;
}

// The number of times `text` is in `all`.
size_t Count(const std::string& all, const std::string& text) {
  size_t n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

class Strict : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "pw", "password");
    WriteFileBytes(dir_ / "red.key", testing::PatternBytes(2048, 5));
    Encrypt("table.csv", Table(8000), "9");
  }

  void Encrypt(const std::string& name, const std::string& bytes, const std::string& engine) {
    WriteFileBytes(dir_ / name, bytes);
    const cli::Outcome made =
        cli::RunCli({{"encrypt", "--password-file", dir_ / "pw", "--red", dir_ / "red.key",
                      "--engine", engine, "--force", dir_ / name}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  // Decrypts `sources` with the engine setting; `output` when it is not empty.
  cli::Outcome Decrypt(const std::string& engine, bool strict,
                       const std::vector<std::string>& sources, const std::string& output = "") {
    std::vector<std::string> args = {"decrypt",        "--password-file", dir_ / "pw", "--red",
                                     dir_ / "red.key", "--engine",        engine};
    if (strict) args.push_back("--strict");
    if (!output.empty()) args.insert(args.end(), {"--output", output});
    args.insert(args.end(), sources.begin(), sources.end());
    return cli::RunCli({args});
  }

  TempDir dir_;
};

TEST_F(Strict, WarningComesBeforeTheReportAndTheFileIsKept) {
  const cli::Outcome result = Decrypt("10", false, {dir_ / "table.csv.cv3"}, dir_ / "out.csv");
  EXPECT_EQ(result.exit_code, 0);
  const size_t warning = result.err.find(kWarning);
  const size_t report = result.err.find("Decryption completed");
  ASSERT_NE(warning, std::string::npos) << result.err;
  ASSERT_NE(report, std::string::npos) << result.err;
  EXPECT_LT(warning, report) << result.err;
  EXPECT_EQ(Count(result.err, kWarning), 2u) << result.err;
  EXPECT_EQ(ReadFileBytes(dir_ / "out.csv").size(), ReadFileBytes(dir_ / "table.csv").size());
}

TEST_F(Strict, StrictStopsAtTheWarningAndKeepsNothing) {
  // A file larger than the sample, so that the stop comes with most of the job still to do; and
  // an existing output, which stays as it was.
  Encrypt("big.csv", Table(3 << 20), "9");
  WriteFileBytes(dir_ / "big-old.csv", "kept as it was");
  for (const std::string& output : {dir_ / "new.csv", dir_ / "big-old.csv"}) {
    SCOPED_TRACE(output);
    const std::vector<std::string> before = dir_.Entries();
    const cli::Outcome result = Decrypt("10", true, {"--force", dir_ / "big.csv.cv3"}, output);
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(Count(result.err, kWarning), 1u) << result.err;
    EXPECT_NE(result.err.find("Stopped (--strict): nothing is kept."), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("Decryption completed"), std::string::npos) << result.err;
    EXPECT_EQ(dir_.Entries(), before);
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "big-old.csv"), "kept as it was");
}

TEST_F(Strict, SeveralFilesAreEachJudgedOnTheirOwn) {
  // notes.csv is encrypted with engine 10: a decryption with 9 is wrong for it only.
  Encrypt("notes.csv", Table(100000), "10");
  std::filesystem::rename(dir_ / "table.csv", dir_ / "table-original.csv");
  std::filesystem::rename(dir_ / "notes.csv", dir_ / "notes-original.csv");
  const cli::Outcome result = Decrypt("9", true, {dir_ / "table.csv.cv3", dir_ / "notes.csv.cv3"});
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(ReadFileBytes(dir_ / "table.csv"), ReadFileBytes(dir_ / "table-original.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "notes.csv"));
  EXPECT_EQ(Count(result.err, kWarning), 1u) << result.err;
  EXPECT_NE(result.err.find("notes.csv.cv3: " + std::string(kWarning)), std::string::npos)
      << result.err;
}

TEST_F(Strict, CorrectDecryptionIsSilentAndExitsZero) {
  const cli::Outcome result =
      Decrypt("9", true, {"--force", dir_ / "table.csv.cv3"}, dir_ / "out.csv");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err.find("does not look like"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFileBytes(dir_ / "out.csv"), ReadFileBytes(dir_ / "table.csv"));
}

TEST_F(Strict, OnlyForDecryption) {
  const cli::Outcome result = cli::RunCli(
      {{"encrypt", "--strict", "--password-file", dir_ / "pw", "--force", dir_ / "table.csv"}});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("--strict applies to decrypt only"), std::string::npos);
}

}  // namespace
}  // namespace corvane
