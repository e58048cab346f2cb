// PathSize, DeletePath and RenamePath on the Windows wide-character API.

#include <windows.h>

#include <cerrno>
#include <string>

#include "runtime/fault_injection.h"
#include "runtime/numbered_files.h"
#include "runtime/win32/system_error.h"
#include "runtime/win32/wide_text.h"

namespace corvane {
namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// "C:" or "C:\" (or "C:/"): a drive designation alone.
bool IsDriveAlone(const std::wstring& path) {
  const bool letter =
      path.size() >= 2 && path[1] == L':' &&
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  return letter && (path.size() == 2 || (path.size() == 3 && IsSeparator(path[2])));
}

}  // namespace

int64_t PathSize(const std::string& path) {
  if (path.empty()) return -1;
  std::wstring name = win32::Widen(path);
  if (IsDriveAlone(name)) {
    const wchar_t root[] = {name[0], L':', L'\\', L'\0'};
    return ::GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR ? -1 : -2;
  }
  // Trailing separators are ignored; a root ("\" alone) stays.
  while (name.size() > 1 && IsSeparator(name.back())) name.pop_back();
  const std::wstring wide = win32::WidePath(win32::Narrow(name));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) != 0) {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return -2;
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
  }
  // A network share root ("\\server\share") is no directory entry of its own: its attributes,
  // asked with the separator that makes it a folder, decide.
  const bool unc_or_dots = name.size() >= 2 && ((IsSeparator(name[0]) && IsSeparator(name[1])) ||
                                                (name[0] == L'.' && name[1] == L'.'));
  if (unc_or_dots) {
    const DWORD attributes = ::GetFileAttributesW((wide + L"\\").c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return -2;
    }
  }
  return -1;
}

bool DeletePath(const std::string& path) {
  if (path.empty()) return false;
  if (const int error = fault::Intercept(fault::Call::kDelete); error != 0) {
    errno = error;
    return false;
  }
  // DeleteFileW removes no folder, and no file that somebody holds without sharing its deletion
  // (every numbered file): those fail with a sharing violation.
  if (::DeleteFileW(win32::WidePath(path).c_str()) != 0) return true;
  win32::ErrnoFromLastError();
  return false;
}

bool RenamePath(const std::string& from, const std::string& to, bool replace) {
  if (const int error = fault::Intercept(fault::Call::kRename); error != 0) {
    errno = error;
    return false;
  }
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists, atomically.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (::MoveFileExW(win32::WidePath(from).c_str(), win32::WidePath(to).c_str(), flags) != 0) {
    return true;
  }
  win32::ErrnoFromLastError();
  return false;
}

bool OutputExists(const std::string& path) {
  if (path.empty()) return false;
  // The entry itself: a link or junction that points nowhere still exists.
  return ::GetFileAttributesW(win32::WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SameFile(const std::string& a, const std::string& b) {
  // Opened for no access with full sharing: works while a numbered file holds either path.
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE handle = ::CreateFileW(win32::WidePath(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    return known;
  };
  BY_HANDLE_FILE_INFORMATION info_a{};
  BY_HANDLE_FILE_INFORMATION info_b{};
  if (a.empty() || b.empty() || !identify(a, info_a) || !identify(b, info_b)) return false;
  return info_a.dwVolumeSerialNumber == info_b.dwVolumeSerialNumber &&
         info_a.nFileIndexHigh == info_b.nFileIndexHigh &&
         info_a.nFileIndexLow == info_b.nFileIndexLow;
}

}  // namespace corvane
