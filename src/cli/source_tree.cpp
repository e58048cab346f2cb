/*
 * Turns the folder arguments of a recursive run into one flat, ordered list of files.
 * ExpandFolders passes non-folder arguments through unchanged and hands each folder it can open to
 * Walk. Walk recurses depth first and fills one shared SourceList with the files, the skip counts
 * and the unreadable folders. IsEncryptedName decides which files a walk takes. SkippedLines turns
 * the finished counts into message lines.
 */
#include "cli/source_tree.h"

#include <algorithm>

#include "cli/tool_messages.h"
#include "jobs/naming.h"
#include "runtime/folder_listing.h"
#include "runtime/numbered_files.h"
#include "runtime/paths.h"

namespace corvane::cli {
namespace {

// Adds the files of the open folder at `path` and of its subfolders to `list`.
void Walk(const OpenFolder& folder, const std::string& path, TreeFiles wanted, SourceList& list) {
  std::vector<FolderEntry> entries;
  // A failed List does not stop the walk: whatever entries were filled in are still taken, so a
  // partly read folder is both reported and used.
  if (!folder.List(entries)) list.unreadable_folders.push_back(path);
  // std::string's operator< compares bytes, so "B" sorts before "a". Recursing at each folder's
  // place keeps a subtree's files between its neighbours.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  Skipped& skipped = list.skipped;
  for (const FolderEntry& entry : entries) {
    const std::string entry_path = paths::Join(path, entry.name);
    switch (entry.kind) {
      case EntryKind::kFile:
        // One comparison serves both modes: kEncrypted takes names that look encrypted, and
        // kToEncrypt takes the others. Only kToEncrypt counts what it leaves out, so a decrypt
        // walk passes over other files silently.
        if (IsEncryptedName(entry.name) == (wanted == TreeFiles::kEncrypted)) {
          list.files.push_back(entry_path);
        } else if (wanted == TreeFiles::kToEncrypt) {
          ++skipped.encrypted;
        }
        break;
      case EntryKind::kFolder: {
        OpenFolder child;
        if (folder.OpenChild(entry.name, child)) {
          Walk(child, entry_path, wanted, list);
        } else {
          list.unreadable_folders.push_back(entry_path);
        }
        break;
      }
      case EntryKind::kLink:
        ++skipped.links;
        break;
      case EntryKind::kFifo:
        ++skipped.fifos;
        break;
      case EntryKind::kSocket:
        ++skipped.sockets;
        break;
      case EntryKind::kDevice:
        ++skipped.devices;
        break;
    }
  }
}

}  // namespace

SourceList ExpandFolders(const std::vector<std::string>& arguments, TreeFiles wanted) {
  SourceList list;
  for (const std::string& argument : arguments) {
    // PathSize follows a link, as the user's own path does: -2 for a folder.
    if (PathSize(argument) != -2) {
      list.files.push_back(argument);
      continue;
    }
    OpenFolder folder;
    if (OpenFolder::Open(argument, folder)) {
      Walk(folder, argument, wanted, list);
    } else {
      list.unreadable_folders.push_back(argument);
    }
  }
  return list;
}

bool IsEncryptedName(std::string_view name) {
  const std::string_view extension = kEncryptedExtension;
  // A name shorter than the extension cannot end with it, and this check also keeps name.end() -
  // extension.size() inside the name.
  if (name.size() < extension.size()) return false;
  return std::equal(
      extension.begin(), extension.end(), name.end() - extension.size(), [](char expected, char c) {
        // ASCII only: the locale's own case rules have no say in a file's type.
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == expected;
      });
}

std::vector<std::string> SkippedLines(const Skipped& skipped, bool french) {
  const struct {
    int64_t count;
    const text::CountedPhrase& phrase;
  } kinds[] = {{skipped.links, text::kSkippedLinks},
               {skipped.fifos, text::kSkippedFifos},
               {skipped.sockets, text::kSkippedSockets},
               {skipped.devices, text::kSkippedDevices},
               {skipped.encrypted, text::kSkippedEncrypted}};
  std::vector<std::string> lines;
  for (const auto& kind : kinds) {
    // A kind with a count of zero gives no line, and the lines come in the order of the kinds
    // table.
    if (kind.count > 0) lines.push_back(kind.phrase.In(french, kind.count));
  }
  return lines;
}

}  // namespace corvane::cli
