// The output file on every platform: the placement protocol (output_placement.h) over the
// platform's primitives, the output written under a file number of the numbered-file layer.

#include "runtime/output_file.h"

#include "runtime/numbered_files.h"
#include "runtime/output_placement.h"

namespace corvane {

struct OutputFile::Platform {
  std::unique_ptr<PlacementPrimitives> system;
  std::unique_ptr<OutputPlacement> placement;  // none for the standard output form
};

OutputFile::OutputFile(NumberedFiles& files, int number) : files_(files), number_(number) {}

OutputFile::~OutputFile() {
  Abort();
}

OutputFile::BeginResult OutputFile::Begin(const std::string& final_path, Existing existing) {
  Abort();
  if (final_path.empty()) return BeginResult::kCannotCreate;
  auto p = std::make_unique<Platform>();
  p->system = MakePlacementPrimitives();
  p->placement = std::make_unique<OutputPlacement>(*p->system);
  if (const BeginResult begun = p->placement->Begin(final_path, existing);
      begun != BeginResult::kReady) {
    return begun;
  }
  files_.AdoptForWriting(number_, p->system->WriterHandle());
  platform_ = std::move(p);
  active_ = true;
  return BeginResult::kReady;
}

bool OutputFile::BeginStandardOutput() {
  Abort();
  const intptr_t handle = DuplicateStandardOutput();
  if (handle == -1 || !files_.AdoptStream(number_, handle)) return false;
  platform_ = std::make_unique<Platform>();
  active_ = true;
  return true;
}

void OutputFile::TakeAccessFrom(int source_number, NewFileAccess access) {
  if (!active_ || !platform_->placement || !files_.IsOpenNumber(source_number)) return;
  platform_->placement->ChooseNewAccess(
      platform_->system->ModeOfOpenFile(files_.Handle(source_number)), access);
}

bool OutputFile::SyncAhead() {
  if (!active_) return false;
  return !platform_->placement || files_.SyncNumber(number_);
}

OutputFile::CommitResult OutputFile::Commit() {
  if (!active_) return CommitResult::kWriteFailed;
  active_ = false;
  std::unique_ptr<Platform> p = std::move(platform_);
  if (!p->placement) {
    // The standard output: nothing to put in place, the bytes are out once they are written.
    return files_.CloseNumber(number_) ? CommitResult::kDone : CommitResult::kWriteFailed;
  }
  const bool synced = files_.SyncNumber(number_);
  const bool written = files_.CloseNumber(number_) && synced;
  return p->placement->Commit(written);
}

void OutputFile::Abort() {
  if (active_) {
    files_.CloseNumber(number_);
    if (platform_->placement) platform_->placement->Abort();
    active_ = false;
  }
  platform_.reset();
}

}  // namespace corvane
