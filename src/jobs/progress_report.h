#pragma once
// What both file jobs tell the user, the same way: the estimate of the waiting time before the
// work, the progress bar and taskbar indicator during it (where the window is kept alive and the
// Escape key is sampled), and the elapsed time, the created file and two beeps at the end.
// The texts are built as data here so that the window and the command-line tool post the same
// words; ProgressReporter drives a JobHost with them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "jobs/job_host.h"
#include "jobs/output_target.h"

namespace corvane {

enum class JobKind : int {
  kEncryption = 1,
  kDecryption = 2,
};

// One line of the message panes in both languages (UTF-8).
struct NoticeText {
  std::string french;
  std::string english;

  friend bool operator==(const NoticeText&, const NoticeText&) = default;
};

// The two lines of a completed job: the elapsed time, then the created file.
struct CompletionNotices {
  NoticeText completed;
  NoticeText created_file;
};

// Seconds the job is expected to take, from the size of the selected file in bytes (-1 for a
// missing file, -2 for a folder), the number of characters of the password and the number of key
// files. A size below 0 gives 0.
int64_t EstimateTime(int64_t selected_size, int64_t password_length, int64_t key_count);

// "(Temps d'attente estimé à 1 minute et 16 secondes)" and its English twin.
NoticeText WaitingTimeNotice(int64_t seconds);

// "Cryptage terminé (8 secondes)" / "Encryption completed (8 seconds)" (whole seconds of
// `elapsed_ms`, truncated), then "Fichier créé : " / "Created file : " followed by `out_path`
// with its control characters escaped (PrintableName).
CompletionNotices CompletionNotice(JobKind job, int64_t elapsed_ms, const std::string& out_path);

// Blocks between two progress refreshes for a source of `quad_count` blocks: a thirtieth of the
// count, at most 10000.
int64_t RefreshIntervalFor(int64_t quad_count);

// Percent handed to the taskbar before block `block` of `quad_count`: (block × 100 div count) − 1,
// and 0 when that is above 100. Computed without overflow for any count.
int64_t TaskbarPercent(int64_t block, int64_t quad_count);

// Drives the progress and report of one job on a JobHost. One reporter serves one job at a time;
// StartProgress begins a new block loop.
class ProgressReporter {
 public:
  explicit ProgressReporter(JobHost& host) : host_(host) {}

  // Posts the waiting-time line for `estimated_seconds`, then the job's in-progress line.
  void PostWaitingTime(JobKind job, int64_t estimated_seconds);

  // Re-creates the bar with the range 0..quad_count − 1 and starts counting blocks for refreshes.
  void StartProgress(int64_t quad_count);

  // Called before block `block` of the loop. Every RefreshInterval + 1 calls is a refresh;
  // between refreshes it returns false without touching the host. A refresh looks at the window
  // at the clock's pace, so that a fast job spends its time on the work, not on the window (under
  // Wine each look asks the Wine server several times): when kDrawIntervalMs have passed since
  // the last look (and at the first refresh of a job) it updates the taskbar and the bar, takes
  // the keyboard snapshot and drains the window's events, and returns true when the snapshot
  // shows Escape; at the refreshes in between it returns whether an Escape press has reached
  // the window since that snapshot, which asks the system nothing. So no press is lost: one that
  // a drain delivers stops the job at the next refresh, and one made during a job is seen within
  // a pace and a refresh. The taskbar is told only what changed.
  bool RefreshProgress(int64_t block);

  // The shortest time between two looks at the window (drawing the progress, the keyboard
  // snapshot, the drain): at most 20 a second.
  static constexpr int64_t kDrawIntervalMs = 50;

  // How many of the next RefreshProgress calls will be quiet (false, the host untouched), and the
  // counting of `count` ≤ QuietCallsAhead() such calls at once, as that many calls would: the
  // block loops with masks made ahead work in runs between two refreshes.
  int64_t QuietCallsAhead() const { return refresh_interval_ - refresh_counter_; }
  void SkipQuietCalls(int64_t count) { refresh_counter_ += count; }

  // After the job has closed its files: the last refresh drawn if the pace skipped it, taskbar
  // progress off, events drained, the completion lines (elapsed time since `job_start_ms` on the
  // host's clock; the created file's line for a file only, as the standard output creates none)
  // and the two end beeps.
  void FinishJob(JobKind job, int64_t job_start_ms, const OutputTarget& target);

  int64_t refresh_interval() const { return refresh_interval_; }

 private:
  void Post(const NoticeText& notice) { host_.PostNotice(notice.french, notice.english); }
  // Shows the bar and the taskbar at `block`.
  void Draw(int64_t block);
  // Tells the taskbar its state or value only when it differs from what it was last told.
  void TellTaskbarState(TaskbarState state);
  void TellTaskbarValue(int64_t percent);

  JobHost& host_;
  int64_t quad_count_ = 0;
  int64_t refresh_interval_ = 0;
  int64_t refresh_counter_ = 0;
  // The block of the last refresh, and whether the bar shows it yet.
  int64_t refreshed_block_ = 0;
  bool drawn_ = true;
  // When the progress was last drawn in this job, on the host's clock; none yet.
  std::optional<int64_t> drawn_ms_;
  // What the taskbar was last told in this job.
  std::optional<TaskbarState> told_state_;
  std::optional<int64_t> told_percent_;
};

}  // namespace corvane
