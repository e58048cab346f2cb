// Several files in one call: each SOURCE is its own job with its own output, the lines name their
// file, and the exit status is the worst of the jobs'; `check` tests the password on each file and
// writes nothing; and the arguments that cannot go together are refused before anything is done.
// Run on both platforms.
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
using cli::Outcome;
using cli::Snapshot;
using cli::TakeSnapshot;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// A folder with a password file and three files encrypted with it (a.txt.cv3, b.bin.cv3,
// c.cv3), the sources removed; "noise.cv3" is not an encrypted file.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "pw", "several");
    for (const char* name : {"a.txt", "b.bin", "c"}) {
      sources_.push_back(testing::PatternBytes(5000 + sources_.size() * 777, 7));
      WriteFileBytes(dir_ / name, sources_.back());
    }
    const Outcome made = cli::RunCli(
        {{"encrypt", "--password-file", dir_ / "pw", dir_ / "a.txt", dir_ / "b.bin", dir_ / "c"}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    for (const char* name : {"a.txt", "b.bin", "c"}) std::filesystem::remove(dir_ / name);
    WriteFileBytes(dir_ / "noise.cv3", testing::PatternBytes(3000, 11));
  }

  Outcome Run(const std::string& command, const std::vector<std::string>& files,
              const std::string& lang = "C") {
    cli::Run run{{command, "--password-file", dir_ / "pw"}};
    for (const std::string& file : files) run.args.push_back(dir_ / file);
    run.lang = lang;
    return cli::RunCli(run);
  }

  TempDir dir_;
  std::vector<std::string> sources_;
};

TEST_F(Files, EachSourceIsItsOwnJobUnderItsOwnName) {
  const Outcome result = Run("decrypt", {"a.txt.cv3", "b.bin.cv3", "c.cv3"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(ReadFileBytes(dir_ / "a.txt") == sources_[0]);
  EXPECT_TRUE(ReadFileBytes(dir_ / "b.bin") == sources_[1]);
  EXPECT_TRUE(ReadFileBytes(dir_ / "c") == sources_[2]);
  // Every line names the file it is about.
  EXPECT_NE(result.err.find(dir_ / "b.bin.cv3" + ": Created file : " + dir_ / "b.bin"),
            std::string::npos)
      << result.err;
}

TEST_F(Files, ExitStatusIsTheWorstOfTheJobs) {
  WriteFileBytes(dir_ / "b.bin", "already there");
  const struct {
    std::vector<std::string> files;
    int exit_code;
  } cases[] = {
      {{"a.txt.cv3", "c.cv3"}, 0},
      {{"a.txt.cv3", "b.bin.cv3"}, 4},                 // b.bin exists
      {{"b.bin.cv3", "noise.cv3", "a.txt.cv3"}, 3},    // wrong password beats exists
      {{"noise.cv3", "missing.cv3", "b.bin.cv3"}, 1},  // failure beats wrong password
      {{"missing.cv3", "a.txt.cv3", "noise.cv3"}, 1},
  };
  for (const auto& c : cases) {
    for (const char* name : {"a.txt", "c"}) std::filesystem::remove(dir_ / name);
    const Outcome result = Run("decrypt", c.files);
    EXPECT_EQ(result.exit_code, c.exit_code) << ::testing::PrintToString(c.files) << result.err;
    // The files after a failing one still get their job.
    if (c.files.back() == "a.txt.cv3") {
      EXPECT_TRUE(ReadFileBytes(dir_ / "a.txt") == sources_[0]);
    }
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "b.bin"), "already there");
}

TEST_F(Files, CheckTestsThePasswordAndWritesNothing) {
  const Snapshot before = TakeSnapshot(dir_.path());
  const Outcome good = Run("check", {"a.txt.cv3", "b.bin.cv3", "c.cv3"});
  EXPECT_EQ(good.exit_code, 0) << good.err;
  EXPECT_NE(good.err.find(dir_ / "c.cv3" + ": password correct"), std::string::npos) << good.err;
  const Outcome refused = Run("check", {"a.txt.cv3", "noise.cv3"});
  EXPECT_EQ(refused.exit_code, 3) << refused.err;
  EXPECT_NE(refused.err.find(dir_ / "noise.cv3" + ": Unencrypted file or incorrect password !"),
            std::string::npos)
      << refused.err;
  WriteFileBytes(dir_ / "other-pw", "not the password");
  const Outcome wrong =
      cli::RunCli({{"check", "--password-file", dir_ / "other-pw", dir_ / "a.txt.cv3"}});
  EXPECT_EQ(wrong.exit_code, 3) << wrong.err;
  std::filesystem::remove(dir_ / "other-pw");
  EXPECT_EQ(TakeSnapshot(dir_.path()), before);
}

TEST_F(Files, CheckSpeaksTheLanguageOfTheLocale) {
  if (cli::ThisSystem() != cli::System::kPosix) {
    GTEST_SKIP() << "Windows programs follow the user's interface language, not LANG";
  }
  const Outcome french = Run("check", {"a.txt.cv3"}, "fr_FR.UTF-8");
  EXPECT_EQ(french.exit_code, 0) << french.err;
  EXPECT_NE(french.err.find(dir_ / "a.txt.cv3" + ": mot de passe correct"), std::string::npos)
      << french.err;
}

// corvane-cli with its standard output on a pipe: read (`kCaptured`), or whose reading end is
// closed before the program starts (`kReaderGone`).
Outcome RunWithStandardOutput(std::vector<std::string> args,
                              cli::Output output = cli::Output::kCaptured) {
  cli::Run run{std::move(args)};
  run.output = output;
  return cli::RunCli(run);
}

TEST_F(Files, OutputDashWritesTheDecryptionToStandardOutput) {
  const Snapshot before = TakeSnapshot(dir_.path());
  const Outcome good = RunWithStandardOutput(
      {"decrypt", "--password-file", dir_ / "pw", "--output", "-", dir_ / "b.bin.cv3"});
  EXPECT_EQ(good.exit_code, 0) << good.err;
  EXPECT_TRUE(good.out == sources_[1]) << good.out.size() << " bytes";
  EXPECT_NE(good.err.find("Decryption completed"), std::string::npos) << good.err;
  // Failures: a file cut short inside its body (its header takes at most 1310 bytes here), and a
  // reader that went away midway, which is no full disk: it fails quietly.
  const std::string cv3 = ReadFileBytes(dir_ / "b.bin.cv3");
  WriteFileBytes(dir_ / "cut.cv3", cv3.substr(0, 3000));
  const Outcome cut = RunWithStandardOutput(
      {"decrypt", "--password-file", dir_ / "pw", "--output", "-", dir_ / "cut.cv3"});
  EXPECT_EQ(cut.exit_code, 1) << cut.err;
  EXPECT_NE(cut.err.find("Incomplete or damaged encrypted file !"), std::string::npos) << cut.err;
  std::filesystem::remove(dir_ / "cut.cv3");
  const Outcome gone = RunWithStandardOutput(
      {"decrypt", "--password-file", dir_ / "pw", "--output", "-", dir_ / "b.bin.cv3"},
      cli::Output::kReaderGone);
  EXPECT_EQ(gone.exit_code, 1) << gone.err;
  EXPECT_EQ(gone.err.find("disk full"), std::string::npos) << gone.err;
  EXPECT_EQ(gone.err.find("Decryption completed"), std::string::npos) << gone.err;
  // No temporary file, nothing written beside the sources.
  EXPECT_EQ(TakeSnapshot(dir_.path()), before);
}

TEST_F(Files, ArgumentsThatDoNotGoTogetherAreRefused) {
  const Snapshot before = TakeSnapshot(dir_.path());
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"decrypt", "--output", dir_ / "x", dir_ / "a.txt.cv3", dir_ / "c.cv3"},
       "--output names one output: give a single SOURCE with it"},
      {{"decrypt", "--output", "-", dir_ / "a.txt.cv3", dir_ / "c.cv3"},
       "--output names one output: give a single SOURCE with it"},
      {{"encrypt", "--output", "-", dir_ / "pw"},
       "--output - (standard output) takes a decryption only"},
      {{"check", "--force", dir_ / "a.txt.cv3"}, "check takes no option but --password-file"},
      {{"check", "--find-engine", "--engine", "3", dir_ / "a.txt.cv3"},
       "--find-engine tries every engine setting: give no --engine with it"},
      {{"decrypt", "--find-engine", dir_ / "a.txt.cv3"}, "--find-engine applies to check only"},
      {{"check"}, "missing FILE.cv3"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"--password-file", dir_ / "pw"});
    const Outcome result = cli::RunCli({args});
    EXPECT_EQ(result.exit_code, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_EQ(TakeSnapshot(dir_.path()), before);
}

}  // namespace
}  // namespace corvane
