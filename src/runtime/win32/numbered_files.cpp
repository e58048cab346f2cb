// Numbered files on the Windows wide-character API. Exclusive opens are opens with share mode 0:
// while a number holds a file, any other open of it, by this or another process, fails with a
// sharing violation, and so does its deletion or its replacement.
//
// Every transfer names its file position (OVERLAPPED offsets): the record keeps the OS position
// itself, so the positioned reads that another thread makes through a duplicate of the handle
// (which shares the system's file pointer) never disturb it.

#include <windows.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

#include "runtime/device_flusher.h"
#include "runtime/fault_injection.h"
#include "runtime/numbered_files.h"
#include "runtime/positioned_reader.h"
#include "runtime/win32/system_error.h"
#include "runtime/win32/wide_text.h"

namespace corvane {
namespace {

using fault::Call;

// Largest count handed to one ReadFile or WriteFile (a DWORD); longer transfers loop.
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

// Asks the test seam whether this call must fail; sets errno when it must.
inline bool Refused(Call call) {
  if (const int error = fault::Intercept(call); error != 0) {
    errno = error;
    return true;
  }
  return false;
}

OVERLAPPED At(int64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(position));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  return at;
}

// Opens `path` with no sharing. Only a file on a disk is kept: folders (which CreateFileW opens
// only with FILE_FLAG_BACKUP_SEMANTICS, not given here), pipes, consoles and devices are refused.
HANDLE OpenExclusive(const std::string& path, DWORD access, DWORD disposition) {
  if (Refused(Call::kOpen)) return INVALID_HANDLE_VALUE;
  const std::wstring wide = win32::WidePath(path);
  if (wide.empty()) {
    errno = ENOENT;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = ::CreateFileW(wide.c_str(), access, /*dwShareMode=*/0, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    win32::ErrnoFromLastError();
    return handle;
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    errno = EINVAL;
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

bool Truncate(HANDLE handle) {
  FILE_END_OF_FILE_INFO end{};
  return ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) != 0;
}

int64_t LoadLittle64(const uint8_t* bytes) {
  uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return static_cast<int64_t>(value);
}

void StoreLittle64(int64_t value, uint8_t* bytes) {
  const auto bits = static_cast<uint64_t>(value);
  std::memcpy(bytes, &bits, sizeof bits);
}

static_assert(std::endian::native == std::endian::little);

}  // namespace

// One open file. While reading, the buffer holds read-ahead: `filled` bytes from the last refill,
// of which the last `count` are not handed out yet, and `os_position` is `count` bytes ahead of
// the logical position. While writing, it holds kBufferSize - `count` pending bytes and
// `os_position` is that much behind. A buffer of pending bytes is written out as soon as the next
// write would fill it exactly or overflow it, so fewer than kBufferSize bytes are ever pending.
struct NumberedFiles::Record {
  Record(HANDLE file, bool is_read_only) : handle(file), read_only(is_read_only) {}

  int64_t Read(uint8_t* dest, int64_t n) {
    if (reading && count >= n) {
      std::memcpy(dest, buffer.data() + (filled - count), static_cast<size_t>(n));
      count -= static_cast<int32_t>(n);
      return n;
    }
    return ReadSlowly(dest, n);
  }

  int64_t Write(const uint8_t* src, int64_t n) {
    if (!reading && n < count) {
      std::memcpy(buffer.data() + (kBufferSize - count), src, static_cast<size_t>(n));
      count -= static_cast<int32_t>(n);
      return n;
    }
    return WriteSlowly(src, n);
  }

  void WriteOut() {
    if (reading) return;
    const int32_t pending = kBufferSize - count;
    count = kBufferSize;
    if (pending > 0) WriteFully(buffer.data(), pending);
  }

  void StartReading() {
    WriteOut();
    reading = true;
    count = 0;
    filled = 0;
  }

  HANDLE handle;
  bool read_only;
  int64_t opened_length = -1;  // a file opened for reading: its length then
  bool reading = true;
  bool write_failed = false;
  bool read_failed = false;
  int32_t count = 0;
  int32_t filled = 0;
  int64_t os_position = 0;
  std::array<uint8_t, kBufferSize> buffer;
  std::unique_ptr<DeviceFlusher> flusher;  // made once the output has passed one step

  // Ends the flusher, if any; a failed flush marks the file failed.
  void StopFlusher() {
    if (flusher == nullptr) return;
    if (!flusher->Stop()) write_failed = true;
    flusher.reset();
  }

 private:
  int64_t ReadSlowly(uint8_t* dest, int64_t n) {
    if (!reading) StartReading();
    const int64_t done = count;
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
      // The OS position runs ahead by the unread read-ahead: back to the logical position.
      os_position -= count;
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
      DWORD got = 0;
      OVERLAPPED at = At(os_position);
      const auto want = static_cast<DWORD>(std::min(n - done, kMaxTransfer));
      bool ok;
      if (Refused(Call::kRead)) {
        ok = false;
        ::SetLastError(ERROR_READ_FAULT);
      } else {
        ok = ::ReadFile(handle, dest + done, want, &got, &at) != 0;
      }
      if (!ok && ::GetLastError() != ERROR_HANDLE_EOF) read_failed = true;
      if (!ok || got == 0) break;
      done += got;
      os_position += got;
    }
    return done;
  }

  void WriteFully(const uint8_t* src, int64_t n) {
    int64_t done = 0;
    while (done < n) {
      DWORD put = 0;
      OVERLAPPED at = At(os_position);
      const auto want = static_cast<DWORD>(std::min(n - done, kMaxTransfer));
      const bool ok =
          !Refused(Call::kWriteOut) && ::WriteFile(handle, src + done, want, &put, &at) != 0;
      if (!ok || put == 0) {
        write_failed = true;
        return;
      }
      done += put;
      os_position += put;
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
  const auto index = static_cast<std::size_t>(number);
  if (index >= table_.size()) table_.resize(index + kInitialTableSize);
  table_[index] = std::move(record);
}

bool NumberedFiles::OpenForReading(int number, const std::string& path) {
  if (number < 0) return false;
  CloseNumber(number);
  HANDLE handle = OpenExclusive(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    last_failure_ = errno == EBUSY          ? OpenFailure::kInUse
                    : errno == ENAMETOOLONG ? OpenFailure::kNameTooLong
                                            : OpenFailure::kOther;
    return false;
  }
  last_failure_ = OpenFailure::kNone;
  auto record = std::make_unique<Record>(handle, /*is_read_only=*/true);
  LARGE_INTEGER size;
  record->opened_length = ::GetFileSizeEx(handle, &size) != 0 ? size.QuadPart : -1;
  Bind(number, std::move(record));
  return true;
}

bool NumberedFiles::CreateForWriting(int number, const std::string& path) {
  if (number < 0) return false;
  CloseNumber(number);
  // Never CREATE_ALWAYS: the file is emptied only once it is held, so a refused open (somebody
  // else has the file) never empties it.
  HANDLE handle = OpenExclusive(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE && errno != EBUSY) {
    handle = OpenExclusive(path, GENERIC_WRITE, OPEN_EXISTING);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    last_failure_ = errno == EBUSY          ? OpenFailure::kInUse
                    : errno == ENAMETOOLONG ? OpenFailure::kNameTooLong
                                            : OpenFailure::kOther;
    return false;
  }
  last_failure_ = OpenFailure::kNone;
  if (!Truncate(handle)) {
    win32::ErrnoFromLastError();
    ::CloseHandle(handle);
    return false;
  }
  Bind(number, std::make_unique<Record>(handle, /*is_read_only=*/false));
  return true;
}

void NumberedFiles::AdoptForWriting(int number, intptr_t handle) {
  if (number < 0) return;
  CloseNumber(number);
  Bind(number, std::make_unique<Record>(reinterpret_cast<HANDLE>(handle), /*is_read_only=*/false));
}

bool NumberedFiles::AdoptStream(int number, intptr_t handle) {
  HANDLE stream = reinterpret_cast<HANDLE>(handle);
  if (number < 0 || stream == INVALID_HANDLE_VALUE || stream == nullptr) {
    if (stream != INVALID_HANDLE_VALUE && stream != nullptr) ::CloseHandle(stream);
    return false;
  }
  CloseNumber(number);
  auto record = std::make_unique<Record>(stream, /*is_read_only=*/false);
  record->reading = false;  // never read: nothing to seek back over
  record->count = kBufferSize;
  Bind(number, std::move(record));
  return true;
}

bool NumberedFiles::CloseNumber(int number) {
  Record* record = Find(number);
  if (record == nullptr) return true;
  record->WriteOut();
  record->StopFlusher();
  const bool written = !record->write_failed;
  const bool refused = Refused(Call::kClose);
  const bool closed = ::CloseHandle(record->handle) != 0 && !refused;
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
  if (position >= 0) record->os_position = position;
}

int64_t NumberedFiles::PositionOf(int number) const {
  const Record* record = Find(number);
  if (record == nullptr) return -1;
  return record->reading ? record->os_position - record->count
                         : record->os_position + (kBufferSize - record->count);
}

int64_t NumberedFiles::LengthOf(int number) {
  Record* record = Find(number);
  if (record == nullptr) return -1;
  record->WriteOut();
  LARGE_INTEGER size;
  if (::GetFileSizeEx(record->handle, &size) == 0) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

bool NumberedFiles::SyncNumber(int number) {
  Record* record = Find(number);
  if (record == nullptr) return false;
  record->WriteOut();
  record->StopFlusher();
  const bool synced = !Refused(Call::kSync) && ::FlushFileBuffers(record->handle) != 0;
  if (!synced) record->write_failed = true;
  return !record->write_failed;
}

bool NumberedFiles::HasFailed(int number) const {
  const Record* record = Find(number);
  return record != nullptr && (record->write_failed || record->read_failed);
}

void NumberedFiles::NoteReadFailure(int number) {
  if (Record* record = Find(number)) record->read_failed = true;
}

bool NumberedFiles::Unchanged(int number) const {
  // Held with share mode 0, the file can be neither deleted, renamed nor written by others while
  // it is open: only its length is looked at.
  const Record* record = Find(number);
  if (record == nullptr) return false;
  if (!record->read_only) return true;
  LARGE_INTEGER size;
  return ::GetFileSizeEx(record->handle, &size) != 0 && size.QuadPart == record->opened_length;
}

bool NumberedFiles::IsOpenAt(int number, const std::string& path) const {
  const Record* record = Find(number);
  if (record == nullptr) return false;
  // An open for no access at all looks at the file without being refused by our share mode.
  HANDLE other = ::CreateFileW(win32::WidePath(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  const bool same = ::GetFileInformationByHandle(record->handle, &a) != 0 &&
                    ::GetFileInformationByHandle(other, &b) != 0 &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  ::CloseHandle(other);
  return same;
}

int64_t NumberedFiles::StartWriteBack(int number, int64_t from) const {
  // Windows has no call that starts the write-back of a range without waiting for it; the cache
  // manager writes on its own. What can be done ahead is the flush to the device, on a thread.
  Record* record = Find(number);
  if (record == nullptr) return from;
  const int64_t end = PositionOf(number);
  if (end <= from) return from;
  // Only a file on a disk has a device to flush: a console refuses the flush (standard output
  // may be one), and a pipe's would only wait for its reader.
  if (record->flusher == nullptr && end >= DeviceFlusher::kStep &&
      ::GetFileType(record->handle) == FILE_TYPE_DISK) {
    const HANDLE handle = record->handle;
    record->flusher = std::make_unique<DeviceFlusher>(
        [handle] { return !Refused(Call::kFlush) && ::FlushFileBuffers(handle) != 0; });
  }
  if (record->flusher != nullptr) record->flusher->Written(end);
  return end;
}

PositionedReader NumberedFiles::ReaderOf(int number) const {
  const Record* record = Find(number);
  if (record == nullptr) return {};
  HANDLE process = ::GetCurrentProcess();
  HANDLE copy = nullptr;
  if (::DuplicateHandle(process, record->handle, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) ==
      0) {
    return {};
  }
  return PositionedReader(reinterpret_cast<intptr_t>(copy));
}

}  // namespace corvane
