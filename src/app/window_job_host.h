#pragma once
// The window's side of a running job: the controls the job reads, the message panes, the
// progress bar (re-created with the job's range), the taskbar indicator, the Escape key and the
// draining of window events at each refresh, the clock and the tones.

#include <string>

#include "jobs/job_host.h"

namespace corvane {

class MainWindow;

class WindowJobHost : public JobHost {
 public:
  explicit WindowJobHost(MainWindow& window) : window_(window) {}

  std::u16string PasswordText() override;
  std::string SourcePath() override;
  int EngineLevel() override;
  void ShowEngineLevel(int level) override;
  void PostNotice(std::string_view french, std::string_view english) override;
  void ResetJobProgress(int64_t maximum) override;
  void SetJobProgress(int64_t value) override;
  void SetTaskbarState(TaskbarState state) override;
  void SetTaskbarValue(int64_t percent) override;
  bool SnapshotEscape() override;
  // Lets the window handle what is pending (repaints, typing, the slider, the folder tree's
  // change handler) and throws the events away: no command runs during a job.
  void DrainEvents() override;
  bool EscapePressedSinceSnapshot() override;
  int64_t Milliseconds() override;
  void Beep(int frequency_hz, int duration_ms) override;
  void DelayMs(int ms) override;

 private:
  MainWindow& window_;
};

}  // namespace corvane
