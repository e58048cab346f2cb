// The shared test programs' system services on POSIX, over the POSIX runner (fork, setuid, flock):
// standard streams redirected in the child, signals to hold or end a run, /proc for its open
// files.

#include "cli/cli_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

#include "cli/posix/cli_runner.h"
#include "support/system_facts.h"

namespace corvane::testing::cli {
namespace {

// A descriptor closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

void ReadToEnd(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    into.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

struct StartedCli::Process {
  pid_t pid = -1;
  int err_fd = -1;
  Descriptor output;  // the reading end of a captured standard output
  bool finished = false;
};

StartedCli::StartedCli(const Run& run) : process_(std::make_unique<Process>()) {
  CliRun posix_run{run.args, run.unprivileged};
  posix_run.lang = run.lang;
  posix_run.address_space = static_cast<rlim_t>(run.address_space);
  // A standard output pipe; both ends are closed in the child by O_CLOEXEC once its end is copied.
  int pipe_fds[2] = {-1, -1};
  const bool piped = run.output_appends_to.empty() &&
                     (run.output == Output::kCaptured || run.output == Output::kReaderGone);
  if (piped && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  Descriptor pipe_read(pipe_fds[0]);
  Descriptor pipe_write(pipe_fds[1]);
  if (run.output == Output::kReaderGone) pipe_read.Close();
  // A standard error pipe without its reader, copied over the runner's own in the child.
  Descriptor error_write;
  if (run.error_reader_gone) {
    int error_fds[2] = {-1, -1};
    if (::pipe2(error_fds, O_CLOEXEC) != 0) return;
    ::close(error_fds[0]);
    error_write.Reset(error_fds[1]);
  }
  posix_run.in_child = [&run, out = pipe_write.get(), error = error_write.get()] {
    if (error >= 0 && ::dup2(error, STDERR_FILENO) < 0) ::_exit(126);
    if (!run.current_folder.empty() && ::chdir(run.current_folder.c_str()) != 0) ::_exit(126);
    if (!run.input_from.empty()) {
      const int fd = ::open(run.input_from.c_str(), O_RDONLY);
      if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) ::_exit(126);
    }
    if (!run.output_appends_to.empty()) {
      const int fd = ::open(run.output_appends_to.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
    } else if (out >= 0) {
      if (::dup2(out, STDOUT_FILENO) < 0) ::_exit(126);
    } else if (run.output == Output::kClosed) {
      ::close(STDOUT_FILENO);
      ::close(STDERR_FILENO);
    }
  };
  process_->pid = testing::StartCli(posix_run, process_->err_fd);
  process_->output.Reset(pipe_read.Release());
}

StartedCli::~StartedCli() {
  if (process_->pid > 0 && !process_->finished) {
    Kill();
    Finish();
  }
}

bool StartedCli::started() const {
  return process_->pid > 0;
}

bool StartedCli::WritingOutputIn(const std::string& folder) const {
  // The output while it is written has no name in the folder: it shows among the process's open
  // files as the folder's "#inode (deleted)" (or as a ".part" name where it has one).
  namespace fs = std::filesystem;
  std::error_code error;
  const std::string fd_folder = "/proc/" + std::to_string(process_->pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fd_folder, error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (target.rfind(folder + "/", 0) != 0) continue;
    if (target.find("/#") == std::string::npos && target.find(".part") == std::string::npos) {
      continue;
    }
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) == 0 && info.st_size > 0) return true;
  }
  return false;
}

namespace {

// Sends `signal_number` to a started run only: kill() with -1 would reach every process of the
// user.
void Signal(pid_t pid, int signal_number) {
  if (pid > 0) ::kill(pid, signal_number);
}

}  // namespace

void StartedCli::Freeze() {
  Signal(process_->pid, SIGSTOP);
}

void StartedCli::Thaw() {
  Signal(process_->pid, SIGCONT);
}

void StartedCli::Kill() {
  Signal(process_->pid, SIGKILL);
}

Outcome StartedCli::Finish() {
  if (process_->pid <= 0 || process_->finished) return {};
  process_->finished = true;
  std::string out;
  std::thread reader;
  if (process_->output.get() >= 0) {
    reader = std::thread([this, &out] { ReadToEnd(process_->output.get(), out); });
  }
  const CliResult result = testing::FinishCli(process_->pid, process_->err_fd);
  if (reader.joinable()) reader.join();
  return {result.exit_code, result.err, std::move(out)};
}

Outcome RunCli(const Run& run) {
  StartedCli started(run);
  return started.Finish();
}

System ThisSystem() {
  return System::kPosix;
}

bool LimitsAddressSpace() {
  return true;
}

bool RunningAsRoot() {
  return testing::RunningAsRoot();
}

Snapshot TakeSnapshot(const std::string& folder) {
  return testing::TakeSnapshot(folder);
}

struct HeldFile::Holder {
  explicit Holder(const std::string& path) : lock(path) {}
  LockHolder lock;
};

HeldFile::HeldFile(const std::string& path) : holder_(std::make_unique<Holder>(path)) {}
HeldFile::~HeldFile() = default;
bool HeldFile::held() const {
  return holder_->lock.locked();
}

bool SetMode(const std::string& path, unsigned mode) {
  return ::chmod(path.c_str(), mode) == 0;
}

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

unsigned SetCreationMask(unsigned mask) {
  return ::umask(static_cast<mode_t>(mask));
}

bool MakeFifo(const std::string& path) {
  return testing::MakeFifo(path);
}

bool MakeDeviceOrSocket(const std::string& path) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) return true;
  return testing::MakeSocket(path);
}

bool GiveToNobody(const std::string& path, unsigned group, bool of_link) {
  return (of_link ? ::lchown(path.c_str(), kNobody, group)
                  : ::chown(path.c_str(), kNobody, group)) == 0;
}

std::string FileShorterThanItsSize() {
  for (const char* path : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/page_idle/bitmap"}) {
    struct stat info {};
    if (::stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 1024 &&
        ReadFileBytes(path).size() < static_cast<size_t>(info.st_size)) {
      return path;
    }
  }
  return {};
}

}  // namespace corvane::testing::cli
