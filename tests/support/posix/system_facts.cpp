// The shared file tables' system facts on POSIX.

#include "support/system_facts.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "runtime/posix/descriptor.h"

namespace corvane::testing {

System ThisSystem() {
  return System::kPosix;
}

// umask returns the mask it replaces, which is kept so that the destructor can put it back.
ScopedUmask::ScopedUmask(unsigned mask) : previous_(::umask(static_cast<mode_t>(mask))) {}
ScopedUmask::~ScopedUmask() {
  ::umask(static_cast<mode_t>(previous_));
}

unsigned ModeOfOpenFile(const NumberedFiles& files, int number) {
  struct stat info {};
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type; a failed
  // fstat gives 0.
  return ::fstat(Descriptor(files, number), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool MakeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0644) == 0;
}

bool MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf cuts a path longer than sun_path short instead of writing past the buffer.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

std::string MissingDrive() {
  // On POSIX "Q:" is an ordinary file name and names no drive.
  return "Q:";
}

}  // namespace corvane::testing
