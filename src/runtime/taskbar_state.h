#pragma once
// What the taskbar (or launcher) entry of the window shows of a job; each toolkit maps it to its
// platform's own indicator.

namespace corvane {

enum class TaskbarState {
  kNoProgress,
  kIndeterminate,
  kNormal,
  kError,
  kPaused,
};

}  // namespace corvane
