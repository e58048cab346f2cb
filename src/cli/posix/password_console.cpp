// The password's system side on POSIX: a file or standard input read through descriptors, and
// the terminal with its echo off (termios), given back as it was on every way out.

#include "cli/password_console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "cli/password_input.h"
#include "cli/terminal_host.h"

namespace corvane::cli {
namespace {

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

  // Writes `prompt` to `prompt_fd`, where it is written again after a suspension.
  bool WritePrompt(int prompt_fd, const char* prompt) {
    prompt_fd_ = prompt_fd;
    prompt_ = prompt;
    return Write(prompt_fd_, prompt_);
  }

  // Reads one line (without its end) typed after the prompt. False on a read error, an end of
  // input before any character, or a stop signal.
  bool ReadLine(SecretBytes& line) {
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
          if (!Write(prompt_fd_, "\n") || !Write(prompt_fd_, prompt_)) return false;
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
    return Write(prompt_fd_, "\n");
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
  int prompt_fd_ = -1;
  const char* prompt_ = "";
  termios saved_{};
  bool quiet_ = false;
  bool handlers_set_ = false;
  struct sigaction old_actions_[std::size(kSuspendSignals)]{};
};

}  // namespace

// The terminal's descriptor (its own when it was opened here), with its echo handled by `quiet`.
struct PasswordConsole::State {
  struct Descriptor {
    int fd = -1;
    bool owned = false;
    ~Descriptor() {
      if (owned && fd >= 0) ::close(fd);
    }
  };
  explicit State(Where where)
      : terminal(Open(where)), quiet(terminal.fd), prompt_fd(PromptFd(where, terminal.fd)) {}

  static Descriptor Open(Where where) {
    if (where == Where::kStandardInput) return {STDIN_FILENO, false};
    return {::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY), true};
  }
  // The prompts of a password typed on standard input go to standard error when the user sees it
  // there, to the terminal of standard input otherwise.
  static int PromptFd(Where where, int terminal_fd) {
    if (where == Where::kUserTerminal) return terminal_fd;
    return ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : STDIN_FILENO;
  }

  Descriptor terminal;  // closed after `quiet` has given the echo back
  QuietTerminal quiet;
  int prompt_fd;
};

PasswordConsole::PasswordConsole(Where where) : state_(std::make_unique<State>(where)) {}
PasswordConsole::~PasswordConsole() = default;

bool PasswordConsole::opened() const {
  return state_->terminal.fd >= 0;
}

bool PasswordConsole::TurnEchoOff() {
  return opened() && state_->quiet.TurnEchoOff();
}

bool PasswordConsole::WritePrompt(const char* prompt) {
  return state_->quiet.WritePrompt(state_->prompt_fd, prompt);
}

ReadEnd PasswordConsole::ReadLine(SecretBytes& line) {
  return state_->quiet.ReadLine(line) ? ReadEnd::kComplete : ReadEnd::kFailed;
}

ReadEnd ReadStandardInput(SecretBytes& out) {
  return ReadAll(STDIN_FILENO, out);
}

ReadEnd ReadWholeFile(const std::string& path, SecretBytes& out, int& open_error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    open_error = errno;
    return ReadEnd::kCannotOpen;
  }
  const ReadEnd end = ReadAll(fd, out);
  ::close(fd);
  return end;
}

}  // namespace corvane::cli
