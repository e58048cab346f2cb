// The Windows primitives of the output placement (runtime/output_placement.h): a temporary file
// beside the target, created with share mode 0 and marked for deletion at once, so that nothing of
// it stays on disk if the job stops, fails or the process dies. The job writes it through the
// handle that created it, and no other handle on it is ever opened: nobody else can open or change
// it, by its name or otherwise, until it is in place. Once it is complete and flushed, the mark is
// taken off and it is renamed through its own handle: onto a free name, or over an existing file
// after taking that file's attributes, creation time and security descriptor (what ReplaceFileW
// would keep), so that the swap is one rename. Only a replaced file whose encryption or compression
// must be kept goes through ReplaceFileW, which opens both files by name. A new restored file is
// made private (an access list of its own for its user alone) through the same handle, before
// anything is written to it.

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "runtime/fault_injection.h"
#include "runtime/numbered_files.h"
#include "runtime/output_placement.h"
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

class Win32Primitives final : public PlacementPrimitives {
 public:
  ~Win32Primitives() override { Discard(); }

  // Windows has no POSIX owner or mode: the folder is never a shared sticky one, and the mode
  // only says whether a new output is private (see PrepareNewAccess).
  uint32_t User() const override { return 0; }
  bool Administrator() const override { return false; }
  uint32_t ModeOfOpenFile(intptr_t /*handle*/) const override { return 0666; }

  PrimitiveResult OpenFolder(const std::string& path) override {
    if (path.back() == '/' || path.back() == '\\') return PrimitiveResult::kFailed;
    // The full path: a rename by handle then names the same place whatever the current folder,
    // and "." and ".." are resolved before a long path takes the prefix that would keep them.
    std::wstring wide = win32::Widen(path);
    for (wchar_t& c : wide) {
      if (c == L'/') c = L'\\';
    }
    // A device's name is no file's, at any length.
    if (win32::NamesReservedDevice(wide)) return PrimitiveResult::kFailed;
    full_ = win32::FullPath(wide);
    if (win32::NamesReservedDevice(full_)) return PrimitiveResult::kFailed;
    final_path_ = win32::LongForm(full_);
    // A name longer than the folder's file system allows is refused now, not by the last rename:
    // the temporary name is shortened and would not show it.
    const size_t name_start = NameStart(full_);
    FolderLimits limits;
    if (!ReadFolderLimits(win32::LongForm(full_.substr(0, name_start)), limits)) {
      return errno == ENAMETOOLONG ? PrimitiveResult::kNameTooLong : PrimitiveResult::kFailed;
    }
    keeps_access_lists_ = limits.keeps_access_lists;
    return full_.size() - name_start > limits.name_max ? PrimitiveResult::kNameTooLong
                                                       : PrimitiveResult::kOk;
  }

  PrimitiveResult LookAtFolder(EntryFacts& folder) override {
    folder = EntryFacts{EntryFacts::Kind::kFolder, User(), 0700, 1, false};
    return PrimitiveResult::kOk;
  }

  PrimitiveResult LookAtTarget(EntryFacts& target) override {
    target = EntryFacts{};
    target_attributes_ = ::GetFileAttributesW(final_path_.c_str());
    if (target_attributes_ == INVALID_FILE_ATTRIBUTES) return PrimitiveResult::kOk;
    // Only a plain file is replaced: not a folder, a link or junction, nor a device.
    const bool plain =
        (target_attributes_ & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    target = EntryFacts{plain ? EntryFacts::Kind::kRegular : EntryFacts::Kind::kOther, User(), 0600,
                        1, false};
    return PrimitiveResult::kOk;
  }

  PrimitiveResult HoldTarget(EntryFacts& held) override {
    target_ =
        ::CreateFileW(final_path_.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                      /*dwShareMode=*/0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    target_attributes_writable_ = target_ != INVALID_HANDLE_VALUE;
    if (target_ == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
      target_ = ::CreateFileW(final_path_.c_str(), GENERIC_READ, /*dwShareMode=*/0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (target_ == INVALID_HANDLE_VALUE) {
      // Held by somebody else: refused, as a plain create would be. One that cannot be opened
      // at all is replaced by name.
      if (::GetLastError() == ERROR_TOO_MANY_OPEN_FILES) return PrimitiveResult::kNoDescriptors;
      if (win32::ErrnoFromLastError() == EBUSY) return PrimitiveResult::kInUse;
    } else if (::GetFileType(target_) != FILE_TYPE_DISK) {
      return PrimitiveResult::kFailed;
    } else {
      BY_HANDLE_FILE_INFORMATION info{};
      if (::GetFileInformationByHandle(target_, &info) != 0) held.links = info.nNumberOfLinks;
    }
    return PrimitiveResult::kOk;
  }

  uint32_t NewFileBits() override { return 0777; }

  PrimitiveResult CreatePrivate() override {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::wstring candidate = TempCandidate(full_, attempt);
      if (fault::Intercept(fault::Call::kOpen) != 0) break;
      HANDLE handle =
          ::CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC,
                        /*dwShareMode=*/0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_EXISTS) continue;
        if (::GetLastError() == ERROR_TOO_MANY_OPEN_FILES) return PrimitiveResult::kNoDescriptors;
        win32::ErrnoFromLastError();
        break;
      }
      HANDLE process = ::GetCurrentProcess();
      if (!MarkForDeletion(handle, true) || ::DuplicateHandle(process, handle, process, &temp_, 0,
                                                              FALSE, DUPLICATE_SAME_ACCESS) == 0) {
        win32::ErrnoFromLastError();
        MarkForDeletion(handle, true);
        ::CloseHandle(handle);
        break;
      }
      temp_path_ = candidate;
      writer_ = handle;
      return PrimitiveResult::kOk;
    }
    return errno == ENAMETOOLONG ? PrimitiveResult::kNameTooLong : PrimitiveResult::kFailed;
  }

  intptr_t WriterHandle() override {
    HANDLE handle = writer_;
    writer_ = INVALID_HANDLE_VALUE;
    return reinterpret_cast<intptr_t>(handle);
  }

  // A replacement takes the replaced file's identity at the last step (TakeIdentity, or
  // ReplaceFileW): nobody can open the output meanwhile.
  bool CopyTargetAccess() override { return true; }

  bool PrepareNewAccess(uint32_t mode) override {
    // An output for its owner alone gets, on a volume that keeps access lists, its own list for
    // its user alone, before the job writes anything; any other gets its folder's, as every new
    // file on Windows does.
    if ((mode & 077) != 0 || !keeps_access_lists_) return true;
    if (MakePrivate(temp_)) return true;
    win32::ErrnoFromLastError();
    return false;
  }

  // Nobody else can open the output before it is in place (share mode 0).
  bool MakeOwnerOnly() override { return true; }

  PrimitiveResult PutInPlace() override {
    if (!MarkForDeletion(temp_, false) || fault::Intercept(fault::Call::kRename) != 0) {
      return PrimitiveResult::kFailed;
    }
    // A new name: taken through the handle, and refused if a file appeared there meanwhile.
    if (!RenameByHandle(temp_, final_path_, /*replace=*/false)) {
      const bool appeared = ::GetLastError() == ERROR_ALREADY_EXISTS ||
                            ::GetFileAttributesW(final_path_.c_str()) != INVALID_FILE_ATTRIBUTES;
      return appeared ? PrimitiveResult::kExists : PrimitiveResult::kFailed;
    }
    ::FlushFileBuffers(temp_);
    return PrimitiveResult::kOk;
  }

  PrimitiveResult Replace() override {
    if (!MarkForDeletion(temp_, false) || fault::Intercept(fault::Call::kRename) != 0) {
      return PrimitiveResult::kFailed;
    }
    // Encryption and compression are states of the content that only ReplaceFileW carries over;
    // otherwise the output takes what the replaced file keeps and is renamed over it.
    const DWORD kept_by_name_only = FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_COMPRESSED;
    if (target_ == INVALID_HANDLE_VALUE || (target_attributes_ & kept_by_name_only) != 0) {
      return ReplaceByName() ? PrimitiveResult::kOk : PrimitiveResult::kFailed;
    }
    if (!TakeIdentity(target_, temp_)) {
      win32::ErrnoFromLastError();
      return PrimitiveResult::kFailed;
    }
    // A read-only file cannot be replaced: the attribute is lifted for the rename and the output
    // takes it with the others.
    const bool read_only = (target_attributes_ & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only) {
      DWORD lifted = target_attributes_ & kSettableAttributes & ~FILE_ATTRIBUTE_READONLY;
      if (lifted == 0) lifted = FILE_ATTRIBUTE_NORMAL;  // 0 would leave the attributes as they are
      const bool ok = target_attributes_writable_
                          ? SetAttributes(target_, lifted)
                          : ::SetFileAttributesW(final_path_.c_str(), lifted) != 0;
      if (!ok) {
        win32::ErrnoFromLastError();
        return PrimitiveResult::kFailed;
      }
    }
    // The replaced file is let go only now: a rename cannot replace an open file.
    ReleaseTarget();
    if (!RenameByHandle(temp_, final_path_, /*replace=*/true)) {
      win32::ErrnoFromLastError();
      if (read_only) ::SetFileAttributesW(final_path_.c_str(), target_attributes_);
      return PrimitiveResult::kFailed;
    }
    SetAttributes(temp_, target_attributes_ & kSettableAttributes);
    ::FlushFileBuffers(temp_);
    return PrimitiveResult::kOk;
  }

  // What a replaced file had was taken in Replace; a new one has what PrepareNewAccess gave.
  void SetFinalAccess(uint32_t /*mode*/, std::optional<uint32_t> /*owner*/) override {}

  void Discard() override {
    // Still (or again) marked for deletion: the temporary file goes with its last handle.
    if (writer_ != INVALID_HANDLE_VALUE) ::CloseHandle(writer_);
    writer_ = INVALID_HANDLE_VALUE;
    if (temp_ != INVALID_HANDLE_VALUE) MarkForDeletion(temp_, true);
    CloseTemp();
    ReleaseTarget();
  }

  void Finish() override {
    CloseTemp();
    ReleaseTarget();
  }

 private:
  void ReleaseTarget() {
    if (target_ != INVALID_HANDLE_VALUE) ::CloseHandle(target_);
    target_ = INVALID_HANDLE_VALUE;
  }
  // Closing the last handle of a temporary file still marked for deletion deletes it.
  void CloseTemp() {
    if (temp_ != INVALID_HANDLE_VALUE) ::CloseHandle(temp_);
    temp_ = INVALID_HANDLE_VALUE;
  }

  // Swaps the complete output (no longer marked for deletion) with the target by ReplaceFileW,
  // which opens both files by name: our handles go at the last moment. It keeps the replaced
  // file's attributes, security descriptor, encryption and compression. A read-only file would
  // refuse to be replaced: the attribute is lifted for the swap and set again on the result.
  // False, with the temporary file removed, when the swap failed.
  bool ReplaceByName() {
    CloseTemp();
    ReleaseTarget();
    const bool read_only = (target_attributes_ & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only) {
      ::SetFileAttributesW(final_path_.c_str(), target_attributes_ & ~FILE_ATTRIBUTE_READONLY);
    }
    const bool replaced = ::ReplaceFileW(final_path_.c_str(), temp_path_.c_str(), nullptr,
                                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    if (!replaced) win32::ErrnoFromLastError();
    if (read_only) ::SetFileAttributesW(final_path_.c_str(), target_attributes_);
    if (!replaced) {
      // The temporary file is no longer marked: removed by name (one retry for a transient
      // failure).
      const std::string temp = win32::Narrow(temp_path_);
      if (!DeletePath(temp)) DeletePath(temp);
    }
    return replaced;
  }

  std::wstring full_;        // the full path, without the long-path prefix
  std::wstring final_path_;  // the full path, in the file API's form
  std::wstring temp_path_;
  bool keeps_access_lists_ = true;           // the output's volume
  HANDLE target_ = INVALID_HANDLE_VALUE;     // the existing file, held with share mode 0
  bool target_attributes_writable_ = false;  // `target_` may change its attributes
  DWORD target_attributes_ = INVALID_FILE_ATTRIBUTES;
  HANDLE writer_ = INVALID_HANDLE_VALUE;  // the creating handle, until the writer takes it
  HANDLE temp_ = INVALID_HANDLE_VALUE;    // a second handle on the temporary file
};

}  // namespace

std::unique_ptr<PlacementPrimitives> MakePlacementPrimitives() {
  return std::make_unique<Win32Primitives>();
}

intptr_t DuplicateStandardOutput() {
  HANDLE process = ::GetCurrentProcess();
  HANDLE copy = INVALID_HANDLE_VALUE;
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr ||
      ::DuplicateHandle(process, out, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    return -1;
  }
  return reinterpret_cast<intptr_t>(copy);
}

}  // namespace corvane
