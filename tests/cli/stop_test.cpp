// Stopping corvane-cli: Ctrl+C, SIGTERM and SIGHUP end a job at any moment, also in the seconds
// that a long password takes to prepare and in a job without a single whole block, with exit
// status 130 and nothing left behind, unless the signal was ignored when the tool started; Ctrl+C
// at a prompt ends it too, with the terminal's echo back on. The prompts and the in-progress line
// speak the user's language and name Ctrl+C. Jobs side by side: a stop ends every one of them,
// leaving nothing of any; their questions come one at a time while the others go on.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/posix/cli_runner.h"
#include "cli/pty_session.h"
#include "support/deadline.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::CliResult;
using testing::CliRun;
using testing::PtySession;
using testing::ReadFileBytes;
using testing::Snapshot;
using testing::TakeSnapshot;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr char kFrench[] = "fr_FR.UTF-8";

std::string Repeat(const std::string& unit, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

struct LongJob {
  const char* name;
  // The password: each makes the key preparation last as long as the password limit allows (a
  // few seconds on a 2-core virtual machine), one through the noise (800 characters of high code
  // points: 16 MB of noise), one through the password chains (4729 × U+FFFD: the most units ×
  // bytes, and a sum that a decryption skips).
  std::string password;
  bool decrypt;
};

struct StopCase {
  int signal_number;
  LongJob job;
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.job.name << " " << sigabbrev_np(c.signal_number);
}

class StopSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignal, EndsTheKeyPreparationAtOnceLeavingNothing) {
  const StopCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "pw", c.job.password);
  // 7 bytes: no whole block, so no progress refresh would ever see the stop.
  WriteFileBytes(dir / "small", "7 bytes");
  WriteFileBytes(dir / "small.cv3", testing::PatternBytes(200, 4));
  const std::vector<std::string> args =
      c.job.decrypt ? std::vector<std::string>{"decrypt",  "--password-file", dir / "pw",
                                               "--output", dir / "restored",  dir / "small.cv3"}
                    : std::vector<std::string>{"encrypt",  "--password-file", dir / "pw",
                                               "--output", dir / "out.cv3",   dir / "small"};
  const Snapshot before = TakeSnapshot(dir.path());
  int err_fd = -1;
  const pid_t pid = testing::StartCli(CliRun{args}, err_fd);
  ASSERT_GT(pid, 0);
  ::usleep(200 * 1000);  // inside the preparation
  ::kill(pid, c.signal_number);
  const CliResult result = testing::FinishCliWithin(pid, err_fd, 15);
  EXPECT_EQ(result.exit_code, 130) << result.err;
  EXPECT_NE(result.err.find("Stopped by the user !"), std::string::npos) << result.err;
  EXPECT_EQ(TakeSnapshot(dir.path()), before);
}

const LongJob kNoiseJob{"encrypt_long_noise", Repeat("\xe4\xb8\x80", 800), false};
const LongJob kChainJob{"decrypt_long_chains", Repeat("\xef\xbf\xbd", 4729), true};

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignal,
    ::testing::Values(StopCase{SIGINT, kNoiseJob}, StopCase{SIGTERM, kNoiseJob},
                      StopCase{SIGHUP, kNoiseJob}, StopCase{SIGINT, kChainJob},
                      StopCase{SIGTERM, kChainJob}, StopCase{SIGHUP, kChainJob}),
    [](const ::testing::TestParamInfo<StopCase>& info) {
      return std::string(info.param.job.name) + "_" + sigabbrev_np(info.param.signal_number);
    });

// A stop signal that was ignored when the tool started (nohup, a script that ignores Ctrl+C)
// stays ignored: the job goes on to its end; the signals that were not ignored still stop it.
TEST(StopSignal, OnesIgnoredAtTheStartStayIgnored) {
  const struct {
    const char* what;
    std::vector<int> ignored;  // at the start
    std::vector<int> sent;     // during the key preparation, in this order
    int exit_code;
  } rows[] = {
      {"all four ignored",
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT},
       {SIGHUP, SIGINT, SIGTERM, SIGQUIT},
       0},
      {"only SIGHUP ignored (nohup)", {SIGHUP}, {SIGHUP, SIGTERM}, 130},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    WriteFileBytes(dir / "pw", kNoiseJob.password);
    WriteFileBytes(dir / "small", "7 bytes");
    CliRun run{{"encrypt", "--password-file", dir / "pw", dir / "small"}};
    run.in_child = [&row] {
      for (const int signal_number : row.ignored) ::signal(signal_number, SIG_IGN);
    };
    int err_fd = -1;
    const pid_t pid = testing::StartCli(run, err_fd);
    ASSERT_GT(pid, 0);
    ::usleep(200 * 1000);  // inside the preparation
    for (const int signal_number : row.sent) {
      ::kill(pid, signal_number);
      ::usleep(20 * 1000);
    }
    const CliResult result = testing::FinishCliWithin(pid, err_fd, 120);
    EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
    const std::vector<std::string> expected =
        row.exit_code == 0 ? std::vector<std::string>{"pw", "small", "small.cv3"}
                           : std::vector<std::string>{"pw", "small"};
    EXPECT_EQ(dir.Entries(), expected);
  }
}

// The threads of a running process (its /proc entry), 0 once it is gone.
size_t ThreadsOf(pid_t pid) {
  std::error_code gone;
  size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", gone), end;
       !gone && it != end; it.increment(gone)) {
    ++count;
  }
  return count;
}

// Four files, two jobs side by side, each in its long key preparation when the signal comes: both
// stop, the two files not started never start, and nothing is left of any.
TEST(StopSignal, EndsEveryJobSideBySideLeavingNothing) {
  using namespace std::chrono_literals;
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    TempDir dir;
    WriteFileBytes(dir / "pw", kNoiseJob.password);
    CliRun run{{"encrypt", "--jobs", "2", "--password-file", dir / "pw"}};
    for (const char* name : {"s0", "s1", "s2", "s3"}) {
      WriteFileBytes(dir / name, testing::PatternBytes(3000, 5));
      run.args.push_back(dir / name);
    }
    const Snapshot before = TakeSnapshot(dir.path());
    int err_fd = -1;
    const pid_t pid = testing::StartCli(run, err_fd);
    ASSERT_GT(pid, 0);
    // The main thread and two workers, then a moment for both jobs to be in their preparation.
    EXPECT_TRUE(testing::PollUntil(10s, [&] { return ThreadsOf(pid) >= 3; }));
    ::usleep(300 * 1000);
    ::kill(pid, signal_number);
    const CliResult result = testing::FinishCliWithin(pid, err_fd, 15);
    EXPECT_EQ(result.exit_code, 130) << result.err;
    for (const char* name : {"s0", "s1"}) {
      EXPECT_NE(result.err.find(dir / name + ": Stopped by the user !"), std::string::npos)
          << result.err;
    }
    for (const char* name : {"s2", "s3"}) {
      EXPECT_EQ(result.err.find(dir / name + ":"), std::string::npos) << result.err;
    }
    EXPECT_EQ(TakeSnapshot(dir.path()), before);
  }
}

// Two outputs that exist, among four jobs side by side on a terminal: one question at a time,
// each whole, with nothing of the other jobs written while it waits for its answer (a larger file
// is under way meanwhile); the jobs without a question complete, and the terminal shows one
// progress line for the run, never a job's own.
TEST(SideBySide, QuestionsComeOneAtATimeWhileTheOtherJobsGoOn) {
  TempDir dir;
  WriteFileBytes(dir / "pw", "password");
  const std::vector<std::string> names = {"a", "big", "c", "d"};
  for (const std::string& name : names) {
    WriteFileBytes(dir / name, testing::PatternBytes(name == "big" ? 24 << 20 : 5000, 2));
  }
  WriteFileBytes(dir / "a.cv3", "an older a");
  WriteFileBytes(dir / "c.cv3", "an older c");
  std::vector<std::string> args = {"encrypt", "--jobs", "4", "--password-file", dir / "pw"};
  for (const std::string& name : names) args.push_back(dir / name);
  PtySession session(args, "C");
  ASSERT_TRUE(session.started());
  const std::string choices = "\r\n[o]verwrite, [r]ename, [c]ancel? ";
  const std::string ask_a = "The file exists: " + dir / "a.cv3" + choices;
  const std::string ask_c = "The file exists: " + dir / "c.cv3" + choices;
  ASSERT_TRUE(session.WaitFor(choices)) << session.screen();
  const bool a_first = session.screen().find(ask_a) != std::string::npos;
  const std::string& first = a_first ? ask_a : ask_c;
  const std::string& second = a_first ? ask_c : ask_a;
  ::usleep(300 * 1000);  // the other jobs go on meanwhile, their lines held back
  EXPECT_EQ(session.screen().find(second), std::string::npos) << session.screen();
  session.Type("o\n");
  ASSERT_TRUE(session.WaitFor(second)) << session.screen();
  session.Type("c\n");
  EXPECT_EQ(session.Finish(), 4) << session.screen();
  const std::string& screen = session.screen();
  // Right after each question, the answer typed (echoed by the terminal), nothing else.
  EXPECT_EQ(screen.substr(screen.find(first) + first.size(), 3), "o\r\n") << screen;
  EXPECT_EQ(screen.substr(screen.find(second) + second.size(), 3), "c\r\n") << screen;
  const std::string replaced = a_first ? "a" : "c";
  const std::string kept = a_first ? "c" : "a";
  EXPECT_EQ(ReadFileBytes(dir / kept + ".cv3"), "an older " + kept);
  EXPECT_NE(screen.find(dir / kept + ": The file exists..."), std::string::npos) << screen;
  for (const std::string& name : {replaced, std::string("big"), std::string("d")}) {
    EXPECT_NE(screen.find(dir / name + ": Created file : " + dir / name + ".cv3"),
              std::string::npos)
        << screen;
  }
  EXPECT_NE(screen.find(" files  "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("MB/s"), std::string::npos) << screen;
}

struct Language {
  const char* lang;
  const char* password_prompt;
  const char* question;
  const char* stopped;
  const char* in_progress;
  const char* new_name;
  const char* created_file;
};

const Language kLanguages[] = {
    {"C", "Password: ", "[o]verwrite, [r]ename, [c]ancel? ", "Stopped by the user !",
     "Encryption in progress (Ctrl+C to stop) : please wait...", "New name: ", "Created file : "},
    {kFrench, "Mot de passe : ", "[e]craser, [r]enommer, [a]nnuler ? ",
     "Stoppé par l'utilisateur !",
     "Cryptage en cours (Ctrl+C pour stopper) : veuillez patienter...",
     "Nouveau nom : ", "Fichier créé : "},
};

void PrintTo(const Language& language, std::ostream* out) {
  *out << language.lang;
}

class Prompts : public ::testing::TestWithParam<Language> {};

TEST_P(Prompts, CtrlCAtThePasswordPromptStopsWithTheEchoBackOn) {
  const Language& language = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "source", "some text");
  PtySession session({"encrypt", dir / "source"}, language.lang);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor(language.password_prompt)) << session.screen();
  EXPECT_FALSE(session.EchoOn()) << "the password would show";
  session.Type("half a pass");
  session.Type("\x03");
  EXPECT_EQ(session.Finish(), 130) << session.screen();
  EXPECT_TRUE(session.EchoOn()) << "the terminal was left without echo";
  EXPECT_NE(session.screen().find(language.stopped), std::string::npos) << session.screen();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"source"});
}

TEST_P(Prompts, CtrlCAtTheExistingFileQuestionStopsAndKeepsTheFile) {
  const Language& language = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "pw", "password");
  WriteFileBytes(dir / "source", "some text");
  WriteFileBytes(dir / "source.cv3", "an older file");
  const Snapshot before = TakeSnapshot(dir.path());
  PtySession session({"encrypt", "--password-file", dir / "pw", dir / "source"}, language.lang);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor(language.question)) << session.screen();
  session.Type("\x03");
  EXPECT_EQ(session.Finish(), 130) << session.screen();
  EXPECT_NE(session.screen().find(language.stopped), std::string::npos) << session.screen();
  EXPECT_EQ(TakeSnapshot(dir.path()), before);
}

// A new name typed at the question is a file's name, whatever its text: "-" names a file in the
// output's folder (here the current one), never the standard output.
TEST_P(Prompts, ANewNameOfADashIsAFile) {
  const Language& language = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "pw", "password");
  WriteFileBytes(dir / "source", "some text");
  WriteFileBytes(dir / "source.cv3", "an older file");
  PtySession session({"encrypt", "--password-file", "pw", "source"}, language.lang, -1, dir.path());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor(language.question)) << session.screen();
  session.Type("r\n");
  ASSERT_TRUE(session.WaitFor(language.new_name)) << session.screen();
  session.Type("-\n");
  ASSERT_EQ(session.Finish(), 0) << session.screen();
  EXPECT_NE(session.screen().find(std::string(language.created_file) + "./-"), std::string::npos)
      << session.screen();
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"-", "pw", "source", "source.cv3"}));
  EXPECT_EQ(ReadFileBytes(dir / "source.cv3"), "an older file");
  const CliResult back = testing::RunCli(
      {"decrypt", "--password-file", dir / "pw", "--output", dir / "back", dir / "-"});
  ASSERT_EQ(back.exit_code, 0) << back.err;
  EXPECT_EQ(ReadFileBytes(dir / "back"), "some text");
}

TEST_P(Prompts, InProgressLineNamesCtrlC) {
  const Language& language = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "pw", "password");
  WriteFileBytes(dir / "source", "some text");
  const CliResult result = testing::RunCli(
      CliRun{{"encrypt", "--password-file", dir / "pw", dir / "source"}, false, language.lang});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find(language.in_progress), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("ESC"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Languages, Prompts, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) {
                           return std::string(info.param.lang[0] == 'C' ? "English" : "French");
                         });

}  // namespace
}  // namespace corvane
