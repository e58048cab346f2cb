#pragma once
// The key files as the jobs hold them: open in the file table under fixed numbers, one per
// colour, and handed to the engine as key sources.

#include <cstdint>
#include <memory>

#include "engine/key_source.h"
#include "runtime/numbered_files.h"

namespace corvane {

// File numbers of the three key files, by colour.
inline constexpr int kRedKeyNumber = 2;
inline constexpr int kGreenKeyNumber = 3;
inline constexpr int kBlueKeyNumber = 4;

// One key file open under a number, read through the file table; a failed read is recorded in
// the table (NumberedFiles::HasFailed), where the jobs look for it.
class NumberedKeySource final : public KeySource {
 public:
  NumberedKeySource(NumberedFiles& files, int number) : files_(files), number_(number) {}

  int64_t Length() override { return files_.LengthOf(number_); }
  void SeekTo(int64_t position) override { files_.SeekTo(number_, position); }
  int64_t ReadInt64() override { return files_.ReadInt64(number_); }
  std::unique_ptr<KeyReader> OpenReader() const override;
  void NoteReadFailure() override { files_.NoteReadFailure(number_); }

 private:
  NumberedFiles& files_;
  int number_;
};

// The key files open in `files` under the three numbers when this is made (a free number is an
// absent key). `files` must outlive it.
class NumberedKeys {
 public:
  explicit NumberedKeys(NumberedFiles& files);
  NumberedKeys(const NumberedKeys&) = delete;
  NumberedKeys& operator=(const NumberedKeys&) = delete;

  const KeySources& sources() const { return sources_; }

 private:
  NumberedKeySource red_, green_, blue_;
  KeySources sources_;
};

}  // namespace corvane
