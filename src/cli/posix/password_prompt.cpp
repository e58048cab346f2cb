// The password on POSIX: a file or standard input read through descriptors, and the terminal
// with its echo off (termios), given back as it was on every way out.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "cli/password_input.h"
#include "cli/terminal_host.h"
#include "cli/tool_messages.h"
#include "jobs/printable_name.h"

namespace corvane::cli {
namespace {

enum class ReadEnd { kComplete, kFailed, kTooLong };

// Reads a whole descriptor straight into `out`, whose room is made once for the longest password
// so that no smaller copy of it is left behind in memory. Stops past the limit (/dev/zero ends).
ReadEnd ReadAll(int fd, SecretBytes& out) {
  out.clear();
  out.reserve(kMaxPasswordBytes + 1);
  for (;;) {
    const size_t used = out.size();
    out.resize(kMaxPasswordBytes + 1);
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    out.resize(used + static_cast<size_t>(n > 0 ? n : 0));
    if (n == 0) return ReadEnd::kComplete;
    if (n < 0) {
      if (errno == EINTR && !TerminalHost::StopSignalled()) continue;
      return ReadEnd::kFailed;
    }
    if (out.size() > kMaxPasswordBytes) return ReadEnd::kTooLong;
  }
}

// Set by Ctrl+Z (and the background-read signals) while a prompt has the echo off.
std::atomic<int> g_suspend_signal{0};

extern "C" void OnSuspendSignal(int signal_number) {
  g_suspend_signal.store(signal_number);
}

constexpr int kSuspendSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// A terminal with its echo off for as long as this lives. Ctrl+Z meanwhile gives the shell its
// terminal back as it was: the echo comes back before the tool is suspended, and goes off again
// when it continues. A stop signal (Ctrl+C...) ends the read; the destructor restores the echo.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) : fd_(fd) {}
  ~QuietTerminal() {
    if (quiet_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    for (size_t i = 0; i < std::size(kSuspendSignals); ++i) {
      if (handlers_set_) ::sigaction(kSuspendSignals[i], &old_actions_[i], nullptr);
    }
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

  // False when `fd` is no terminal or its echo cannot be turned off.
  bool TurnEchoOff() {
    if (::tcgetattr(fd_, &saved_) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnSuspendSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSuspendSignals); ++i) {
      ::sigaction(kSuspendSignals[i], &action, &old_actions_[i]);
    }
    handlers_set_ = true;
    return Quiet();
  }

  // Reads one line (without its end) after writing `prompt` to `prompt_fd`. False on a read
  // error, an end of input before any character, or a stop signal.
  bool ReadLine(int prompt_fd, const char* prompt, SecretBytes& line) {
    if (!Write(prompt_fd, prompt)) return false;
    line.clear();
    line.reserve(kLineRoom);
    bool any = false;
    for (;;) {
      if (TerminalHost::StopSignalled()) return false;
      char c;
      const ssize_t n = ::read(fd_, &c, 1);
      if (n < 0 && errno == EINTR) {
        if (const int suspend = g_suspend_signal.exchange(0); suspend != 0) {
          Suspend(suspend);
          if (!Write(prompt_fd, "\n") || !Write(prompt_fd, prompt)) return false;
        }
        continue;
      }
      if (n < 0) return false;
      if (n == 0) {
        if (!any) return false;
        break;
      }
      any = true;
      if (c == '\n' || c == '\r') break;
      line.push_back(c);
    }
    return Write(prompt_fd, "\n");
  }

 private:
  bool Quiet() {
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    return quiet_;
  }

  // Suspends the tool as the signal would have, with the terminal as it was before the prompt.
  void Suspend(int signal_number) {
    ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    quiet_ = false;
    struct sigaction stop_now {};
    stop_now.sa_handler = SIG_DFL;
    sigemptyset(&stop_now.sa_mask);
    struct sigaction ours {};
    ::sigaction(signal_number, &stop_now, &ours);
    ::raise(signal_number);  // returns once the tool is continued
    ::sigaction(signal_number, &ours, nullptr);
    Quiet();
  }

  // Room made up front for a typed line; a longer one grows, and a wiping buffer leaves nothing.
  static constexpr size_t kLineRoom = 4096;

  static bool Write(int fd, const char* text) {
    return ::write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
  }

  int fd_;
  termios saved_{};
  bool quiet_ = false;
  bool handlers_set_ = false;
  struct sigaction old_actions_[std::size(kSuspendSignals)]{};
};

}  // namespace

std::optional<SecretText> ReadPasswordFile(const std::string& path, bool french,
                                           std::string& error) {
  SecretBytes bytes;
  if (path == "-") {
    if (::isatty(STDIN_FILENO) == 1) {
      // Typed on a terminal: one line, never echoed.
      QuietTerminal tty(STDIN_FILENO);
      if (!tty.TurnEchoOff()) {
        error = text::kCannotTurnOffEcho.In(french);
        return std::nullopt;
      }
      const int prompt_fd = ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : STDIN_FILENO;
      if (!tty.ReadLine(prompt_fd, text::kPasswordPrompt.In(french), bytes)) {
        error = text::kCannotReadFromTerminal.In(french);
        return std::nullopt;
      }
    } else if (const ReadEnd end = ReadAll(STDIN_FILENO, bytes); end != ReadEnd::kComplete) {
      error = end == ReadEnd::kTooLong ? PasswordTooLong(french)
                                       : text::kCannotReadFromStandardInput.In(french);
      return std::nullopt;
    }
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error = std::string(text::kCannotOpenPasswordFile.In(french)) + PrintableName(path) +
              "': " + std::strerror(errno);
      return std::nullopt;
    }
    const ReadEnd end = ReadAll(fd, bytes);
    ::close(fd);
    if (end == ReadEnd::kTooLong) {
      error = PasswordTooLong(french);
      return std::nullopt;
    }
    if (end == ReadEnd::kFailed) {
      error = std::string(text::kCannotReadPasswordFile.In(french)) + PrintableName(path) + "'";
      return std::nullopt;
    }
  }
  return PasswordFromBytes(bytes.view(), french, error);
}

std::optional<SecretText> PromptPassword(bool confirm, bool french, std::string& error) {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = text::kNoTerminalForPassword.In(french);
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  QuietTerminal tty(fd);
  if (!tty.TurnEchoOff()) {
    error = text::kCannotTurnOffEcho.In(french);
    return std::nullopt;
  }
  const char* cannot_read = text::kCannotReadFromTerminal.In(french);
  SecretBytes first, second;
  if (!tty.ReadLine(fd, text::kPasswordPrompt.In(french), first)) {
    error = cannot_read;
    return std::nullopt;
  }
  if (confirm) {
    if (!tty.ReadLine(fd, text::kPasswordAgainPrompt.In(french), second)) {
      error = cannot_read;
      return std::nullopt;
    }
    if (first != second) {
      error = text::kPasswordsDiffer.In(french);
      return std::nullopt;
    }
  }
  return PasswordFromBytes(first.view(), french, error);
}

}  // namespace corvane::cli
