// corvane-cli after a decryption whose result does not look like its name: the warning line on
// standard error, exit status 0, or 5 with --strict; the restored file is kept either way.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_runner.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::ReadFileBytes;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr const char* kWarning =
    "Warning: the restored file does not look like a .csv file! Other key files or engine "
    "setting?";

class Strict : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string table = "name;size;date\n";
    for (int i = 0; table.size() < 8000; ++i) {
      table += "file" + std::to_string(i) + ";" + std::to_string(i * 37) + ";2024-01-01\n";
    }
    WriteFileBytes(dir_ / "table.csv", table);
    WriteFileBytes(dir_ / "pw", "password");
    WriteFileBytes(dir_ / "red.key", testing::PatternBytes(2048, 5));
    ASSERT_EQ(RunCli({"encrypt", "--password-file", dir_ / "pw", "--red", dir_ / "red.key",
                      "--engine", "9", dir_ / "table.csv"})
                  .exit_code,
              0);
  }

  testing::CliResult Decrypt(const std::string& engine, bool strict) {
    std::vector<std::string> args = {"decrypt",        "--password-file", dir_ / "pw", "--red",
                                     dir_ / "red.key", "--engine",        engine,      "--force"};
    if (strict) args.push_back("--strict");
    args.insert(args.end(), {"--output", dir_ / "out.csv", dir_ / "table.csv.cv3"});
    return RunCli(args);
  }

  TempDir dir_;
};

TEST_F(Strict, WarningExitsZeroOrFiveWithStrict) {
  const testing::CliResult lenient = Decrypt("10", false);
  EXPECT_EQ(lenient.exit_code, 0);
  EXPECT_NE(lenient.err.find(kWarning), std::string::npos) << lenient.err;

  const testing::CliResult strict = Decrypt("10", true);
  EXPECT_EQ(strict.exit_code, 5);
  EXPECT_NE(strict.err.find(kWarning), std::string::npos) << strict.err;
  EXPECT_EQ(ReadFileBytes(dir_ / "out.csv").size(), ReadFileBytes(dir_ / "table.csv").size());
}

TEST_F(Strict, CorrectDecryptionIsSilentAndExitsZero) {
  const testing::CliResult result = Decrypt("9", true);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err.find("does not look like"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFileBytes(dir_ / "out.csv"), ReadFileBytes(dir_ / "table.csv"));
}

TEST_F(Strict, OnlyForDecryption) {
  const testing::CliResult result = RunCli(
      {"encrypt", "--strict", "--password-file", dir_ / "pw", "--force", dir_ / "table.csv"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("--strict applies to decrypt only"), std::string::npos);
}

}  // namespace
}  // namespace corvane
