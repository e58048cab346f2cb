#pragma once
// The files of one folder as the file system names them, for a window that lists them: every name
// the system allows, in its byte form, whether or not it is text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct FolderFile {
  std::string name;         // the file system's byte form, without the folder
  int64_t size = 0;         // in bytes
  int64_t modified_ms = 0;  // last write, in milliseconds since 1970-01-01 UTC
  bool hidden = false;      // a dot name on POSIX, the hidden attribute on Windows
  friend bool operator==(const FolderFile&, const FolderFile&) = default;
};

// The regular files of `folder` (and links to them), in no particular order; folders, links to
// nothing, pipes, sockets and devices are left out. Nothing is opened but the folder itself, so a
// file that blocks when read holds nothing up. Nothing when the folder cannot be read.
std::optional<std::vector<FolderFile>> ListFolderFiles(const std::string& folder);

}  // namespace corvane
