/*
 * Turns the argument list into Options. The first argument picks the command, and each later one
 * is an option, an option's value or a source name. Checks after the loop then refuse combinations
 * the commands do not take. Any error fills `error` with a message key and, where one applies, the
 * offending text, and returns no Options.
 */
#include "cli/options.h"

#include <charconv>

namespace corvane::cli {

std::optional<Options> ParseOptions(const std::vector<std::string>& args, ArgumentError& error) {
  Options options;
  if (args.empty()) {
    error = {text::kMissingCommand};
    return std::nullopt;
  }
  const std::string& command = args[0];
  // Help and version are answered only as the first argument, and return without looking at the
  // rest.
  if (command == "--help" || command == "-h" || command == "help") {
    options.command = Command::kHelp;
    return options;
  }
  if (command == "--version") {
    options.command = Command::kVersion;
    return options;
  }
  if (command == "encrypt") {
    options.command = Command::kEncrypt;
  } else if (command == "decrypt") {
    options.command = Command::kDecrypt;
  } else if (command == "check") {
    options.command = Command::kCheck;
  } else {
    error = {text::kUnknownCommand, command};
    return std::nullopt;
  }

  // After a bare "--", every argument is a source, even one that begins with '-'.
  bool options_ended = false;
  bool job_option = false;  // an option that check does not take
  bool engine_given = false;
  bool keys_given = false;
  bool find_engine = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the option's value and moves `i` past it. A missing value or an
    // empty one is an error naming the option.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) {
        error = {text::kOptionNeedsValue, arg};
        return false;
      }
      out = args[++i];
      if (out.empty()) {
        error = {text::kOptionNeedsNonEmptyValue, arg};
        return false;
      }
      return true;
    };
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && (arg == "--help" || arg == "-h")) {
      options.command = Command::kHelp;
      return options;
    } else if (!options_ended && arg == "--password-file") {
      std::string path;
      if (!value(path)) return std::nullopt;
      options.password_file = path;
    } else if (!options_ended && arg == "--engine") {
      engine_given = true;
      std::string text;
      if (!value(text)) return std::nullopt;
      int level = -1;
      // The whole text must be a number from 0 to 63. For example, "12x" stops early and fails the
      // end check, and "64" or "-1" fails the range.
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
      if (ec != std::errc() || end != text.data() + text.size() || level < 0 || level > 63) {
        error = {text::kEngineOutOfRange, text};
        return std::nullopt;
      }
      options.engine = level;
    } else if (!options_ended && arg == "--jobs") {
      std::string text;
      if (!value(text)) return std::nullopt;
      int jobs = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), jobs);
      // Same whole-text parse, with a range of 1 to kMaxJobs.
      if (ec != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > kMaxJobs) {
        error = {text::kJobsOutOfRange, text};
        return std::nullopt;
      }
      options.jobs = jobs;
    } else if (!options_ended && arg == "--red") {
      keys_given = true;
      // Given twice, the later path replaces the earlier.
      if (!value(options.red)) return std::nullopt;
    } else if (!options_ended && arg == "--green") {
      keys_given = true;
      if (!value(options.green)) return std::nullopt;
    } else if (!options_ended && arg == "--blue") {
      keys_given = true;
      if (!value(options.blue)) return std::nullopt;
    } else if (!options_ended && arg == "--output") {
      job_option = true;
      std::string path;
      if (!value(path)) return std::nullopt;
      // A lone "-" means standard output; any other value is a file output that starts as
      // Existing::kKeep.
      options.output = path == "-" ? OutputTarget::StandardOutput()
                                   : OutputTarget::File(path, OutputTarget::Existing::kKeep);
    } else if (!options_ended && arg == "--force") {
      job_option = true;
      options.force = true;
    } else if (!options_ended && (arg == "--recursive" || arg == "-r")) {
      options.recursive = true;
    } else if (!options_ended && arg == "--find-engine") {
      find_engine = true;
    } else if (!options_ended && arg == "--strict") {
      job_option = true;
      options.strict = true;
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      error = {text::kUnknownOption, arg};
      return std::nullopt;
    } else if (arg.empty()) {
      error = {text::kEmptySourceName};
      return std::nullopt;
    } else {
      options.sources.push_back(arg);
    }
  }
  if (options.sources.empty()) {
    error = {options.command == Command::kCheck ? text::kMissingEncryptedFile
                                                : text::kMissingSource};
    return std::nullopt;
  }
  // check takes none of --output, --force or --strict, the options that set `job_option`.
  if (options.command == Command::kCheck && job_option) {
    error = {text::kCheckTakesOnlyPasswordFile};
    return std::nullopt;
  }
  if (find_engine && options.command != Command::kCheck) {
    error = {text::kFindEngineChecksOnly};
    return std::nullopt;
  }
  if (find_engine && engine_given) {
    error = {text::kFindEngineWithoutEngine};
    return std::nullopt;
  }
  if (options.command == Command::kCheck) {
    // For example, "check --red k f" gives kRestoredStart, and "check f" alone gives kPassword.
    options.check_depth = find_engine                  ? CheckDepth::kFindEngine
                          : engine_given || keys_given ? CheckDepth::kRestoredStart
                                                       : CheckDepth::kPassword;
  }
  if (options.output && options.recursive) {
    error = {text::kOutputWithRecursive};
    return std::nullopt;
  }
  if (options.output && options.sources.size() > 1) {
    error = {text::kOutputNeedsOneSource};
    return std::nullopt;
  }
  // check with --output has already failed above, so only encrypt is left to refuse here.
  if (options.output && options.output->standard_output() && options.command == Command::kEncrypt) {
    error = {text::kStandardOutputDecryptsOnly};
    return std::nullopt;
  }
  // check with --strict has already failed at the `job_option` test, so this refuses --strict only
  // for encrypt.
  if (options.strict && options.command != Command::kDecrypt) {
    error = {text::kStrictDecryptsOnly};
    return std::nullopt;
  }
  return options;
}

}  // namespace corvane::cli
