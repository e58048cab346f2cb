// The POSIX primitives of the output placement (runtime/output_placement.h). Everything happens
// through the descriptor of the target's folder, taken once, and through the descriptor of the
// output itself: no name is ever opened again, so nobody who may write the folder can redirect
// the output through a link planted meanwhile. The folder is reached without following a link
// (openat2 with RESOLVE_NO_SYMLINKS), or, where there is one on the way or the kernel lacks
// openat2, by a walk that opens each folder with O_NOFOLLOW and follows a link only where the
// sticky-folder rule allows it.
//
// The output is an unnamed file (O_TMPFILE) in the target's folder: a job killed outright leaves
// nothing. When complete and synced it is given a name with linkat through /proc/self/fd: straight
// at the final name when there was no file there (linkat never replaces one), or at a fresh
// temporary name that is then renamed over the file it replaces. Where the file system refuses
// O_TMPFILE, the output is created under a temporary name with O_EXCL | O_NOFOLLOW through the
// folder's descriptor, and that name is removed once the output is in place; a job killed outright
// leaves that file.
//
// Every name the output has before it is in place is readable by its owner only: the output gets
// its final permissions (and its owner, for root) through its descriptor once it is at its final
// name. A replaced file's access list (its POSIX ACL) is copied to the output before it is named,
// with every entry beyond the owner's masked out until the final permissions unmask them again.
//

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "runtime/fault_injection.h"
#include "runtime/numbered_files.h"
#include "runtime/output_placement.h"
#include "runtime/platform_clock.h"
#include "runtime/posix/descriptor.h"

namespace corvane {
namespace {

using fault::Call;
using fault::Refused;

// Room a temporary name needs besides the part of the output's name it keeps: the leading dot
// and ".xxxxxx.part".
constexpr size_t kTempNameExtra = 1 + 7 + 5;

// The user's file-creation mask. Read from /proc without changing it; where /proc is missing it
// is set and restored at once.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// The name under which a file descriptor can be linked into a folder.
std::string ProcName(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Links followed through at most this many steps, as the kernel does.
constexpr int kMaxLinkSteps = 40;

// A POSIX access list as the kernel stores it in system.posix_acl_access: a 4-byte version, then
// entries of a 2-byte tag, a 2-byte permission and a 4-byte id, all little-endian.
constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr size_t kAclHeader = 4;
constexpr size_t kAclEntry = 8;
constexpr uint16_t kAclUserObj = 0x01, kAclGroupObj = 0x04, kAclMask = 0x10, kAclOther = 0x20;

// The access list with every permission beyond the owner's taken away: the mask (or, without one,
// the owning group's entry) and the others' entry emptied, the owner's read and write. The named
// entries stay, masked; giving the file its mode afterwards sets the mask and the others' entry
// back to what the mode says, which is the list as it was. Empty when the list is malformed.
std::vector<char> OwnerOnlyAcl(std::vector<char> acl) {
  if (acl.size() < kAclHeader || (acl.size() - kAclHeader) % kAclEntry != 0) return {};
  auto tag_at = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(acl[at]) | static_cast<uint8_t>(acl[at + 1])
                                                                     << 8);
  };
  bool has_mask = false;
  for (size_t at = kAclHeader; at < acl.size(); at += kAclEntry) has_mask |= tag_at(at) == kAclMask;
  for (size_t at = kAclHeader; at < acl.size(); at += kAclEntry) {
    const uint16_t tag = tag_at(at);
    char* perm = &acl[at + 2];
    if (tag == kAclUserObj) {
      perm[0] = 6;  // read and write
      perm[1] = 0;
    } else if (tag == kAclMask || tag == kAclOther || (tag == kAclGroupObj && !has_mask)) {
      perm[0] = 0;
      perm[1] = 0;
    }
  }
  return acl;
}

// The access list of a file, through a descriptor (an O_PATH one through its /proc name). False
// when it cannot be read; empty when the file has none beyond its mode, or its file system keeps
// none.
bool ReadAcl(int fd, bool path_only, std::vector<char>& acl) {
  acl.clear();
  const std::string name = ProcName(fd);
  auto get = [&](void* value, size_t size) {
    return path_only ? ::getxattr(name.c_str(), kAccessAcl, value, size)
                     : ::fgetxattr(fd, kAccessAcl, value, size);
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == EOPNOTSUPP;
    acl.resize(static_cast<size_t>(size));
    const ssize_t got = get(acl.data(), acl.size());
    if (got >= 0) {
      acl.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
  }
  return false;
}

}  // namespace

namespace {

// What a failed call's errno says, for the protocol.
PrimitiveResult FromErrno() {
  switch (errno) {
    case ENAMETOOLONG:
      return PrimitiveResult::kNameTooLong;
    case EMFILE:
    case ENFILE:
      return PrimitiveResult::kNoDescriptors;
    default:
      return PrimitiveResult::kFailed;
  }
}

EntryFacts FactsOf(const struct stat& info) {
  EntryFacts facts;
  facts.kind = S_ISREG(info.st_mode)   ? EntryFacts::Kind::kRegular
               : S_ISDIR(info.st_mode) ? EntryFacts::Kind::kFolder
                                       : EntryFacts::Kind::kOther;
  facts.owner = info.st_uid;
  facts.mode = info.st_mode & 07777;
  facts.links = info.st_nlink;
  return facts;
}

// Whether the file or folder open at `fd` is immutable or append-only (false where the file
// system keeps no such flags).
bool Unchangeable(int fd) {
  int flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

int OpenFolderNoFollow(int at_fd, const char* name) {
  int fd;
  do {
    fd = ::openat(at_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens the folder `path`, relative to the folder `at_fd`. Without a link on the way in one call
// (openat2 with RESOLVE_NO_SYMLINKS); otherwise one folder at a time, each opened with O_NOFOLLOW,
// and a link followed only where MayFollow allows it in the folder that holds it. -1 with errno
// set on failure (ELOOP for a link that may not be followed, or too many).
int OpenFolderPath(int at_fd, const std::string& path, int& link_steps) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  long direct;
  do {
    direct = ::syscall(SYS_openat2, at_fd, path.c_str(), &how, sizeof how);
  } while (direct < 0 && errno == EINTR);
  if (direct >= 0) return static_cast<int>(direct);
  if (errno != ELOOP && errno != ENOSYS && errno != EPERM && errno != E2BIG) return -1;

  int current = OpenFolderNoFollow(path.rfind('/', 0) == 0 ? AT_FDCWD : at_fd,
                                   path.rfind('/', 0) == 0 ? "/" : ".");
  size_t at = 0;
  while (current >= 0 && at < path.size()) {
    const size_t slash = path.find('/', at);
    const std::string part =
        path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    at = slash == std::string::npos ? path.size() : slash + 1;
    if (part.empty() || part == ".") continue;
    struct stat entry {};
    int next = -1;
    if (::fstatat(current, part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(entry.st_mode)) {
      struct stat folder {};
      std::string target(PATH_MAX, '\0');
      ssize_t length = -1;
      if (++link_steps <= kMaxLinkSteps && ::fstat(current, &folder) == 0 &&
          MayFollow(FactsOf(folder), FactsOf(entry), ::geteuid())) {
        length = ::readlinkat(current, part.c_str(), target.data(), target.size());
      }
      if (length > 0 && static_cast<size_t>(length) < target.size()) {
        target.resize(static_cast<size_t>(length));
        next = OpenFolderPath(current, target, link_steps);
      } else {
        errno = ELOOP;
      }
    } else {
      next = OpenFolderNoFollow(current, part.c_str());
    }
    const int saved = errno;
    ::close(current);
    errno = saved;
    current = next;
  }
  return current;
}

// Opens the folder of `path` (relative to the folder `at_fd`) and sets `name` to its last part.
int OpenFolderOf(const std::string& path, int at_fd, std::string& name, int& link_steps) {
  const size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return OpenFolderPath(at_fd, dir, link_steps);
}

class PosixPrimitives final : public PlacementPrimitives {
 public:
  ~PosixPrimitives() override { Discard(); }

  uint32_t User() const override { return ::geteuid(); }
  bool Administrator() const override { return ::geteuid() == 0; }
  uint32_t ModeOfOpenFile(intptr_t handle) const override {
    struct stat info {};
    return ::fstat(static_cast<int>(handle), &info) == 0 ? info.st_mode & 0777 : 0600;
  }

  PrimitiveResult OpenFolder(const std::string& path) override {
    if (path.back() == '/') return PrimitiveResult::kFailed;
    // A symbolic link at the path is written through: its target is replaced, in the target's
    // folder. Each link is read through the descriptor of its folder, and the next folder opened
    // from there, so that what is followed is what was looked at. What the links lead to must be
    // a regular file; a dangling link or a loop names nothing to replace.
    int link_steps = 0;
    dir_fd_ = OpenFolderOf(path, AT_FDCWD, name_, link_steps);
    if (dir_fd_ < 0) return FromErrno();
    for (int step = 0;; ++step) {
      if (name_.empty() || name_ == "." || name_ == "..") return PrimitiveResult::kFailed;
      struct stat entry {};
      if (::fstatat(dir_fd_, name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        // A new file; but a link must lead to something.
        if (errno != ENOENT || step > 0) return FromErrno();
        break;
      }
      if (!S_ISLNK(entry.st_mode)) break;
      struct stat folder {};
      if (step == kMaxLinkSteps || ::fstat(dir_fd_, &folder) != 0 ||
          !MayFollow(FactsOf(folder), FactsOf(entry), User())) {
        return PrimitiveResult::kFailed;
      }
      std::string target(PATH_MAX, '\0');
      const ssize_t length = ::readlinkat(dir_fd_, name_.c_str(), target.data(), target.size());
      if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
        return PrimitiveResult::kFailed;
      }
      target.resize(static_cast<size_t>(length));
      const int next_fd = OpenFolderOf(target, dir_fd_, name_, link_steps);
      const int saved = errno;
      ::close(dir_fd_);
      dir_fd_ = next_fd;
      errno = saved;
      if (dir_fd_ < 0) return FromErrno();
    }
    if (const long max = ::fpathconf(dir_fd_, _PC_NAME_MAX); max > 0) {
      name_max_ = static_cast<size_t>(max);
    }
    return name_.size() > name_max_ ? PrimitiveResult::kNameTooLong : PrimitiveResult::kOk;
  }

  PrimitiveResult LookAtFolder(EntryFacts& folder) override {
    struct stat info {};
    if (::fstat(dir_fd_, &info) != 0) return FromErrno();
    if (info.st_nlink == 0) return PrimitiveResult::kVanished;
    folder = FactsOf(info);
    folder.unchangeable = Unchangeable(dir_fd_);
    return PrimitiveResult::kOk;
  }

  PrimitiveResult LookAtTarget(EntryFacts& target) override {
    target = EntryFacts{};
    if (::fstatat(dir_fd_, name_.c_str(), &seen_, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? PrimitiveResult::kOk : FromErrno();
    }
    target = FactsOf(seen_);
    return PrimitiveResult::kOk;
  }

  PrimitiveResult HoldTarget(EntryFacts& held) override {
    // Held so that nobody opens it meanwhile: refused when another holder has it (as a plain
    // create would be). An unreadable file is not held, but may still be replaced.
    target_fd_ =
        ::openat(dir_fd_, name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (target_fd_ < 0 && (errno == EMFILE || errno == ENFILE)) return FromErrno();
    struct stat info = seen_;
    if (target_fd_ >= 0) {
      if (::fstat(target_fd_, &info) != 0 || !SameIdentity(info, seen_)) {
        return PrimitiveResult::kFailed;
      }
      if (::flock(target_fd_, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? PrimitiveResult::kInUse : FromErrno();
      }
    }
    target_ = info;
    held = FactsOf(info);
    held.unchangeable = target_fd_ >= 0 && Unchangeable(target_fd_);
    // Its access list, read through a descriptor of the very file (one that needs no read
    // permission when the file is not held).
    int acl_fd = target_fd_;
    if (acl_fd < 0) {
      acl_fd = ::openat(dir_fd_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      struct stat path_seen {};
      if (acl_fd >= 0 && (::fstat(acl_fd, &path_seen) != 0 || !SameIdentity(path_seen, target_))) {
        ::close(acl_fd);
        acl_fd = -1;
      }
    }
    const bool acl_read = acl_fd >= 0 && ReadAcl(acl_fd, acl_fd != target_fd_, target_acl_);
    if (acl_fd >= 0 && acl_fd != target_fd_) ::close(acl_fd);
    return acl_read ? PrimitiveResult::kOk : PrimitiveResult::kFailed;
  }

  uint32_t NewFileBits() override {
    // A folder's default access list takes the place of the creation mask: a new file gets no
    // more than the list's owner, group class (its mask) and others' entries give.
    char acl[1024];
    const ssize_t size = ::fgetxattr(dir_fd_, "system.posix_acl_default", acl, sizeof acl);
    if (size < static_cast<ssize_t>(kAclHeader) || (size - kAclHeader) % kAclEntry != 0) {
      return 0777 & ~CurrentUmask();
    }
    uint32_t owner = 0, group = 0, mask = 0, others = 0;
    bool has_mask = false;
    for (size_t at = kAclHeader; at + kAclEntry <= static_cast<size_t>(size); at += kAclEntry) {
      const auto tag = static_cast<uint16_t>(static_cast<uint8_t>(acl[at]) |
                                             static_cast<uint8_t>(acl[at + 1]) << 8);
      const uint32_t perm = static_cast<uint8_t>(acl[at + 2]) & 7u;
      if (tag == kAclUserObj) owner = perm;
      if (tag == kAclGroupObj) group = perm;
      if (tag == kAclOther) others = perm;
      if (tag == kAclMask) {
        mask = perm;
        has_mask = true;
      }
    }
    return owner << 6 | (has_mask ? mask : group) << 3 | others;
  }

  PrimitiveResult CreatePrivate() override {
    // Unnamed where the file system allows it, else under a fresh temporary name. Only its owner
    // may read it while it is written.
    int fd = Refused(Call::kTempFile)
                 ? -1
                 : ::openat(dir_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 && ::access(ProcName(fd).c_str(), F_OK) != 0) {
      ::close(fd);  // without /proc the unnamed file could never be linked in
      fd = -1;
      errno = EOPNOTSUPP;
    }
    if (fd < 0) {
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return FromErrno();
      for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const std::string candidate = TempName(attempt);
        fd = Refused(Call::kOpen)
                 ? -1
                 : ::openat(dir_fd_, candidate.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) temp_name_ = candidate;
        if (fd < 0 && errno != EEXIST) break;
      }
      if (fd < 0) return FromErrno();
      linkable_ = ::access(ProcName(fd).c_str(), F_OK) == 0;
    }
    fd_ = fd;
    // Locked as every numbered file is, for the named form's sake: nobody opens it meanwhile.
    if (::fstat(fd_, &identity_) != 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) return FromErrno();
    return PrimitiveResult::kOk;
  }

  intptr_t WriterHandle() override { return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

  bool CopyTargetAccess() override {
    // Asked only when the group differs: FAT and exFAT give every file the mount's group and
    // refuse to change it, even to itself. A group the user cannot give is harmless only when
    // the group has no access. Without an access list to keep, one the output inherited from the
    // folder's default list is removed: the replaced file did not have it.
    struct stat own {};
    if (::fstat(fd_, &own) != 0) return false;
    if (own.st_gid != target_.st_gid &&
        ::fchown(fd_, static_cast<uid_t>(-1), target_.st_gid) != 0 &&
        ((target_.st_mode & 070) != 0 || !target_acl_.empty())) {
      return false;
    }
    if (target_acl_.empty()) {
      return ::fremovexattr(fd_, kAccessAcl) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
    }
    const std::vector<char> owner_only = OwnerOnlyAcl(target_acl_);
    return !owner_only.empty() &&
           ::fsetxattr(fd_, kAccessAcl, owner_only.data(), owner_only.size(), 0) == 0;
  }

  bool PrepareNewAccess(uint32_t /*mode*/) override { return true; }  // given once in place

  bool MakeOwnerOnly() override { return fd_ >= 0 && ::fchmod(fd_, S_IRUSR | S_IWUSR) == 0; }

  PrimitiveResult PutInPlace() override {
    // Linked straight at its name, which fails if anything appeared there meanwhile. A file
    // system without hard links (FAT, exFAT) refuses linkat: the output's temporary name is
    // renamed instead, without replacing.
    bool placed = false;
    bool rename_temp = !linkable_;
    if (linkable_) {
      placed = LinkAs(name_);
      rename_temp = !placed && !temp_name_.empty() && NoLinks();
    }
    if (rename_temp && !Refused(Call::kRename) && IsOurs(temp_name_)) {
      placed =
          ::renameat2(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str(), RENAME_NOREPLACE) == 0;
      if (!placed && errno == EINVAL) {
        // Nor can it refuse a rename atomically: the name is looked at just before.
        struct stat info {};
        placed = ::fstatat(dir_fd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
                 errno == ENOENT &&
                 ::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str()) == 0;
      }
      if (placed) temp_name_.clear();
    }
    if (placed) return PrimitiveResult::kOk;
    const int failure = errno;
    if (FolderVanished()) return PrimitiveResult::kVanished;
    struct stat info {};
    const bool appeared =
        failure == EEXIST || ::fstatat(dir_fd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    return appeared ? PrimitiveResult::kExists : PrimitiveResult::kFailed;
  }

  PrimitiveResult Replace() override {
    // The rename need not wait for anybody, but a platform that refuses to replace a file
    // somebody holds open would refuse our own hold too: let go of the target at the last moment.
    ReleaseTarget();
    // The output gets a fresh name of its own, renamed over the old file.
    std::string from = temp_name_;
    if (linkable_) {
      bool linked_out = false;
      for (unsigned attempt = 0; attempt < 100 && link_name_.empty(); ++attempt) {
        const std::string candidate = TempName(attempt + 100);
        if (LinkAs(candidate)) {
          link_name_ = candidate;
        } else {
          linked_out = errno != EEXIST;
          if (linked_out) break;
        }
      }
      if (!link_name_.empty() || !linked_out || !NoLinks()) from = link_name_;
    }
    if (from.empty() || !IsOurs(from) || Refused(Call::kRename) ||
        ::renameat(dir_fd_, from.c_str(), dir_fd_, name_.c_str()) != 0) {
      return FolderVanished() ? PrimitiveResult::kVanished : PrimitiveResult::kFailed;
    }
    if (from == link_name_) link_name_.clear();
    if (from == temp_name_) temp_name_.clear();
    // Whatever was renamed must have been the output: a name swapped meanwhile is a failure.
    return IsOurs(name_) ? PrimitiveResult::kOk : PrimitiveResult::kFailed;
  }

  void SetFinalAccess(uint32_t mode, std::optional<uint32_t> owner) override {
    // Neither can fail on a file the user owns and just wrote through the same descriptor; if it
    // did, the output would stay readable by its owner only, never by more.
    if (owner) {
      [[maybe_unused]] const bool given = ::fchown(fd_, *owner, static_cast<gid_t>(-1)) == 0;
    }
    [[maybe_unused]] const bool moded = ::fchmod(fd_, static_cast<mode_t>(mode)) == 0;
  }

  void Discard() override {
    if (dir_fd_ >= 0) {
      RemoveName(link_name_);
      RemoveName(temp_name_);
    }
    Close();
  }

  void Finish() override {
    RemoveName(temp_name_);
    // The new name on the disk too (the output itself is synced already); a hint, as the output
    // is in place whatever it says.
    [[maybe_unused]] const bool name_synced = ::fsync(dir_fd_) == 0;
    Close();
  }

 private:
  void ReleaseTarget() {
    if (target_fd_ >= 0) ::close(target_fd_);
    target_fd_ = -1;
  }
  void Close() {
    ReleaseTarget();
    if (fd_ >= 0) ::close(fd_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
    fd_ = dir_fd_ = -1;
  }

  static bool NoLinks() { return errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV; }

  bool FolderVanished() const {
    struct stat folder {};
    return ::fstat(dir_fd_, &folder) == 0 && folder.st_nlink == 0;
  }

  // A temporary name beside the output that nothing has now; the part of the output's name it
  // keeps is cut so that the name stays within the folder's limit.
  std::string TempName(unsigned attempt) const {
    std::string kept = name_.substr(0, name_max_ > kTempNameExtra ? name_max_ - kTempNameExtra : 1);
    char suffix[32];
    std::snprintf(
        suffix, sizeof suffix, ".%06x.part",
        (static_cast<unsigned>(::getpid()) * 2654435761u ^ TickCount32() ^ (attempt * 40503u)) &
            0xFFFFFFu);
    return "." + kept + suffix;
  }

  // True when `entry` in the folder is the output itself (not a link, not another file).
  bool IsOurs(const std::string& entry) const {
    struct stat info {};
    return ::fstatat(dir_fd_, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameIdentity(info, identity_);
  }

  // Removes a name of the output, only while it still names the output. One retry: a transient
  // failure must not leave it behind.
  void RemoveName(std::string& entry) {
    if (entry.empty()) return;
    for (int attempt = 0; attempt < 2 && IsOurs(entry); ++attempt) {
      if (!Refused(Call::kDelete) && ::unlinkat(dir_fd_, entry.c_str(), 0) == 0) break;
    }
    entry.clear();
  }

  // Gives the output `entry` as a name, never replacing anything there (EEXIST when taken).
  bool LinkAs(const std::string& entry) const {
    if (Refused(Call::kRename)) return false;
    return ::linkat(AT_FDCWD, ProcName(fd_).c_str(), dir_fd_, entry.c_str(), AT_SYMLINK_FOLLOW) ==
           0;
  }

  int dir_fd_ = -1;               // the folder the output goes into (the link target's, for a link)
  std::string name_;              // the output's name in that folder
  size_t name_max_ = 255;         // the folder's longest name
  struct stat seen_ {};           // the file at the name when it was looked at
  int target_fd_ = -1;            // hold on an existing target
  struct stat target_ {};         // the held target's permissions and owner
  std::vector<char> target_acl_;  // the held target's access list, empty when it has none
  int fd_ = -1;                   // the output
  struct stat identity_ {};       // the output's own file
  std::string temp_name_;         // the output's name while it is written, when it has one
  std::string link_name_;         // the name linked to be renamed over the target
  bool linkable_ = true;          // /proc/self/fd links the output in
};

}  // namespace

std::unique_ptr<PlacementPrimitives> MakePlacementPrimitives() {
  return std::make_unique<PosixPrimitives>();
}

intptr_t DuplicateStandardOutput() {
  // A standard output open for reading only (the stand-in for a closed one) takes nothing.
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return -1;
  return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
}

}  // namespace corvane
