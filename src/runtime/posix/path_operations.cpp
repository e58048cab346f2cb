// The path operations of the numbered-file layer on POSIX.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "runtime/fault_injection.h"
#include "runtime/numbered_files.h"

namespace corvane {
namespace {

using fault::Call;
using fault::Refused;

// True when `path` names a regular file (not a symbolic link to one) that a numbered file of this
// or another process holds open: its exclusive lock cannot be taken now. Deleting such a file
// would take its name from under the holder (a key file, say).
bool HeldOpen(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool held = false;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    held = locked != 0 && errno == EWOULDBLOCK;
  }
  ::close(fd);  // releases the probe's lock
  return held;
}

}  // namespace

int64_t PathSize(const std::string& path) {
  if (path.empty()) return -1;
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return -1;
  if (S_ISDIR(info.st_mode)) return -2;
  return info.st_size;
}

bool DeletePath(const std::string& path) {
  if (HeldOpen(path.c_str())) {
    errno = EBUSY;
    return false;
  }
  // unlink(2) never removes a directory, not even for root.
  if (Refused(Call::kDelete)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool RenamePath(const std::string& from, const std::string& to, bool replace) {
  const char* old_name = from.c_str();
  const char* new_name = to.c_str();
  if (replace) return !Refused(Call::kRename) && ::rename(old_name, new_name) == 0;
  if (!Refused(Call::kRename) &&
      ::renameat2(AT_FDCWD, old_name, AT_FDCWD, new_name, RENAME_NOREPLACE) == 0) {
    return true;
  }
  // EINVAL: this file system cannot refuse atomically. link(2) never replaces an existing name.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (Refused(Call::kRename) || ::link(old_name, new_name) != 0) return false;
  if (!Refused(Call::kDelete) && ::unlink(old_name) == 0) return true;
  const int error = errno;
  ::unlink(new_name);
  errno = error;
  return false;
}

bool OutputExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat info_a {};
  struct stat info_b {};
  if (::stat(a.c_str(), &info_a) != 0 || ::stat(b.c_str(), &info_b) != 0) return false;
  return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

}  // namespace corvane
