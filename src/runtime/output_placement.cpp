#include "runtime/output_placement.h"

namespace corvane {
namespace {

using Result = OutputFile::BeginResult;
using Commit = OutputFile::CommitResult;

Result BeginResultOf(PrimitiveResult result) {
  switch (result) {
    case PrimitiveResult::kOk:
      return Result::kReady;
    case PrimitiveResult::kNameTooLong:
      return Result::kNameTooLong;
    case PrimitiveResult::kInUse:
      return Result::kInUse;
    case PrimitiveResult::kExists:
      return Result::kExists;
    case PrimitiveResult::kNoDescriptors:
      return Result::kNoDescriptors;
    case PrimitiveResult::kFailed:
    case PrimitiveResult::kVanished:
      break;
  }
  return Result::kCannotCreate;
}

// Whether the file at the name may be replaced, as far as its facts tell.
Result ReplaceableOrWhy(const EntryFacts& folder, const EntryFacts& file, uint32_t user) {
  if (file.kind != EntryFacts::Kind::kRegular) return Result::kCannotCreate;
  if (file.unchangeable) return Result::kUnchangeable;
  // In a shared sticky folder: a file of somebody else's, or one with another name that anybody
  // may have linked there (which the new content, and its permissions, would reach too).
  if (SharedForFiles(folder) &&
      ((file.owner != user && file.owner != folder.owner) || file.links > 1)) {
    return Result::kCannotCreate;
  }
  return Result::kReady;
}

}  // namespace

Result OutputPlacement::Fail(Result result) {
  system_.Discard();
  return result;
}

Result OutputPlacement::Begin(const std::string& path, OutputFile::Existing existing) {
  Abort();
  replacing_ = false;
  access_failed_ = false;
  if (const PrimitiveResult opened = system_.OpenFolder(path); opened != PrimitiveResult::kOk) {
    return Fail(BeginResultOf(opened));
  }
  EntryFacts folder;
  if (const PrimitiveResult seen = system_.LookAtFolder(folder); seen != PrimitiveResult::kOk) {
    return Fail(BeginResultOf(seen));
  }
  if (folder.unchangeable) return Fail(Result::kUnchangeable);
  shared_folder_ = SharedForFiles(folder);

  if (const PrimitiveResult seen = system_.LookAtTarget(target_); seen != PrimitiveResult::kOk) {
    return Fail(BeginResultOf(seen));
  }
  if (target_.kind != EntryFacts::Kind::kNothing) {
    if (existing == OutputFile::Existing::kKeep) return Fail(Result::kExists);
    if (const Result why = ReplaceableOrWhy(folder, target_, system_.User());
        why != Result::kReady) {
      return Fail(why);
    }
    // Held, then looked at again through the hold: what is replaced is what was judged.
    if (const PrimitiveResult held = system_.HoldTarget(target_); held != PrimitiveResult::kOk) {
      return Fail(BeginResultOf(held));
    }
    if (const Result why = ReplaceableOrWhy(folder, target_, system_.User());
        why != Result::kReady) {
      return Fail(why);
    }
    replacing_ = true;
  }

  new_bits_ = system_.NewFileBits();
  new_mode_ = 0666 & new_bits_;
  if (const PrimitiveResult created = system_.CreatePrivate(); created != PrimitiveResult::kOk) {
    return Fail(BeginResultOf(created));
  }
  // Where the replaced file's group or access list cannot be given, the replacement is refused
  // rather than made readable by others than before.
  if (replacing_ && !system_.CopyTargetAccess()) return Fail(Result::kCannotCreate);
  active_ = true;
  return Result::kReady;
}

void OutputPlacement::ChooseNewAccess(uint32_t source_mode, OutputFile::NewFileAccess access) {
  if (!active_) return;
  const uint32_t chosen = access == OutputFile::NewFileAccess::kLikeSource ? 0666 : 0600;
  new_mode_ = source_mode & chosen & new_bits_;
  // An output that did not get the access chosen for it is not put in place: it could be
  // readable by more people than promised.
  if (!replacing_ && !system_.PrepareNewAccess(new_mode_)) access_failed_ = true;
}

Commit OutputPlacement::Commit(bool written) {
  if (!active_) return Commit::kWriteFailed;
  active_ = false;
  // Every name the output gets before its final one is its owner's alone: a job killed between
  // the two leaves nothing that others may read. FAT and exFAT give every file the mount's mode,
  // which nothing can change: there it is not a failure.
  [[maybe_unused]] const bool owner_only = system_.MakeOwnerOnly();
  if (!written || access_failed_) {
    system_.Discard();
    return Commit::kWriteFailed;
  }
  const PrimitiveResult placed = replacing_ ? system_.Replace() : system_.PutInPlace();
  if (placed != PrimitiveResult::kOk) {
    system_.Discard();
    if (placed == PrimitiveResult::kExists) return Commit::kTargetAppeared;
    if (placed == PrimitiveResult::kVanished) return Commit::kFolderVanished;
    return Commit::kWriteFailed;
  }
  // In place: its final permissions. A replaced file keeps its own, its owner too when the
  // administrator replaced it; but never more for others than its source allows where the
  // replaced file was not the user's own or lay in a shared sticky folder, where anybody may have
  // put it to receive what the user writes.
  if (replacing_) {
    uint32_t mode = target_.mode & 0777;
    if (shared_folder_ || target_.owner != system_.User()) mode &= kOwnerBits | new_mode_;
    std::optional<uint32_t> owner;
    if (system_.Administrator() && target_.owner != system_.User()) owner = target_.owner;
    system_.SetFinalAccess(mode, owner);
  } else {
    system_.SetFinalAccess(new_mode_, std::nullopt);
  }
  system_.Finish();
  return Commit::kDone;
}

void OutputPlacement::Abort() {
  if (!active_) return;
  active_ = false;
  system_.Discard();
}

}  // namespace corvane
