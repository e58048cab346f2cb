#pragma once
// How an output file is put at its path: the protocol, written once for every platform, over a
// small set of primitives that each platform implements with its system calls alone
// (runtime/posix/placement_primitives.cpp, runtime/win32/placement_primitives.cpp).
//
// The steps, in their order:
//  1. Begin: the output's folder is opened once (every later step goes through it, so a folder
//     renamed or replaced by a link meanwhile redirects nothing); the folder and the name are
//     looked at: a folder or a file that cannot be changed (immutable, append-only) is refused
//     before any work; a file at the name is kept (kExists) without consent to replace it, and
//     refused when it is not a regular file, or when, in a sticky folder that others may write,
//     it belongs to neither the user nor the folder's owner or has other names (hard links). An
//     existing file is then held, looked at again through the hold, and the same rules applied.
//  2. The output is created private: only its owner may open it, and it has no name (or one that
//     nobody else may open). A replacement takes the replaced file's group and access list, masked
//     to the owner alone until the end.
//  3. The caller writes through the output's handle and syncs it.
//  4. Commit: the output is made owner-only again, then put in place: without replacing anything
//     when there was no file at Begin (a name taken meanwhile is kTargetAppeared, the other file
//     untouched), over the held file when there was one and the caller agreed. Only then does it
//     get its final permissions: a new file those chosen from its source, less what its folder
//     allows; a replaced file those it had, never more than the source allows others in a shared
//     sticky folder.
//  5. Any failure, or Abort, discards the output: every name it had is removed, the path is as it
//     was at Begin.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/output_file.h"

namespace corvane {

// What a primitive reports.
enum class PrimitiveResult {
  kOk,
  kFailed,
  kNameTooLong,
  kInUse,          // another numbered file holds the file
  kExists,         // something is at the name
  kNoDescriptors,  // no file descriptor left (EMFILE, ENFILE)
  kVanished,       // the output's folder was removed
};

// What is at a name, or what a folder is.
struct EntryFacts {
  enum class Kind { kNothing, kRegular, kFolder, kOther };
  Kind kind = Kind::kNothing;
  uint32_t owner = 0;
  uint32_t mode = 0;  // permission bits, sticky bit included
  uint64_t links = 1;
  bool unchangeable = false;  // immutable or append-only
};

// Permission bits (the POSIX ones; Windows maps its own access onto them where it has to).
inline constexpr uint32_t kSticky = 01000;
inline constexpr uint32_t kOwnerBits = 0700;
inline constexpr uint32_t kOthersWrite = 0002;
inline constexpr uint32_t kGroupWrite = 0020;

// The kernel's rules for sticky folders that others may write, applied whatever its settings:
// such a folder's entries may have been put there by anybody. A link there is followed only when it
// belongs to the user or to the folder's owner (as fs.protected_symlinks); a file there is replaced
// only when it belongs to one of them (as fs.protected_regular = 2, group-writable folders too).
inline bool SharedForLinks(const EntryFacts& folder) {
  return (folder.mode & kSticky) != 0 && (folder.mode & kOthersWrite) != 0;
}
inline bool SharedForFiles(const EntryFacts& folder) {
  return (folder.mode & kSticky) != 0 && (folder.mode & (kOthersWrite | kGroupWrite)) != 0;
}
inline bool MayFollow(const EntryFacts& folder, const EntryFacts& link, uint32_t user) {
  return !SharedForLinks(folder) || link.owner == user || link.owner == folder.owner;
}

// The system calls of one output's placement. One object per output, used by OutputPlacement in
// the protocol's order; what it opens it closes when destroyed.
class PlacementPrimitives {
 public:
  virtual ~PlacementPrimitives() = default;

  // The user the process runs as, and whether that is the administrator (root).
  virtual uint32_t User() const = 0;
  virtual bool Administrator() const = 0;
  // The permission bits of an open file (a job's source).
  virtual uint32_t ModeOfOpenFile(intptr_t handle) const = 0;

  // Opens the folder the output goes into: the folder of `path`, or, when the name there is a link,
  // the folder of the file it leads to (a link is written through), following only links that
  // MayFollow allows, in every folder of the way. Sets the output's name in that folder.
  virtual PrimitiveResult OpenFolder(const std::string& path) = 0;
  virtual PrimitiveResult LookAtFolder(EntryFacts& folder) = 0;
  // What is at the name now, without following anything (a link is kOther).
  virtual PrimitiveResult LookAtTarget(EntryFacts& target) = 0;
  // Holds the file at the name so that no numbered file opens it until the end, provided it is the
  // one looked at; `held` gets its facts through the hold. kInUse when another holder has it.
  virtual PrimitiveResult HoldTarget(EntryFacts& held) = 0;
  // The permission bits a new file in the folder may have: all but the user's creation mask, or
  // what the folder's default access list gives.
  virtual uint32_t NewFileBits() = 0;
  // Creates the output: its owner alone may open it, and it has no name, or a fresh one of its own.
  virtual PrimitiveResult CreatePrivate() = 0;
  // A handle on the output for its writer, who takes it over; the primitives keep their own.
  virtual intptr_t WriterHandle() = 0;
  // Gives the output the held file's group and access list, masked to its owner alone for now.
  virtual bool CopyTargetAccess() = 0;
  // A new output's access where the platform gives it before anything is written (a private
  // access list): `mode` is what it will have.
  virtual bool PrepareNewAccess(uint32_t mode) = 0;
  // Its owner alone may read the output again (whatever a copied access list gave).
  virtual bool MakeOwnerOnly() = 0;
  // Gives the output the name without replacing anything: kExists when the name is taken,
  // kVanished when the folder was removed.
  virtual PrimitiveResult PutInPlace() = 0;
  // Puts the output over the held file in one step, letting go of it.
  virtual PrimitiveResult Replace() = 0;
  // The output in place gets `mode`, and `owner` when given.
  virtual void SetFinalAccess(uint32_t mode, std::optional<uint32_t> owner) = 0;
  // Removes every name the output had before its final one (a name that no longer names the
  // output is left alone) and lets go of everything.
  virtual void Discard() = 0;
  // After the output is in place: the folder's new entry flushed, everything let go.
  virtual void Finish() = 0;
};

// The protocol (see above) over one output's primitives.
class OutputPlacement {
 public:
  explicit OutputPlacement(PlacementPrimitives& system) : system_(system) {}
  ~OutputPlacement() { Abort(); }
  OutputPlacement(const OutputPlacement&) = delete;
  OutputPlacement& operator=(const OutputPlacement&) = delete;

  OutputFile::BeginResult Begin(const std::string& path, OutputFile::Existing existing);
  // The permissions a new output takes from its source's bits.
  void ChooseNewAccess(uint32_t source_mode, OutputFile::NewFileAccess access);
  // Puts the output in place; `written` says whether writing and syncing it went well.
  OutputFile::CommitResult Commit(bool written);
  void Abort();

  bool active() const { return active_; }
  bool replacing() const { return replacing_; }

 private:
  OutputFile::BeginResult Fail(OutputFile::BeginResult result);

  PlacementPrimitives& system_;
  bool active_ = false;
  bool access_failed_ = false;  // a new output's access could not be prepared
  bool replacing_ = false;
  bool shared_folder_ = false;
  EntryFacts target_;
  uint32_t new_bits_ = 0666;
  uint32_t new_mode_ = 0644;
};

// Each platform's primitives for one output.
std::unique_ptr<PlacementPrimitives> MakePlacementPrimitives();
// A handle of the process's standard output that the writer may take over, -1 when there is no
// standard output to write to.
intptr_t DuplicateStandardOutput();

}  // namespace corvane
