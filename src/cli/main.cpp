// corvane-cli: encrypts or decrypts one file, with the same engine, jobs and messages as the
// window.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/password_input.h"
#include "cli/source_tree.h"
#include "cli/terminal_host.h"
#include "cli/tool_messages.h"
#include "engine/transform.h"
#include "jobs/decryption_job.h"
#include "jobs/encryption_job.h"
#include "jobs/key_file_check.h"
#include "jobs/messages.h"
#include "jobs/naming.h"
#include "jobs/password_limit.h"
#include "jobs/printable_name.h"
#include "jobs/progress_report.h"
#include "jobs/random_table.h"
#include "runtime/numbered_files.h"
#include "runtime/paths.h"
#include "runtime/process_protection.h"

namespace corvane::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBadPassword = 3;
constexpr int kExitExists = 4;
constexpr int kExitImplausible = 5;  // --strict: the restored bytes do not look like the name
constexpr int kExitStopped = 130;

// One line on standard error.
void SayLine(const std::string& line) {
  console::WriteError(line + "\n");
}

// Writes the text of --help or --version; false when it could not be written whole (a full disk,
// a closed output, a reader that has gone).
bool WriteStandardOutput(const std::string& shown) {
  return std::fputs(shown.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 &&
         std::ferror(stdout) == 0;
}

int ExitCodeOf(JobStatus status) {
  switch (status) {
    case JobStatus::kCompleted:
      return kExitOk;
    case JobStatus::kBadPassword:
      return kExitBadPassword;
    case JobStatus::kPasswordTooLong:
      return kExitUsage;
    case JobStatus::kOutputAppeared:
      return kExitExists;
    case JobStatus::kStopped:
      return kExitStopped;
    case JobStatus::kNotLikeItsName:
      return kExitImplausible;
    default:
      return kExitFailure;
  }
}

struct KeyOption {
  const std::string* path;
  int number;
  Notice too_small;
};

// Opens the key files under their numbers. A key that cannot be opened is an error here (there is
// no field to show it in); one below 1024 bytes is refused with the window's message.
bool OpenKeys(const Options& options, NumberedFiles& files, JobHost& host, bool french) {
  const KeyOption keys[] = {{&options.red, kRedKeyNumber, messages::kRedKeyTooSmall},
                            {&options.green, kGreenKeyNumber, messages::kGreenKeyTooSmall},
                            {&options.blue, kBlueKeyNumber, messages::kBlueKeyTooSmall}};
  for (const KeyOption& key : keys) {
    if (key.path->empty()) continue;
    if (!files.OpenForReading(key.number, *key.path)) {
      if (files.LastOpenFailure() == OpenFailure::kInUse) {
        const Notice& in_use = KeyInUseNotice(key.number);
        host.PostNotice(in_use.french, in_use.english);
      } else if (files.LastOpenFailure() == OpenFailure::kNoDescriptors) {
        host.PostNotice(messages::kNoDescriptors.french, messages::kNoDescriptors.english);
      } else {
        SayLine(std::string("corvane-cli: ") + text::kCannotOpenKeyFile.In(french) +
                PrintableName(*key.path) + "'");
      }
      return false;
    }
    if (files.LengthOf(key.number) < 1024) {
      files.CloseNumber(key.number);
      host.PostNotice(key.too_small.french, key.too_small.english);
      return false;
    }
  }
  return true;
}

// The folder part of a path, with its separator ("" for a bare name).
std::string FolderPart(const std::string& path) {
  return path.substr(0, paths::NameStart(path));
}

// What the user chose for an existing output.
struct ExistingChoice {
  // The same file, to be replaced, or a new name typed (always a file's name, whatever its text);
  // none: cancel.
  std::optional<OutputTarget> target;
  bool stopped = false;  // a stop signal came while the question waited
};

// Asks on the terminal what to do with an existing output, as the window's panel does.
ExistingChoice AskAboutExisting(const std::string& out_path, bool french) {
  console::Terminal tty;
  if (!tty.valid()) return {};
  std::string path = out_path;
  ExistingChoice choice;
  for (;;) {
    const std::string question = std::string(text::kFileExists.In(french)) + PrintableName(path) +
                                 text::kExistsChoices.In(french);
    if (!tty.Write(question)) break;
    std::string answer;
    if (!tty.ReadLine(answer)) break;
    if (answer == "o" || answer == "e" || answer == "overwrite" || answer == "ecraser") {
      choice.target = OutputTarget::File(path, OutputTarget::Existing::kReplace);
      break;
    }
    if (answer != "r" && answer != "rename" && answer != "renommer") break;
    const std::string ask = text::kNewName.In(french);
    if (!tty.Write(ask)) break;
    std::string name;
    if (!tty.ReadLine(name) || name.empty()) break;
    path = paths::IsAbsolute(name) ? name : FolderPart(out_path) + name;
    if (!OutputExists(path)) {
      choice.target = OutputTarget::File(path, OutputTarget::Existing::kKeep);
      break;
    }
  }
  if (TerminalHost::StopSignalled()) {
    choice = {std::nullopt, true};
    tty.Write("\n");  // only tidies the terminal
  }
  return choice;
}

// Settles the output file: an existing output is replaced only with --force or the user's consent
// on the terminal. Without either, a file that appears at the path before the job puts its output
// in place is not replaced either: the job ends as if it had been there.
std::optional<OutputTarget> SettleOutput(const std::string& out_path, const Options& options,
                                         JobHost& host, bool french, int& exit_code) {
  if (options.force) return OutputTarget::File(out_path, OutputTarget::Existing::kReplace);
  if (!OutputExists(out_path)) return OutputTarget::File(out_path, OutputTarget::Existing::kKeep);
  const bool interactive = console::InputIsTerminal() && console::ErrorIsTerminal();
  if (interactive) {
    const ExistingChoice choice = AskAboutExisting(out_path, french);
    if (choice.stopped) {
      host.PostNotice(messages::kStopped.french, messages::kStopped.english);
      exit_code = kExitStopped;
      return std::nullopt;
    }
    if (choice.target) return choice.target;
  }
  host.PostNotice(messages::kFileExists.french, messages::kFileExists.english);
  exit_code = kExitExists;
  return std::nullopt;
}

// A stop signal before the job starts: the job's own message, and the stop's exit status.
int Stopped(bool french) {
  const std::string_view text = french ? messages::kStopped.french : messages::kStopped.english;
  SayLine(std::string(text));
  return kExitStopped;
}

// The exit status of a run over several files: the worst of theirs, in this order.
int Worse(int a, int b) {
  auto rank = [](int code) {
    switch (code) {
      case kExitStopped:
        return 5;
      case kExitFailure:
        return 4;
      case kExitBadPassword:
        return 3;
      case kExitImplausible:
        return 2;
      case kExitExists:
        return 1;
      default:
        return code == kExitOk ? 0 : 4;
    }
  };
  return rank(b) > rank(a) ? b : a;
}

// What one job needs besides its source.
struct Run1 {
  JobContext& context;
  TerminalHost& host;
  const Options& options;
  bool french;
  int64_t key_count;
  bool table_built = false;
};

int EncryptOne(Run1& run, const std::string& source) {
  TerminalHost& host = run.host;
  const int64_t estimate = EstimateTime(PathSize(source), host.PasswordLength(), run.key_count);
  const auto names = EncryptionNames(source, "", std::nullopt);
  if (!names && !run.options.output) {
    host.PostNotice(messages::kCannotCreate.french, messages::kCannotCreate.english);
    return kExitFailure;
  }
  int exit_code = kExitFailure;
  const auto out = SettleOutput(run.options.output ? run.options.output->path() : names->out_path,
                                run.options, host, run.french, exit_code);
  if (!out) return exit_code;
  // One seed table serves the run's encryptions, two entries each, as it serves a window's; a new
  // one is built before the cursor would come back to entries already used. (Building it is a
  // few milliseconds of draws: once per file, it was a fifth of the time of a small file.)
  RandomTable& table = run.context.random_table;
  if (!run.table_built || table.cursor() + 2 >= RandomTable::kSize) {
    table = RandomTable::Build(run.context.generator);
    run.table_built = true;
  }
  return ExitCodeOf(RunEncryptionJob(run.context, {*out, estimate, {}, nullptr}));
}

int DecryptOne(Run1& run, const std::string& source) {
  TerminalHost& host = run.host;
  const int64_t estimate = EstimateTime(PathSize(source), host.PasswordLength(), run.key_count);
  const int64_t job_start = host.Milliseconds();
  // The encrypted file is opened first: a path that names no file (a folder ending with "/")
  // cannot be read, which is what the user is told.
  DecryptionJob job;
  const JobStatus prepared = job.Prepare(run.context, source);
  if (prepared != JobStatus::kCompleted) return ExitCodeOf(prepared);
  const auto names = DecryptionNames(source, "", std::nullopt);
  if (!names && !run.options.output) {
    run.context.files.CloseNumber(kDecryptSourceNumber);
    host.PostNotice(messages::kCannotCreate.french, messages::kCannotCreate.english);
    return kExitFailure;
  }
  int exit_code = kExitFailure;
  std::optional<OutputTarget> out;
  if (run.options.output && run.options.output->standard_output()) {
    // Standard output: no file, so nothing exists there to ask about.
    out = run.options.output;
  } else {
    out = SettleOutput(run.options.output ? run.options.output->path() : names->out_path,
                       run.options, host, run.french, exit_code);
  }
  if (!out) {
    run.context.files.CloseNumber(kDecryptSourceNumber);
    return exit_code;
  }
  host.set_writing_standard_output(out->standard_output());
  const JobStatus status = job.Run(run.context, *out, estimate, job_start);
  host.set_writing_standard_output(false);
  if (status == JobStatus::kNotLikeItsName) {
    host.PostNotice(messages::kStrictNothingKept.french, messages::kStrictNothingKept.english);
  }
  return ExitCodeOf(status);
}

// Tests the password on one encrypted file, as a decryption starts, and what the options ask
// beside it (check_command.h); writes nothing.
int CheckOne(Run1& run, const std::string& file) {
  const CheckRequest request{run.options.check_depth, run.options.engine, run.french};
  return ExitCodeOf(CheckFile(run.context, run.host, request, file));
}

// --recursive: each folder among the sources gives way to the files of its tree that the command
// takes, found before anything is asked or written. A folder that cannot be read is said and fails
// the run (the status returned) without stopping the other files. When the folders hold nothing
// to do, that is said and no source is left.
int TakeFolders(Options& options, bool french, Skipped& skipped) {
  const bool encrypt = options.command == Command::kEncrypt;
  SourceList found =
      ExpandFolders(options.sources, encrypt ? TreeFiles::kToEncrypt : TreeFiles::kEncrypted);
  int status = kExitOk;
  for (const std::string& folder : found.unreadable_folders) {
    SayLine("corvane-cli: " +
            text::Fill(text::kCannotReadFolder.In(french), PrintableName(folder)));
    status = kExitFailure;
  }
  skipped = found.skipped;
  options.sources = std::move(found.files);
  if (options.sources.empty()) {
    for (const std::string& line : SkippedLines(skipped, french)) SayLine("corvane-cli: " + line);
    if (status == kExitOk) {
      SayLine(std::string("corvane-cli: ") +
              (encrypt ? text::kNothingToEncrypt : text::kNothingEncrypted).In(french));
    }
  }
  return status;
}

int RunTool(const std::vector<std::string>& args) {
  ProtectProcessMemory();
  const bool french = console::UserPrefersFrench();
  ArgumentError wrong;
  const std::optional<Options> parsed = ParseOptions(args, wrong);
  if (!parsed) {
    SayLine("corvane-cli: " + wrong.In(french) + "\n" + text::kTryHelp.In(french));
    return kExitUsage;
  }
  Options options = *parsed;
  if (options.command == Command::kHelp || options.command == Command::kVersion) {
    const std::string shown = options.command == Command::kHelp
                                  ? std::string(text::kUsage.In(french))
                                  : std::string("corvane-cli ") + CORVANE_VERSION + "\n";
    if (!WriteStandardOutput(shown)) {
      SayLine(std::string("corvane-cli: ") + text::kCannotWriteStandardOutput.In(french));
      return kExitFailure;
    }
    return kExitOk;
  }
  const bool encrypt = options.command == Command::kEncrypt;
  const bool check = options.command == Command::kCheck;
  Skipped skipped;
  int walk_status = kExitOk;
  if (options.recursive) {
    walk_status = TakeFolders(options, french, skipped);
    if (options.sources.empty()) return walk_status;
  }
  TerminalHost::InstallStopHandlers();
  std::string error;

  std::optional<SecretText> password = options.password_file
                                           ? ReadPasswordFile(*options.password_file, french, error)
                                           : PromptPassword(/*confirm=*/encrypt, french, error);
  if (TerminalHost::StopSignalled()) return Stopped(french);
  if (!password) {
    SayLine("corvane-cli: " + error);
    return kExitUsage;
  }
  // A password the jobs cannot serve is refused before any work, like a password file that is
  // too long.
  if (encrypt ? !PasswordFitsEncryption(password->view())
              : !PasswordFitsDecryption(password->view())) {
    const Notice& notice = messages::kPasswordTooLong;
    SayLine("corvane-cli: " + std::string(french ? notice.french : notice.english));
    return kExitUsage;
  }

  TerminalHost host(std::move(*password), options.sources.front(), options.engine, french);
  password.reset();
  host.set_stop_at_content_warning(options.strict);
  NumberedFiles files;
  if (!OpenKeys(options, files, host, french)) return kExitFailure;
  // A key that adds nothing is used all the same, but the user hears of it; a decryption must use
  // the key the file was made with, whatever it holds.
  if (encrypt) WarnAboutKeysThatAddNothing(files, host);
  const int64_t key_count = files.IsOpenNumber(kRedKeyNumber) +
                            files.IsOpenNumber(kGreenKeyNumber) +
                            files.IsOpenNumber(kBlueKeyNumber);
  RandomGenerator generator;
  RandomTable table;
  JobContext context{files, generator, table, host};
  Run1 run{context, host, options, french, key_count};

  // One job per file, in the order given. With several files (and always for check, and for the
  // files found in folders) each line says which file it is about.
  const bool name_lines = check || options.recursive || options.sources.size() > 1;
  int worst = walk_status;
  for (size_t i = 0; i < options.sources.size(); ++i) {
    const std::string& source = options.sources[i];
    if (TerminalHost::StopSignalled()) {
      worst = Worse(worst, Stopped(french));
      break;
    }
    host.set_source_path(source);
    host.set_line_prefix(name_lines ? PrintableName(source) + ": " : "");
    // The host's copy of the password goes once the last job has read it.
    if (i + 1 == options.sources.size()) host.ForgetPasswordOnceRead();
    const int code = check     ? CheckOne(run, source)
                     : encrypt ? EncryptOne(run, source)
                               : DecryptOne(run, source);
    worst = Worse(worst, code);
    if (code == kExitStopped) break;  // a stop ends the run
  }
  for (const std::string& line : SkippedLines(skipped, french)) SayLine("corvane-cli: " + line);
  return worst;
}

}  // namespace

int Run(const std::vector<std::string>& args) {
  // An allocation that fails outside a job (the password's buffer, the arguments, the key files;
  // a job catches its own) ends the tool with the job's message, never an abort. Nothing is open
  // for writing outside a job, and what the unwinding meets cleans up after itself (the terminal's
  // echo, the copies of the password). The message is written without allocating.
  try {
    return RunTool(args);
  } catch (const std::bad_alloc&) {
    const Notice& notice = messages::kOutOfMemory;
    console::WriteError(console::UserPrefersFrench() ? notice.french : notice.english);
    console::WriteError("\n");
    return kExitFailure;
  }
}

}  // namespace corvane::cli
