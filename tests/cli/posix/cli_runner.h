#pragma once
// Runs corvane-cli as a subprocess on POSIX, as a user would: arguments, no terminal (standard
// input from /dev/null), English messages, and its exit status and standard error captured. Also a
// snapshot of a folder's files, to show that a run left nothing behind and damaged nothing. The
// shared programs reach it through cli_system.h (posix/cli_system.cpp); the tests that are POSIX's
// own (signals, ptys, gcore) use it directly.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/deadline.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane::testing {

struct CliResult {
  int exit_code = -1;  // -1 when the process did not exit normally
  std::string err;
};

struct CliRun {
  std::vector<std::string> args;
  // Runs the program as the unprivileged user 65534 (when the tests run as root), so that file
  // permissions apply to it.
  bool unprivileged = false;
  // The locale the program sees (LANG; LC_ALL and LC_MESSAGES are unset).
  std::string lang = "C";
  // When not 0: the most address space the program may have (RLIMIT_AS), in bytes.
  rlim_t address_space = 0;
  // Called in the child just before the program starts: to redirect or close its standard
  // streams (standard output is the test's own otherwise).
  std::function<void()> in_child = {};
};

inline constexpr uid_t kNobody = 65534;

inline bool RunningAsRoot() {
  return ::geteuid() == 0;
}

// The program as user 65534 may run it: a copy in a folder open to everyone, made once per test
// program. The build folder may sit where that user cannot go (a clone under /root), and the
// program needs nothing from there: the libraries of the project are linked in.
inline const std::string& ProgramForAnyUser() {
  static const std::string program = [] {
    static TempDir open_folder;
    const std::string copy = open_folder / "corvane-cli";
    std::error_code error;
    std::filesystem::copy_file(CORVANE_CLI_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error || ::chmod(open_folder.path().c_str(), 0755) != 0 ||
        ::chmod(copy.c_str(), 0755) != 0) {
      return std::string(CORVANE_CLI_PATH);
    }
    return copy;
  }();
  return program;
}

// Starts corvane-cli; returns its process id, with its standard error on `err_fd`.
inline pid_t StartCli(const CliRun& run, int& err_fd) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const bool as_nobody = run.unprivileged && RunningAsRoot();
  const std::string program = as_nobody ? ProgramForAnyUser() : std::string(CORVANE_CLI_PATH);
  std::vector<std::string> args = {program};
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::setsid();  // no controlling terminal: the program cannot ask anything
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", run.lang.c_str(), 1);
    if (run.address_space != 0) {
      const rlimit limit{run.address_space, run.address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    }
    if (as_nobody) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(125);
      }
    }
    if (run.in_child) run.in_child();
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  err_fd = pipe_fds[0];
  if (pid < 0) ::close(err_fd);
  return pid;
}

// Reads the standard error of a started run to its end and waits for the process.
inline CliResult FinishCli(pid_t pid, int err_fd) {
  CliResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(err_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.err.append(buffer, static_cast<size_t>(n));
  }
  ::close(err_fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

inline CliResult RunCli(const CliRun& run) {
  int err_fd = -1;
  const pid_t pid = StartCli(run, err_fd);
  if (pid < 0) return {};
  return FinishCli(pid, err_fd);
}

inline CliResult RunCli(std::vector<std::string> args) {
  return RunCli(CliRun{std::move(args), false});
}

// Waits up to `seconds` for a started run; a run still going then is killed and reported as not
// exited (-1), so a stop that is not honoured fails the test instead of hanging it.
inline CliResult FinishCliWithin(pid_t pid, int err_fd, int seconds) {
  int status = 0;
  const bool exited = PollUntil(
      std::chrono::seconds(seconds), [&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
      std::chrono::milliseconds(10));
  if (!exited) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  CliResult result;
  char buffer[4096];
  const int flags = ::fcntl(err_fd, F_GETFL);
  ::fcntl(err_fd, F_SETFL, flags | O_NONBLOCK);
  for (;;) {
    const ssize_t n = ::read(err_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    result.err.append(buffer, static_cast<size_t>(n));
  }
  ::close(err_fd);
  if (exited && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// Every file under a folder (relative name -> bytes; folders as "name/" -> ""; symbolic links as
// "name@" -> their target; FIFOs, sockets and devices as "name|" -> their mode and inode).
using Snapshot = std::map<std::string, std::string>;

inline Snapshot TakeSnapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  Snapshot snapshot;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      snapshot[name + "@"] = fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      snapshot[name + "/"] = "";
    } else if (!it->is_regular_file()) {
      // A FIFO, socket or device is never read (a FIFO would block): its identity stands for it.
      struct stat info {};
      ::lstat(it->path().c_str(), &info);
      snapshot[name + "|"] = std::to_string(info.st_mode) + ":" + std::to_string(info.st_ino);
    } else {
      snapshot[name] = ReadFileBytes(it->path().string());
    }
  }
  return snapshot;
}

// A child process that holds an exclusive lock (as corvane-cli takes on every file it opens) on
// a file until it is destroyed.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(path.c_str(), O_RDONLY);
      const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
      const char answer = locked ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      ::pause();  // until the parent ends it
      ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 'n';
    locked_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

}  // namespace corvane::testing
