// corvane-cli's outputs: as private as their sources under the usual file-creation mask, replaced
// files keeping their permissions, links written through; and a decryption killed outright leaves
// nothing beside its .cv3.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::CliRun;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFileBytes;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(CliOutputModes, PrivateAsTheirSourcesUnderTheUsualMask) {
  const mode_t previous = ::umask(022);  // the runs inherit it
  TempDir dir;
  WriteFileBytes(dir / "pw", "modes");
  const std::string source = testing::PatternBytes(5000, 1);
  WriteFileBytes(dir / "secret", source);
  ::chmod((dir / "secret").c_str(), 0600);
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--password-file", dir / "pw"});
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  };

  run({"encrypt", dir / "secret"});
  EXPECT_EQ(ModeOf(dir / "secret.cv3"), 0600u) << "encrypt a 0600 file";
  run({"decrypt", "--output", dir / "restored", dir / "secret.cv3"});
  EXPECT_EQ(ModeOf(dir / "restored"), 0600u) << "decrypt its .cv3";
  ::chmod((dir / "secret.cv3").c_str(), 0644);
  run({"decrypt", "--output", dir / "restored-644", dir / "secret.cv3"});
  EXPECT_EQ(ModeOf(dir / "restored-644"), 0600u) << "decrypt it after chmod 644";

  WriteFileBytes(dir / "shared", "to be crushed");
  ::chmod((dir / "shared").c_str(), 0640);
  run({"decrypt", "--force", "--output", dir / "shared", dir / "secret.cv3"});
  EXPECT_EQ(ModeOf(dir / "shared"), 0640u) << "crush a 0640 file";

  WriteFileBytes(dir / "target", "to be crushed through a link");
  ::chmod((dir / "target").c_str(), 0600);
  fs::create_symlink("target", dir / "link");
  run({"decrypt", "--force", "--output", dir / "link", dir / "secret.cv3"});
  EXPECT_TRUE(fs::is_symlink(dir / "link")) << "crush a link to a 0600 file";
  EXPECT_EQ(ModeOf(dir / "target"), 0600u) << "crush a link to a 0600 file";

  for (const char* restored : {"restored", "restored-644", "shared", "target"}) {
    EXPECT_TRUE(ReadFileBytes(dir / restored) == source) << restored;
  }
  ::umask(previous);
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
    CliRun run{std::move(args)};
    run.in_child = [] {
      ::close(STDOUT_FILENO);
      ::close(STDERR_FILENO);
    };
    return RunCli(run).exit_code;
  };
  ASSERT_EQ(closed({"encrypt", "--password-file", dir / "pw", dir / "source"}), 0);
  const CliResult back = RunCli(
      {"decrypt", "--password-file", dir / "pw", "--output", dir / "back", dir / "source.cv3"});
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

// SIGKILL in the middle of a decryption: the output had no name yet, so nothing stays.
TEST(CliKilled, ADecryptionKilledOutrightLeavesNothingBesideItsCv3) {
  TempDir dir;
  WriteFileBytes(dir / "pw", "killed");
  WriteFileBytes(dir / "big", testing::PatternBytes(size_t{24} << 20, 2));
  const CliResult made =
      RunCli({"encrypt", "--password-file", dir / "pw", "--output", dir / "big.cv3", dir / "big"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  fs::remove(dir / "big");
  const std::vector<std::string> before = dir.Entries();

  int err_fd = -1;
  const pid_t pid = testing::StartCli(
      CliRun{{"decrypt", "--password-file", dir / "pw", dir / "big.cv3"}, false}, err_fd);
  ASSERT_GT(pid, 0);
  // Killed once its output is open and written to: the output shows among its open files.
  const std::string fd_folder = "/proc/" + std::to_string(pid) + "/fd";
  bool writing = false;
  for (int wait = 0; wait < 20000 && !writing; ++wait) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fd_folder, error)) {
      const std::string target = fs::read_symlink(entry.path(), error).string();
      if (target.rfind(dir.path() + "/", 0) == 0 && target != dir / "big.cv3" &&
          target != dir / "pw") {
        struct stat info {};
        writing = ::stat(entry.path().c_str(), &info) == 0 && info.st_size > 0;
      }
    }
    if (!writing) ::usleep(500);
  }
  ::kill(pid, SIGKILL);
  const CliResult killed = testing::FinishCli(pid, err_fd);
  ASSERT_TRUE(writing) << "the decryption never wrote its output: " << killed.err;
  EXPECT_EQ(killed.exit_code, -1);
  EXPECT_EQ(dir.Entries(), before);
}

}  // namespace
}  // namespace corvane
