#pragma once
// What the tool's shared test tables need from the system they run on, one implementation per
// platform (posix/, win32/), chosen by CMake: running corvane-cli as a user runs it, a snapshot of
// a folder, a file held by another process, and the POSIX file facts (modes, owners, FIFOs,
// devices) that some rows prepare. Each preparation answers false where the system has no such
// thing; the rows that need one are marked for their platform and skipped on the other.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane::testing::cli {

struct Outcome {
  int exit_code = -1;  // -1 when the process could not start or did not exit normally
  std::string err;     // its standard error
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
  // A file of which the program's standard output is the end (a shell's ">>"); empty: the test's
  // own standard output.
  std::string output_appends_to = {};
};

// Runs corvane-cli with no terminal and no shell: standard input from the null device, English
// messages, standard error captured.
Outcome RunCli(const Run& run);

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
bool MakeFifo(const std::string& path);
// A character device (needs root), or a socket where a device cannot be made.
bool MakeDeviceOrSocket(const std::string& path);
// Gives `path` (the link itself when `of_link`) to user 65534 and group `group`.
bool GiveToNobody(const std::string& path, unsigned group, bool of_link = false);
// A regular file that the system reports longer than what reading it gives (a /sys file); empty
// when there is none.
std::string FileShorterThanItsSize();

}  // namespace corvane::testing::cli
