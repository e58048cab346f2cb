// What corvane-cli does to keep a password out of reach, POSIX's own: no core file and not
// dumpable, no trace of the password in the memory of a running job (gcore), no echo of a password
// typed on a pty for `--password-file -`. A standard error nobody reads, names with control
// characters and passwords over 1 MiB are in the shared programs (output_rules_test.cpp,
// bad_input_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/posix/cli_runner.h"
#include "cli/pty_session.h"
#include "support/deadline.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::CliResult;
using testing::CliRun;
using testing::PtySession;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFileBytes;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A run whose standard input is a pipe held open by the test: the program waits there for the
// password, protected as it is for the whole of its run.
TEST(ProcessProtection, NoCoreFileAndNotDumpable) {
  // The program runs as user 65534, who may not enter the build folder (a clone in a private
  // folder): it runs from a copy in a folder open to everyone.
  const std::string& program = testing::ProgramForAnyUser();
  ASSERT_NE(program, CORVANE_CLI_PATH) << "no copy of the program for user 65534";
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::close(input[1]);
    // Not root, so that the owner of its /proc files shows the dumpable flag.
    if (testing::RunningAsRoot() &&
        (::setgid(testing::kNobody) != 0 || ::setuid(testing::kNobody) != 0)) {
      ::_exit(125);
    }
    ::execl(program.c_str(), program.c_str(), "encrypt", "--password-file", "-", "/nonexistent",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  const std::string proc = "/proc/" + std::to_string(pid);
  bool no_core = false;
  bool not_dumpable = false;
  testing::PollUntil(
      10s,
      [&] {
        // Until the program runs, the link names the test (or, while the process changes over,
        // cannot be read at all).
        std::error_code unreadable;
        if (std::filesystem::read_symlink(proc + "/exe", unreadable).filename() != "corvane-cli") {
          return false;
        }
        no_core =
            ReadText(proc + "/limits").find("Max core file size        0                    0") !=
            std::string::npos;
        // A process that is not dumpable has its /proc files owned by root.
        struct stat status {};
        not_dumpable = ::stat((proc + "/environ").c_str(), &status) == 0 && status.st_uid == 0;
        return no_core && not_dumpable;
      },
      10ms);
  ::close(input[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(no_core) << "the core file limit is not 0";
  EXPECT_TRUE(not_dumpable) << "the process is dumpable";
}

// The memory of a running job, taken as a core dump by gcore once the job is in its block loop
// (its key material made), holds the password neither in UTF-8 nor in UTF-16. The program keeps
// itself from being dumped; a preload library turns that off for this test only.
class PasswordInMemory : public ::testing::TestWithParam<bool> {};

TEST_P(PasswordInMemory, NoTraceOnceTheKeyMaterialIsMade) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a core dump of a sanitized process is the size of its shadow memory";
#else
  if (std::system("command -v gcore >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gcore";
  const bool decrypt = GetParam();
  const std::string password = "Tr4ce-0f-The-Passw0rd";
  TempDir dir;
  WriteFileBytes(dir / "pw", password + "\n");
  WriteFileBytes(dir / "big", std::string(size_t{96} << 20, 'z'));
  if (decrypt) {
    const CliResult made = RunCli({"encrypt", "--password-file", dir / "pw", dir / "big"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  const std::vector<std::string> args =
      decrypt ? std::vector<std::string>{"decrypt",  "--password-file", dir / "pw",
                                         "--output", dir / "restored",  dir / "big.cv3"}
              : std::vector<std::string>{"encrypt",  "--password-file", dir / "pw",
                                         "--output", dir / "out.cv3",   dir / "big"};
  ::setenv("LD_PRELOAD", CORVANE_KEEP_DUMPABLE_PATH, 1);
  int err_fd = -1;
  const pid_t pid = testing::StartCli(CliRun{args}, err_fd);
  ::unsetenv("LD_PRELOAD");
  ASSERT_GT(pid, 0);
  // The in-progress line comes once the key material is made, just before the block loop.
  std::string err;
  char buffer[256];
  while (err.find("in progress") == std::string::npos) {
    const ssize_t n = ::read(err_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    err.append(buffer, static_cast<size_t>(n));
  }
  ::kill(pid, SIGSTOP);
  ASSERT_NE(err.find("in progress"), std::string::npos) << err;
  const std::string core = dir / "core";
  const std::string command =
      "gcore -o " + core + " " + std::to_string(pid) + " >" + (dir / "gcore.log") + " 2>&1";
  const int dumped = std::system(command.c_str());
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(err_fd);
  const std::string core_file = core + "." + std::to_string(pid);
  if (dumped != 0 || !std::filesystem::exists(core_file)) {
    GTEST_SKIP() << "gcore cannot dump a process here: " << ReadFileBytes(dir / "gcore.log");
  }
  const std::string memory = ReadFileBytes(core_file);
  std::filesystem::remove(core_file);
  std::filesystem::remove(dir / "big");
  // The dump is real: it holds the source's path, which the program keeps.
  ASSERT_NE(memory.find(dir / (decrypt ? "big.cv3" : "big")), std::string::npos);
  std::string utf16;
  for (const char c : password) utf16 += std::string{c, '\0'};
  EXPECT_EQ(memory.find(password), std::string::npos) << "the password in UTF-8";
  EXPECT_EQ(memory.find(utf16), std::string::npos) << "the password in UTF-16";
#endif
}

INSTANTIATE_TEST_SUITE_P(Jobs, PasswordInMemory, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Decrypt" : "Encrypt");
                         });

TEST(PasswordFromStandardInput, TypedOnATerminalItIsNotEchoed) {
  TempDir dir;
  WriteFileBytes(dir / "source", "some text");
  PtySession session({"encrypt", "--password-file", "-", dir / "source"}, "C");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("Password: ")) << session.screen();
  EXPECT_FALSE(session.EchoOn());
  session.Type("typed secret\n");
  EXPECT_EQ(session.Finish(), 0) << session.screen();
  EXPECT_EQ(session.screen().find("typed secret"), std::string::npos) << session.screen();
  EXPECT_TRUE(session.EchoOn());
  // The line typed is the password.
  WriteFileBytes(dir / "pw", "typed secret");
  const CliResult decrypted = RunCli(
      {"decrypt", "--password-file", dir / "pw", "--output", dir / "back", dir / "source.cv3"});
  EXPECT_EQ(decrypted.exit_code, 0) << decrypted.err;
  EXPECT_EQ(ReadFileBytes(dir / "back"), "some text");
}

}  // namespace
}  // namespace corvane
