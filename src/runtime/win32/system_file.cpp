// Numbered files' system calls on the Windows wide-character API. Exclusive opens are opens with
// share mode 0: while a number holds a file, any other open of it, by this or another process,
// fails with a sharing violation, and so does its deletion or its replacement.

#include "runtime/system_file.h"

#include <windows.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "runtime/fault_injection.h"
#include "runtime/win32/system_error.h"
#include "runtime/win32/wide_text.h"

namespace corvane {

// What a Windows SystemFile keeps. Every transfer names its file position (OVERLAPPED offsets):
// the position is kept here, so the positioned reads that another thread makes through a
// duplicate of the handle (which shares the system's file pointer) never disturb it.
struct SystemFileState {
  intptr_t handle = -1;        // the HANDLE
  int64_t position = 0;        // where the next transfer starts
  int64_t opened_length = -1;  // a file opened for reading: its length then
};

namespace {

using fault::Call;
using fault::Refused;

HANDLE Native(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

OVERLAPPED At(int64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(position));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  return at;
}

// Opens `path` with no sharing. Only a file on a disk is kept: folders (which CreateFileW opens
// only with FILE_FLAG_BACKUP_SEMANTICS, not given here), pipes, consoles and devices are refused,
// a reserved device name too, whether or not the device is there.
HANDLE OpenExclusive(const std::string& path, DWORD access, DWORD disposition) {
  if (Refused(Call::kOpen)) return INVALID_HANDLE_VALUE;
  const std::wstring wide = win32::WidePath(path);
  if (wide.empty()) {
    errno = ENOENT;
    return INVALID_HANDLE_VALUE;
  }
  if (win32::NamesReservedDevice(wide)) {
    errno = EINVAL;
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

// The reason for a failed OpenExclusive.
OpenFailure FailureOfOpen() {
  return errno == EBUSY          ? OpenFailure::kInUse
         : errno == ENAMETOOLONG ? OpenFailure::kNameTooLong
                                 : OpenFailure::kOther;
}

bool Truncate(HANDLE handle) {
  FILE_END_OF_FILE_INFO end{};
  return ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) != 0;
}

SystemFileState TakenOver(HANDLE handle) {
  SystemFileState state;
  state.handle = reinterpret_cast<intptr_t>(handle);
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
  HANDLE handle = OpenExclusive(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return FailureOfOpen();
  SystemFileState state = TakenOver(handle);
  LARGE_INTEGER size;
  state.opened_length = ::GetFileSizeEx(handle, &size) != 0 ? size.QuadPart : -1;
  file = SystemFile(state);
  return OpenFailure::kNone;
}

OpenFailure SystemFile::CreateForWriting(const std::string& path, SystemFile& file) {
  // Never CREATE_ALWAYS: the file is emptied only once it is held, so a refused open (somebody
  // else has the file) never empties it.
  HANDLE handle = OpenExclusive(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE && errno != EBUSY) {
    handle = OpenExclusive(path, GENERIC_WRITE, OPEN_EXISTING);
  }
  if (handle == INVALID_HANDLE_VALUE) return FailureOfOpen();
  if (!Truncate(handle)) {
    win32::ErrnoFromLastError();
    ::CloseHandle(handle);
    return OpenFailure::kOther;
  }
  file = SystemFile(TakenOver(handle));
  return OpenFailure::kNone;
}

SystemFile SystemFile::Adopt(intptr_t handle) {
  return SystemFile(TakenOver(Native(handle)));
}

bool SystemFile::AdoptStream(intptr_t handle, SystemFile& file) {
  if (Native(handle) == INVALID_HANDLE_VALUE || Native(handle) == nullptr) return false;
  file = SystemFile(TakenOver(Native(handle)));
  return true;
}

void SystemFile::Discard(intptr_t handle) {
  if (Native(handle) != INVALID_HANDLE_VALUE && Native(handle) != nullptr) {
    ::CloseHandle(Native(handle));
  }
}

int64_t SystemFile::Read(uint8_t* dest, int64_t n) {
  DWORD got = 0;
  OVERLAPPED at = At(state_->position);
  bool ok;
  if (Refused(Call::kRead)) {
    ok = false;
    ::SetLastError(ERROR_READ_FAULT);
  } else {
    ok = ::ReadFile(Native(state_->handle), dest, static_cast<DWORD>(n), &got, &at) != 0;
  }
  if (!ok) return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  state_->position += got;
  return got;
}

int64_t SystemFile::Write(const uint8_t* src, int64_t n) {
  DWORD put = 0;
  OVERLAPPED at = At(state_->position);
  if (Refused(Call::kWriteOut) ||
      ::WriteFile(Native(state_->handle), src, static_cast<DWORD>(n), &put, &at) == 0) {
    return -1;
  }
  state_->position += put;
  return put;
}

bool SystemFile::MoveBack(int64_t n) {
  state_->position -= n;
  return true;
}

void SystemFile::SeekTo(int64_t position) {
  if (position >= 0) state_->position = position;
}

int64_t SystemFile::Position() const {
  return state_->position;
}

int64_t SystemFile::Length() const {
  LARGE_INTEGER size;
  if (::GetFileSizeEx(Native(state_->handle), &size) == 0) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

bool SystemFile::Sync() {
  return !Refused(Call::kSync) && ::FlushFileBuffers(Native(state_->handle)) != 0;
}

bool SystemFile::Close() {
  const bool refused = Refused(Call::kClose);
  const bool closed = ::CloseHandle(Native(state_->handle)) != 0 && !refused;
  state_->handle = -1;
  return closed;
}

int64_t SystemFile::StartWriteBack(int64_t /*from*/, int64_t position) const {
  // Windows has no call that starts the write-back of a range without waiting for it; the cache
  // manager writes on its own. What can be done ahead is the flush to the device, on a thread.
  return position;
}

std::function<bool()> SystemFile::DataFlusher() const {
  // Only a file on a disk has a device to flush: a console refuses the flush (standard output
  // may be one), and a pipe's would only wait for its reader.
  if (::GetFileType(Native(state_->handle)) != FILE_TYPE_DISK) return {};
  return [handle = Native(state_->handle)] {
    return !Refused(Call::kFlush) && ::FlushFileBuffers(handle) != 0;
  };
}

bool SystemFile::Unchanged(bool same_length) const {
  // Held with share mode 0, a file opened by name can be neither deleted, renamed nor written by
  // others while it is open: only its length is looked at.
  if (!same_length) return true;
  const int64_t length = Length();
  return length >= 0 && length == state_->opened_length;
}

bool SystemFile::IsAt(const std::string& path) const {
  // An open for no access at all looks at the file without being refused by our share mode.
  HANDLE other = ::CreateFileW(win32::WidePath(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  const bool same = ::GetFileInformationByHandle(Native(state_->handle), &a) != 0 &&
                    ::GetFileInformationByHandle(other, &b) != 0 &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  ::CloseHandle(other);
  return same;
}

bool SystemFile::SameFileAs(const SystemFile& other) const {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return ::GetFileInformationByHandle(Native(state_->handle), &a) != 0 &&
         ::GetFileInformationByHandle(Native(other.state_->handle), &b) != 0 &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool SystemFile::ShareForReading(SystemFile& copy) const {
  // Every transfer names its position already: the copy only needs a handle and a position of
  // its own.
  const intptr_t handle = Duplicate();
  if (handle == -1) return false;
  SystemFileState shared = *state_;
  shared.handle = handle;
  shared.position = 0;
  copy = SystemFile(shared);
  return true;
}

intptr_t SystemFile::Duplicate() const {
  HANDLE process = ::GetCurrentProcess();
  HANDLE copy = nullptr;
  if (::DuplicateHandle(process, Native(state_->handle), process, &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
    return -1;
  }
  return reinterpret_cast<intptr_t>(copy);
}

intptr_t SystemFile::Handle() const {
  return state_->handle;
}

}  // namespace corvane
