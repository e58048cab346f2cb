#pragma once
// What the tool's shared test programs need from the system they run on, one implementation per
// platform (posix/, win32/), chosen by CMake: running corvane-cli as a user runs it (and holding,
// freezing or killing a run under way), a snapshot of a folder, a file held by another process,
// and the POSIX file facts (modes, owners, FIFOs, devices) that some rows prepare. Each preparation
// answers false where the system has no such thing; the rows that need one are marked for their
// platform and skipped on the other.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane::testing::cli {

struct Outcome {
  int exit_code = -1;  // -1 when the process could not start, or was killed
  std::string err;     // its standard error
  std::string out;     // its standard output, when captured
};

// Where the program's standard output goes.
enum class Output {
  kNotRead,     // nobody reads it (POSIX: the test's own; Windows: the null device)
  kCaptured,    // a pipe read into Outcome::out
  kReaderGone,  // a pipe whose reading end is closed before the program starts
  kClosed,      // closed, with standard error (as a cron job or "2>&- >&-" may start it)
};

struct Run {
  std::vector<std::string> args;  // after the program's name; each reaches it as it is
  // Runs the program as the unprivileged user 65534 when the tests run as root (POSIX), so that
  // file permissions apply to it.
  bool unprivileged = false;
  // The locale the program sees on POSIX (LANG; LC_ALL and LC_MESSAGES unset). Windows programs
  // follow the user's interface language instead.
  std::string lang = "C";
  // The most address space the program may have, in bytes; 0 for no limit. Honoured only where
  // LimitsAddressSpace().
  uint64_t address_space = 0;
  Output output = Output::kNotRead;  // where its standard output goes
  // A file of which the program's standard output is the end (a shell's ">>"); when not empty it
  // stands for `output`.
  std::string output_appends_to = {};
  // A file read as the program's standard input; empty: the null device.
  std::string input_from = {};
  // The folder the program starts in, for relative paths in its arguments; empty: the test's own.
  std::string current_folder = {};
  // Standard error is a pipe whose reading end is closed before the program starts: every message
  // fails to be written (EPIPE and SIGPIPE on POSIX, a broken pipe on Windows). Outcome::err is
  // then empty.
  bool error_reader_gone = false;
};

// Runs corvane-cli with no terminal and no shell: English messages, standard error captured.
Outcome RunCli(const Run& run);

// A run of corvane-cli under way (started as RunCli starts it), for what a test does to it before
// it ends. Destroyed before Finish, the program is killed.
class StartedCli {
 public:
  explicit StartedCli(const Run& run);
  ~StartedCli();
  StartedCli(const StartedCli&) = delete;
  StartedCli& operator=(const StartedCli&) = delete;

  bool started() const;
  // True while the program writes an output into `folder`: its temporary output there (an unnamed
  // file on Linux, a ".part" one on Windows) has bytes in it.
  bool WritingOutputIn(const std::string& folder) const;
  // Holds the program still, and lets it go on.
  void Freeze();
  void Thaw();
  // Ends it outright, as SIGKILL or the task manager would; Finish then reports exit code -1.
  void Kill();
  // Reads its standard error (and captured output) to their end and waits for it.
  Outcome Finish();

 private:
  struct Process;
  std::unique_ptr<Process> process_;
};

enum class System { kPosix, kWindows };
System ThisSystem();

bool LimitsAddressSpace();
bool RunningAsRoot();

// Every file under a folder (relative name, with '/' between folders -> bytes; folders as
// "name/" -> ""; symbolic links as "name@" -> their target; FIFOs, sockets and devices as "name|"
// -> their identity, never read).
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const std::string& folder);

// A file held by another holder until destroyed, as corvane-cli holds every file it opens: a
// lock taken in another process (POSIX), or a handle that shares nothing (Windows).
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const;

 private:
  struct Holder;
  std::unique_ptr<Holder> holder_;
};

// POSIX file facts: false where the system has none (or the call failed).
bool SetMode(const std::string& path, unsigned mode);
// A file's permission bits (07777), 0 where there are none.
unsigned ModeOf(const std::string& path);
// Sets the file-creation mask that the runs inherit; returns the one before.
unsigned SetCreationMask(unsigned mask);
bool MakeFifo(const std::string& path);
// A character device (needs root), or a socket where a device cannot be made.
bool MakeDeviceOrSocket(const std::string& path);
// Gives `path` (the link itself when `of_link`) to user 65534 and group `group`.
bool GiveToNobody(const std::string& path, unsigned group, bool of_link = false);
// A regular file that the system reports longer than what reading it gives (a /sys file); empty
// when there is none.
std::string FileShorterThanItsSize();

}  // namespace corvane::testing::cli
