#pragma once
// What corvane-cli needs of the platform's terminal (POSIX: a tty and signals; Windows: the
// console and its control handler), one implementation per platform in cli/posix and cli/win32.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::cli {

// Runs the tool on the arguments after the program name (UTF-8); returns the exit status. Each
// platform's entry point calls it.
int Run(const std::vector<std::string>& args);

namespace console {

// Prepares the standard streams (on Windows: bytes written as they are, no "\r" added).
void Initialise();

// True when standard error, or standard input, is an interactive terminal (a console).
bool ErrorIsTerminal();
bool InputIsTerminal();

// True when standard output is a pipe (or socket) whose reader has gone away: a reader that had
// what it wanted (`| head`), not a failed device.
bool OutputReaderGone();

// Writes UTF-8 text to standard error as it is, or as UTF-16 to a Windows console, and flushes.
void WriteError(std::string_view utf8);

// True when the user's language is French (POSIX: the locale variables; Windows: the user's
// interface language).
bool UserPrefersFrench();

// Ctrl+C and the platform's other stop requests (POSIX: SIGINT, SIGQUIT, SIGTERM, SIGHUP;
// Windows: Ctrl+C, Ctrl+Break and closing the console) set a flag that the job reads at its next
// refresh and that ends a prompt at once. Installed before anything is asked.
void InstallStopHandlers();
bool StopSignalled();
// Runs `start`, which starts threads, so that those threads (and theirs) never take a stop signal:
// it reaches the calling thread, whose question on the terminal it ends at once (POSIX: the
// signals are blocked while `start` runs, and new threads keep that mask; Windows: the handler
// runs on a thread of its own, and a stop ends a console read on any thread).
void StartThreadsWithoutStopSignals(const std::function<void()>& start);

// The terminal itself, for questions asked while the standard streams may be redirected.
class Terminal {
 public:
  Terminal();  // opens it; valid() is false when there is none
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool valid() const;
  bool Write(std::string_view utf8);
  // Reads one line (UTF-8, without its end). False at the end of input, on an error or a stop.
  bool ReadLine(std::string& line);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace console
}  // namespace corvane::cli
