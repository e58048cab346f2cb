#pragma once
// A JobHost for tests: fixed control values, recorded messages and tones, a clock that moves at
// each reading, and an Escape key that can be held down from a chosen refresh on.

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/fingerprint.h"
#include "engine/random_generator.h"
#include "jobs/job_context.h"
#include "jobs/job_host.h"
#include "jobs/progress_report.h"
#include "jobs/random_table.h"
#include "runtime/numbered_files.h"

namespace corvane::testing {

class FakeJobHost : public JobHost {
 public:
  std::u16string PasswordText() override {
    if (out_of_memory_at_password) throw std::bad_alloc();
    return password;
  }
  std::string SourcePath() override { return source_path; }
  int EngineLevel() override { return engine_level; }
  void ShowEngineLevel(int level) override { shown_levels.push_back(level); }
  void PostNotice(std::string_view french, std::string_view english) override {
    french_lines.emplace_back(french);
    english_lines.emplace_back(english);
  }
  void ResetJobProgress(int64_t maximum) override { progress_maximum = maximum; }
  void SetJobProgress(int64_t value) override { progress_value = value; }
  void SetTaskbarState(TaskbarState state) override { taskbar_states.push_back(state); }
  void SetTaskbarValue(int64_t percent) override { taskbar_values.push_back(percent); }
  bool SnapshotEscape() override {
    ++snapshots;
    if (on_snapshot) on_snapshot();
    return escape_at_snapshot > 0 && snapshots >= escape_at_snapshot;
  }
  void DrainEvents() override { ++drains; }
  bool EscapePressedSinceSnapshot() override { return false; }
  int64_t Milliseconds() override { return now_ms += clock_step_ms; }
  void Beep(int frequency_hz, int duration_ms) override {
    beeps.push_back({frequency_hz, duration_ms});
  }
  void DelayMs(int) override {}
  bool StopAtContentWarning() override {
    ++content_warning_queries;
    return stop_at_content_warning;
  }

  // True when the text was posted, to the English pane (or the French one).
  bool Posted(const std::string& text, bool french = false) const {
    for (const auto& line : french ? french_lines : english_lines) {
      if (line == text) return true;
    }
    return false;
  }

  Text password = u"secret";
  std::string source_path;
  int engine_level = 0;
  int escape_at_snapshot = 0;              // 0: never
  bool out_of_memory_at_password = false;  // the job's copy of the password fails to allocate
  std::function<void()> on_snapshot;       // called at every refresh: a look at a job as it runs
  int snapshots = 0;
  int drains = 0;
  int64_t now_ms = 0;
  // The time that passes at each reading of the clock: by default the progress's pace, so that
  // every refresh takes a keyboard snapshot and drains.
  int64_t clock_step_ms = ProgressReporter::kDrawIntervalMs;
  int64_t progress_maximum = 0;
  int64_t progress_value = 0;
  bool stop_at_content_warning = false;  // the job stops at the restored-file warning
  int content_warning_queries = 0;
  std::vector<int> shown_levels;
  std::vector<std::string> french_lines, english_lines;
  std::vector<TaskbarState> taskbar_states;
  std::vector<int64_t> taskbar_values;
  std::vector<std::pair<int, int>> beeps;
};

// Everything a job runs in: its own file table, generator, seed table and fake front end.
struct JobRig {
  NumberedFiles files;
  RandomGenerator generator;
  RandomTable table;
  FakeJobHost host;
  JobContext context{files, generator, table, host};
};

// A job's output file that replaces nothing already at its path, and one that replaces it (as
// after the user's consent).
inline OutputTarget NewFile(const std::string& path) {
  return OutputTarget::File(path, OutputTarget::Existing::kKeep);
}
inline OutputTarget Replacing(const std::string& path) {
  return OutputTarget::File(path, OutputTarget::Existing::kReplace);
}

}  // namespace corvane::testing
