#pragma once
// The sources of a run with --recursive: each folder named on the command line is replaced by the
// files of its tree that the command takes. The walk never follows a link met inside a tree (to a
// file or a folder, at any depth) and takes no FIFO, socket or device; each kind it leaves out is
// counted, to be said once. The list is made whole before any job runs, so that no output of the
// run is ever taken as a source.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::cli {

// Which files of a tree a command takes.
enum class TreeFiles {
  kToEncrypt,  // every regular file but the .cv3 ones, which are encrypted already
  kEncrypted,  // the .cv3 files (decrypt, check)
};

// What the walks left out, by kind.
struct Skipped {
  int64_t links = 0;  // symbolic links (and Windows junctions), never followed
  int64_t fifos = 0;
  int64_t sockets = 0;
  int64_t devices = 0;
  int64_t encrypted = 0;  // .cv3 files that an encryption leaves as they are

  friend bool operator==(const Skipped&, const Skipped&) = default;
};

struct SourceList {
  std::vector<std::string> files;  // each its own job, in this order
  Skipped skipped;
  // Folders that could not be opened or read to their end (what was read of them is taken).
  std::vector<std::string> unreadable_folders;
};

// Replaces each argument that names a folder (a link named on the command line is followed, as
// for any argument) by the files of its tree that `wanted` takes; every other argument stays as
// given, for its job to take or refuse. Within a folder the entries go by name (in byte order),
// each subfolder's files at the place of its name, so that a run's messages come in the same
// order every time. A file's path is its folder's argument joined with the names below it.
SourceList ExpandFolders(const std::vector<std::string>& arguments, TreeFiles wanted);

// True for a name ending with ".cv3" in any case (a FILE.CV3 written elsewhere included).
bool IsEncryptedName(std::string_view name);

// One line per kind of file skipped, with its count, in the language chosen; none for a kind that
// was not met.
std::vector<std::string> SkippedLines(const Skipped& skipped, bool french);

}  // namespace corvane::cli
