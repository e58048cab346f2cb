// The files of a folder, from its listing: the same listing as a walk through a tree, each file's
// facts read from the folder that lists it.

#include "runtime/folder_files.h"

namespace corvane {

std::optional<std::vector<FolderFile>> ListFolderFiles(const std::string& folder) {
  OpenFolder open;
  if (!OpenFolder::Open(folder.empty() ? std::string(".") : folder, open)) return std::nullopt;
  // A listing cut short still shows what it read: the next re-read shows the rest.
  std::vector<FolderEntry> entries;
  open.List(entries);
  std::vector<FolderFile> files;
  files.reserve(entries.size());
  for (const FolderEntry& entry : entries) {
    if (entry.kind != EntryKind::kFile && entry.kind != EntryKind::kLink) continue;
    FolderFile file;
    if (open.FileFacts(entry.name, file)) files.push_back(std::move(file));
  }
  return files;
}

}  // namespace corvane
