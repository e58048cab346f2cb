// The POSIX output file. Everything happens through the descriptor of the target's folder, taken
// once at Begin, and through the descriptor of the output itself: no name is ever opened again, so
// nobody who may write the folder can redirect the output through a link planted meanwhile.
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
// In a sticky folder that others may write (/tmp), the kernel's own rules for such folders are
// followed whatever its settings (fs.protected_regular, fs.protected_symlinks): a file that
// belongs neither to the user nor to the folder's owner is not replaced, and a link that belongs
// to neither is not followed.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
#include "runtime/output_file.h"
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

// The kernel's rule for links in a sticky folder that everybody may write: followed only when the
// link belongs to the user or to the folder's owner (fs.protected_symlinks).
bool MayFollow(const struct stat& folder, const struct stat& link) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The kernel's rule for existing files in a sticky folder that others may write, in its stricter
// form (fs.protected_regular = 2, group-writable folders too): opened for creation only when the
// file belongs to the user or to the folder's owner. Anybody else's file there may have been put
// there to receive what the user writes.
bool MayReplace(const struct stat& folder, const struct stat& file) {
  const bool shared =
      (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0;
  return !shared || file.st_uid == ::geteuid() || file.st_uid == folder.st_uid;
}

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

struct OutputFile::Platform {
  ~Platform() {
    ReleaseTarget();
    if (dir_fd >= 0) ::close(dir_fd);
  }

  void ReleaseTarget() {
    if (target_fd >= 0) {
      ::close(target_fd);
      target_fd = -1;
    }
  }

  // A temporary name beside the output that nothing has now; the part of the output's name it
  // keeps is cut so that the name stays within the folder's limit.
  std::string TempName(unsigned attempt) const {
    std::string kept = name.substr(0, name_max > kTempNameExtra ? name_max - kTempNameExtra : 1);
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
    return ::fstatat(dir_fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameIdentity(info, identity);
  }

  // Removes a name of the output, only while it still names the output. One retry: a transient
  // failure must not leave it behind.
  void RemoveName(std::string& entry) {
    if (entry.empty()) return;
    for (int attempt = 0; attempt < 2 && IsOurs(entry); ++attempt) {
      if (!Refused(Call::kDelete) && ::unlinkat(dir_fd, entry.c_str(), 0) == 0) break;
    }
    entry.clear();
  }

  // Gives the output the replaced file's group and its access list, owner-only for now (see
  // OwnerOnlyAcl). Without an access list to keep, one the output inherited from the folder's
  // default list is removed: the replaced file did not have it. A group the user cannot give is
  // harmless only when the group has no access.
  bool TakeGroupAndAcl(int fd) const {
    // Asked only when the group differs: FAT and exFAT give every file the mount's group and
    // refuse to change it, even to itself.
    struct stat own {};
    if (::fstat(fd, &own) != 0) return false;
    if (own.st_gid != target.st_gid && ::fchown(fd, static_cast<uid_t>(-1), target.st_gid) != 0 &&
        ((target.st_mode & 070) != 0 || !target_acl.empty())) {
      return false;
    }
    if (target_acl.empty()) {
      return ::fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
    }
    const std::vector<char> owner_only = OwnerOnlyAcl(target_acl);
    return !owner_only.empty() &&
           ::fsetxattr(fd, kAccessAcl, owner_only.data(), owner_only.size(), 0) == 0;
  }

  // Gives the output `entry` as a name, never replacing anything there (EEXIST when taken).
  bool LinkAs(int fd, const std::string& entry) const {
    if (Refused(Call::kRename)) return false;
    return ::linkat(AT_FDCWD, ProcName(fd).c_str(), dir_fd, entry.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  bool standard_output = false;
  int dir_fd = -1;        // the folder the output goes into (the link target's, for a link)
  std::string name;       // the output's name in that folder
  size_t name_max = 255;  // the folder's longest name
  int target_fd = -1;     // lock on an existing target
  bool target_existed = false;
  struct stat target {};         // the existing target's permissions and owner
  struct stat identity {};       // the output's own file
  std::string temp_name;         // the output's name while it is written, when it has one
  std::string link_name;         // the name linked at Commit to be renamed over the target
  std::vector<char> target_acl;  // the existing target's access list, empty when it has none
  bool linkable = true;          // /proc/self/fd links the output in
  mode_t new_mode = 0666;        // permissions of a new output, before the mask
};

namespace {

// Opens the folder of `path` (relative to the folder `at_fd`) into `dir_fd` and sets `name` to the
// last part of it.
OutputFile::BeginResult OpenFolderOf(const std::string& path, int at_fd, int& dir_fd,
                                     std::string& name) {
  const size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  do {
    dir_fd = ::openat(at_fd, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (dir_fd < 0 && errno == EINTR);
  if (dir_fd >= 0) return OutputFile::BeginResult::kReady;
  return errno == ENAMETOOLONG ? OutputFile::BeginResult::kNameTooLong
                               : OutputFile::BeginResult::kCannotCreate;
}

}  // namespace

OutputFile::OutputFile(NumberedFiles& files, int number) : files_(files), number_(number) {}

OutputFile::~OutputFile() {
  Abort();
}

OutputFile::BeginResult OutputFile::Begin(const std::string& final_path, Existing existing) {
  Abort();
  if (final_path.empty() || final_path.back() == '/') return BeginResult::kCannotCreate;

  // A symbolic link is written through: its target is replaced, in the target's folder. Each link
  // is read through the descriptor of its folder, and the next folder opened from there, so that
  // what is followed is what was looked at. What the links lead to must be a regular file; a
  // dangling link or a loop names nothing to replace.
  auto p = std::make_unique<Platform>();
  if (const BeginResult opened = OpenFolderOf(final_path, AT_FDCWD, p->dir_fd, p->name);
      opened != BeginResult::kReady) {
    return opened;
  }
  for (int step = 0;; ++step) {
    if (p->name.empty() || p->name == "." || p->name == "..") return BeginResult::kCannotCreate;
    struct stat entry {};
    if (::fstatat(p->dir_fd, p->name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENAMETOOLONG) return BeginResult::kNameTooLong;
      // A new file; but a link must lead to something.
      if (errno != ENOENT || step > 0) return BeginResult::kCannotCreate;
      break;
    }
    // Whatever is at the path (a link included) is left alone unless it may be replaced.
    if (step == 0 && existing == Existing::kKeep) return BeginResult::kExists;
    if (!S_ISLNK(entry.st_mode)) break;
    struct stat folder {};
    if (step == kMaxLinkSteps || ::fstat(p->dir_fd, &folder) != 0 || !MayFollow(folder, entry)) {
      return BeginResult::kCannotCreate;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(p->dir_fd, p->name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
      return BeginResult::kCannotCreate;
    }
    target.resize(static_cast<size_t>(length));
    int next_fd = -1;
    const BeginResult opened = OpenFolderOf(target, p->dir_fd, next_fd, p->name);
    ::close(p->dir_fd);
    p->dir_fd = next_fd;
    if (opened != BeginResult::kReady) return opened;
  }
  if (const long max = ::fpathconf(p->dir_fd, _PC_NAME_MAX); max > 0)
    p->name_max = static_cast<size_t>(max);
  if (p->name.size() > p->name_max) return BeginResult::kNameTooLong;

  // The file at the path, looked at again through the folder: it must be a regular file still.
  if (::fstatat(p->dir_fd, p->name.c_str(), &p->target, AT_SYMLINK_NOFOLLOW) == 0) {
    struct stat folder {};
    if (!S_ISREG(p->target.st_mode) || ::fstat(p->dir_fd, &folder) != 0 ||
        !MayReplace(folder, p->target)) {
      return BeginResult::kCannotCreate;
    }
    p->target_existed = true;
    // Hold the existing file: refused when another holder has it (as a plain create would be).
    // An unreadable file is not held, but may still be replaced.
    p->target_fd = ::openat(p->dir_fd, p->name.c_str(),
                            O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (p->target_fd >= 0) {
      struct stat held {};
      if (::fstat(p->target_fd, &held) != 0 || !S_ISREG(held.st_mode) ||
          !MayReplace(folder, held)) {
        return BeginResult::kCannotCreate;
      }
      p->target = held;
      if (::flock(p->target_fd, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? BeginResult::kInUse : BeginResult::kCannotCreate;
      }
    }
    // Its access list, read through a descriptor of the very file (one that needs no read
    // permission when the file is not held).
    int acl_fd = p->target_fd;
    if (acl_fd < 0) {
      acl_fd = ::openat(p->dir_fd, p->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      struct stat seen {};
      if (acl_fd >= 0 && (::fstat(acl_fd, &seen) != 0 || !SameIdentity(seen, p->target))) {
        ::close(acl_fd);
        acl_fd = -1;
      }
    }
    const bool acl_read = acl_fd >= 0 && ReadAcl(acl_fd, acl_fd != p->target_fd, p->target_acl);
    if (acl_fd >= 0 && acl_fd != p->target_fd) ::close(acl_fd);
    if (!acl_read) return BeginResult::kCannotCreate;
  } else if (errno != ENOENT) {
    return errno == ENAMETOOLONG ? BeginResult::kNameTooLong : BeginResult::kCannotCreate;
  }

  // The output: unnamed where the file system allows it, else under a fresh temporary name. Only
  // its owner may read it while it is written.
  int fd = Refused(Call::kTempFile)
               ? -1
               : ::openat(p->dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 && ::access(ProcName(fd).c_str(), F_OK) != 0) {
    ::close(fd);  // without /proc the unnamed file could never be linked in
    fd = -1;
    errno = EOPNOTSUPP;
  }
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return BeginResult::kCannotCreate;
    }
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      const std::string candidate = p->TempName(attempt);
      fd = Refused(Call::kOpen)
               ? -1
               : ::openat(p->dir_fd, candidate.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
      if (fd >= 0) p->temp_name = candidate;
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return BeginResult::kCannotCreate;
    p->linkable = ::access(ProcName(fd).c_str(), F_OK) == 0;
  }
  if (::fstat(fd, &p->identity) != 0) {
    ::close(fd);
    p->RemoveName(p->temp_name);
    return BeginResult::kCannotCreate;
  }
  // Locked as every numbered file is, for the named form's sake: nobody opens it meanwhile. A
  // replacement takes what the replaced file had that may be given now without widening who may
  // read the output while it is written: its group, and its access list with all but the owner's
  // permissions masked out. Where that cannot be kept the replacement is refused, rather than
  // made readable by others than before.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (p->target_existed && !p->TakeGroupAndAcl(fd))) {
    ::close(fd);
    p->RemoveName(p->temp_name);
    return BeginResult::kCannotCreate;
  }
  files_.AdoptForWriting(number_, fd);
  p->new_mode = 0666 & ~CurrentUmask();
  platform_ = std::move(p);
  active_ = true;
  return BeginResult::kReady;
}

bool OutputFile::BeginStandardOutput() {
  Abort();
  // A standard output open for reading only (the stand-in for a closed one) takes nothing.
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0 || !files_.AdoptStream(number_, static_cast<intptr_t>(fd))) return false;
  platform_ = std::make_unique<Platform>();
  platform_->standard_output = true;
  active_ = true;
  return true;
}

void OutputFile::TakeAccessFrom(int source_number, NewFileAccess access) {
  if (!active_ || platform_->standard_output) return;
  struct stat source {};
  if (::fstat(Descriptor(files_, source_number), &source) != 0) return;
  const mode_t bits = source.st_mode & (access == NewFileAccess::kLikeSource ? 0666 : 0600);
  platform_->new_mode = bits & ~CurrentUmask();
}

bool OutputFile::SyncAhead() {
  if (!active_) return false;
  return platform_->standard_output || files_.SyncNumber(number_);
}

OutputFile::CommitResult OutputFile::Commit() {
  if (!active_) return CommitResult::kWriteFailed;
  Platform& p = *platform_;
  if (p.standard_output) {
    // Nothing to put in place: the bytes are out once they are written.
    const bool written = files_.CloseNumber(number_);
    active_ = false;
    platform_.reset();
    return written ? CommitResult::kDone : CommitResult::kWriteFailed;
  }

  // Every name the output gets before its final one is readable by its owner only: a job killed
  // between the two leaves nothing that others may read. Its final permissions come once it is in
  // place. It was made so; the mode is set again only to be sure of it. FAT and exFAT give every
  // file the mount's mode and may refuse any other, which nothing can change.
  const int fd = Descriptor(files_, number_);
  bool ok = files_.SyncNumber(number_);
  [[maybe_unused]] const bool owner_only = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  // The output's descriptor outlives its number, which reports a failed close, so that it can
  // still be linked in afterwards.
  const int kept = ok ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  ok = files_.CloseNumber(number_) && kept >= 0 && ok;
  auto fail = [&](CommitResult result) {
    if (kept >= 0) ::close(kept);
    Abort();
    return result;
  };
  if (!ok) return fail(CommitResult::kWriteFailed);

  // The rename need not wait for anybody, but a platform that refuses to replace a file somebody
  // holds open would refuse our own hold too: let go of the target at the last moment.
  p.ReleaseTarget();
  // A file system without hard links (FAT, exFAT) refuses linkat: the output's temporary name
  // is renamed instead, when it has one.
  const auto no_links = [] { return errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV; };
  if (!p.target_existed) {
    // A new file: linked straight at its name, which fails if anything appeared there meanwhile.
    bool placed = false;
    bool rename_temp = !p.linkable;
    if (p.linkable) {
      placed = p.LinkAs(kept, p.name);
      rename_temp = !placed && !p.temp_name.empty() && no_links();
    }
    if (rename_temp && !Refused(Call::kRename) && p.IsOurs(p.temp_name)) {
      placed = ::renameat2(p.dir_fd, p.temp_name.c_str(), p.dir_fd, p.name.c_str(),
                           RENAME_NOREPLACE) == 0;
      if (!placed && errno == EINVAL) {
        // Nor can it refuse a rename atomically: the name is looked at just before.
        struct stat info {};
        placed = ::fstatat(p.dir_fd, p.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
                 errno == ENOENT &&
                 ::renameat(p.dir_fd, p.temp_name.c_str(), p.dir_fd, p.name.c_str()) == 0;
      }
      if (placed) p.temp_name.clear();
    }
    if (!placed) {
      struct stat info {};
      const bool appeared =
          errno == EEXIST || ::fstatat(p.dir_fd, p.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
      return fail(appeared ? CommitResult::kTargetAppeared : CommitResult::kWriteFailed);
    }
  } else {
    // A replacement: the output gets a fresh name of its own, renamed over the old file.
    std::string from = p.temp_name;
    if (p.linkable) {
      bool linked_out = false;
      for (unsigned attempt = 0; attempt < 100 && p.link_name.empty(); ++attempt) {
        const std::string candidate = p.TempName(attempt + 100);
        if (p.LinkAs(kept, candidate)) {
          p.link_name = candidate;
        } else {
          linked_out = errno != EEXIST;
          if (linked_out) break;
        }
      }
      if (!p.link_name.empty() || !linked_out || !no_links()) from = p.link_name;
    }
    if (from.empty() || !p.IsOurs(from) || Refused(Call::kRename) ||
        ::renameat(p.dir_fd, from.c_str(), p.dir_fd, p.name.c_str()) != 0) {
      return fail(CommitResult::kWriteFailed);
    }
    if (from == p.link_name) p.link_name.clear();
    if (from == p.temp_name) p.temp_name.clear();
    // Whatever was renamed must have been the output: a name swapped meanwhile is a failure.
    if (!p.IsOurs(p.name)) return fail(CommitResult::kWriteFailed);
  }
  // In place: its final permissions, and a replaced file's owner when root replaced it (which
  // also gives its access list back: the mode unmasks what OwnerOnlyAcl masked). Neither can fail
  // on a file the user owns and just wrote through the same descriptor; if it did, the output
  // would stay readable by its owner only, never by more.
  if (p.target_existed && ::geteuid() == 0 && p.target.st_uid != 0) {
    [[maybe_unused]] const bool given =
        ::fchown(kept, p.target.st_uid, static_cast<gid_t>(-1)) == 0;
  }
  const mode_t mode = p.target_existed ? (p.target.st_mode & 0777) : p.new_mode;
  [[maybe_unused]] const bool moded = ::fchmod(kept, mode) == 0;
  ::close(kept);
  p.RemoveName(p.temp_name);
  // The new name on the disk too (the output itself is synced already); a hint, as the output is
  // in place whatever it says.
  [[maybe_unused]] const bool name_synced = ::fsync(p.dir_fd) == 0;
  active_ = false;
  platform_.reset();
  return CommitResult::kDone;
}

void OutputFile::Abort() {
  if (active_) {
    files_.CloseNumber(number_);
    if (!platform_->standard_output) {
      platform_->RemoveName(platform_->link_name);
      platform_->RemoveName(platform_->temp_name);
    }
    active_ = false;
  }
  platform_.reset();
}

}  // namespace corvane
