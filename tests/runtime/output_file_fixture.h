#pragma once
// What the output file's tests share, those that run on every platform (output_file_test.cpp)
// and those that are one platform's own (posix/).

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/numbered_files.h"
#include "runtime/output_file.h"
#include "temp_folder.h"

namespace corvane::testing {

inline constexpr int kOutputNumber = 1;

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Writes `bytes` through a fresh output at `path` and commits it.
inline OutputFile::CommitResult WriteThrough(NumberedFiles& files, const std::string& path,
                                             const Bytes& bytes, OutputFile::Existing existing) {
  OutputFile output(files, kOutputNumber);
  if (output.Begin(path, existing) != OutputFile::BeginResult::kReady) {
    return OutputFile::CommitResult::kWriteFailed;
  }
  files.WriteBlock(kOutputNumber, bytes.data(), static_cast<int64_t>(bytes.size()));
  return output.Commit();
}

}  // namespace corvane::testing
