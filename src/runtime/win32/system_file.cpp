#include "runtime/win32/system_file.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "runtime/fault_injection.h"
#include "runtime/win32/system_error.h"
#include "runtime/win32/wide_text.h"

namespace corvane {
namespace {

using fault::Call;

// Asks the test seam whether this call must fail; sets errno when it must.
inline bool Refused(Call call) {
  if (const int error = fault::Intercept(call); error != 0) {
    errno = error;
    return true;
  }
  return false;
}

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

}  // namespace

OpenFailure SystemFile::OpenForReading(const std::string& path, SystemFile& file) {
  HANDLE handle = OpenExclusive(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return FailureOfOpen();
  file = SystemFile(reinterpret_cast<intptr_t>(handle));
  LARGE_INTEGER size;
  file.opened_length_ = ::GetFileSizeEx(handle, &size) != 0 ? size.QuadPart : -1;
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
  file = SystemFile(reinterpret_cast<intptr_t>(handle));
  return OpenFailure::kNone;
}

SystemFile SystemFile::Adopt(intptr_t handle) {
  return SystemFile(handle);
}

bool SystemFile::AdoptStream(intptr_t handle, SystemFile& file) {
  if (Native(handle) == INVALID_HANDLE_VALUE || Native(handle) == nullptr) return false;
  file = SystemFile(handle);
  return true;
}

void SystemFile::Discard(intptr_t handle) {
  if (Native(handle) != INVALID_HANDLE_VALUE && Native(handle) != nullptr) {
    ::CloseHandle(Native(handle));
  }
}

int64_t SystemFile::Read(uint8_t* dest, int64_t n) {
  DWORD got = 0;
  OVERLAPPED at = At(position_);
  bool ok;
  if (Refused(Call::kRead)) {
    ok = false;
    ::SetLastError(ERROR_READ_FAULT);
  } else {
    ok = ::ReadFile(Native(handle_), dest, static_cast<DWORD>(n), &got, &at) != 0;
  }
  if (!ok) return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  position_ += got;
  return got;
}

int64_t SystemFile::Write(const uint8_t* src, int64_t n) {
  DWORD put = 0;
  OVERLAPPED at = At(position_);
  if (Refused(Call::kWriteOut) ||
      ::WriteFile(Native(handle_), src, static_cast<DWORD>(n), &put, &at) == 0) {
    return -1;
  }
  position_ += put;
  return put;
}

int64_t SystemFile::Length() const {
  LARGE_INTEGER size;
  if (::GetFileSizeEx(Native(handle_), &size) == 0) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

bool SystemFile::Sync() {
  return !Refused(Call::kSync) && ::FlushFileBuffers(Native(handle_)) != 0;
}

bool SystemFile::Close() {
  const bool refused = Refused(Call::kClose);
  const bool closed = ::CloseHandle(Native(handle_)) != 0 && !refused;
  handle_ = -1;
  return closed;
}

std::function<bool()> SystemFile::DataFlusher() const {
  return [handle = Native(handle_)] {
    return !Refused(Call::kFlush) && ::FlushFileBuffers(handle) != 0;
  };
}

bool SystemFile::IsAt(const std::string& path) const {
  // An open for no access at all looks at the file without being refused by our share mode.
  HANDLE other = ::CreateFileW(win32::WidePath(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  const bool same = ::GetFileInformationByHandle(Native(handle_), &a) != 0 &&
                    ::GetFileInformationByHandle(other, &b) != 0 &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  ::CloseHandle(other);
  return same;
}

intptr_t SystemFile::Duplicate() const {
  HANDLE process = ::GetCurrentProcess();
  HANDLE copy = nullptr;
  if (::DuplicateHandle(process, Native(handle_), process, &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
    return -1;
  }
  return reinterpret_cast<intptr_t>(copy);
}

}  // namespace corvane
