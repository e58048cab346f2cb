#include "jobs/progress_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {
namespace {

// A host that records what the job asked of it, as readable lines, and holds Escape down from a
// chosen refresh on.
class RecordingHost : public JobHost {
 public:
  std::u16string PasswordText() override { return u""; }
  std::string SourcePath() override { return ""; }
  int EngineLevel() override { return 0; }
  void ShowEngineLevel(int) override {}

  void PostNotice(std::string_view french, std::string_view english) override {
    calls.push_back("post " + std::string(french) + " | " + std::string(english));
  }
  void ResetJobProgress(int64_t maximum) override {
    calls.push_back("reset " + std::to_string(maximum));
  }
  void SetJobProgress(int64_t value) override {
    calls.push_back("bar " + std::to_string(value));
    bar_values.push_back(value);
  }
  void SetTaskbarState(TaskbarState state) override {
    calls.push_back("state " + std::to_string(static_cast<int>(state)));
  }
  void SetTaskbarValue(int64_t percent) override {
    calls.push_back("taskbar " + std::to_string(percent));
    taskbar_values.push_back(percent);
  }
  bool SnapshotEscape() override {
    calls.push_back("snapshot");
    ++snapshots;
    return escape_from_snapshot > 0 && snapshots >= escape_from_snapshot;
  }
  void DrainEvents() override {
    calls.push_back("drain");
    ++drains;
    if (press_at_drain > 0 && drains == press_at_drain) pressed = true;
  }
  bool EscapePressedSinceSnapshot() override {
    ++press_checks;
    return pressed;
  }
  int64_t Milliseconds() override {
    now_ms += clock_step_ms;
    return now_ms;
  }
  void Beep(int frequency_hz, int duration_ms) override {
    calls.push_back("beep " + std::to_string(frequency_hz) + " " + std::to_string(duration_ms));
  }
  void DelayMs(int ms) override { calls.push_back("delay " + std::to_string(ms)); }

  std::vector<std::string> calls;
  std::vector<int64_t> bar_values;
  std::vector<int64_t> taskbar_values;
  int snapshots = 0;
  int escape_from_snapshot = 0;  // 0: never held
  // The drain that delivers an Escape press (0: none), and whether one was delivered.
  int drains = 0;
  int press_at_drain = 0;
  bool pressed = false;
  int press_checks = 0;
  int64_t now_ms = 0;
  // The time that passes between two readings of the clock: by default more than the drawing
  // pace, so that every refresh draws.
  int64_t clock_step_ms = 100;
};

TEST(EstimateTimeTest, FollowsTheFormulaAndItsRounding) {
  struct Case {
    int64_t size;
    int64_t password_length;
    int64_t key_count;
    int64_t seconds;
  };
  const Case cases[] = {
      {96000000, 8, 0, 12},    // 11.70
      {96000000, 8, 3, 45},    // 45.04
      {600000000, 10, 0, 76},  // 75.80
      {0, 8, 3, 0},
      {-1, 8, 0, 0},  // missing file
      {-1, 0, 3, 0},
      {-2, 500, 3, 0},  // folder
      // Halves go to the even neighbour.
      {4800000, 0, 0, 0},   // 0.5
      {14400000, 0, 0, 2},  // 1.5
      // S / 9600000 is 2.5000001 in double and exactly 2.5 once stored in single precision;
      // 3.4999999 likewise becomes 3.5.
      {24000001, 0, 0, 2},
      {33599999, 0, 0, 4},
      // The key-file share also passes through single precision.
      {18936373, 8, 1, 5},
      {5329134, 8, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EstimateTime(c.size, c.password_length, c.key_count), c.seconds)
        << "size " << c.size << ", password " << c.password_length << ", keys " << c.key_count;
  }
}

TEST(WaitingTimeNoticeTest, WordsTheEstimate) {
  struct Case {
    int64_t seconds;
    const char* french;
    const char* english;
  };
  const Case cases[] = {
      {0, "(Temps d'attente estimé à 0 seconde)", "(Estimated waiting time at 0 second)"},
      {1, "(Temps d'attente estimé à 1 seconde)", "(Estimated waiting time at 1 second)"},
      {12, "(Temps d'attente estimé à 12 secondes)", "(Estimated waiting time at 12 seconds)"},
      {59, "(Temps d'attente estimé à 59 secondes)", "(Estimated waiting time at 59 seconds)"},
      {60, "(Temps d'attente estimé à 1 minute et 0 seconde)",
       "(Estimated waiting time at 1 minute et 0 second)"},
      {61, "(Temps d'attente estimé à 1 minute et 1 seconde)",
       "(Estimated waiting time at 1 minute et 1 second)"},
      {76, "(Temps d'attente estimé à 1 minute et 16 secondes)",
       "(Estimated waiting time at 1 minute et 16 seconds)"},
      {120, "(Temps d'attente estimé à 2 minutes et 0 seconde)",
       "(Estimated waiting time at 2 minutes et 0 second)"},
      {3725, "(Temps d'attente estimé à 62 minutes et 5 secondes)",
       "(Estimated waiting time at 62 minutes et 5 seconds)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WaitingTimeNotice(c.seconds), (NoticeText{c.french, c.english})) << c.seconds << " s";
  }
}

TEST(CompletionNoticeTest, WordsTheElapsedTimeInWholeSeconds) {
  struct Case {
    JobKind job;
    int64_t elapsed_ms;
    const char* french;
    const char* english;
  };
  const Case cases[] = {
      {JobKind::kEncryption, 900, "Cryptage terminé (0 seconde)",
       "Encryption completed (0 second)"},
      {JobKind::kEncryption, 8900, "Cryptage terminé (8 secondes)",
       "Encryption completed (8 seconds)"},
      {JobKind::kEncryption, 61200, "Cryptage terminé (1 minute et 1 seconde)",
       "Encryption completed (1 minute et 1 second)"},
      {JobKind::kDecryption, 1999, "Décryptage terminé (1 seconde)",
       "Decryption completed (1 second)"},
      {JobKind::kDecryption, 150000, "Décryptage terminé (2 minutes et 30 secondes)",
       "Decryption completed (2 minutes et 30 seconds)"},
  };
  for (const Case& c : cases) {
    const CompletionNotices lines = CompletionNotice(c.job, c.elapsed_ms, "/out/report.pdf.cv3");
    EXPECT_EQ(lines.completed, (NoticeText{c.french, c.english})) << c.elapsed_ms << " ms";
    EXPECT_EQ(lines.created_file, (NoticeText{"Fichier créé : /out/report.pdf.cv3",
                                              "Created file : /out/report.pdf.cv3"}));
  }
}

TEST(ProgressReporterTest, PostsTheWaitingTimeThenTheInProgressLine) {
  RecordingHost host;
  ProgressReporter reporter(host);
  reporter.PostWaitingTime(JobKind::kEncryption, 76);
  reporter.PostWaitingTime(JobKind::kDecryption, 1);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{
                "post (Temps d'attente estimé à 1 minute et 16 secondes) | (Estimated waiting "
                "time at 1 minute et 16 seconds)",
                "post Cryptage en cours (ESC pour stopper) : veuillez patienter... | Encryption "
                "in progress (ESC to stop) : please wait...",
                "post (Temps d'attente estimé à 1 seconde) | (Estimated waiting time at 1 second)",
                "post Décryptage en cours (ESC pour stopper) : veuillez patienter... | "
                "Decryption in progress (ESC to stop) : please wait...",
            }));
}

// Runs a block loop of `quad_count` blocks as the jobs do and returns the blocks at which the
// reporter refreshed (read back from the bar values). Stops at the first refresh that reports
// Escape, as the jobs do.
struct LoopResult {
  std::vector<int64_t> refreshed_blocks;
  int64_t stopped_at = -1;
};
LoopResult RunLoop(RecordingHost& host, int64_t quad_count) {
  ProgressReporter reporter(host);
  reporter.StartProgress(quad_count);
  LoopResult result;
  for (int64_t block = 0; block < quad_count; ++block) {
    if (reporter.RefreshProgress(block)) {
      result.stopped_at = block;
      break;
    }
  }
  result.refreshed_blocks = host.bar_values;
  return result;
}

TEST(ProgressReporterTest, EmptySourceNeverRefreshes) {
  RecordingHost host;
  const LoopResult result = RunLoop(host, 0);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"reset -1"}));
  EXPECT_TRUE(result.refreshed_blocks.empty());
}

TEST(ProgressReporterTest, BelowThirtyBlocksRefreshesAtEveryBlock) {
  RecordingHost host;
  const LoopResult result = RunLoop(host, 29);
  ASSERT_EQ(result.refreshed_blocks.size(), 29u);
  std::vector<int64_t> expected_percent;
  for (int64_t block = 0; block < 29; ++block) {
    EXPECT_EQ(result.refreshed_blocks[block], block);
    expected_percent.push_back(block * 100 / 29 - 1);
  }
  EXPECT_EQ(host.taskbar_values, expected_percent);
  EXPECT_EQ(host.taskbar_values.front(), -1);  // the host shows it as 0
  EXPECT_EQ(host.taskbar_values.back(), 95);
  EXPECT_EQ(result.stopped_at, -1);
}

TEST(ProgressReporterTest, ARefreshDoesItsStepsInOrder) {
  RecordingHost host;
  ProgressReporter reporter(host);
  reporter.StartProgress(30);
  EXPECT_EQ(reporter.refresh_interval(), 1);
  EXPECT_FALSE(reporter.RefreshProgress(0));
  EXPECT_FALSE(reporter.RefreshProgress(1));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"reset 29", "state 2", "taskbar 2", "bar 1",
                                                  "snapshot", "drain"}));
}

TEST(ProgressReporterTest, ThirtyBlocksRefreshEveryOtherBlock) {
  RecordingHost host;
  const LoopResult result = RunLoop(host, 30);
  EXPECT_EQ(result.refreshed_blocks,
            (std::vector<int64_t>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29}));
  EXPECT_EQ(host.taskbar_values.front(), 2);
  EXPECT_EQ(host.taskbar_values.back(), 95);
}

TEST(ProgressReporterTest, LargeSourcesRefreshEvery10001Blocks) {
  RecordingHost host;
  const LoopResult result = RunLoop(host, 300030);  // a thirtieth is 10001, capped at 10000
  std::vector<int64_t> expected;
  for (int64_t block = 10000; block < 300030; block += 10001) expected.push_back(block);
  EXPECT_EQ(result.refreshed_blocks, expected);
  EXPECT_EQ(result.refreshed_blocks.size(), 30u);
  EXPECT_EQ(result.refreshed_blocks.back(), 300029);
  EXPECT_EQ(host.taskbar_values.front(), 2);  // 10000 × 100 div 300030 − 1
  EXPECT_EQ(host.taskbar_values.back(), 98);
}

TEST(ProgressReporterTest, StopsAtTheRefreshWhereEscapeIsHeld) {
  struct Case {
    int64_t quad_count;
    int escape_from_snapshot;
    int64_t stopped_at;
  };
  const Case cases[] = {
      {29, 1, 0},  // at the first block
      {29, 5, 4},
      {30, 3, 5},  // refreshes at 1, 3, 5
      {300030, 2, 20001},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    host.escape_from_snapshot = c.escape_from_snapshot;
    const LoopResult result = RunLoop(host, c.quad_count);
    EXPECT_EQ(result.stopped_at, c.stopped_at) << c.quad_count << " blocks";
    EXPECT_EQ(host.snapshots, c.escape_from_snapshot);
    EXPECT_EQ(result.refreshed_blocks.back(), c.stopped_at);
  }
}

TEST(ProgressReporterTest, StartProgressBeginsANewCount) {
  RecordingHost host;
  ProgressReporter reporter(host);
  reporter.StartProgress(60);  // interval 2
  EXPECT_FALSE(reporter.RefreshProgress(0));
  EXPECT_FALSE(reporter.RefreshProgress(1));
  reporter.StartProgress(29);  // a new job: refreshes at once, whatever the old count was
  EXPECT_FALSE(reporter.RefreshProgress(0));
  EXPECT_EQ(host.bar_values, (std::vector<int64_t>{0}));
  EXPECT_EQ(host.taskbar_values, (std::vector<int64_t>{-1}));
}

// A fast job: the bar, the taskbar, the keyboard snapshot and the window's events at most every
// 50 ms; the refreshes in between only ask whether a press has arrived; the last refresh is drawn
// before the job's end.
TEST(ProgressReporterTest, DrawingIsPacedByTheClock) {
  RecordingHost host;
  host.clock_step_ms = 10;  // one reading per refresh
  ProgressReporter reporter(host);
  reporter.StartProgress(300030);
  for (int64_t block = 0; block < 300030; ++block) EXPECT_FALSE(reporter.RefreshProgress(block));
  EXPECT_EQ(host.snapshots, 6);
  EXPECT_EQ(host.press_checks, 24);
  // Refresh i comes at block 10000 + 10001 i, 10 (i + 1) ms in: drawn at 10, 60, 110 ... ms.
  std::vector<int64_t> drawn;
  for (int64_t i = 0; i < 30; i += 5) drawn.push_back(10000 + 10001 * i);
  EXPECT_EQ(host.bar_values, drawn);
  reporter.FinishJob(JobKind::kEncryption, 0,
                     OutputTarget::File("out.cv3", OutputTarget::Existing::kKeep));
  drawn.push_back(300029);
  EXPECT_EQ(host.bar_values, drawn);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "drain"), 7);
  EXPECT_EQ(host.taskbar_values.back(), 98);
}

// A press that a drain delivers is not lost between two paced looks: it stops the job at the next
// refresh, however little time has passed.
TEST(ProgressReporterTest, APressDeliveredByADrainStopsAtTheNextRefresh) {
  struct Case {
    int64_t quad_count;
    int64_t clock_step_ms;
    int press_at_drain;
    int64_t stopped_at;
  };
  const Case cases[] = {
      {25, 0, 1, 1},                       // a job of a few blocks, faster than the clock
      {300030, 10, 1, 20001},              // delivered at the first look, seen at the next refresh
      {300030, 10, 2, 10000 + 10001 * 6},  // looks at refreshes 0 and 5
  };
  for (const Case& c : cases) {
    RecordingHost host;
    host.clock_step_ms = c.clock_step_ms;
    host.press_at_drain = c.press_at_drain;
    const LoopResult result = RunLoop(host, c.quad_count);
    EXPECT_EQ(result.stopped_at, c.stopped_at) << c.quad_count << " blocks";
    EXPECT_EQ(host.drains, c.press_at_drain) << "no drain after the one that delivered it";
  }
}

// The taskbar hears of a state or a value once, however many refreshes draw it.
TEST(ProgressReporterTest, TaskbarIsToldOnlyWhatChanged) {
  RecordingHost host;
  ProgressReporter reporter(host);
  reporter.StartProgress(3000000);  // 299 refreshes, each drawn
  for (int64_t block = 0; block < 3000000; ++block) reporter.RefreshProgress(block);
  reporter.FinishJob(JobKind::kEncryption, 0,
                     OutputTarget::File("out.cv3", OutputTarget::Existing::kKeep));
  EXPECT_EQ(host.bar_values.size(), 299u);
  EXPECT_EQ(host.taskbar_values.size(), 100u);  // -1 to 98
  EXPECT_TRUE(std::is_sorted(host.taskbar_values.begin(), host.taskbar_values.end()));
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "state 2"), 1);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "state 0"), 1);
  // A new job tells the taskbar again.
  reporter.StartProgress(29);
  reporter.RefreshProgress(0);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "state 2"), 2);
}

TEST(TaskbarPercentTest, HugeCountsDoNotOverflow) {
  const int64_t blocks = int64_t{1} << 60;  // the most blocks a file can have
  EXPECT_EQ(TaskbarPercent(blocks - 1, blocks), 98);
  EXPECT_EQ(TaskbarPercent(blocks / 2, blocks), 49);
  EXPECT_EQ(TaskbarPercent(0, blocks), -1);
  EXPECT_EQ(RefreshIntervalFor(blocks), 10000);
  EXPECT_EQ(TaskbarPercent(0, 0), 0);
}

TEST(ProgressReporterTest, FinishJobReportsAndBeeps) {
  RecordingHost host;
  host.now_ms = 1000 + 61200;
  ProgressReporter reporter(host);
  reporter.FinishJob(JobKind::kEncryption, 1000,
                     OutputTarget::File("/docs/report.pdf.cv3", OutputTarget::Existing::kKeep));
  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "state 0",
                            "drain",
                            "post Cryptage terminé (1 minute et 1 seconde) | Encryption completed "
                            "(1 minute et 1 second)",
                            "post Fichier créé : /docs/report.pdf.cv3 | Created file : "
                            "/docs/report.pdf.cv3",
                            "beep 1800 100",
                            "delay 8",
                            "beep 1800 90",
                        }));
}

// The standard output is no file: the report names none (never a "-" or an empty name).
TEST(ProgressReporterTest, AJobToStandardOutputReportsNoCreatedFile) {
  RecordingHost host;
  host.now_ms = 1000;
  ProgressReporter reporter(host);
  reporter.FinishJob(JobKind::kDecryption, 1000, OutputTarget::StandardOutput());
  for (const std::string& call : host.calls) {
    EXPECT_EQ(call.find("Created file"), std::string::npos) << call;
  }
  EXPECT_EQ(host.calls.size(), 6u);
}

}  // namespace
}  // namespace corvane
