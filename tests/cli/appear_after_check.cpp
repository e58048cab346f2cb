// Test-only preload library: the first time corvane-cli finds the path named by
// CORVANE_TEST_APPEARS absent (its existence check of an output, an lstat), a file appears there
// at once, as if another program had created it just then, before the job opens its output.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int lstat(const char* path, struct stat* info) {
  using Real = int (*)(const char*, struct stat*);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "lstat"));
  static bool appeared = false;
  const int result = real(path, info);
  const int saved = errno;
  const char* watched = std::getenv("CORVANE_TEST_APPEARS");
  if (result != 0 && saved == ENOENT && !appeared && watched != nullptr &&
      std::strcmp(path, watched) == 0) {
    appeared = true;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      constexpr char kContent[] = "another program's file";
      if (::write(fd, kContent, sizeof kContent - 1) < 0) ::_exit(124);
      ::close(fd);
    }
  }
  errno = saved;
  return result;
}
