// The POSIX terminal of corvane-cli: the controlling tty and the stop signals.

#include "cli/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane::cli::console {
namespace {

// The signals that stop the tool.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The first stop signal received, 0 while none.
std::atomic<int> g_stop_signal{0};

extern "C" void OnStopSignal(int signal_number) {
  int none = 0;
  g_stop_signal.compare_exchange_strong(none, signal_number);
}

}  // namespace

void Initialise() {}

bool ErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

bool InputIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

bool OutputReaderGone() {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
    return false;
  }
  // The writing end of a pipe without a reader polls as an error.
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

void WriteError(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

bool UserPrefersFrench() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::strncmp(value, "fr", 2) == 0;
  }
  return false;
}

void InstallStopHandlers() {
  // No SA_RESTART: a read waiting for the user's answer returns at once with EINTR, so a prompt
  // is left (and the terminal restored) as soon as the signal comes. A signal that was ignored
  // when the tool started stays ignored: a job started with nohup, or by a script that ignores
  // SIGINT, outlives a logout or that script's Ctrl+C, as its starter asked.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kStopSignals) {
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
  // A reader that went away (a closed pipe on standard output or error) makes a write fail with
  // EPIPE, like any failed write, instead of killing the tool in the middle of a job.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool StopSignalled() {
  return g_stop_signal.load() != 0;
}

void StartThreadsWithoutStopSignals(const std::function<void()>& start) {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal_number : kStopSignals) sigaddset(&stops, signal_number);
  sigset_t before;
  const bool blocked = ::pthread_sigmask(SIG_BLOCK, &stops, &before) == 0;
  start();
  if (blocked) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

struct Terminal::State {
  int fd = -1;
};

Terminal::Terminal() : state_(std::make_unique<State>()) {
  state_->fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
}

Terminal::~Terminal() {
  if (state_->fd >= 0) ::close(state_->fd);
}

bool Terminal::valid() const {
  return state_->fd >= 0;
}

bool Terminal::Write(std::string_view utf8) {
  return ::write(state_->fd, utf8.data(), utf8.size()) == static_cast<ssize_t>(utf8.size());
}

bool Terminal::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    if (StopSignalled()) return false;
    char c;
    const ssize_t n = ::read(state_->fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    line.push_back(c);
  }
}

}  // namespace corvane::cli::console
