// Several files in one call: each SOURCE is its own job with its own output, one after the other
// or side by side (--jobs), the lines name their file, and the exit status is the worst of the
// jobs'; `check` tests the password on each file and writes nothing; and the arguments that cannot
// go together are refused before anything is done. Run on both platforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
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

// The same, one after the other and side by side: a job that fails (an output that exists, with
// no terminal to ask on; not an encrypted file; a wrong password; a missing file; a folder) fails
// alone, the others complete.
TEST_F(Files, ExitStatusIsTheWorstOfTheJobs) {
  WriteFileBytes(dir_ / "b.bin", "already there");
  WriteFileBytes(dir_ / "other-pw", "not the password");
  std::filesystem::create_directory(dir_ / "folder.cv3");
  const struct {
    std::vector<std::string> files;
    int exit_code;
    const char* password = "pw";
  } cases[] = {
      {{"a.txt.cv3", "c.cv3"}, 0},
      {{"a.txt.cv3", "b.bin.cv3"}, 4},                 // b.bin exists
      {{"b.bin.cv3", "noise.cv3", "a.txt.cv3"}, 3},    // wrong password beats exists
      {{"noise.cv3", "missing.cv3", "b.bin.cv3"}, 1},  // failure beats wrong password
      {{"missing.cv3", "a.txt.cv3", "noise.cv3"}, 1},
      {{"b.bin.cv3", "folder.cv3", "a.txt.cv3"}, 1},
      {{"c.cv3", "b.bin.cv3"}, 3, "other-pw"},
  };
  for (const char* jobs : {"1", "3"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "--jobs " << jobs << " "
                                        << ::testing::PrintToString(c.files) << " " << c.password);
      for (const char* name : {"a.txt", "c"}) std::filesystem::remove(dir_ / name);
      cli::Run run{{"decrypt", "--jobs", jobs, "--password-file", dir_ / c.password}};
      for (const std::string& file : c.files) run.args.push_back(dir_ / file);
      const Outcome result = cli::RunCli(run);
      EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
      // The others still get their job.
      const bool a_restored = ReadFileBytes(dir_ / "a.txt") == sources_[0];
      const bool a_given = std::find(c.files.begin(), c.files.end(), "a.txt.cv3") != c.files.end();
      EXPECT_EQ(a_restored, c.password == std::string("pw") && a_given);
      if (c.exit_code == 4) {
        EXPECT_NE(result.err.find(dir_ / "b.bin.cv3" + ": The file exists..."), std::string::npos)
            << result.err;
      }
    }
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "b.bin"), "already there");
  std::filesystem::remove(dir_ / "other-pw");
}

// Jobs side by side: every file round-trips, and every line of the run is whole and starts with
// the name of the file it is about, however the jobs' lines come between each other. Files of
// the same bytes encrypt to different files: no two jobs draw the same seed or noise, also when
// they start in the same millisecond.
TEST(SideBySide, EveryFileRoundTripsAndEveryLineNamesItsFile) {
  TempDir dir;
  WriteFileBytes(dir / "pw", "side by side");
  WriteFileBytes(dir / "red.key", testing::PatternBytes(4000, 3));
  const std::vector<std::string> key = {"--red", dir / "red.key", "--engine", "9"};
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) {
    names.push_back(std::to_string(i));
    names.back() += i % 2 == 0 ? ".txt" : ".bin";
    // Two files of each content.
    WriteFileBytes(dir / names.back(), testing::PatternBytes(20000 + (i / 2) * 30000, i / 2));
  }
  const auto run = [&](const std::string& command, const std::string& extension) {
    cli::Run call{{command, "--jobs", "4", "--password-file", dir / "pw"}};
    call.args.insert(call.args.end(), key.begin(), key.end());
    for (const std::string& name : names) call.args.push_back(dir / name + extension);
    return cli::RunCli(call);
  };
  const auto lines_name_their_file = [&](const Outcome& result, const std::string& extension) {
    std::istringstream lines(result.err);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      bool named = false;
      for (const std::string& name : names) {
        named = named || line.rfind(dir / name + extension + ": ", 0) == 0;
      }
      EXPECT_TRUE(named) << line;
    }
    EXPECT_GE(count, 8 * 4) << result.err;  // waiting time, in progress, completed, created
  };
  const Outcome encrypted = run("encrypt", "");
  ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
  lines_name_their_file(encrypted, "");
  std::set<std::string> outputs;
  for (const std::string& name : names) {
    outputs.insert(ReadFileBytes(dir / name + ".cv3"));
    std::filesystem::rename(dir / name, dir / name + ".source");
  }
  EXPECT_EQ(outputs.size(), names.size());
  const Outcome decrypted = run("decrypt", ".cv3");
  ASSERT_EQ(decrypted.exit_code, 0) << decrypted.err;
  lines_name_their_file(decrypted, ".cv3");
  for (const std::string& name : names) {
    EXPECT_TRUE(ReadFileBytes(dir / name) == ReadFileBytes(dir / name + ".source")) << name;
  }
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
      {{"encrypt", "--jobs", "0", dir_ / "pw"},
       "--jobs takes a whole number from 1 to 256, not '0'"},
      {{"encrypt", "--jobs", "257", dir_ / "pw"},
       "--jobs takes a whole number from 1 to 256, not '257'"},
      {{"encrypt", "--jobs", "-2", dir_ / "pw"},
       "--jobs takes a whole number from 1 to 256, not '-2'"},
      {{"decrypt", "--jobs", "2x", dir_ / "a.txt.cv3"},
       "--jobs takes a whole number from 1 to 256, not '2x'"},
      {{"check", "--jobs", "99999999999", dir_ / "a.txt.cv3"},
       "--jobs takes a whole number from 1 to 256, not '99999999999'"},
      {{"check", "--jobs", dir_ / "a.txt.cv3"}, "--jobs takes a whole number from 1 to 256"},
      {{"decrypt", dir_ / "a.txt.cv3", "--jobs"}, "option --jobs needs a value"},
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
