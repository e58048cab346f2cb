#pragma once
// The files of one folder as the file system names them, for a window that lists them: every name
// the system allows, in its byte form, whether or not it is text.

#include <optional>
#include <string>
#include <vector>

#include "runtime/folder_listing.h"

namespace corvane {

// The regular files of `folder` (and links to them), in no particular order; folders, links to
// nothing, pipes, sockets and devices are left out. Nothing is opened but the folder itself, so a
// file that blocks when read holds nothing up. Nothing when the folder cannot be read.
std::optional<std::vector<FolderFile>> ListFolderFiles(const std::string& folder);

}  // namespace corvane
