/*
 * Each job request goes straight to the main window's toolkit, aimed at a fixed control from the
 * controls table (the password and file fields, the engine slider and its value label, the job's
 * progress bar), or to the window's notice panes; the host keeps no state but the window
 * reference. Escape is read in two steps: SnapshotEscape first, then EscapePressedSinceSnapshot.
 */
#include "app/window_job_host.h"

#include "app/controls.h"
#include "app/main_window.h"

namespace corvane {

namespace c = controls;

std::u16string WindowJobHost::PasswordText() {
  return window_.toolkit().GetControlText16(c::kPasswordField);
}

std::string WindowJobHost::SourcePath() {
  return window_.toolkit().GetControlText(c::kFileField);
}

int WindowJobHost::EngineLevel() {
  return static_cast<int>(window_.toolkit().GetControlState(c::kEngineSlider));
}

void WindowJobHost::ShowEngineLevel(int level) {
  window_.toolkit().SetControlText(c::kEngineValue, std::to_string(level));
}

void WindowJobHost::PostNotice(std::string_view french, std::string_view english) {
  window_.PostNotice(french, english);
}

void WindowJobHost::ResetJobProgress(int64_t maximum) {
  // A new range re-creates the bar under the same control number, running from 0 to `maximum`.
  window_.toolkit().CreateProgressBar(c::kJobProgress, c::kJobProgressRect, 0, maximum);
}

void WindowJobHost::SetJobProgress(int64_t value) {
  window_.toolkit().SetControlState(c::kJobProgress, value);
}

void WindowJobHost::SetTaskbarState(TaskbarState state) {
  window_.toolkit().TaskbarSetState(state);
}

void WindowJobHost::SetTaskbarValue(int64_t percent) {
  window_.toolkit().TaskbarSetValue(percent);
}

bool WindowJobHost::SnapshotEscape() {
  Toolkit& tk = window_.toolkit();
  tk.SnapshotKeyboard();
  // True when Escape is already held as the snapshot is taken.
  return tk.KeyDown(Key::kEscape);
}

void WindowJobHost::DrainEvents() {
  Toolkit& tk = window_.toolkit();
  // Polling until kNone lets the toolkit handle every pending message; the events it returns are
  // never looked at.
  while (tk.PollEvent() != EventType::kNone) {
  }
}

bool WindowJobHost::EscapePressedSinceSnapshot() {
  return window_.toolkit().KeyPressedSinceSnapshot(Key::kEscape);
}

int64_t WindowJobHost::Milliseconds() {
  return window_.toolkit().Milliseconds();
}

void WindowJobHost::Beep(int frequency_hz, int duration_ms) {
  window_.toolkit().Beep(frequency_hz, duration_ms);
}

void WindowJobHost::DelayMs(int ms) {
  window_.toolkit().DelayMs(ms);
}

}  // namespace corvane
