// The shared tables' system services on POSIX, over the POSIX runner (fork, setuid, flock).

#include "cli/cli_system.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "cli/cli_runner.h"

namespace corvane::testing::cli {

Outcome RunCli(const Run& run) {
  CliRun posix_run{run.args, run.unprivileged};
  posix_run.lang = run.lang;
  posix_run.address_space = static_cast<rlim_t>(run.address_space);
  if (!run.output_appends_to.empty()) {
    posix_run.in_child = [path = run.output_appends_to] {
      const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
    };
  }
  const CliResult result = testing::RunCli(posix_run);
  return {result.exit_code, result.err};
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

bool MakeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0644) == 0;
}

bool MakeDeviceOrSocket(const std::string& path) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) return true;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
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
