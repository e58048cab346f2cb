#pragma once
// Command-line arguments of corvane-cli.

#include <optional>
#include <string>
#include <vector>

#include "jobs/output_target.h"

namespace corvane::cli {

enum class Command { kEncrypt, kDecrypt, kCheck, kHelp, kVersion };

struct Options {
  Command command = Command::kHelp;
  std::optional<std::string> password_file;  // "-" reads standard input
  int engine = 0;
  std::string red, green, blue;  // key files, "" when absent
  // --output: "-" is the standard output, anything else a file's exact path. Whether an existing
  // file there may be replaced is settled before the job (--force, or the user's answer).
  std::optional<OutputTarget> output;
  bool force = false;
  bool strict = false;  // decrypt: stop, keep nothing, exit 5 when not like the output's name
  std::vector<std::string> sources;  // at least one; each its own job
};

// Parses the arguments after the program name. On failure returns no value and sets `error` to a
// one-line explanation.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char kUsage[];

}  // namespace corvane::cli
