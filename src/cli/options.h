#pragma once
// Command-line arguments of corvane-cli.

#include <optional>
#include <string>
#include <vector>

#include "cli/tool_messages.h"
#include "jobs/output_target.h"

namespace corvane::cli {

enum class Command { kEncrypt, kDecrypt, kCheck, kHelp, kVersion };

// The most jobs --jobs may run side by side (text::kJobsOutOfRange names it). Each holds a few
// files open: past this, a run would meet the system's limit on open files before any gain.
inline constexpr int kMaxJobs = 256;

// What check tests beside the password.
enum class CheckDepth {
  kPassword,       // nothing else
  kRestoredStart,  // the first restored bytes, with the key files and engine setting given
  kFindEngine,     // which engine settings give first restored bytes that look right
};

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
  CheckDepth check_depth = CheckDepth::kPassword;
  // --recursive: a folder among the sources stands for the files of its tree (cli/source_tree.h),
  // which take its place in `sources` before the jobs start.
  bool recursive = false;
  // --jobs: how many jobs run side by side; none given: as many as the processors.
  std::optional<int> jobs;
  std::vector<std::string> sources;  // at least one; each its own job
};

// Why the arguments cannot be taken: the message, and the argument it names for its "{}".
struct ArgumentError {
  text::Phrase phrase{"", ""};
  std::string argument = {};

  std::string In(bool french) const { return text::Fill(phrase.In(french), argument); }
};

// Parses the arguments after the program name. On failure returns no value and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, ArgumentError& error);

}  // namespace corvane::cli
