// The files of a folder on the Windows wide-character API. Names are UTF-16 there, always text:
// they come out in UTF-8.

#include "runtime/folder_files.h"

#include <windows.h>

#include "runtime/win32/wide_text.h"

namespace corvane {
namespace {

// A FILETIME counts 100 ns steps from 1601-01-01 UTC.
int64_t UnixMilliseconds(const FILETIME& time) {
  constexpr int64_t kStepsTo1970 = 116444736000000000;
  const int64_t steps =
      static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (steps - kStepsTo1970) / 10000;
}

}  // namespace

std::optional<std::vector<FolderFile>> ListFolderFiles(const std::string& folder) {
  std::string pattern = folder.empty() ? std::string(".") : folder;
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(win32::WidePath(pattern).c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<FolderFile>{};
    return std::nullopt;
  }
  std::vector<FolderFile> files;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    files.push_back({win32::Narrow(data.cFileName), static_cast<int64_t>(size),
                     UnixMilliseconds(data.ftLastWriteTime),
                     (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return files;
}

}  // namespace corvane
