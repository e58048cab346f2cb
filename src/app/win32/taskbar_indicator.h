#pragma once
// Progress on the window's taskbar button, through the shell's ITaskbarList3 (Windows 7 and
// later). When Explorer restarts, the taskbar creates the button again and forgets its progress:
// the indicator remembers the last state and value and shows them again. Needs COM on the thread.

#include <windows.h>

#include <cstdint>

#include "runtime/taskbar_state.h"

struct ITaskbarList3;

namespace corvane::win32 {

class TaskbarIndicator {
 public:
  TaskbarIndicator();
  ~TaskbarIndicator();
  TaskbarIndicator(const TaskbarIndicator&) = delete;
  TaskbarIndicator& operator=(const TaskbarIndicator&) = delete;

  // Creates the indicator for `window`'s button, showing no progress at 0; does nothing when it
  // is already there or the system has none.
  void Start(HWND window);
  // These do nothing before Start, or when the system has no indicator.
  void SetState(TaskbarState state);
  void SetValue(int64_t percent);
  // The window's messages pass here first: true when `message` was the taskbar's notice that the
  // button was created again, whose progress is then shown again.
  bool Handle(UINT message);

  bool started() const { return list_ != nullptr; }
  // The last state (a TBPFLAG) and value handed to the taskbar, -1 before any.
  int state() const { return state_; }
  int64_t value() const { return value_; }

 private:
  HWND window_ = nullptr;
  ITaskbarList3* list_ = nullptr;
  UINT button_created_ = 0;
  int state_ = -1;
  int64_t value_ = -1;
};

}  // namespace corvane::win32
