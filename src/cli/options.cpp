#include "cli/options.h"

#include <charconv>

namespace corvane::cli {

const char kUsage[] =
    "Usage:\n"
    "  corvane-cli encrypt [--password-file PW] [--engine N] [--red F] [--green F] [--blue F]\n"
    "                      [--output OUT] [--force] SOURCE...\n"
    "  corvane-cli decrypt [--password-file PW] [--engine N] [--red F] [--green F] [--blue F]\n"
    "                      [--output OUT] [--force] [--strict] SOURCE...\n"
    "  corvane-cli check [--password-file PW] [--engine N | --find-engine] [--red F]\n"
    "                    [--green F] [--blue F] FILE.cv3...\n"
    "  corvane-cli --help | --version\n"
    "\n"
    "Encrypts each SOURCE into SOURCE.cv3, or decrypts it into its name without the last\n"
    "extension (a name without one gets \".temp\" appended), next to SOURCE: one job per\n"
    "SOURCE, with the same password and keys. check tests the password on each file and\n"
    "writes nothing; with key files or --engine it also restores the first 64 KiB in memory\n"
    "and tells whether they look like the restored file's name (exit status 5 when not).\n"
    "\n"
    "Options:\n"
    "  --password-file PW  read the password (UTF-8) from PW, '-' for standard input; one\n"
    "                      trailing newline is dropped. Without it the password is asked on\n"
    "                      the terminal (twice when encrypting).\n"
    "  --engine N          engine setting 0..63 (default 0); decrypt with the same setting\n"
    "  --red/--green/--blue F  key files of at least 1024 bytes; decrypt with the same ones\n"
    "  --output OUT        exact output path (one SOURCE only); '-' writes a decryption to\n"
    "                      standard output (no temporary file: what was written before a\n"
    "                      failure stays the reader's, and the exit status is not 0)\n"
    "  --force             replace an existing output (only once the new one is complete)\n"
    "  --find-engine       check: try the 64 engine settings on the first 64 KiB and print\n"
    "                      on standard output those whose restored start looks right,\n"
    "                      best first (exit status 5 when none does)\n"
    "  --strict            decrypt: stop as soon as the first restored bytes do not look\n"
    "                      like the output's name (other key files or engine setting?),\n"
    "                      keep nothing and exit with status 5\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 bad arguments or no usable password (none, or too\n"
    "long), 3 wrong password or not an encrypted file, 4 the output exists, 5 not like its name\n"
    "(with --strict, or check), 130 stopped (Ctrl+C). With several files, the worst of theirs: "
    "130, then\n"
    "1, 3, 5, 4, 0 (a stop ends the run).\n";

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  if (args.empty()) {
    error = "missing command";
    return std::nullopt;
  }
  const std::string& command = args[0];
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
    error = "unknown command '" + command + "'";
    return std::nullopt;
  }

  bool options_ended = false;
  bool job_option = false;  // an option that check does not take
  bool engine_given = false;
  bool keys_given = false;
  bool find_engine = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return false;
      }
      out = args[++i];
      if (out.empty()) {
        error = "option " + arg + " needs a non-empty value";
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
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
      if (ec != std::errc() || end != text.data() + text.size() || level < 0 || level > 63) {
        error = "--engine takes a whole number from 0 to 63, not '" + text + "'";
        return std::nullopt;
      }
      options.engine = level;
    } else if (!options_ended && arg == "--red") {
      keys_given = true;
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
      options.output = path;
    } else if (!options_ended && arg == "--force") {
      job_option = true;
      options.force = true;
    } else if (!options_ended && arg == "--find-engine") {
      find_engine = true;
    } else if (!options_ended && arg == "--strict") {
      job_option = true;
      options.strict = true;
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    } else if (arg.empty()) {
      error = "a SOURCE file cannot be an empty name";
      return std::nullopt;
    } else {
      options.sources.push_back(arg);
    }
  }
  if (options.sources.empty()) {
    error = options.command == Command::kCheck ? "missing FILE.cv3" : "missing SOURCE file";
    return std::nullopt;
  }
  if (options.command == Command::kCheck && job_option) {
    error = "check takes no option but --password-file, --engine, --find-engine and the keys";
    return std::nullopt;
  }
  if (find_engine && options.command != Command::kCheck) {
    error = "--find-engine applies to check only";
    return std::nullopt;
  }
  if (find_engine && engine_given) {
    error = "--find-engine tries every engine setting: give no --engine with it";
    return std::nullopt;
  }
  if (options.command == Command::kCheck) {
    options.check_depth = find_engine                  ? CheckDepth::kFindEngine
                          : engine_given || keys_given ? CheckDepth::kRestoredStart
                                                       : CheckDepth::kPassword;
  }
  if (options.output && options.sources.size() > 1) {
    error = "--output names one output: give a single SOURCE with it";
    return std::nullopt;
  }
  if (options.output == "-" && options.command == Command::kEncrypt) {
    error = "--output - (standard output) takes a decryption only";
    return std::nullopt;
  }
  if (options.strict && options.command != Command::kDecrypt) {
    error = "--strict applies to decrypt only";
    return std::nullopt;
  }
  return options;
}

}  // namespace corvane::cli
