#pragma once
// Command-line arguments of corvane-cli.

#include <optional>
#include <string>
#include <vector>

namespace corvane::cli {

enum class Command { kEncrypt, kDecrypt, kCheck, kHelp, kVersion };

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
  std::optional<std::string> output;
  bool force = false;
  bool strict = false;  // decrypt: stop, keep nothing, exit 5 when not like the output's name
  CheckDepth check_depth = CheckDepth::kPassword;
  std::vector<std::string> sources;  // at least one; each its own job
};

// Parses the arguments after the program name. On failure returns no value and sets `error` to a
// one-line explanation.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char kUsage[];

}  // namespace corvane::cli
