/*
 * Implements the command-line job host over one shared terminal and one shared password. Each
 * job's TerminalHost sends notices to RunTerminal::WriteLine. Its progress goes either to its own
 * line through DrawJobProgress or, when jobs run side by side, into the run's size-weighted line
 * through JobProgress. RunTerminal's mutex serialises all of this. A RunTerminal::Question holds
 * output back while it exists and flushes it when destroyed. RunPassword counts down one turn per
 * job; each Turn spends one, on its first Read or else in its destructor, and the last spend wipes
 * the stored text.
 */
#include "cli/terminal_host.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "cli/console.h"
#include "cli/tool_messages.h"
#include "jobs/messages.h"
#include "runtime/platform_clock.h"

namespace corvane::cli {
namespace {

// A progress line is drawn at most this often.
constexpr int64_t kDrawIntervalMs = 100;
// What rubs a progress line out.
constexpr int kLineWidth = 72;

// The window's in-progress lines name Escape as the stop key; here it is Ctrl+C.
std::string WithStopKey(std::string_view text) {
  std::string line(text);
  constexpr std::string_view kWindowKey = "(ESC ";
  if (const size_t at = line.find(kWindowKey); at != std::string::npos) {
    // Replaces the three letters after the parenthesis and keeps the "(" and the space, so "(ESC
    // to stop)" becomes "(Ctrl+C to stop)". Only the first occurrence is changed.
    line.replace(at + 1, 3, "Ctrl+C");
  }
  return line;
}

bool IsInProgressLine(std::string_view text) {
  for (const Notice* notice : {&messages::kEncryptInProgress, &messages::kDecryptInProgress}) {
    // Only an exact match with either language's in-progress text gets its key renamed; every
    // other line is written as posted.
    if (text == notice->french || text == notice->english) return true;
  }
  return false;
}

// A progress bar of 30 marks, `fraction` (0..1) of them filled.
std::string Bar(double fraction) {
  // Truncates toward zero, so 0.5 fills 15 marks and 0.99 fills 29. The clamp keeps a fraction
  // outside 0..1 within the 30 marks.
  const int filled = static_cast<int>(fraction * 30.0);
  std::string bar(30, '-');
  std::fill_n(bar.begin(), std::clamp(filled, 0, 30), '#');
  return bar;
}

// The time left, as "m:ss", at `fraction` done after `seconds`.
std::string TimeLeft(double fraction, double seconds) {
  // Extrapolates linearly: 0.25 done after 30 s leaves 30 × 0.75 / 0.25 = 90 s, shown as "1:30".
  // With nothing done yet it shows "0:00".
  const double left = fraction > 0 ? seconds * (1.0 - fraction) / fraction : 0.0;
  // Adding 0.5 before truncating rounds to the nearest second.
  const auto left_s = static_cast<long long>(left + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", left_s / 60, left_s % 60);
  return text;
}

}  // namespace

RunPassword::RunPassword(SecretText password, size_t jobs)
    : text_(std::move(password)), length_(static_cast<int64_t>(text_.size())), turns_left_(jobs) {
  // With zero jobs no turn will ever spend the password, so it is wiped at once.
  if (turns_left_ == 0) WipeString(text_);
}

std::u16string RunPassword::Copy(bool spend) {
  const std::lock_guard lock(mutex_);
  std::u16string copy(text_.view());
  // The copy is taken before the decrement, so the job that spends the last turn still gets the
  // password before the stored text is wiped.
  if (spend && turns_left_ > 0 && --turns_left_ == 0) WipeString(text_);
  return copy;
}

RunPassword::Turn::~Turn() {
  // A job that never read its password spends its turn here and wipes the throwaway copy, so the
  // run's count still reaches zero.
  if (password_ != nullptr && !spent_) {
    std::u16string nothing = password_->Copy(/*spend=*/true);
    WipeString(nothing);
  }
}

std::u16string RunPassword::Turn::Read() {
  if (password_ == nullptr) return {};
  // Only the first Read spends the turn. Later reads copy without spending and come back empty
  // once the run's copy is wiped.
  const bool spend = !spent_;
  spent_ = true;
  return password_->Copy(spend);
}

RunTerminal::RunTerminal(bool french, bool side_by_side, std::vector<int64_t> sizes)
    : french_(french),
      side_by_side_(side_by_side),
      progress_on_terminal_(console::ErrorIsTerminal()),
      sizes_(std::move(sizes)),
      done_(sizes_.size(), 0.0),
      started_ms_(corvane::Milliseconds()) {
  // A negative size adds nothing to the total and, in DrawRunProgress, weighs nothing.
  for (const int64_t size : sizes_) total_size_ += std::max<int64_t>(size, 0);
}

RunTerminal::~RunTerminal() {
  const std::lock_guard lock(mutex_);
  ClearProgress();
}

void RunTerminal::WriteLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  const std::lock_guard lock(mutex_);
  // While a question is open the line is appended to held_, and the Question's destructor writes
  // it out.
  if (question_open_) {
    held_ += text;
  } else {
    Write(std::move(text));
  }
}

void RunTerminal::DrawJobProgress(std::string_view text) {
  const std::lock_guard lock(mutex_);
  // A job's progress line that arrives during a question is dropped, not held.
  if (question_open_) return;
  console::WriteError(text);
  progress_drawn_ = true;
}

void RunTerminal::JobProgress(size_t index, double fraction) {
  // progress_on_terminal_ and the size of done_ do not change after construction, so these checks
  // are made before taking the lock.
  if (!progress_on_terminal_ || index >= done_.size()) return;
  const std::lock_guard lock(mutex_);
  done_[index] = std::clamp(fraction, 0.0, 1.0);
  DrawRunProgress();
}

void RunTerminal::JobEnded(size_t index) {
  if (index >= done_.size()) return;
  const std::lock_guard lock(mutex_);
  done_[index] = 1.0;
  // An ended job counts as fully done whatever fraction it last reported. The run's line is
  // redrawn only side by side, because otherwise the line belongs to the job.
  ++ended_;
  if (side_by_side_) DrawRunProgress();
}

RunTerminal::Question::Question(RunTerminal& terminal) : terminal_(terminal) {
  const std::lock_guard lock(terminal_.mutex_);
  // The progress line is rubbed out first, so the prompt starts on a clean line.
  terminal_.ClearProgress();
  terminal_.question_open_ = true;
}

RunTerminal::Question::~Question() {
  const std::lock_guard lock(terminal_.mutex_);
  terminal_.question_open_ = false;
  // std::exchange empties held_ while handing its text to Write, which rubs out any progress line
  // before the held lines.
  if (!terminal_.held_.empty()) terminal_.Write(std::exchange(terminal_.held_, {}));
}

void RunTerminal::Write(std::string text) {
  if (progress_drawn_) {
    // Writes "\r", 72 spaces and "\r" to blank a drawn line of up to kLineWidth characters before
    // the text.
    text.insert(0, "\r" + std::string(kLineWidth, ' ') + "\r");
    progress_drawn_ = false;
  }
  console::WriteError(text);
}

void RunTerminal::ClearProgress() {
  // An empty Write carries only the rub-out prefix.
  if (progress_drawn_) Write({});
}

void RunTerminal::DrawRunProgress() {
  if (!progress_on_terminal_ || question_open_ || done_.empty()) return;
  const int64_t now = corvane::Milliseconds();
  // A value of -1 means nothing has been drawn yet, so the first call draws; later calls within
  // 100 ms of the last draw return.
  if (last_draw_ms_ >= 0 && now - last_draw_ms_ < kDrawIntervalMs) return;
  last_draw_ms_ = now;
  // With no sizes the fraction is ended jobs over all jobs. With sizes, each file's fraction is
  // weighted by its size: files of 100 and 300 bytes at 1.0 and 0.5 give (100 + 150) / 400 =
  // 0.625.
  double fraction = static_cast<double>(ended_) / static_cast<double>(done_.size());
  if (total_size_ > 0) {
    double done = 0;
    for (size_t i = 0; i < done_.size(); ++i) {
      done += done_[i] * static_cast<double>(std::max<int64_t>(sizes_[i], 0));
    }
    fraction = done / static_cast<double>(total_size_);
  }
  const double seconds = static_cast<double>(now - started_ms_) / 1000.0;
  char line[160];
  std::snprintf(line, sizeof line, "\r[%s] %3d%%  %zu/%zu %s  %s %s   ", Bar(fraction).c_str(),
                static_cast<int>(fraction * 100.0), ended_, done_.size(),
                text::kFilesDone.In(french_), TimeLeft(fraction, seconds).c_str(),
                text::kTimeLeft.In(french_));
  console::WriteError(line);
  progress_drawn_ = true;
}

TerminalHost::TerminalHost(RunTerminal& terminal, RunPassword* password, std::string source_path,
                           size_t index, int engine_level)
    : terminal_(terminal),
      password_(password),
      password_length_(password != nullptr ? password->length() : 0),
      source_path_(std::move(source_path)),
      index_(index),
      engine_level_(engine_level) {}

std::u16string TerminalHost::PasswordText() {
  return password_.Read();
}

void TerminalHost::InstallStopHandlers() {
  console::InstallStopHandlers();
}

bool TerminalHost::StopSignalled() {
  return console::StopSignalled();
}

bool TerminalHost::StopRequested() {
  return StopSignalled();
}

void TerminalHost::PostNotice(std::string_view french, std::string_view english) {
  // A write failure on standard output whose reader has gone is not reported; any other notice is
  // written.
  if (writing_standard_output_ && english == messages::kWriteFailed.english &&
      console::OutputReaderGone()) {
    return;
  }
  const std::string_view text = terminal_.french() ? french : english;
  // line_prefix_ goes before the text, which gets Ctrl+C named in place of Escape when it is an
  // in-progress line.
  terminal_.WriteLine(line_prefix_ +
                      (IsInProgressLine(text) ? WithStopKey(text) : std::string(text)));
}

void TerminalHost::ResetJobProgress(int64_t maximum) {
  maximum_ = maximum;
  value_ = 0;
  started_ms_ = Milliseconds();
  // -1 lets the first DrawProgress of the new job draw at once.
  last_draw_ms_ = -1;
}

void TerminalHost::SetJobProgress(int64_t value) {
  value_ = value;
}

bool TerminalHost::SnapshotEscape() {
  return StopSignalled();
}

// The stop signal is a flag of this process: as cheap to read between two snapshots as at one.
bool TerminalHost::EscapePressedSinceSnapshot() {
  return StopSignalled();
}

void TerminalHost::DrainEvents() {
  DrawProgress();
}

int64_t TerminalHost::Milliseconds() {
  return corvane::Milliseconds();
}

void TerminalHost::DrawProgress() {
  if (!terminal_.progress_on_terminal() || maximum_ <= 0) return;
  // Dividing by maximum_ + 1 keeps the fraction below 1: a value of 99 with a maximum of 99 gives
  // 0.99, or 99%.
  const double fraction = static_cast<double>(value_) / static_cast<double>(maximum_ + 1);
  if (terminal_.side_by_side()) {
    // Side by side, the fraction goes to the run's line, which applies its own 100 ms limit.
    terminal_.JobProgress(index_, fraction);
    return;
  }
  const int64_t now = Milliseconds();
  if (last_draw_ms_ >= 0 && now - last_draw_ms_ < kDrawIntervalMs) return;
  last_draw_ms_ = now;
  const double seconds = static_cast<double>(now - started_ms_) / 1000.0;
  const double bytes = static_cast<double>(value_) * 8.0;
  // Speed is value_ × 8 / seconds / 1e6: a value of 2,500,000 after 4 s gives 20,000,000 / 4 / 1e6
  // = 5.0. Before any time has passed it shows 0.
  const double speed = seconds > 0 ? bytes / seconds / 1e6 : 0.0;
  char line[128];
  std::snprintf(line, sizeof line, "\r[%s] %3d%%  %7.1f MB/s  %s %s   ", Bar(fraction).c_str(),
                static_cast<int>(fraction * 100.0), speed, TimeLeft(fraction, seconds).c_str(),
                text::kTimeLeft.In(terminal_.french()));
  terminal_.DrawJobProgress(line);
}

}  // namespace corvane::cli
