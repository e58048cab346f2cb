/*
 * Stateless shell and file-system queries behind the folder tree and the file list: the current
 * folder, folder tests and name comparison, the shell's folder icons and small image list, the
 * subfolders of a folder, and the localised titles of its detail columns. Folder paths travel with
 * a trailing backslash, which WithSeparator adds and Subfolders relies on when it appends its
 * wildcard. Where the system gives no answer, most functions return an empty result or keep
 * English defaults instead of reporting an error.
 */
#include "app/win32/folder_views.h"

#include <shlobj.h>

namespace corvane::win32 {

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

}  // namespace

std::wstring WithSeparator(std::wstring folder) {
  // Either slash counts as a separator, so "C:/data/" is left as it is; an empty string stays
  // empty rather than becoming "\".
  if (!folder.empty() && !IsSeparator(folder.back())) folder.push_back(L'\\');
  return folder;
}

std::wstring CurrentFolder() {
  // Asked with a zero-length buffer, GetCurrentDirectoryW returns the size needed including the
  // terminating null; 0 means the call failed.
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring folder(length, L'\0');
  // The second call returns the length without the null, so the resize drops the terminator that
  // the first size left room for.
  folder.resize(GetCurrentDirectoryW(length, folder.data()));
  return WithSeparator(std::move(folder));
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A path that does not exist or cannot be read gives INVALID_FILE_ATTRIBUTES and so counts as no
  // folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  // Ordinal comparison with case ignored, as the file system compares names, with no locale rules;
  // the lengths are passed, so neither view needs a terminator.
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

int SmallFolderIcon(bool open) {
  SHFILEINFOW info{};
  // SHGFI_USEFILEATTRIBUTES makes the shell answer from the given attributes alone, so the name
  // "folder" need not exist; only the icon's index in the system image list is asked for.
  UINT flags = SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
  if (open) flags |= SHGFI_OPENICON;
  SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags);
  return info.iIcon;
}

HIMAGELIST SystemSmallImages() {
  SHFILEINFOW info{};
  // With SHGFI_SYSICONINDEX the return value is the handle of the system's small image list; the
  // drive root only serves as something to ask about.
  return reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

// The subfolders of `folder` (ending with "\"), in the order Explorer shows them. Hidden system
// folders are left out, as Explorer does by default.
std::vector<std::wstring> Subfolders(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data{};
  // `folder` must end with a backslash: "C:\data\" gives the pattern "C:\data\*".
  const std::wstring pattern = folder + L"*";
  // FindExSearchLimitToDirectories is only a hint the file system may ignore, so files can still
  // come back and are filtered out below.
  HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchLimitToDirectories,
                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = data.cFileName;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || name == L"." || name == L"..") {
      continue;
    }
    // Only folders that are both hidden and system are skipped; a folder that is merely hidden is
    // listed.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 &&
        (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0) {
      continue;
    }
    names.emplace_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  // StrCmpLogicalW compares runs of digits as numbers, so "file2" sorts before "file10".
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return StrCmpLogicalW(a.c_str(), b.c_str()) < 0;
  });
  return names;
}

// The shell's own, localised titles of a file-system folder's first four detail columns (name,
// size, type, date modified); the English words where the shell gives none.
std::vector<std::wstring> ShellColumnTitles() {
  std::vector<std::wstring> titles = {L"Name", L"Size", L"Type", L"Date modified"};
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return titles;
  // ParseDisplayName takes a writable buffer, hence an array rather than a literal.
  wchar_t root[] = L"C:\\";
  PIDLIST_RELATIVE pidl = nullptr;
  IShellFolder2* folder = nullptr;
  // The drive root is parsed into an item id list and bound as IShellFolder2, whose columns are
  // those of a file-system folder.
  if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, root, nullptr, &pidl, nullptr)) &&
      SUCCEEDED(desktop->BindToObject(pidl, nullptr, IID_IShellFolder2,
                                      reinterpret_cast<void**>(&folder)))) {
    for (UINT column = 0; column < titles.size(); ++column) {
      SHELLDETAILS details{};
      wchar_t text[MAX_PATH] = {};
      // With a null item GetDetailsOf returns the column's heading; a failed call or an empty text
      // keeps the English default for that column.
      if (SUCCEEDED(folder->GetDetailsOf(nullptr, column, &details)) &&
          SUCCEEDED(StrRetToBufW(&details.str, nullptr, text, MAX_PATH)) && text[0] != L'\0') {
        titles[column] = text;
      }
    }
    folder->Release();
  }
  // The id list is freed whether or not binding succeeded, and the desktop folder is released on
  // every path after it was obtained.
  if (pidl != nullptr) CoTaskMemFree(pidl);
  desktop->Release();
  return titles;
}

}  // namespace corvane::win32
