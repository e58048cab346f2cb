// corvane-cli's outputs: as private as their sources under the usual file-creation mask, replaced
// files keeping their permissions, links written through (POSIX's own); started with its standard
// streams closed it writes its outputs exactly, and a standard error that nobody reads any more
// does not stop a job; and a job killed outright leaves nothing beside
// its source. Run on both platforms.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_system.h"
#include "support/deadline.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace cli = testing::cli;
using cli::Outcome;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

TEST(CliOutputModes, PrivateAsTheirSourcesUnderTheUsualMask) {
  if (cli::ThisSystem() != cli::System::kPosix) {
    GTEST_SKIP() << "file modes and symbolic links are POSIX's own (the Windows tool's access "
                    "lists are checked in win32/cli_test.cpp)";
  }
  const unsigned previous = cli::SetCreationMask(022);  // the runs inherit it
  TempDir dir;
  WriteFileBytes(dir / "pw", "modes");
  const std::string source = testing::PatternBytes(5000, 1);
  WriteFileBytes(dir / "secret", source);
  cli::SetMode(dir / "secret", 0600);
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--password-file", dir / "pw"});
    const Outcome result = cli::RunCli({args});
    EXPECT_EQ(result.exit_code, 0) << result.err;
  };

  run({"encrypt", dir / "secret"});
  EXPECT_EQ(cli::ModeOf(dir / "secret.cv3"), 0600u) << "encrypt a 0600 file";
  run({"decrypt", "--output", dir / "restored", dir / "secret.cv3"});
  EXPECT_EQ(cli::ModeOf(dir / "restored"), 0600u) << "decrypt its .cv3";
  cli::SetMode(dir / "secret.cv3", 0644);
  run({"decrypt", "--output", dir / "restored-644", dir / "secret.cv3"});
  EXPECT_EQ(cli::ModeOf(dir / "restored-644"), 0600u) << "decrypt it after chmod 644";

  WriteFileBytes(dir / "shared", "to be crushed");
  cli::SetMode(dir / "shared", 0640);
  run({"decrypt", "--force", "--output", dir / "shared", dir / "secret.cv3"});
  EXPECT_EQ(cli::ModeOf(dir / "shared"), 0640u) << "crush a 0640 file";

  WriteFileBytes(dir / "target", "to be crushed through a link");
  cli::SetMode(dir / "target", 0600);
  fs::create_symlink("target", dir / "link");
  run({"decrypt", "--force", "--output", dir / "link", dir / "secret.cv3"});
  EXPECT_TRUE(fs::is_symlink(dir / "link")) << "crush a link to a 0600 file";
  EXPECT_EQ(cli::ModeOf(dir / "target"), 0600u) << "crush a link to a 0600 file";

  for (const char* restored : {"restored", "restored-644", "shared", "target"}) {
    EXPECT_TRUE(ReadFileBytes(dir / restored) == source) << restored;
  }
  cli::SetCreationMask(previous);
}

// Only `--output -` writes to the standard output: a file named "-" is a file like any other,
// next to its source, and the messages name it so that it cannot be taken for the standard output.
TEST(CliOutputTarget, OnlyOutputDashIsTheStandardOutput) {
  TempDir dir;
  WriteFileBytes(dir / "pw", "dash");
  const std::string content = testing::PatternBytes(3000, 2);
  WriteFileBytes(dir / "-", content);
  const std::string dash_file =
      cli::ThisSystem() == cli::System::kWindows ? "Created file : .\\-" : "Created file : ./-";
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--password-file", "pw"});
    cli::Run run{std::move(args)};
    run.current_folder = dir.path();
    run.output = cli::Output::kCaptured;
    return cli::RunCli(run);
  };

  Outcome result = run({"encrypt", "--", "-"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("Created file : -.cv3"), std::string::npos) << result.err;
  fs::rename(dir / "-", dir / "original");

  result = run({"decrypt", "--", "-.cv3"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "") << "a file named - went to the standard output";
  EXPECT_NE(result.err.find(dash_file), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Created file : -\n"), std::string::npos) << result.err;
  EXPECT_TRUE(ReadFileBytes(dir / "-") == content);

  // The file "-" is an existing output now: kept without --force, as any other.
  result = run({"decrypt", "--", "-.cv3"});
  EXPECT_EQ(result.exit_code, 4) << result.err;
  EXPECT_EQ(result.out, "");

  result = run({"decrypt", "--output", "-", "--", "-.cv3"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(result.out == content);
  EXPECT_EQ(result.err.find("Created file"), std::string::npos) << result.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"-", "-.cv3", "original", "pw"}));
}

// Started with standard output and error closed (as a cron job or "2>&- >&-" may do), the program
// writes its outputs exactly, and none of its messages into them; a decryption to the closed
// standard output is refused.
TEST(CliStandardStreams, ClosedOnesNeverReceiveAnOutput) {
  TempDir dir;
  WriteFileBytes(dir / "pw", "closed streams");
  const std::string source = testing::PatternBytes(20000, 7);
  WriteFileBytes(dir / "source", source);
  auto closed = [](std::vector<std::string> args) {
    cli::Run run{std::move(args)};
    run.output = cli::Output::kClosed;
    return cli::RunCli(run).exit_code;
  };
  ASSERT_EQ(closed({"encrypt", "--password-file", dir / "pw", dir / "source"}), 0);
  const Outcome back = cli::RunCli(
      {{"decrypt", "--password-file", dir / "pw", "--output", dir / "back", dir / "source.cv3"}});
  ASSERT_EQ(back.exit_code, 0) << back.err;
  EXPECT_TRUE(ReadFileBytes(dir / "back") == source);

  EXPECT_EQ(closed({"decrypt", "--password-file", dir / "pw", "--output", dir / "again",
                    dir / "source.cv3"}),
            0);
  EXPECT_TRUE(ReadFileBytes(dir / "again") == source);
  EXPECT_EQ(closed({"decrypt", "--password-file", dir / "pw", "--output", "-", dir / "source.cv3"}),
            1);
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"again", "back", "pw", "source", "source.cv3"}));
}

// Standard error is a pipe whose reader is gone: every message fails to be written, the job does
// not. It is not ended by the failed writes (SIGPIPE on POSIX), it completes with its output
// exact, and no temporary file is left.
TEST(CliStandardStreams, AnErrorPipeWithoutItsReaderDoesNotSpoilTheJob) {
  TempDir dir;
  WriteFileBytes(dir / "pw", "password");
  const std::string source = testing::PatternBytes(100000, 3);
  WriteFileBytes(dir / "source", source);
  cli::Run run{{"encrypt", "--password-file", dir / "pw", dir / "source"}};
  run.error_reader_gone = true;
  EXPECT_EQ(cli::RunCli(run).exit_code, 0) << "-1: ended by a signal";
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pw", "source", "source.cv3"}));
  const Outcome back = cli::RunCli(
      {{"decrypt", "--password-file", dir / "pw", "--output", dir / "back", dir / "source.cv3"}});
  ASSERT_EQ(back.exit_code, 0) << back.err;
  EXPECT_TRUE(ReadFileBytes(dir / "back") == source);
}

// Killed outright (SIGKILL, or the end of the process on Windows) in the middle of a job, once its
// output is written to: the output had no name yet (Linux), or its temporary file goes with the
// process (Windows), so nothing stays beside the source.
TEST(CliKilled, AJobKilledOutrightLeavesNothingBesideItsSource) {
  TempDir dir;
  WriteFileBytes(dir / "pw", "killed");
  WriteFileBytes(dir / "big", testing::PatternBytes(size_t{24} << 20, 2));
  const Outcome made = cli::RunCli(
      {{"encrypt", "--password-file", dir / "pw", "--output", dir / "big.cv3", dir / "big"}});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::vector<std::string> before = dir.Entries();
  const struct {
    const char* job;
    std::vector<std::string> args;
  } jobs[] = {
      {"encrypt",
       {"encrypt", "--password-file", dir / "pw", "--output", dir / "again.cv3", dir / "big"}},
      {"decrypt",
       {"decrypt", "--password-file", dir / "pw", "--output", dir / "restored", dir / "big.cv3"}},
  };
  for (const auto& job : jobs) {
    SCOPED_TRACE(job.job);
    cli::StartedCli started(cli::Run{job.args});
    ASSERT_TRUE(started.started());
    const bool writing = testing::PollUntil(
        10s, [&] { return started.WritingOutputIn(dir.path()); }, 500us);
    started.Kill();
    const Outcome killed = started.Finish();
    ASSERT_TRUE(writing) << "the job never wrote its output: " << killed.err;
    EXPECT_EQ(killed.exit_code, -1);
    EXPECT_EQ(dir.Entries(), before);
  }
}

}  // namespace
}  // namespace corvane
