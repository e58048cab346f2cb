#pragma once
// The entries of a folder, for a walk through a tree that never leaves it through a link. Each
// entry comes with its own kind as the folder holds it: a symbolic link is a link, whatever it
// points to (or if it points nowhere). A subfolder is opened from the folder that lists it, and
// never through a link that took its place after the listing. The interface is the same on every
// platform; each implements it in its own folder:
//  - POSIX: a descriptor per open folder; entries classified without following links (the
//    listing's own type, or fstatat with AT_SYMLINK_NOFOLLOW), subfolders opened with openat and
//    O_NOFOLLOW | O_DIRECTORY;
//  - Windows: the folder's path, listed with FindFirstFileExW; a symbolic link or a junction (a
//    reparse point that stands for another name) is a link. Other reparse points, such as files
//    kept in the cloud, are the files or folders they hold.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

enum class EntryKind {
  kFile,    // a regular file
  kFolder,  // a folder (never a link to one)
  kLink,    // a symbolic link, or on Windows a junction
  kFifo,    // a named pipe
  kSocket,
  kDevice,  // a character or block device
};

struct FolderEntry {
  std::string name;  // the entry's name in its folder, UTF-8 bytes as the system gives them
  EntryKind kind;

  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

// A regular file of a folder, with what a window's list shows of it.
struct FolderFile {
  std::string name;         // the file system's byte form, without the folder
  int64_t size = 0;         // in bytes
  int64_t modified_ms = 0;  // last write, in milliseconds since 1970-01-01 UTC
  bool hidden = false;      // a dot name on POSIX, the hidden attribute on Windows
  friend bool operator==(const FolderFile&, const FolderFile&) = default;
};

// What each platform keeps of an open folder; defined by its folder_listing.cpp.
struct OpenFolderState;

// An open folder. Moved, never copied; closed when destroyed.
class OpenFolder {
 public:
  OpenFolder();  // no folder
  ~OpenFolder();
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;

  // Opens the folder at `path` as the user wrote it: a link in the path, its last name included,
  // is followed as any path's is. False when it names no folder or the folder cannot be opened.
  static bool Open(const std::string& path, OpenFolder& folder);
  // Opens this folder's subfolder `name`. False when it cannot be opened, or when `name` is no
  // longer a folder: a link put in its place is not followed.
  bool OpenChild(const std::string& name, OpenFolder& child) const;
  // Adds every entry of the folder but "." and "..", in the order the system gives them, to
  // `entries`. False when the listing failed (those read before the failure are added).
  bool List(std::vector<FolderEntry>& entries) const;
  // The facts of this folder's entry `name` when it is a regular file or a link to one (followed
  // on POSIX; on Windows the link's own facts, as the system's listings give them), without
  // opening it. False for anything else, or when the entry went meanwhile.
  bool FileFacts(const std::string& name, FolderFile& file) const;

 private:
  explicit OpenFolder(std::unique_ptr<OpenFolderState> state);

  std::unique_ptr<OpenFolderState> state_;
};

}  // namespace corvane
