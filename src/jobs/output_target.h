#pragma once
// Where a job writes its output: a file at a path, or the process's standard output. The front
// ends decide which when they read the user's choice (only the tool's `--output -` is the standard
// output); a file's name is a name whatever its text, so a file called "-" is a file like any
// other. A file target also carries whether a file already at its path may be replaced: only
// after the user's consent (the window's Ecraser, the tool's question answered yes, --force).

#include <string>
#include <utility>

#include "runtime/output_file.h"

namespace corvane {

class OutputTarget {
 public:
  using Existing = OutputFile::Existing;

  // A file at `path`; with kKeep a file found at the path when the job starts, or one that appears
  // before the output is put in place, is left alone and the job ends with kOutputAppeared.
  static OutputTarget File(std::string path, Existing existing) {
    return OutputTarget(false, std::move(path), existing);
  }
  // The standard output, as it is (a pipe, a terminal, a file the shell opened).
  static OutputTarget StandardOutput() {
    return OutputTarget(true, std::string(), Existing::kKeep);
  }

  bool standard_output() const { return standard_output_; }
  // The file's path; empty for the standard output, which has none.
  const std::string& path() const { return path_; }
  Existing existing() const { return existing_; }

  friend bool operator==(const OutputTarget&, const OutputTarget&) = default;

 private:
  OutputTarget(bool standard_output, std::string path, Existing existing)
      : standard_output_(standard_output), path_(std::move(path)), existing_(existing) {}

  bool standard_output_;
  std::string path_;
  Existing existing_;
};

}  // namespace corvane
