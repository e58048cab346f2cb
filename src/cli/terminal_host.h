#pragma once
// The command-line tool's side of a job: messages on standard error (French when the locale is
// French, English otherwise), a progress line when standard error is a terminal, and Ctrl+C as
// the stop key (named in the in-progress line where the window names Escape).

#include <cstdint>
#include <string>

#include "engine/secret.h"
#include "jobs/job_host.h"

namespace corvane::cli {

class TerminalHost : public JobHost {
 public:
  TerminalHost(SecretText password, std::string source_path, int engine_level, bool french);

  // The password for a job (the job wipes its copy once its key material is made).
  std::u16string PasswordText() override;
  int64_t PasswordLength() override { return password_length_; }
  std::string SourcePath() override { return source_path_; }
  int EngineLevel() override { return engine_level_; }
  void ShowEngineLevel(int) override {}
  void PostNotice(std::string_view french, std::string_view english) override;
  void ResetJobProgress(int64_t maximum) override;
  void SetJobProgress(int64_t value) override;
  void SetTaskbarState(TaskbarState) override {}
  void SetTaskbarValue(int64_t) override {}
  bool SnapshotEscape() override;
  void DrainEvents() override;
  bool EscapePressedSinceSnapshot() override;
  bool StopRequested() override;
  bool StopAtContentWarning() override { return stop_at_content_warning_; }
  int64_t Milliseconds() override;
  void Beep(int, int) override {}
  void DelayMs(int) override {}

  void set_source_path(std::string path) { source_path_ = std::move(path); }
  // --strict: a decryption stops as soon as its restored bytes do not look like the output's name.
  void set_stop_at_content_warning(bool stop) { stop_at_content_warning_ = stop; }
  // The job writes to standard output: a failed write there because its reader went away ends
  // the job quietly (it fails all the same), as that is no full disk.
  void set_writing_standard_output(bool writing) { writing_standard_output_ = writing; }
  // Put before every message line (the file's name when a run has several files).
  void set_line_prefix(std::string prefix) { line_prefix_ = std::move(prefix); }
  // The host's own copy of the password is wiped as soon as it has been read once more: for the
  // last job, whose key material is then made from the job's copy.
  void ForgetPasswordOnceRead() { forget_on_read_ = true; }

  // Ctrl+C, Ctrl+\, SIGTERM and SIGHUP set a flag that the job reads at its next refresh or
  // stop query, and that ends a prompt at once. Installed before anything is asked.
  static void InstallStopHandlers();
  static bool StopSignalled();

 private:
  void DrawProgress();
  void ClearProgress();

  SecretText password_;
  std::string line_prefix_;
  int64_t password_length_;
  bool forget_on_read_ = false;
  bool stop_at_content_warning_ = false;
  bool writing_standard_output_ = false;
  std::string source_path_;
  int engine_level_;
  bool french_;
  bool progress_on_terminal_;
  bool progress_drawn_ = false;
  int64_t maximum_ = 0;
  int64_t value_ = 0;
  int64_t started_ms_ = 0;
  int64_t last_draw_ms_ = -1;
};

}  // namespace corvane::cli
