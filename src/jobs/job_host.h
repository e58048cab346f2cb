#pragma once
// What a running job needs from its front end (the window or the command-line tool): the controls
// it reads at fixed moments, the message panes, the progress bar and taskbar indicator, the
// keyboard snapshot, the clock and the tones. The job calls these in the order that the user sees
// them; the front end decides how they look.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/secret.h"
#include "runtime/taskbar_state.h"

namespace corvane {

class JobHost {
 public:
  virtual ~JobHost() = default;

  // Controls, read at the moment the job needs them.
  virtual std::u16string PasswordText() = 0;  // the password field as UTF-16 code units
  // Its length in code units; the copy read for it is wiped.
  virtual int64_t PasswordLength() {
    std::u16string text = PasswordText();
    const auto length = static_cast<int64_t>(text.size());
    WipeString(text);
    return length;
  }
  virtual std::string SourcePath() = 0;         // the file field, as a file-system path
  virtual int EngineLevel() = 0;                // the engine slider, 0..63
  virtual void ShowEngineLevel(int level) = 0;  // written into the engine value field

  // Messages: French to the left pane, English to the right pane, French first.
  virtual void PostNotice(std::string_view french, std::string_view english) = 0;

  // Progress: the bar is re-created with the range 0..maximum and the value 0.
  virtual void ResetJobProgress(int64_t maximum) = 0;
  virtual void SetJobProgress(int64_t value) = 0;
  virtual void SetTaskbarState(TaskbarState state) = 0;
  virtual void SetTaskbarValue(int64_t percent) = 0;  // the host clamps it to 0..100

  // Keeping the window alive: a keyboard snapshot (true when Escape is held down, or was pressed
  // since the snapshot before), then pending window events fetched and discarded (an Escape press
  // among them is kept for the next look). Both ask the system and cost time on some platforms,
  // so the jobs pace them by the clock (ProgressReporter).
  virtual bool SnapshotEscape() = 0;
  virtual void DrainEvents() = 0;
  // Whether an Escape press has reached the window since the last snapshot, from what the window
  // already holds: it asks the system nothing, so the jobs may look at every refresh between two
  // paced snapshots, and a press that a drain delivered stops the job at the next refresh.
  virtual bool EscapePressedSinceSnapshot() = 0;

  // A stop asked from outside the window's events (the command-line tool's signals). The jobs ask
  // it in the stretches without progress refreshes, which a long password makes long (the key
  // preparation, the noise), and once more before they keep their output, so such a stop ends a
  // job at any moment, also one without a single block. A window has none.
  virtual bool StopRequested() { return false; }

  // The restored file does not look like its name (jobs/content_check.h). The decryption job
  // knows it from the first restored bytes, while it goes on, and asks this once the warning is
  // posted: true stops the job there as a stop does (nothing of its output is kept). The window
  // lets the job go on; the command-line tool stops with --strict.
  virtual bool StopAtContentWarning() { return false; }

  // Time and sound.
  virtual int64_t Milliseconds() = 0;
  virtual void Beep(int frequency_hz, int duration_ms) = 0;
  virtual void DelayMs(int ms) = 0;
};

}  // namespace corvane
