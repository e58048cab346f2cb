// The files of a folder on POSIX: its entries read through the folder's descriptor, each looked
// at without opening it.

#include "runtime/folder_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace corvane {

std::optional<std::vector<FolderFile>> ListFolderFiles(const std::string& folder) {
  const int fd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The stream takes the descriptor over, also its closing.
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(fd), &::closedir);
  if (!entries) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<FolderFile> files;
  while (const dirent* entry = ::readdir(entries.get())) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // Links are followed: a link to a file lists as that file, one to nothing not at all.
    struct stat info {};
    if (::fstatat(::dirfd(entries.get()), name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    files.push_back(
        {name, static_cast<int64_t>(info.st_size),
         static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
         name[0] == '.'});
  }
  return files;
}

}  // namespace corvane
