#include "jobs/atomic_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool AtomicOutput::Begin(const std::string& final_path) {
  Abort();
  final_path_ = final_path;
  if (final_path.empty() || final_path.back() == '/') return false;

  struct stat st {};
  target_existed_ = ::lstat(final_path.c_str(), &st) == 0;
  if (target_existed_) {
    if (S_ISDIR(st.st_mode)) return false;
    // Hold the existing file: refused when another holder has it (as a plain create would be).
    target_fd_ = ::open(final_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (target_fd_ >= 0 && ::flock(target_fd_, LOCK_EX | LOCK_NB) != 0) {
      ReleaseTarget();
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
    temp_path_ = candidate;
    active_ = true;
    return true;
  }
  ReleaseTarget();
  return false;
}

AtomicOutput::CommitResult AtomicOutput::Commit() {
  if (!active_) return CommitResult::kWriteFailed;
  bool ok = files_.SyncNumber(number_);
  ok = files_.CloseNumber(number_) && ok;
  if (!ok) {
    Abort();
    return CommitResult::kWriteFailed;
  }
  // The rename refuses to replace a file that somebody holds open, our own hold included: let go
  // of the target at the last moment.
  ReleaseTarget();
  if (!RenamePath(temp_path_, final_path_, /*replace=*/target_existed_)) {
    struct stat st {};
    const bool appeared = !target_existed_ && ::lstat(final_path_.c_str(), &st) == 0;
    Abort();
    return appeared ? CommitResult::kTargetAppeared : CommitResult::kWriteFailed;
  }
  active_ = false;
  temp_path_.clear();
  ReleaseTarget();
  return CommitResult::kDone;
}

void AtomicOutput::Abort() {
  if (active_) {
    files_.CloseNumber(number_);
    // One retry: a transient failure must not leave the temporary file behind.
    if (!DeletePath(temp_path_)) DeletePath(temp_path_);
    active_ = false;
    temp_path_.clear();
  }
  ReleaseTarget();
}

void AtomicOutput::ReleaseTarget() {
  if (target_fd_ >= 0) {
    ::close(target_fd_);
    target_fd_ = -1;
  }
}

}  // namespace corvane
