#include "runtime/numbered_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/device_flusher.h"
#include "runtime/fault_injection.h"

namespace corvane {
namespace {

using fault::Call;

// Largest count handed to one read(2) or write(2); longer transfers loop.
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

// The write-back is started in whole pages of this size (the page size of x86-64 and of most
// other systems; a larger page only makes an extra page wait now and then).
constexpr int64_t kPageSize = 4096;

// Asks the test seam whether this call must fail; sets errno when it must. Always false (and
// removed by the compiler) in builds without the seam.
inline bool Refused(Call call) {
  if (const int error = fault::Intercept(call); error != 0) {
    errno = error;
    return true;
  }
  return false;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  if (Refused(Call::kOpen)) return -1;
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// close(2) is never retried: Linux releases the descriptor even when the call reports an error,
// and whether the data reached the file is then unknown, so any error counts as a failure.
bool CloseDescriptor(int fd) {
  const bool refused = Refused(Call::kClose);
  const bool closed = ::close(fd) == 0;
  return closed && !refused;
}

// Makes a fresh descriptor usable as a numbered file: it must name a regular file (folders, FIFOs
// and devices are refused), is switched back to blocking mode and locked exclusively without
// waiting. On failure the descriptor is closed and the reason returned.
OpenFailure MakeExclusive(int fd) {
  struct stat info {};
  OpenFailure failure =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? OpenFailure::kNone : OpenFailure::kOther;
  if (failure == OpenFailure::kNone) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) failure = OpenFailure::kOther;
  }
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
  return errno == ENAMETOOLONG ? OpenFailure::kNameTooLong : OpenFailure::kOther;
}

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

int64_t LoadLittle64(const uint8_t* bytes) {
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
  } else {
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  }
  return static_cast<int64_t>(value);
}

void StoreLittle64(int64_t value, uint8_t* bytes) {
  auto bits = static_cast<uint64_t>(value);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &bits, sizeof bits);
  } else {
    for (int i = 0; i < 8; ++i, bits >>= 8) bytes[i] = static_cast<uint8_t>(bits);
  }
}

}  // namespace

// One open file. While reading, the buffer holds read-ahead: `filled` bytes from the last refill,
// of which the last `count` are not handed out yet, and the OS position is `count` bytes ahead of
// the logical one. While writing, it holds kBufferSize - `count` pending bytes and the OS position
// is that much behind. A buffer of pending bytes is written out as soon as the next write would
// fill it exactly or overflow it, so fewer than kBufferSize bytes are ever pending.
struct NumberedFiles::Record {
  explicit Record(int descriptor, bool is_read_only) : fd(descriptor), read_only(is_read_only) {}

  // Reads up to n bytes (n >= 1); returns the count delivered, short only at the end of the file
  // or after a failed read.
  int64_t Read(uint8_t* dest, int64_t n) {
    if (reading && count >= n) {
      std::memcpy(dest, buffer.data() + (filled - count), static_cast<size_t>(n));
      count -= static_cast<int32_t>(n);
      return n;
    }
    return ReadSlowly(dest, n);
  }

  // Writes n bytes (n >= 1) through the buffer; returns n, or 0 for a read-only file. A failed
  // write-out is remembered in write_failed, not reported here.
  int64_t Write(const uint8_t* src, int64_t n) {
    if (!reading && n < count) {
      std::memcpy(buffer.data() + (kBufferSize - count), src, static_cast<size_t>(n));
      count -= static_cast<int32_t>(n);
      return n;
    }
    return WriteSlowly(src, n);
  }

  // Writes the pending bytes, if any; the buffer is empty afterwards (the state does not change).
  void WriteOut() {
    if (reading) return;
    const int32_t pending = kBufferSize - count;
    count = kBufferSize;
    if (pending > 0) WriteFully(buffer.data(), pending);
  }

  // Writes out, then forgets any read-ahead: the next read refills from the OS position.
  void StartReading() {
    WriteOut();
    reading = true;
    count = 0;
    filled = 0;
  }

  int fd;
  bool read_only;
  std::string path;  // the path the file was opened by ("" for an adopted descriptor)
  dev_t device = 0;  // the file's identity and length when it was opened
  ino_t inode = 0;
  int64_t opened_length = 0;
  bool reading = true;
  bool write_failed = false;
  bool read_failed = false;
  int32_t count = 0;
  int32_t filled = 0;
  std::array<uint8_t, kBufferSize> buffer;
  std::unique_ptr<DeviceFlusher> flusher;  // made once the write-back has passed one step

  // Ends the flusher, if any; a failed flush marks the file failed.
  void StopFlusher() {
    if (flusher == nullptr) return;
    if (!flusher->Stop()) write_failed = true;
    flusher.reset();
  }

 private:
  int64_t ReadSlowly(uint8_t* dest, int64_t n) {
    if (!reading) StartReading();
    int64_t done = count;
    std::memcpy(dest, buffer.data() + (filled - count), static_cast<size_t>(count));
    count = 0;
    const int64_t rest = n - done;
    if (rest >= kBufferSize) {
      filled = 0;
      return done + ReadFully(dest + done, rest);
    }
    filled = static_cast<int32_t>(ReadFully(buffer.data(), kBufferSize));
    const auto take = static_cast<int32_t>(std::min<int64_t>(rest, filled));
    std::memcpy(dest + done, buffer.data(), static_cast<size_t>(take));
    count = filled - take;
    return done + take;
  }

  int64_t WriteSlowly(const uint8_t* src, int64_t n) {
    if (read_only) return 0;
    if (reading) {
      // The OS position runs ahead by the unread read-ahead: move it back to the logical position.
      if (count > 0 && ::lseek(fd, -static_cast<off_t>(count), SEEK_CUR) < 0) write_failed = true;
      reading = false;
      count = kBufferSize;
      filled = 0;
    }
    if (n < count) return Write(src, n);
    WriteOut();
    if (n >= kBufferSize) {
      WriteFully(src, n);
    } else {
      std::memcpy(buffer.data(), src, static_cast<size_t>(n));
      count -= static_cast<int32_t>(n);
    }
    return n;
  }

  // Reads until n bytes, the end of the file or an error; returns the count read.
  int64_t ReadFully(uint8_t* dest, int64_t n) {
    int64_t done = 0;
    while (done < n) {
      ssize_t got;
      if (Refused(Call::kRead)) {
        got = -1;
      } else {
        got = ::read(fd, dest + done, static_cast<size_t>(std::min(n - done, kMaxTransfer)));
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) read_failed = true;
      if (got <= 0) break;
      done += got;
    }
    return done;
  }

  // Writes all n bytes, looping over short writes; remembers a failure in write_failed.
  void WriteFully(const uint8_t* src, int64_t n) {
    int64_t done = 0;
    while (done < n) {
      ssize_t put;
      if (Refused(Call::kWriteOut)) {
        put = -1;
      } else {
        put = ::write(fd, src + done, static_cast<size_t>(std::min(n - done, kMaxTransfer)));
      }
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        write_failed = true;
        return;
      }
      done += put;
    }
  }
};

NumberedFiles::NumberedFiles() : table_(kInitialTableSize) {}

NumberedFiles::~NumberedFiles() {
  for (std::size_t number = 0; number < table_.size(); ++number) {
    CloseNumber(static_cast<int>(number));
  }
}

NumberedFiles::Record* NumberedFiles::Find(int number) const {
  if (number < 0 || static_cast<std::size_t>(number) >= table_.size()) return nullptr;
  return table_[static_cast<std::size_t>(number)].get();
}

void NumberedFiles::Bind(int number, std::unique_ptr<Record> record) {
  // The file's identity and length as it is bound, for Unchanged.
  struct stat info {};
  if (::fstat(record->fd, &info) == 0) {
    record->device = info.st_dev;
    record->inode = info.st_ino;
    record->opened_length = info.st_size;
  }
  const auto index = static_cast<std::size_t>(number);
  if (index >= table_.size()) table_.resize(index + kInitialTableSize);
  table_[index] = std::move(record);
}

bool NumberedFiles::OpenForReading(int number, const std::string& path) {
  if (number < 0) return false;
  CloseNumber(number);
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; MakeExclusive refuses it then.
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK);
  last_failure_ = fd < 0 ? FailureOfOpen() : MakeExclusive(fd);
  if (last_failure_ != OpenFailure::kNone) return false;
  auto record = std::make_unique<Record>(fd, /*is_read_only=*/true);
  record->path = path;
  Bind(number, std::move(record));
  return true;
}

bool NumberedFiles::CreateForWriting(int number, const std::string& path) {
  if (number < 0) return false;
  CloseNumber(number);
  // Never O_TRUNC: the file is emptied only once the lock shows that nobody else holds it.
  int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK, 0666);
  if (fd < 0) fd = OpenRetrying(path.c_str(), O_WRONLY | O_NONBLOCK);
  last_failure_ = fd < 0 ? FailureOfOpen() : MakeExclusive(fd);
  if (last_failure_ != OpenFailure::kNone) return false;
  int truncated;
  do {
    truncated = ::ftruncate(fd, 0);
  } while (truncated != 0 && errno == EINTR);
  if (truncated != 0) {
    ::close(fd);
    last_failure_ = OpenFailure::kOther;
    return false;
  }
  auto record = std::make_unique<Record>(fd, /*is_read_only=*/false);
  record->path = path;
  Bind(number, std::move(record));
  return true;
}

bool NumberedFiles::AdoptStream(int number, intptr_t handle) {
  const int descriptor = static_cast<int>(handle);
  if (number < 0 || descriptor < 0) {
    if (descriptor >= 0) ::close(descriptor);
    return false;
  }
  CloseNumber(number);
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return false;
  }
  auto record = std::make_unique<Record>(descriptor, /*is_read_only=*/false);
  record->reading = false;  // never read: nothing to seek back over
  record->count = kBufferSize;
  Bind(number, std::move(record));
  return true;
}

void NumberedFiles::AdoptForWriting(int number, intptr_t handle) {
  if (number < 0) return;
  CloseNumber(number);
  Bind(number, std::make_unique<Record>(static_cast<int>(handle), /*is_read_only=*/false));
}

bool NumberedFiles::CloseNumber(int number) {
  Record* record = Find(number);
  if (record == nullptr) return true;
  record->WriteOut();
  record->StopFlusher();
  const bool written = !record->write_failed;
  const bool closed = CloseDescriptor(record->fd);
  table_[static_cast<std::size_t>(number)].reset();
  return written && closed;
}

bool NumberedFiles::IsOpenNumber(int number) const {
  return Find(number) != nullptr;
}

int8_t NumberedFiles::ReadInt8(int number) {
  Record* record = Find(number);
  if (record == nullptr) return 0;
  uint8_t byte = 0;
  record->Read(&byte, 1);
  return static_cast<int8_t>(byte);
}

int64_t NumberedFiles::ReadInt64(int number) {
  Record* record = Find(number);
  if (record == nullptr) return 0;
  std::array<uint8_t, 8> bytes{};
  record->Read(bytes.data(), 8);
  return LoadLittle64(bytes.data());
}

int64_t NumberedFiles::ReadBlock(int number, void* memory, int64_t length) {
  Record* record = Find(number);
  if (record == nullptr || length <= 0) return 0;
  return record->Read(static_cast<uint8_t*>(memory), length);
}

int NumberedFiles::WriteInt8(int number, int64_t value) {
  Record* record = Find(number);
  if (record == nullptr) return 0;
  const auto byte = static_cast<uint8_t>(value);
  return static_cast<int>(record->Write(&byte, 1));
}

int NumberedFiles::WriteInt64(int number, int64_t value) {
  Record* record = Find(number);
  if (record == nullptr) return 0;
  std::array<uint8_t, 8> bytes;
  StoreLittle64(value, bytes.data());
  return static_cast<int>(record->Write(bytes.data(), 8));
}

int64_t NumberedFiles::WriteBlock(int number, const void* memory, int64_t length) {
  Record* record = Find(number);
  if (record == nullptr || length <= 0) return 0;
  return record->Write(static_cast<const uint8_t*>(memory), length);
}

void NumberedFiles::SeekTo(int number, int64_t position) {
  Record* record = Find(number);
  if (record == nullptr) return;
  record->StartReading();
  ::lseek(record->fd, static_cast<off_t>(position), SEEK_SET);
}

int64_t NumberedFiles::PositionOf(int number) const {
  const Record* record = Find(number);
  if (record == nullptr) return -1;
  const off_t os_position = ::lseek(record->fd, 0, SEEK_CUR);
  if (os_position < 0) return -1;
  return record->reading ? os_position - record->count
                         : os_position + (kBufferSize - record->count);
}

int64_t NumberedFiles::LengthOf(int number) {
  Record* record = Find(number);
  if (record == nullptr) return -1;
  record->WriteOut();
  struct stat info {};
  if (::fstat(record->fd, &info) != 0) return -1;
  return info.st_size;
}

bool NumberedFiles::SyncNumber(int number) {
  Record* record = Find(number);
  if (record == nullptr) return false;
  record->WriteOut();
  record->StopFlusher();
  int synced;
  do {
    synced = Refused(Call::kSync) ? -1 : ::fsync(record->fd);
  } while (synced != 0 && errno == EINTR);
  // After a failed fsync the kernel may drop the dirty pages: the file stays failed for good.
  if (synced != 0) record->write_failed = true;
  return !record->write_failed;
}

bool NumberedFiles::HasFailed(int number) const {
  const Record* record = Find(number);
  return record != nullptr && (record->write_failed || record->read_failed);
}

void NumberedFiles::NoteReadFailure(int number) {
  if (Record* record = Find(number)) record->read_failed = true;
}

int NumberedFiles::Descriptor(int number) const {
  const Record* record = Find(number);
  return record != nullptr ? record->fd : -1;
}

bool NumberedFiles::Unchanged(int number) const {
  const Record* record = Find(number);
  if (record == nullptr) return false;
  struct stat by_descriptor {};
  if (::fstat(record->fd, &by_descriptor) != 0) return false;
  if (record->read_only && by_descriptor.st_size != record->opened_length) return false;
  if (record->path.empty()) return true;
  struct stat by_name {};
  return ::stat(record->path.c_str(), &by_name) == 0 && by_name.st_dev == record->device &&
         by_name.st_ino == record->inode;
}

bool NumberedFiles::IsOpenAt(int number, const std::string& path) const {
  const Record* record = Find(number);
  struct stat by_name {};
  struct stat by_descriptor {};
  return record != nullptr && ::stat(path.c_str(), &by_name) == 0 &&
         ::fstat(record->fd, &by_descriptor) == 0 && by_name.st_dev == by_descriptor.st_dev &&
         by_name.st_ino == by_descriptor.st_ino;
}

int64_t NumberedFiles::StartWriteBack(int number, int64_t from) const {
  Record* record = Find(number);
  if (record == nullptr) return from;
  // Only whole pages: a page sent to the device while partly written would make the next write
  // into it wait until the device has taken it.
  const int64_t end = PositionOf(number) / kPageSize * kPageSize;
  if (end <= from) return from;
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(record->fd, from, end - from, SYNC_FILE_RANGE_WRITE);
#endif
  if (record->flusher == nullptr && end >= DeviceFlusher::kStep) {
    const int fd = record->fd;
    record->flusher = std::make_unique<DeviceFlusher>([fd] {
      int synced;
      do {
        synced = Refused(Call::kFlush) ? -1 : ::fdatasync(fd);
      } while (synced != 0 && errno == EINTR);
      return synced == 0;
    });
  }
  if (record->flusher != nullptr) record->flusher->Written(end);
  return end;
}

PositionedReader NumberedFiles::ReaderOf(int number) const {
  const Record* record = Find(number);
  if (record == nullptr) return {};
  const int copy = ::fcntl(record->fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return {};
  return PositionedReader(copy);
}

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
