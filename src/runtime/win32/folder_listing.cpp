// Folder listings on Windows: the folder's path, listed with FindFirstFileExW. A symbolic link or a
// junction is a reparse point whose tag stands for another name; such an entry is a link, and a
// subfolder is opened only when its own entry is still a plain folder.

#include "runtime/folder_listing.h"

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/paths.h"
#include "runtime/win32/wide_text.h"

namespace corvane {

struct OpenFolderState {
  std::string path;
};

namespace {

EntryKind KindOf(const WIN32_FIND_DATAW& data) {
  // dwReserved0 holds the reparse tag of a reparse point.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      IsReparseTagNameSurrogate(data.dwReserved0)) {
    return EntryKind::kLink;
  }
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder
                                                                 : EntryKind::kFile;
}

// Closes a search handle when it goes.
struct Search {
  HANDLE handle;
  ~Search() {
    if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
  }
};

// Starts a search for `pattern` (a folder's "\*", or one entry's path). False when nothing was
// found, with the system's reason left for GetLastError.
bool Find(const std::string& pattern, Search& search, WIN32_FIND_DATAW& data) {
  search.handle = ::FindFirstFileExW(win32::WidePath(pattern).c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  return search.handle != INVALID_HANDLE_VALUE;
}

// Starts the listing of the folder at `path`; false when it is no folder or cannot be read. A
// file's path followed by "\*" finds nothing, and neither does a folder whose listing is refused.
// `empty` is set for a folder without "." and ".." (a drive's root) that holds nothing.
bool StartListing(const std::string& path, Search& search, WIN32_FIND_DATAW& data, bool& empty) {
  empty = false;
  if (Find(paths::Join(path, "*"), search, data)) return true;
  empty = ::GetLastError() == ERROR_FILE_NOT_FOUND;
  return empty;
}

// True when the folder at `path` can be listed.
bool Listable(const std::string& path) {
  Search search{INVALID_HANDLE_VALUE};
  WIN32_FIND_DATAW data{};
  bool empty;
  return StartListing(path, search, data, empty);
}

// A FILETIME counts 100 ns steps from 1601-01-01 UTC.
int64_t UnixMilliseconds(const FILETIME& time) {
  constexpr int64_t kStepsTo1970 = 116444736000000000;
  const int64_t steps =
      static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (steps - kStepsTo1970) / 10000;
}

}  // namespace

OpenFolder::OpenFolder() = default;
OpenFolder::~OpenFolder() = default;
OpenFolder::OpenFolder(OpenFolder&& other) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept = default;
OpenFolder::OpenFolder(std::unique_ptr<OpenFolderState> state) : state_(std::move(state)) {}

bool OpenFolder::Open(const std::string& path, OpenFolder& folder) {
  if (path.empty() || !Listable(path)) return false;
  folder = OpenFolder(std::make_unique<OpenFolderState>(OpenFolderState{path}));
  return true;
}

bool OpenFolder::OpenChild(const std::string& name, OpenFolder& child) const {
  if (!state_) return false;
  const std::string path = paths::Join(state_->path, name);
  // The entry itself, as its folder lists it: still a folder, and no link put in its place.
  Search search{INVALID_HANDLE_VALUE};
  WIN32_FIND_DATAW data{};
  if (!Find(path, search, data) || KindOf(data) != EntryKind::kFolder) return false;
  if (!Listable(path)) return false;
  child = OpenFolder(std::make_unique<OpenFolderState>(OpenFolderState{path}));
  return true;
}

bool OpenFolder::FileFacts(const std::string& name, FolderFile& file) const {
  if (!state_) return false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(win32::WidePath(paths::Join(state_->path, name)).c_str(),
                              GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  file = {name, static_cast<int64_t>(size), UnixMilliseconds(data.ftLastWriteTime),
          (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0};
  return true;
}

bool OpenFolder::List(std::vector<FolderEntry>& entries) const {
  if (!state_) return false;
  Search search{INVALID_HANDLE_VALUE};
  WIN32_FIND_DATAW data{};
  bool empty;
  if (!StartListing(state_->path, search, data, empty)) return false;
  if (empty) return true;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({win32::Narrow(name), KindOf(data)});
  } while (::FindNextFileW(search.handle, &data));
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace corvane
