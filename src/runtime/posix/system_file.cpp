// Numbered files' system calls on POSIX: one descriptor, read and written at the system's file
// position, locked with flock while it is open; or a second descriptor on such a file, shared for
// reading, which keeps a position of its own.

#include "runtime/system_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "runtime/fault_injection.h"

namespace corvane {

// What a POSIX SystemFile keeps: the descriptor, read and written at the system's file position,
// and what Unchanged compares.
struct SystemFileState {
  int fd = -1;
  std::string path;  // the path the file was opened by ("" for an adopted descriptor)
  dev_t device = 0;  // the file's identity and length when it was taken over
  ino_t inode = 0;
  int64_t opened_length = 0;
  // A descriptor shared for reading (ShareForReading) shares the system's file position with the
  // original: it reads at a position of its own instead, with pread.
  bool own_position = false;
  int64_t position = 0;
};

namespace {

using fault::Call;
using fault::Refused;

// The write-back is started in whole pages of this size (the page size of x86-64 and of most
// other systems; a larger page only makes an extra page wait now and then).
constexpr int64_t kPageSize = 4096;

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  if (Refused(Call::kOpen)) return -1;
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Switches a descriptor back to blocking mode; false when the system refused.
bool MakeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Makes a fresh descriptor usable as a numbered file: it must name a regular file (folders, FIFOs
// and devices are refused), is switched back to blocking mode and locked exclusively without
// waiting. On failure the descriptor is closed and the reason returned.
OpenFailure MakeExclusive(int fd) {
  struct stat info {};
  OpenFailure failure =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? OpenFailure::kNone : OpenFailure::kOther;
  if (failure == OpenFailure::kNone && !MakeBlocking(fd)) failure = OpenFailure::kOther;
  if (failure == OpenFailure::kNone) {
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) failure = errno == EWOULDBLOCK ? OpenFailure::kInUse : OpenFailure::kOther;
  }
  if (failure != OpenFailure::kNone) ::close(fd);
  return failure;
}

// The reason for a failed open(2).
OpenFailure FailureOfOpen() {
  if (errno == EMFILE || errno == ENFILE) return OpenFailure::kNoDescriptors;
  return errno == ENAMETOOLONG ? OpenFailure::kNameTooLong : OpenFailure::kOther;
}

// What is kept of a descriptor taken over: its identity and length then, for Unchanged.
SystemFileState TakenOver(int fd, const std::string& path = {}) {
  SystemFileState state;
  state.fd = fd;
  state.path = path;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.opened_length = info.st_size;
  }
  return state;
}

}  // namespace

SystemFile::SystemFile() : state_(std::make_unique<SystemFileState>()) {}
SystemFile::SystemFile(SystemFileState state)
    : state_(std::make_unique<SystemFileState>(std::move(state))) {}
SystemFile::~SystemFile() = default;
SystemFile::SystemFile(SystemFile&& other) noexcept = default;
SystemFile& SystemFile::operator=(SystemFile&& other) noexcept = default;

OpenFailure SystemFile::OpenForReading(const std::string& path, SystemFile& file) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; MakeExclusive refuses it then.
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK);
  const OpenFailure failure = fd < 0 ? FailureOfOpen() : MakeExclusive(fd);
  if (failure != OpenFailure::kNone) return failure;
  file = SystemFile(TakenOver(fd, path));
  return OpenFailure::kNone;
}

OpenFailure SystemFile::CreateForWriting(const std::string& path, SystemFile& file) {
  // Never O_TRUNC: the file is emptied only once the lock shows that nobody else holds it.
  int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK, 0666);
  if (fd < 0) fd = OpenRetrying(path.c_str(), O_WRONLY | O_NONBLOCK);
  const OpenFailure failure = fd < 0 ? FailureOfOpen() : MakeExclusive(fd);
  if (failure != OpenFailure::kNone) return failure;
  int truncated;
  do {
    truncated = ::ftruncate(fd, 0);
  } while (truncated != 0 && errno == EINTR);
  if (truncated != 0) {
    ::close(fd);
    return OpenFailure::kOther;
  }
  file = SystemFile(TakenOver(fd, path));
  return OpenFailure::kNone;
}

SystemFile SystemFile::Adopt(intptr_t handle) {
  return SystemFile(TakenOver(static_cast<int>(handle)));
}

bool SystemFile::AdoptStream(intptr_t handle, SystemFile& file) {
  const int fd = static_cast<int>(handle);
  if (fd < 0) return false;
  if (!MakeBlocking(fd)) {
    ::close(fd);
    return false;
  }
  file = SystemFile(TakenOver(fd));
  return true;
}

void SystemFile::Discard(intptr_t handle) {
  if (handle >= 0) ::close(static_cast<int>(handle));
}

int64_t SystemFile::Read(uint8_t* dest, int64_t n) {
  SystemFileState& state = *state_;
  ssize_t got;
  do {
    if (Refused(Call::kRead)) {
      got = -1;
    } else if (state.own_position) {
      got = ::pread(state.fd, dest, static_cast<size_t>(n), static_cast<off_t>(state.position));
    } else {
      got = ::read(state.fd, dest, static_cast<size_t>(n));
    }
  } while (got < 0 && errno == EINTR);
  if (got > 0 && state.own_position) state.position += got;
  return got;
}

int64_t SystemFile::Write(const uint8_t* src, int64_t n) {
  ssize_t put;
  do {
    put = Refused(Call::kWriteOut) ? -1 : ::write(state_->fd, src, static_cast<size_t>(n));
  } while (put < 0 && errno == EINTR);
  return put;
}

bool SystemFile::MoveBack(int64_t n) {
  if (state_->own_position) {
    if (n > state_->position) return false;
    state_->position -= n;
    return true;
  }
  return ::lseek(state_->fd, -static_cast<off_t>(n), SEEK_CUR) >= 0;
}

void SystemFile::SeekTo(int64_t position) {
  if (state_->own_position) {
    if (position >= 0) state_->position = position;
    return;
  }
  ::lseek(state_->fd, static_cast<off_t>(position), SEEK_SET);
}

int64_t SystemFile::Position() const {
  if (state_->own_position) return state_->position;
  const off_t position = ::lseek(state_->fd, 0, SEEK_CUR);
  return position < 0 ? -1 : position;
}

int64_t SystemFile::Length() const {
  struct stat info {};
  return ::fstat(state_->fd, &info) == 0 ? info.st_size : -1;
}

bool SystemFile::Sync() {
  int synced;
  do {
    synced = Refused(Call::kSync) ? -1 : ::fsync(state_->fd);
  } while (synced != 0 && errno == EINTR);
  return synced == 0;
}

// close(2) is never retried: Linux releases the descriptor even when the call reports an error,
// and whether the data reached the file is then unknown, so any error counts as a failure.
bool SystemFile::Close() {
  const bool refused = Refused(Call::kClose);
  const bool closed = ::close(state_->fd) == 0;
  state_->fd = -1;
  return closed && !refused;
}

int64_t SystemFile::StartWriteBack(int64_t from, int64_t position) const {
  // Only whole pages: a page sent to the device while partly written would make the next write
  // into it wait until the device has taken it.
  const int64_t end = position / kPageSize * kPageSize;
#ifdef SYNC_FILE_RANGE_WRITE
  if (end > from) ::sync_file_range(state_->fd, from, end - from, SYNC_FILE_RANGE_WRITE);
#endif
  return end;
}

std::function<bool()> SystemFile::DataFlusher() const {
  return [fd = state_->fd] {
    int synced;
    do {
      synced = Refused(Call::kFlush) ? -1 : ::fdatasync(fd);
    } while (synced != 0 && errno == EINTR);
    return synced == 0;
  };
}

bool SystemFile::Unchanged(bool same_length) const {
  struct stat by_descriptor {};
  if (::fstat(state_->fd, &by_descriptor) != 0) return false;
  if (same_length && by_descriptor.st_size != state_->opened_length) return false;
  if (state_->path.empty()) return true;
  struct stat by_name {};
  return ::stat(state_->path.c_str(), &by_name) == 0 && by_name.st_dev == state_->device &&
         by_name.st_ino == state_->inode;
}

bool SystemFile::IsAt(const std::string& path) const {
  struct stat by_name {};
  struct stat by_descriptor {};
  return ::stat(path.c_str(), &by_name) == 0 && ::fstat(state_->fd, &by_descriptor) == 0 &&
         by_name.st_dev == by_descriptor.st_dev && by_name.st_ino == by_descriptor.st_ino;
}

bool SystemFile::SameFileAs(const SystemFile& other) const {
  struct stat mine {};
  struct stat theirs {};
  return ::fstat(state_->fd, &mine) == 0 && ::fstat(other.state_->fd, &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

bool SystemFile::ShareForReading(SystemFile& copy) const {
  const int fd = static_cast<int>(Duplicate());
  if (fd < 0) return false;
  SystemFileState shared = *state_;
  shared.fd = fd;
  shared.own_position = true;
  shared.position = 0;
  copy = SystemFile(std::move(shared));
  return true;
}

intptr_t SystemFile::Duplicate() const {
  return ::fcntl(state_->fd, F_DUPFD_CLOEXEC, 0);
}

intptr_t SystemFile::Handle() const {
  return state_->fd;
}

}  // namespace corvane
