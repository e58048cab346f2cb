#pragma once
// Runs corvane-cli on a pseudo-terminal, as a user at a terminal runs it: the terminal is its
// controlling terminal and its standard input, output and error; what it shows is read from the
// other side, keys are typed there (Ctrl+C as the byte the terminal turns into SIGINT), and the
// terminal's settings (its echo) can be read while and after it runs.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/deadline.h"

namespace corvane::testing {

class PtySession {
 public:
  // Starts the program with `args` (after the program name) and LANG=`lang`. `stdin_fd`, when
  // not -1, replaces the terminal as standard input; `folder`, when not empty, is the folder it
  // starts in.
  PtySession(std::vector<std::string> args, const std::string& lang, int stdin_fd = -1,
             const std::string& folder = "") {
    const std::string program = CORVANE_CLI_PATH;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (stdin_fd >= 0) ::dup2(stdin_fd, STDIN_FILENO);
      if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
      ::unsetenv("LC_ALL");
      ::unsetenv("LC_MESSAGES");
      ::setenv("LANG", lang.c_str(), 1);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~PtySession() {
    if (pid_ > 0 && exit_code_ == kRunning) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }

  // Reads what the program shows until it contains `text` (true) or `seconds` pass (false).
  bool WaitFor(const std::string& text, int seconds = 20) {
    return PollUntil(
        std::chrono::seconds(seconds), [&] { return screen_.find(text) != std::string::npos; },
        [&] { ReadSome(10); });
  }

  void Type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) < 0) failed_write_ = true;
  }

  // The terminal's echo flag as the program left it.
  bool EchoOn() const {
    termios settings{};
    if (::tcgetattr(master_, &settings) != 0) return false;
    return (settings.c_lflag & ECHO) != 0;
  }

  // Waits up to `seconds` for the program to exit and returns its status (-1 when it did not
  // exit normally in time: it is then killed).
  int Finish(int seconds = 20) {
    int status = 0;
    const bool exited = PollUntil(
        std::chrono::seconds(seconds), [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
        [&] { ReadSome(10); });
    ReadSome(0);
    if (exited) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exit_code_;
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    exit_code_ = -1;
    return exit_code_;
  }

  pid_t pid() const { return pid_; }
  const std::string& screen() const { return screen_; }

 private:
  static constexpr int kRunning = -2;

  void ReadSome(int timeout_ms) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) screen_.append(buffer, static_cast<size_t>(n));
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int exit_code_ = kRunning;
  bool failed_write_ = false;
  std::string screen_;
};

}  // namespace corvane::testing
