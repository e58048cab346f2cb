// The Windows output file: a temporary file beside the target, created with share mode 0 and
// marked for deletion at once, so that nothing of it stays on disk if the job stops, fails or the
// process dies. The job writes it through the handle that created it, and no other handle on it is
// ever opened: nobody else can open or change it, by its name or otherwise, until it is in place.
// Once it is complete and flushed, the mark is taken off and it is renamed through its own handle:
// onto a free name, or over an existing file after taking that file's attributes, creation time
// and security descriptor (what ReplaceFileW would keep), so that the swap is one rename. Only a
// replaced file whose encryption or compression must be kept goes through ReplaceFileW, which opens
// both files by name. A new restored file is made private (an access list of its own for its
// user alone) through the same handle, before anything is written to it.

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

// A temporary name beside `full_path` (a full path without the prefix), in the file API's form.
std::wstring TempCandidate(const std::wstring& full_path, unsigned attempt) {
  const size_t start = NameStart(full_path);
  std::wstring name = full_path.substr(start);
  if (name.size() > kMaxNameInTemp) name.resize(kMaxNameInTemp);
  wchar_t suffix[32];
  std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%06x.part",
                (static_cast<unsigned>(::GetCurrentProcessId()) * 2654435761u ^ TickCount32() ^
                 (attempt * 40503u)) &
                    0xFFFFFFu);
  return win32::LongForm(full_path.substr(0, start) + L"." + name + suffix);
}

// What the folder at `folder` (in the file API's form) allows: its longest name, in UTF-16 units,
// and whether its volume keeps access lists. When the volume does not say: 255, the limit of every
// Windows file system, and lists kept (a list that cannot be given is then an error).
struct FolderLimits {
  size_t name_max = 255;
  bool keeps_access_lists = true;
};

// False, with errno set, when the folder cannot be opened (missing, or no folder).
bool ReadFolderLimits(const std::wstring& folder, FolderLimits& limits) {
  HANDLE handle =
      ::CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    win32::ErrnoFromLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool is_folder = ::GetFileInformationByHandle(handle, &info) != 0 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  DWORD name_max = 0;
  DWORD flags = 0;
  if (is_folder && ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, &name_max, &flags,
                                                   nullptr, 0) != 0) {
    if (name_max > 0) limits.name_max = name_max;
    limits.keeps_access_lists = (flags & FILE_PERSISTENT_ACLS) != 0;
  }
  ::CloseHandle(handle);
  if (!is_folder) errno = ENOTDIR;
  return is_folder;
}

// Gives the open file an access list of its own, not inherited from its folder, that lets in the
// user this process runs as, and nobody else.
bool MakePrivate(HANDLE file) {
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return false;
  DWORD needed = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  std::string user_storage(needed, '\0');
  const bool known = needed != 0 && ::GetTokenInformation(token, TokenUser, user_storage.data(),
                                                          needed, &needed) != 0;
  ::CloseHandle(token);
  if (!known) return false;
  PSID user = reinterpret_cast<TOKEN_USER*>(user_storage.data())->User.Sid;

  const DWORD acl_size =
      sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(user);
  std::string acl_storage(acl_size, '\0');
  auto* acl = reinterpret_cast<ACL*>(acl_storage.data());
  SECURITY_DESCRIPTOR descriptor{};
  return ::InitializeAcl(acl, acl_size, ACL_REVISION) != 0 &&
         ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) != 0 &&
         ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) != 0 &&
         ::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) != 0 &&
         ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) != 0 &&
         ::SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, &descriptor) != 0;
}

bool MarkForDeletion(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Renames the open file to `to`, in one step, and the file is never looked up by its old name
// again. Without `replace` the rename fails when `to` exists; with it, a file at `to` is replaced
// (not a read-only one, nor one that is open).
bool RenameByHandle(HANDLE handle, const std::wstring& to, bool replace) {
  const size_t bytes = sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t);
  std::string storage(bytes, '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  to.copy(info->FileName, to.size());
  return ::SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(bytes)) != 0;
}

// The attributes a file takes through FileBasicInfo; the others (compressed, encrypted, sparse...)
// are states of its content that only other calls change.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;

// Sets a file's attributes through its handle, its times unchanged.
bool SetAttributes(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Gives the complete output what replacing `from` by it must keep: its creation time and its
// discretionary access list, inherited from the folder or its own as it was. Its attributes come
// with the last step (a read-only file could no longer be deleted if the rename failed).
bool TakeIdentity(HANDLE from, HANDLE to) {
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(from, FileBasicInfo, &basic, sizeof basic) == 0) return false;
  FILE_BASIC_INFO times{};
  times.CreationTime = basic.CreationTime;
  if (::SetFileInformationByHandle(to, FileBasicInfo, &times, sizeof times) == 0) return false;

  // The descriptor as the system has it, set on the output as it is: its access list with the
  // list's flags in its control bits (protected, or inherited from the folder, which is the
  // output's folder too).
  DWORD needed = 0;
  ::GetKernelObjectSecurity(from, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::string descriptor(needed, '\0');
  return ::GetKernelObjectSecurity(from, DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                                   &needed) != 0 &&
         ::SetKernelObjectSecurity(to, DACL_SECURITY_INFORMATION, descriptor.data()) != 0;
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

  // Swaps the complete output (no longer marked for deletion) with the target by ReplaceFileW,
  // which opens both files by name: our handles go at the last moment. It keeps the replaced
  // file's attributes, security descriptor, encryption and compression. A read-only file would
  // refuse to be replaced: the attribute is lifted for the swap and set again on the result.
  // False, with the temporary file removed, when the swap failed.
  bool ReplaceByName() {
    CloseTemp();
    ReleaseTarget();
    const bool read_only = (target_attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only) {
      ::SetFileAttributesW(final_path.c_str(), target_attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    const bool replaced = ::ReplaceFileW(final_path.c_str(), temp_path.c_str(), nullptr,
                                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    if (!replaced) win32::ErrnoFromLastError();
    if (read_only) ::SetFileAttributesW(final_path.c_str(), target_attributes);
    if (!replaced) {
      // The temporary file is no longer marked: removed by name (one retry for a transient
      // failure).
      const std::string temp = win32::Narrow(temp_path);
      if (!DeletePath(temp)) DeletePath(temp);
    }
    return replaced;
  }

  std::wstring final_path;  // the full path, in the file API's form
  std::wstring temp_path;
  bool keeps_access_lists = true;           // the output's volume
  bool access_failed = false;               // the chosen access could not be given
  HANDLE target = INVALID_HANDLE_VALUE;     // the existing file, held with share mode 0
  bool target_attributes_writable = false;  // `target` may change its attributes
  HANDLE temp = INVALID_HANDLE_VALUE;       // a second handle on the temporary file
  DWORD target_attributes = INVALID_FILE_ATTRIBUTES;
  bool standard_output = false;
};

OutputFile::OutputFile(NumberedFiles& files, int number) : files_(files), number_(number) {}

OutputFile::~OutputFile() {
  Abort();
}

OutputFile::BeginResult OutputFile::Begin(const std::string& final_path, Existing existing) {
  Abort();
  if (final_path.empty() || final_path.back() == '/' || final_path.back() == '\\') {
    return BeginResult::kCannotCreate;
  }
  // The full path: a rename by handle then names the same place whatever the current folder, and
  // "." and ".." are resolved before a long path takes the prefix that would keep them.
  std::wstring wide = win32::Widen(final_path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // A device's name is no file's, at any length.
  if (win32::NamesReservedDevice(wide)) {
    errno = EINVAL;
    return BeginResult::kCannotCreate;
  }
  const std::wstring full = win32::FullPath(wide);
  if (win32::NamesReservedDevice(full)) {
    errno = EINVAL;
    return BeginResult::kCannotCreate;
  }
  auto platform = std::make_unique<Platform>();
  Platform& p = *platform;
  p.final_path = win32::LongForm(full);

  // A name longer than the folder's file system allows is refused now, not by the last rename:
  // the temporary name is shortened and would not show it.
  const size_t name_start = NameStart(full);
  FolderLimits limits;
  if (!ReadFolderLimits(win32::LongForm(full.substr(0, name_start)), limits)) {
    return errno == ENAMETOOLONG ? BeginResult::kNameTooLong : BeginResult::kCannotCreate;
  }
  if (full.size() - name_start > limits.name_max) {
    errno = ENAMETOOLONG;
    return BeginResult::kNameTooLong;
  }
  p.keeps_access_lists = limits.keeps_access_lists;

  p.target_attributes = ::GetFileAttributesW(p.final_path.c_str());
  if (p.target_attributes != INVALID_FILE_ATTRIBUTES) {
    // Whatever is at the path is left alone unless it may be replaced.
    if (existing == Existing::kKeep) return BeginResult::kExists;
    // Only a plain file is replaced: not a folder, a link or junction, nor a device.
    if ((p.target_attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      errno = EISDIR;
      return BeginResult::kCannotCreate;
    }
    p.target =
        ::CreateFileW(p.final_path.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                      /*dwShareMode=*/0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    p.target_attributes_writable = p.target != INVALID_HANDLE_VALUE;
    if (p.target == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
      p.target = ::CreateFileW(p.final_path.c_str(), GENERIC_READ, /*dwShareMode=*/0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (p.target == INVALID_HANDLE_VALUE) {
      // Held by somebody else: refused, as a plain create would be.
      if (win32::ErrnoFromLastError() == EBUSY) return BeginResult::kInUse;
    } else if (::GetFileType(p.target) != FILE_TYPE_DISK) {
      errno = EINVAL;
      return BeginResult::kCannotCreate;
    }
  }

  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = TempCandidate(full, attempt);
    if (fault::Intercept(fault::Call::kOpen) != 0) break;
    HANDLE handle =
        ::CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC,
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

void OutputFile::TakeAccessFrom(int /*source_number*/, NewFileAccess access) {
  // An encrypted copy gets the permissions of its folder, as every new file on Windows does. A
  // restored file is private, on a volume that keeps access lists: its own list, for its user
  // alone, given now, before the job writes anything. A replaced file takes the replaced file's
  // list at Commit instead.
  if (!active_ || platform_->standard_output || access != NewFileAccess::kOwnerOnly) return;
  Platform& p = *platform_;
  if (p.keeps_access_lists && !MakePrivate(p.temp)) {
    win32::ErrnoFromLastError();
    p.access_failed = true;
  }
}

bool OutputFile::SyncAhead() {
  if (!active_) return false;
  return platform_->standard_output || files_.SyncNumber(number_);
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
  // An output that did not get the access chosen for it is not put in place: it would be readable
  // by more people than promised.
  bool ok = !p.access_failed && files_.SyncNumber(number_);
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
    if (!RenameByHandle(p.temp, p.final_path, /*replace=*/false)) {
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

  // A replacement. Encryption and compression are states of the content that only ReplaceFileW
  // carries over; otherwise the output takes what the replaced file keeps and is renamed over it.
  const DWORD kept_by_name_only = FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_COMPRESSED;
  if (p.target == INVALID_HANDLE_VALUE || (p.target_attributes & kept_by_name_only) != 0) {
    const bool replaced = p.ReplaceByName();
    active_ = false;
    platform_.reset();
    return replaced ? CommitResult::kDone : CommitResult::kWriteFailed;
  }
  if (!TakeIdentity(p.target, p.temp)) {
    win32::ErrnoFromLastError();
    Abort();
    return CommitResult::kWriteFailed;
  }
  // A read-only file cannot be replaced: the attribute is lifted for the rename and the output
  // takes it with the others.
  const bool read_only = (p.target_attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) {
    DWORD lifted = p.target_attributes & kSettableAttributes & ~FILE_ATTRIBUTE_READONLY;
    if (lifted == 0) lifted = FILE_ATTRIBUTE_NORMAL;  // 0 would leave the attributes as they are
    const bool ok = p.target_attributes_writable
                        ? SetAttributes(p.target, lifted)
                        : ::SetFileAttributesW(p.final_path.c_str(), lifted) != 0;
    if (!ok) {
      win32::ErrnoFromLastError();
      Abort();
      return CommitResult::kWriteFailed;
    }
  }
  // The replaced file is let go only now: a rename cannot replace an open file.
  p.ReleaseTarget();
  if (!RenameByHandle(p.temp, p.final_path, /*replace=*/true)) {
    win32::ErrnoFromLastError();
    if (read_only) ::SetFileAttributesW(p.final_path.c_str(), p.target_attributes);
    Abort();
    return CommitResult::kWriteFailed;
  }
  SetAttributes(p.temp, p.target_attributes & kSettableAttributes);
  ::FlushFileBuffers(p.temp);
  p.CloseTemp();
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
