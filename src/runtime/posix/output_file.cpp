// The POSIX output file: a temporary file beside the target, renamed over it when complete.

#include "runtime/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/numbered_files.h"
#include "runtime/platform_clock.h"

namespace corvane {
namespace {

// Longest part of the target's name kept in the temporary name, so that the temporary name stays
// within the file system's name limit.
constexpr size_t kMaxNameInTemp = 200;

std::string TempCandidate(const std::string& final_path, unsigned attempt) {
  const size_t slash = final_path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  if (name.size() > kMaxNameInTemp) name.resize(kMaxNameInTemp);
  char suffix[32];
  std::snprintf(
      suffix, sizeof suffix, ".%06x.part",
      (static_cast<unsigned>(::getpid()) * 2654435761u ^ TickCount32() ^ (attempt * 40503u)) &
          0xFFFFFFu);
  return dir + "." + name + suffix;
}

}  // namespace

struct OutputFile::Platform {
  ~Platform() { ReleaseTarget(); }

  void ReleaseTarget() {
    if (target_fd >= 0) {
      ::close(target_fd);
      target_fd = -1;
    }
  }

  std::string final_path;
  std::string temp_path;
  int target_fd = -1;  // lock on an existing target
  bool target_existed = false;
};

OutputFile::OutputFile(NumberedFiles& files, int number) : files_(files), number_(number) {}

OutputFile::~OutputFile() {
  Abort();
}

bool OutputFile::Begin(const std::string& final_path) {
  Abort();
  if (final_path.empty() || final_path.back() == '/') return false;
  platform_ = std::make_unique<Platform>();
  Platform& p = *platform_;
  p.final_path = final_path;

  struct stat st {};
  p.target_existed = ::lstat(final_path.c_str(), &st) == 0;
  if (p.target_existed) {
    if (S_ISDIR(st.st_mode)) {
      platform_.reset();
      return false;
    }
    // Hold the existing file: refused when another holder has it (as a plain create would be).
    p.target_fd = ::open(final_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (p.target_fd >= 0 && ::flock(p.target_fd, LOCK_EX | LOCK_NB) != 0) {
      platform_.reset();
      return false;
    }
    // A dangling link or an unreadable file is not held, but may still be replaced.
  }

  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TempCandidate(final_path, attempt);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    ::close(fd);
    if (!files_.CreateForWriting(number_, candidate)) {
      ::unlink(candidate.c_str());
      break;
    }
    p.temp_path = candidate;
    active_ = true;
    return true;
  }
  platform_.reset();
  return false;
}

OutputFile::CommitResult OutputFile::Commit() {
  if (!active_) return CommitResult::kWriteFailed;
  Platform& p = *platform_;
  bool ok = files_.SyncNumber(number_);
  ok = files_.CloseNumber(number_) && ok;
  if (!ok) {
    Abort();
    return CommitResult::kWriteFailed;
  }
  // The rename refuses to replace a file that somebody holds open, our own hold included: let go
  // of the target at the last moment.
  p.ReleaseTarget();
  if (!RenamePath(p.temp_path, p.final_path, /*replace=*/p.target_existed)) {
    struct stat st {};
    const bool appeared = !p.target_existed && ::lstat(p.final_path.c_str(), &st) == 0;
    Abort();
    return appeared ? CommitResult::kTargetAppeared : CommitResult::kWriteFailed;
  }
  active_ = false;
  platform_.reset();
  return CommitResult::kDone;
}

void OutputFile::Abort() {
  if (active_) {
    files_.CloseNumber(number_);
    // One retry: a transient failure must not leave the temporary file behind.
    if (!DeletePath(platform_->temp_path)) DeletePath(platform_->temp_path);
    active_ = false;
  }
  platform_.reset();
}

}  // namespace corvane
