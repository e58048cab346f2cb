#pragma once
// The command-line tool's side of a job: messages on standard error (French when the locale is
// French, English otherwise), a progress line when standard error is a terminal, and Ctrl+C as
// the stop key (named in the in-progress line where the window names Escape). The jobs of a run,
// one after the other or side by side, each have their own TerminalHost over the run's one
// RunTerminal and one RunPassword.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/secret.h"
#include "jobs/job_host.h"

namespace corvane::cli {

// The password of a run, which each of its jobs reads once. The run's copy is wiped as soon as
// every job has read it or ended without reading it.
class RunPassword {
 public:
  RunPassword(SecretText password, size_t jobs);
  RunPassword(const RunPassword&) = delete;
  RunPassword& operator=(const RunPassword&) = delete;

  int64_t length() const { return length_; }

  // One job's turn at the password: its first read spends it, and an unread turn is given back
  // when the job ends. A turn of no password (a host for the messages outside the jobs) reads
  // nothing.
  class Turn {
   public:
    explicit Turn(RunPassword* password) : password_(password) {}
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    // A copy of the password (empty once the run's copy is wiped).
    std::u16string Read();

   private:
    RunPassword* password_;
    bool spent_ = false;
  };

 private:
  std::u16string Copy(bool spend);

  std::mutex mutex_;
  SecretText text_;
  int64_t length_;
  size_t turns_left_;
};

// What the jobs of a run share on standard error. Each message line is written whole, never in
// the middle of another job's. There is one progress line: the job's own while the jobs run one
// after the other, the whole run's while they run side by side (the jobs' lines would otherwise
// overwrite each other). While a question is on the terminal nothing else is written there: the
// lines that come meanwhile are held back and written once it is answered.
class RunTerminal {
 public:
  // `sizes`: the size of each file of the run, which weighs its part of the run's progress line;
  // `side_by_side`: the jobs share that one line.
  RunTerminal(bool french, bool side_by_side, std::vector<int64_t> sizes);
  ~RunTerminal();  // rubs out a progress line left drawn
  RunTerminal(const RunTerminal&) = delete;
  RunTerminal& operator=(const RunTerminal&) = delete;

  bool french() const { return french_; }
  bool side_by_side() const { return side_by_side_; }
  bool progress_on_terminal() const { return progress_on_terminal_; }

  // Writes `line` and a line end.
  void WriteLine(std::string_view line);
  // One job's progress line, drawn over the last one.
  void DrawJobProgress(std::string_view text);
  // The run's progress line: the job of file `index` has done `fraction` (0..1) of its work, or
  // has ended. Drawn at most every 100 ms.
  void JobProgress(size_t index, double fraction);
  void JobEnded(size_t index);

  // Held while a question is asked on the terminal.
  class Question {
   public:
    explicit Question(RunTerminal& terminal);
    ~Question();
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;

   private:
    RunTerminal& terminal_;
  };

 private:
  // With the lock held.
  void Write(std::string text);
  void ClearProgress();
  void DrawRunProgress();

  std::mutex mutex_;
  const bool french_;
  const bool side_by_side_;
  const bool progress_on_terminal_;
  bool progress_drawn_ = false;
  bool question_open_ = false;
  std::string held_;  // the lines that came while a question was open
  // The run's progress.
  std::vector<int64_t> sizes_;
  std::vector<double> done_;  // each file's fraction done
  int64_t total_size_ = 0;
  size_t ended_ = 0;
  int64_t started_ms_;
  int64_t last_draw_ms_ = -1;
};

class TerminalHost : public JobHost {
 public:
  // The host of the job of file `index` of the run, which takes a turn at `password`; with no
  // password, a host for the messages outside the jobs.
  TerminalHost(RunTerminal& terminal, RunPassword* password, std::string source_path, size_t index,
               int engine_level);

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

  // --strict: a decryption stops as soon as its restored bytes do not look like the output's name.
  void set_stop_at_content_warning(bool stop) { stop_at_content_warning_ = stop; }
  // The job writes to standard output: a failed write there because its reader went away ends
  // the job quietly (it fails all the same), as that is no full disk.
  void set_writing_standard_output(bool writing) { writing_standard_output_ = writing; }
  // Put before every message line (the file's name when a run has several files).
  void set_line_prefix(std::string prefix) { line_prefix_ = std::move(prefix); }

  // Ctrl+C, Ctrl+\, SIGTERM and SIGHUP set a flag that the job reads at its next refresh or
  // stop query, and that ends a prompt at once. Installed before anything is asked.
  static void InstallStopHandlers();
  static bool StopSignalled();

 private:
  void DrawProgress();

  RunTerminal& terminal_;
  RunPassword::Turn password_;
  int64_t password_length_;
  std::string source_path_;
  size_t index_;
  int engine_level_;
  std::string line_prefix_;
  bool stop_at_content_warning_ = false;
  bool writing_standard_output_ = false;
  int64_t maximum_ = 0;
  int64_t value_ = 0;
  int64_t started_ms_ = 0;
  int64_t last_draw_ms_ = -1;
};

}  // namespace corvane::cli
