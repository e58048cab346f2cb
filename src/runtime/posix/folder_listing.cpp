// Folder listings on POSIX: a descriptor per open folder, from which its entries are classified
// and its subfolders opened without following a link.

#include "runtime/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

struct OpenFolderState {
  int fd = -1;

  explicit OpenFolderState(int descriptor) : fd(descriptor) {}
  ~OpenFolderState() { ::close(fd); }
  OpenFolderState(const OpenFolderState&) = delete;
  OpenFolderState& operator=(const OpenFolderState&) = delete;
};

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

int OpenRetrying(int at, const char* path, int flags) {
  int fd;
  do {
    fd = ::openat(at, path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

EntryKind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  if (S_ISFIFO(mode)) return EntryKind::kFifo;
  if (S_ISSOCK(mode)) return EntryKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::kDevice;
  return EntryKind::kFile;
}

// The entry's kind: the listing's own type when the file system gives one, otherwise the entry's
// status, read without following a link. False when it cannot be known (the entry went meanwhile).
bool KindOf(int folder, const dirent& entry, EntryKind& kind) {
  switch (entry.d_type) {
    case DT_REG:
      kind = EntryKind::kFile;
      return true;
    case DT_DIR:
      kind = EntryKind::kFolder;
      return true;
    case DT_LNK:
      kind = EntryKind::kLink;
      return true;
    case DT_FIFO:
      kind = EntryKind::kFifo;
      return true;
    case DT_SOCK:
      kind = EntryKind::kSocket;
      return true;
    case DT_CHR:
    case DT_BLK:
      kind = EntryKind::kDevice;
      return true;
    default:
      break;
  }
  struct stat info {};
  if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  kind = KindOfMode(info.st_mode);
  return true;
}

}  // namespace

OpenFolder::OpenFolder() = default;
OpenFolder::~OpenFolder() = default;
OpenFolder::OpenFolder(OpenFolder&& other) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept = default;
OpenFolder::OpenFolder(std::unique_ptr<OpenFolderState> state) : state_(std::move(state)) {}

bool OpenFolder::Open(const std::string& path, OpenFolder& folder) {
  const int fd = OpenRetrying(AT_FDCWD, path.c_str(), kFolderFlags);
  if (fd < 0) return false;
  folder = OpenFolder(std::make_unique<OpenFolderState>(fd));
  return true;
}

bool OpenFolder::OpenChild(const std::string& name, OpenFolder& child) const {
  if (!state_) return false;
  const int fd = OpenRetrying(state_->fd, name.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0) return false;
  child = OpenFolder(std::make_unique<OpenFolderState>(fd));
  return true;
}

bool OpenFolder::FileFacts(const std::string& name, FolderFile& file) const {
  if (!state_) return false;
  // Links are followed: a link to a file is that file, one to nothing is nothing.
  struct stat info {};
  if (::fstatat(state_->fd, name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) return false;
  file = {name, static_cast<int64_t>(info.st_size),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
          !name.empty() && name[0] == '.'};
  return true;
}

bool OpenFolder::List(std::vector<FolderEntry>& entries) const {
  if (!state_) return false;
  // The listing reads through a descriptor of its own (closedir closes it), from the start; the
  // folder's own stays for the opens and statuses relative to it.
  const int fd = OpenRetrying(state_->fd, ".", kFolderFlags);
  if (fd < 0) return false;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return false;
  }
  bool complete = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      complete = errno == 0;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind;
    // An entry removed between the listing and its status is no longer in the folder.
    if (KindOf(state_->fd, *entry, kind)) entries.push_back({name, kind});
  }
  ::closedir(listing);
  return complete;
}

}  // namespace corvane
