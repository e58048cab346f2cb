// corvane-cli: encrypts or decrypts files, each one a job with the same engine, steps and
// messages as the window's, several of them side by side.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/console.h"
#include "cli/job_pool.h"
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
#include "runtime/processors.h"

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

// A worker of a run: it runs its jobs one after the other on its own file table (the key files
// shared for reading when workers run side by side), generator and seed table. No draw is shared
// between workers.
struct Worker {
  NumberedFiles& files;
  RandomGenerator generator;
  RandomTable table;
  bool table_built = false;
};

// What every job of a run uses alike.
struct RunSettings {
  const Options& options;
  RunTerminal& terminal;
  RunPassword& password;
  JobPool& pool;
  bool french;
  int64_t key_count;
  bool name_lines;  // each line starts with the file's name
};

// One job: its source, its host, and what it runs with.
struct Job1 {
  const RunSettings& run;
  Worker& worker;
  TerminalHost& host;
  JobContext context;
};

// Settles the output file: an existing output is replaced only with --force or the user's consent
// on the terminal, asked on the run's own thread, one question at a time. Without either, a file
// that appears at the path before the job puts its output in place is not replaced either: the
// job ends as if it had been there.
std::optional<OutputTarget> SettleOutput(Job1& job, const std::string& out_path, int& exit_code) {
  const Options& options = job.run.options;
  if (options.force) return OutputTarget::File(out_path, OutputTarget::Existing::kReplace);
  if (!OutputExists(out_path)) return OutputTarget::File(out_path, OutputTarget::Existing::kKeep);
  const bool interactive = console::InputIsTerminal() && console::ErrorIsTerminal();
  if (interactive) {
    ExistingChoice choice;
    job.run.pool.OnRunThread([&] {
      const RunTerminal::Question question(job.run.terminal);
      choice = AskAboutExisting(out_path, job.run.french);
    });
    if (choice.stopped) {
      job.host.PostNotice(messages::kStopped.french, messages::kStopped.english);
      exit_code = kExitStopped;
      return std::nullopt;
    }
    if (choice.target) return choice.target;
  }
  job.host.PostNotice(messages::kFileExists.french, messages::kFileExists.english);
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

int EncryptOne(Job1& job, const std::string& source) {
  TerminalHost& host = job.host;
  const Options& options = job.run.options;
  const int64_t estimate = EstimateTime(PathSize(source), host.PasswordLength(), job.run.key_count);
  const auto names = EncryptionNames(source, "", std::nullopt);
  if (!names && !options.output) {
    host.PostNotice(messages::kCannotCreate.french, messages::kCannotCreate.english);
    return kExitFailure;
  }
  int exit_code = kExitFailure;
  const auto out =
      SettleOutput(job, options.output ? options.output->path() : names->out_path, exit_code);
  if (!out) return exit_code;
  // One seed table serves a worker's encryptions, two entries each, as it serves a window's; a
  // new one is built before the cursor would come back to entries already used. (Building it is
  // a few milliseconds of draws: once per file, it was a fifth of the time of a small file.)
  Worker& worker = job.worker;
  if (!worker.table_built || worker.table.cursor() + 2 >= RandomTable::kSize) {
    worker.table = RandomTable::Build(worker.generator);
    worker.table_built = true;
  }
  return ExitCodeOf(RunEncryptionJob(job.context, {*out, estimate, {}, nullptr}));
}

int DecryptOne(Job1& job, const std::string& source) {
  TerminalHost& host = job.host;
  const Options& options = job.run.options;
  NumberedFiles& files = job.worker.files;
  const int64_t estimate = EstimateTime(PathSize(source), host.PasswordLength(), job.run.key_count);
  const int64_t job_start = host.Milliseconds();
  // The encrypted file is opened first: a path that names no file (a folder ending with "/")
  // cannot be read, which is what the user is told.
  DecryptionJob decryption;
  const JobStatus prepared = decryption.Prepare(job.context, source);
  if (prepared != JobStatus::kCompleted) return ExitCodeOf(prepared);
  const auto names = DecryptionNames(source, "", std::nullopt);
  if (!names && !options.output) {
    files.CloseNumber(kDecryptSourceNumber);
    host.PostNotice(messages::kCannotCreate.french, messages::kCannotCreate.english);
    return kExitFailure;
  }
  int exit_code = kExitFailure;
  std::optional<OutputTarget> out;
  if (options.output && options.output->standard_output()) {
    // Standard output: no file, so nothing exists there to ask about.
    out = options.output;
  } else {
    out = SettleOutput(job, options.output ? options.output->path() : names->out_path, exit_code);
  }
  if (!out) {
    files.CloseNumber(kDecryptSourceNumber);
    return exit_code;
  }
  host.set_writing_standard_output(out->standard_output());
  const JobStatus status = decryption.Run(job.context, *out, estimate, job_start);
  host.set_writing_standard_output(false);
  if (status == JobStatus::kNotLikeItsName) {
    host.PostNotice(messages::kStrictNothingKept.french, messages::kStrictNothingKept.english);
  }
  return ExitCodeOf(status);
}

// Tests the password on one encrypted file, as a decryption starts, and what the options ask
// beside it (check_command.h); writes nothing.
int CheckOne(Job1& job, const std::string& file) {
  const Options& options = job.run.options;
  const CheckRequest request{options.check_depth, options.engine, job.run.french};
  return ExitCodeOf(CheckFile(job.context, job.host, request, file));
}

// Runs the job of file `index` of the run on `worker`.
int RunOne(const RunSettings& run, Worker& worker, size_t index) {
  const std::string& source = run.options.sources[index];
  TerminalHost host(run.terminal, &run.password, source, index, run.options.engine);
  host.set_line_prefix(run.name_lines ? PrintableName(source) + ": " : "");
  host.set_stop_at_content_warning(run.options.strict);
  Job1 job{run, worker, host, {worker.files, worker.generator, worker.table, host}};
  const Command command = run.options.command;
  const int code = command == Command::kCheck     ? CheckOne(job, source)
                   : command == Command::kEncrypt ? EncryptOne(job, source)
                                                  : DecryptOne(job, source);
  run.terminal.JobEnded(index);
  return code;
}

// Seeds for the generators of jobs run side by side, all different. They are drawn from a
// generator that seeds itself as the program's one does, from the thread's id and the clock:
// seeded that way each, two workers started in the same millisecond could get the same seed (the
// id of one and the clock of the other may give what the other's give), and then the same seed
// table and the same noise.
std::vector<uint32_t> DistinctSeeds(size_t count) {
  RandomGenerator source;
  std::vector<uint32_t> seeds;
  while (seeds.size() < count) {
    const auto seed = static_cast<uint32_t>(source.Random(0xFFFFFFFF));
    if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end()) seeds.push_back(seed);
  }
  return seeds;
}

// The file tables of workers that run side by side, each with the key files of `keys` shared for
// reading: as many as `wanted`, or fewer when the system gives no more handles (none when fewer
// than two could be made: the jobs then run one after the other on `keys` itself).
std::vector<std::unique_ptr<NumberedFiles>> SideBySideTables(const NumberedFiles& keys,
                                                             size_t wanted) {
  std::vector<std::unique_ptr<NumberedFiles>> tables;
  while (tables.size() < wanted) {
    auto table = std::make_unique<NumberedFiles>();
    bool shared = true;
    for (const int number : {kRedKeyNumber, kGreenKeyNumber, kBlueKeyNumber}) {
      if (keys.IsOpenNumber(number) && !table->ShareForReading(number, keys)) shared = false;
    }
    if (!shared) break;
    tables.push_back(std::move(table));
  }
  if (tables.size() < 2) tables.clear();
  return tables;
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

  const std::vector<std::string>& sources = options.sources;
  RunPassword run_password(std::move(*password), sources.size());
  password.reset();
  NumberedFiles files;
  // The jobs run side by side, as many as the processors (or --jobs), each worker on its own file
  // table, generator and seed table; or one after the other, in the order given, on this table.
  const size_t wanted = std::min<size_t>(
      sources.size(), static_cast<size_t>(options.jobs.value_or(UsableProcessors())));
  std::vector<int64_t> sizes;
  if (wanted > 1) {
    for (const std::string& source : sources) sizes.push_back(PathSize(source));
  }
  RunTerminal terminal(french, wanted > 1, std::move(sizes));
  {
    // The messages before the jobs, about the key files, name no file.
    TerminalHost host(terminal, nullptr, sources.front(), 0, options.engine);
    if (!OpenKeys(options, files, host, french)) return kExitFailure;
    // A key that adds nothing is used all the same, but the user hears of it; a decryption must
    // use the key the file was made with, whatever it holds.
    if (encrypt) WarnAboutKeysThatAddNothing(files, host);
  }
  const int64_t key_count = files.IsOpenNumber(kRedKeyNumber) +
                            files.IsOpenNumber(kGreenKeyNumber) +
                            files.IsOpenNumber(kBlueKeyNumber);
  std::vector<std::unique_ptr<NumberedFiles>> tables =
      wanted > 1 ? SideBySideTables(files, wanted) : decltype(tables){};
  std::deque<Worker> workers;
  if (tables.empty()) {
    workers.push_back({files, {}, {}});
  } else {
    const std::vector<uint32_t> seeds = DistinctSeeds(tables.size());
    for (size_t w = 0; w < tables.size(); ++w) {
      workers.push_back({*tables[w], {}, {}});
      workers.back().generator.SeedRandom(seeds[w]);
    }
  }

  // With several files (and always for check, and for the files found in folders) each line says
  // which file it is about.
  JobPool pool;
  const bool name_lines = check || options.recursive || sources.size() > 1;
  const RunSettings run{options, terminal, run_password, pool, french, key_count, name_lines};
  const std::vector<std::optional<int>> codes =
      pool.Run(sources.size(), workers.size(),
               [&](size_t worker, size_t index) { return RunOne(run, workers[worker], index); });
  int worst = walk_status;
  bool all_started = true;
  for (const std::optional<int>& code : codes) {
    if (code) worst = Worse(worst, *code);
    all_started = all_started && code.has_value();
  }
  // A stop signal between two jobs: no job said it, the run says it once.
  if (!all_started && worst != kExitStopped) {
    terminal.WriteLine(french ? messages::kStopped.french : messages::kStopped.english);
    worst = kExitStopped;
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
