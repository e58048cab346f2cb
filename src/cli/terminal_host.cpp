#include "cli/terminal_host.h"

#include <cstdio>
#include <utility>

#include "cli/console.h"
#include "cli/tool_messages.h"
#include "jobs/messages.h"
#include "runtime/platform_clock.h"

namespace corvane::cli {
namespace {

// The window's in-progress lines name Escape as the stop key; here it is Ctrl+C.
std::string WithStopKey(std::string_view text) {
  std::string line(text);
  constexpr std::string_view kWindowKey = "(ESC ";
  if (const size_t at = line.find(kWindowKey); at != std::string::npos) {
    line.replace(at + 1, 3, "Ctrl+C");
  }
  return line;
}

bool IsInProgressLine(std::string_view text) {
  for (const Notice* notice : {&messages::kEncryptInProgress, &messages::kDecryptInProgress}) {
    if (text == notice->french || text == notice->english) return true;
  }
  return false;
}

}  // namespace

TerminalHost::TerminalHost(SecretText password, std::string source_path, int engine_level,
                           bool french)
    : password_(std::move(password)),
      password_length_(static_cast<int64_t>(password_.size())),
      source_path_(std::move(source_path)),
      engine_level_(engine_level),
      french_(french),
      progress_on_terminal_(console::ErrorIsTerminal()) {}

std::u16string TerminalHost::PasswordText() {
  std::u16string copy(password_.view());
  if (forget_on_read_) WipeString(password_);
  return copy;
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
  if (writing_standard_output_ && english == messages::kWriteFailed.english &&
      console::OutputReaderGone()) {
    return;
  }
  ClearProgress();
  const std::string_view text = french_ ? french : english;
  const std::string line = IsInProgressLine(text) ? WithStopKey(text) : std::string(text);
  console::WriteError(line_prefix_ + line + "\n");
}

void TerminalHost::ResetJobProgress(int64_t maximum) {
  maximum_ = maximum;
  value_ = 0;
  started_ms_ = Milliseconds();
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
  if (!progress_on_terminal_ || maximum_ <= 0) return;
  const int64_t now = Milliseconds();
  if (last_draw_ms_ >= 0 && now - last_draw_ms_ < 100) return;
  last_draw_ms_ = now;
  const double fraction = static_cast<double>(value_) / static_cast<double>(maximum_ + 1);
  const double seconds = static_cast<double>(now - started_ms_) / 1000.0;
  const double bytes = static_cast<double>(value_) * 8.0;
  const double speed = seconds > 0 ? bytes / seconds / 1e6 : 0.0;
  const double left = fraction > 0 ? seconds * (1.0 - fraction) / fraction : 0.0;
  char bar[31];
  const int filled = static_cast<int>(fraction * 30.0);
  for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '-';
  bar[30] = '\0';
  const auto left_s = static_cast<long long>(left + 0.5);
  char line[128];
  std::snprintf(line, sizeof line, "\r[%s] %3d%%  %7.1f MB/s  %lld:%02lld %s   ", bar,
                static_cast<int>(fraction * 100.0), speed, left_s / 60, left_s % 60,
                text::kTimeLeft.In(french_));
  console::WriteError(line);
  progress_drawn_ = true;
}

void TerminalHost::ClearProgress() {
  if (!progress_drawn_) return;
  console::WriteError("\r" + std::string(72, ' ') + "\r");
  progress_drawn_ = false;
}

}  // namespace corvane::cli
