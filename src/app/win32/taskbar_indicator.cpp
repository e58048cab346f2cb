/*
 * Shows progress on the window's taskbar button through ITaskbarList3 once Start has created the
 * list, and is a no-op before that or when creation fails. Each setter sends its value to the
 * taskbar and keeps it, so Handle can replay both when the taskbar announces that the button was
 * created anew.
 */
#include "app/win32/taskbar_indicator.h"

#include <shobjidl.h>
#include <versionhelpers.h>

#include "app/window_rules.h"

namespace corvane::win32 {

// A registered message gets the same id in every process that registers the name, which lets
// Handle recognise the taskbar's notice.
TaskbarIndicator::TaskbarIndicator()
    : button_created_(RegisterWindowMessageW(L"TaskbarButtonCreated")) {}

TaskbarIndicator::~TaskbarIndicator() {
  if (list_ != nullptr) list_->Release();
}

void TaskbarIndicator::Start(HWND window) {
  // A second Start keeps the list already made; before Windows 7 there is no ITaskbarList3 to
  // create.
  if (list_ != nullptr || window == nullptr || !IsWindows7OrGreater()) return;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(&list_)))) {
    // Cleared so that started() and every setter treat a failed creation as having no indicator.
    list_ = nullptr;
    return;
  }
  window_ = window;
  list_->HrInit();
  SetValue(0);
  SetState(TaskbarState::kNoProgress);
}

void TaskbarIndicator::SetState(TaskbarState state) {
  if (list_ == nullptr) return;
  TBPFLAG flag = TBPF_NOPROGRESS;
  switch (state) {
    case TaskbarState::kNoProgress:
      flag = TBPF_NOPROGRESS;
      break;
    case TaskbarState::kIndeterminate:
      flag = TBPF_INDETERMINATE;
      break;
    case TaskbarState::kNormal:
      flag = TBPF_NORMAL;
      break;
    case TaskbarState::kError:
      flag = TBPF_ERROR;
      break;
    case TaskbarState::kPaused:
      flag = TBPF_PAUSED;
      break;
  }
  state_ = flag;
  list_->SetProgressState(window_, flag);
}

void TaskbarIndicator::SetValue(int64_t percent) {
  if (list_ == nullptr) return;
  // The value is stored after TaskbarPercent has adjusted it, so Handle replays exactly what was
  // last sent.
  value_ = TaskbarPercent(percent);
  list_->SetProgressValue(window_, static_cast<ULONGLONG>(value_), 100);
}

bool TaskbarIndicator::Handle(UINT message) {
  if (message != button_created_ || list_ == nullptr) return false;
  // The taskbar was (re)started: it has forgotten the progress shown on the button.
  if (value_ >= 0) list_->SetProgressValue(window_, static_cast<ULONGLONG>(value_), 100);
  // state_ holds the TBPFLAG last sent; -1 means none has been sent yet, so nothing is replayed.
  if (state_ >= 0) list_->SetProgressState(window_, static_cast<TBPFLAG>(state_));
  return true;
}

}  // namespace corvane::win32
