// The Windows output file: a temporary file beside the target, created with share mode 0 and
// marked for deletion at once, so that nothing of it stays on disk if the job stops, fails or the
// process dies. The job writes it through the handle that created it. Once it is complete and
// flushed, the mark is taken off and it is put in place: renamed through its own handle onto a
// free name, or swapped with an existing file by ReplaceFileW, which keeps the replaced file's
// attributes and security descriptor.

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "runtime/fault_injection.h"
#include "runtime/numbered_files.h"
#include "runtime/output_file.h"
#include "runtime/platform_clock.h"
#include "runtime/win32/system_error.h"
#include "runtime/win32/wide_text.h"

namespace corvane {
namespace {

// Longest part of the target's name kept in the temporary name (in UTF-16 units), so that the
// temporary name stays within the file system's 255-unit name limit.
constexpr size_t kMaxNameInTemp = 200;

// The position just past the target's folder part: its last separator, or the ":" of "C:name".
size_t NameStart(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return separator + 1;
  return path.size() >= 2 && path[1] == L':' ? 2 : 0;
}

std::wstring TempCandidate(const std::wstring& final_path, unsigned attempt) {
  const size_t start = NameStart(final_path);
  std::wstring name = final_path.substr(start);
  if (name.size() > kMaxNameInTemp) name.resize(kMaxNameInTemp);
  wchar_t suffix[32];
  std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%06x.part",
                (static_cast<unsigned>(::GetCurrentProcessId()) * 2654435761u ^ TickCount32() ^
                 (attempt * 40503u)) &
                    0xFFFFFFu);
  return final_path.substr(0, start) + L"." + name + suffix;
}

bool MarkForDeletion(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Renames the open file to `to`, failing when `to` exists: the name is taken in one step, and the
// file is never looked up by its old name again.
bool RenameByHandle(HANDLE handle, const std::wstring& to) {
  const size_t bytes = sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t);
  std::string storage(bytes, '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  to.copy(info->FileName, to.size());
  return ::SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(bytes)) != 0;
}

// The full path, so that a rename by handle names the same place whatever the current folder.
std::wstring FullPath(const std::wstring& path) {
  const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(written);
  return full;
}

}  // namespace

struct OutputFile::Platform {
  ~Platform() {
    ReleaseTarget();
    CloseTemp();
  }

  void ReleaseTarget() {
    if (target != INVALID_HANDLE_VALUE) ::CloseHandle(target);
    target = INVALID_HANDLE_VALUE;
  }
  // Closing the last handle of a temporary file still marked for deletion deletes it.
  void CloseTemp() {
    if (temp != INVALID_HANDLE_VALUE) ::CloseHandle(temp);
    temp = INVALID_HANDLE_VALUE;
  }

  std::wstring final_path;
  std::wstring temp_path;
  HANDLE target = INVALID_HANDLE_VALUE;  // the existing file, held with share mode 0
  HANDLE temp = INVALID_HANDLE_VALUE;    // a second handle on the temporary file
  DWORD target_attributes = INVALID_FILE_ATTRIBUTES;
  bool standard_output = false;
};

OutputFile::OutputFile(NumberedFiles& files, int number) : files_(files), number_(number) {}

OutputFile::~OutputFile() {
  Abort();
}

OutputFile::BeginResult OutputFile::Begin(const std::string& final_path) {
  Abort();
  if (final_path.empty() || final_path.back() == '/' || final_path.back() == '\\') {
    return BeginResult::kCannotCreate;
  }
  auto platform = std::make_unique<Platform>();
  Platform& p = *platform;
  p.final_path = FullPath(win32::WidePath(final_path));

  p.target_attributes = ::GetFileAttributesW(p.final_path.c_str());
  if (p.target_attributes != INVALID_FILE_ATTRIBUTES) {
    // Only a plain file is replaced: not a folder, a link or junction, nor a device.
    if ((p.target_attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      errno = EISDIR;
      return BeginResult::kCannotCreate;
    }
    p.target = ::CreateFileW(p.final_path.c_str(), GENERIC_READ, /*dwShareMode=*/0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (p.target == INVALID_HANDLE_VALUE) {
      // Held by somebody else: refused, as a plain create would be.
      if (win32::ErrnoFromLastError() == EBUSY) return BeginResult::kInUse;
    } else if (::GetFileType(p.target) != FILE_TYPE_DISK) {
      errno = EINVAL;
      return BeginResult::kCannotCreate;
    }
  }

  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = TempCandidate(p.final_path, attempt);
    if (fault::Intercept(fault::Call::kOpen) != 0) break;
    HANDLE handle =
        ::CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                      /*dwShareMode=*/0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      win32::ErrnoFromLastError();
      break;
    }
    HANDLE process = ::GetCurrentProcess();
    if (!MarkForDeletion(handle, true) || ::DuplicateHandle(process, handle, process, &p.temp, 0,
                                                            FALSE, DUPLICATE_SAME_ACCESS) == 0) {
      win32::ErrnoFromLastError();
      MarkForDeletion(handle, true);
      ::CloseHandle(handle);
      break;
    }
    p.temp_path = candidate;
    files_.AdoptForWriting(number_, reinterpret_cast<intptr_t>(handle));
    platform_ = std::move(platform);
    active_ = true;
    return BeginResult::kReady;
  }
  return errno == ENAMETOOLONG ? BeginResult::kNameTooLong : BeginResult::kCannotCreate;
}

bool OutputFile::BeginStandardOutput() {
  Abort();
  HANDLE process = ::GetCurrentProcess();
  HANDLE copy = INVALID_HANDLE_VALUE;
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr ||
      ::DuplicateHandle(process, out, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0 ||
      !files_.AdoptStream(number_, reinterpret_cast<intptr_t>(copy))) {
    return false;
  }
  platform_ = std::make_unique<Platform>();
  platform_->standard_output = true;
  active_ = true;
  return true;
}

void OutputFile::TakeAccessFrom(int /*source_number*/, NewFileAccess /*access*/) {
  // A new file gets the security of its folder, as every new file on Windows does.
}

OutputFile::CommitResult OutputFile::Commit() {
  if (!active_) return CommitResult::kWriteFailed;
  Platform& p = *platform_;
  if (p.standard_output) {
    const bool written = files_.CloseNumber(number_);
    active_ = false;
    platform_.reset();
    return written ? CommitResult::kDone : CommitResult::kWriteFailed;
  }
  bool ok = files_.SyncNumber(number_);
  ok = files_.CloseNumber(number_) && ok;
  if (!ok || !MarkForDeletion(p.temp, false)) {
    Abort();
    return CommitResult::kWriteFailed;
  }
  if (fault::Intercept(fault::Call::kRename) != 0) {
    Abort();
    return CommitResult::kWriteFailed;
  }

  if (p.target_attributes == INVALID_FILE_ATTRIBUTES) {
    // A new name: taken through the handle, and refused if a file appeared there meanwhile.
    if (!RenameByHandle(p.temp, p.final_path)) {
      const bool appeared = ::GetLastError() == ERROR_ALREADY_EXISTS ||
                            ::GetFileAttributesW(p.final_path.c_str()) != INVALID_FILE_ATTRIBUTES;
      Abort();
      return appeared ? CommitResult::kTargetAppeared : CommitResult::kWriteFailed;
    }
    ::FlushFileBuffers(p.temp);
    p.CloseTemp();
    active_ = false;
    platform_.reset();
    return CommitResult::kDone;
  }

  // A replacement. ReplaceFileW opens both files by name, so our handles go at the last moment;
  // it keeps the replaced file's attributes and security descriptor. A read-only file would
  // refuse to be replaced: the attribute is lifted for the swap and set again on the result.
  p.CloseTemp();
  p.ReleaseTarget();
  const bool read_only = (p.target_attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) {
    ::SetFileAttributesW(p.final_path.c_str(), p.target_attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  const bool replaced = ::ReplaceFileW(p.final_path.c_str(), p.temp_path.c_str(), nullptr,
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
  if (!replaced) win32::ErrnoFromLastError();
  if (read_only) ::SetFileAttributesW(p.final_path.c_str(), p.target_attributes);
  if (!replaced) {
    // The temporary file is no longer marked: removed by name (one retry for a transient
    // failure).
    const std::string temp = win32::Narrow(p.temp_path);
    if (!DeletePath(temp)) DeletePath(temp);
    active_ = false;
    platform_.reset();
    return CommitResult::kWriteFailed;
  }
  active_ = false;
  platform_.reset();
  return CommitResult::kDone;
}

void OutputFile::Abort() {
  if (active_) {
    files_.CloseNumber(number_);
    // Still marked for deletion: the temporary file goes with its last handle.
    if (platform_ && !platform_->standard_output) {
      MarkForDeletion(platform_->temp, true);
      platform_->CloseTemp();
    }
    active_ = false;
  }
  platform_.reset();
}

}  // namespace corvane
