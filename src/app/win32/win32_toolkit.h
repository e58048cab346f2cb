#pragma once
// The window toolkit on plain Win32 and the common controls (version 6, through the program's
// manifest). Controls are child windows of one fixed-size window, placed at their 96-DPI places
// scaled to the density of the monitor the window is on (and placed again when it moves to a
// monitor of another density). What the user does to them becomes queued events that the shell
// fetches with WaitEvent or PollEvent, so all handling stays on the window's thread.
//
// Paths go between the window and the file layer as UTF-8 with the platform's "\" separator: the
// folder tree's and the file list's texts and the choosers' folders end with "\".
//
// The toolkit initialises COM for its thread (the choosers, the taskbar indicator and the
// accessibility annotations need it) and releases it when destroyed. The choosers, the taskbar
// indicator and the tones live in choosers.*, taskbar_indicator.* and tone_player.*, the folder
// tree and the file list in folder_views.*.

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/toolkit.h"
#include "app/toolkit_state.h"
#include "app/win32/choosers.h"
#include "app/win32/taskbar_indicator.h"
#include "app/win32/tone_player.h"

struct IAccPropServices;

namespace corvane {

struct Win32ToolkitOptions {
  // Stand-ins for the two choosers (tests only): called with the title and the start folder
  // instead of showing the system's chooser. Empty functions show the real ones.
  win32::Choosers::StandIn choose_file;
  win32::Choosers::StandIn choose_folder;
};

class Win32Toolkit final : public Toolkit {
 public:
  explicit Win32Toolkit(Win32ToolkitOptions options = {});
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  void OpenMainWindow(int width, int height, std::string_view title) override;
  void AddWindowIcon(std::span<const std::uint8_t> png) override;
  int DecodeBitmap(std::span<const std::uint8_t> bmp) override;

  void CreateLabel(int control, Rect rect, std::string_view text) override;
  void CreateEditField(int control, Rect rect, std::string_view text, EditStyle style) override;
  void CreateButton(int control, Rect rect, std::string_view text, ButtonStyle style) override;
  void CreateImageButton(int control, Rect rect, int image) override;
  void CreateOption(int control, Rect rect, std::string_view text) override;
  void CreateFrame(int control, Rect rect, std::string_view text, FrameStyle style) override;
  void CreateLogPane(int control, Rect rect) override;
  void CreateProgressBar(int control, Rect rect, int64_t minimum, int64_t maximum) override;
  void CreateSlider(int control, Rect rect, int minimum, int maximum) override;
  void CreateImage(int control, Rect rect, int image) override;
  void CreateFolderTree(int control, Rect rect, std::string_view start_path) override;
  void CreateFileList(int control, Rect rect, std::string_view location) override;
  void SetColumnWidth(int control, int column, int width) override;

  std::string GetControlText(int control) override;
  std::u16string GetControlText16(int control) override;
  void SetControlText(int control, std::string_view text) override;
  void SetControlText16(int control, std::u16string_view text) override;
  int64_t GetControlState(int control) override;
  void SetControlState(int control, int64_t state) override;
  void HideControl(int control, bool hide) override;
  void FocusField(int control) override;
  void AppendLine(int control, std::string_view text) override;
  void ClearSelection(int control) override;
  std::string GetListItemText(int control, int item) override;
  void SetAccessibleName(int control, std::string_view name, std::string_view description) override;

  EventType WaitEvent() override;
  EventType PollEvent() override;
  int EventControl() const override { return events_.current().control; }
  ControlEvent EventKind() const override { return events_.current().kind; }
  std::u16string DroppedPath() const override { return events_.dropped_path(); }
  void BindChangeHandler(int control, std::function<void()> handler) override;

  bool CreatePopup(int menu) override;
  void AddMenuItem(int menu, int item, std::string_view text) override;
  void ShowPopup(int menu) override;

  std::string ChooseFile(std::string_view title, std::string_view start_folder,
                         std::string_view pattern) override;
  std::string ChooseFolder(std::string_view title, std::string_view start_folder) override;
  std::string HomeFolder() override;

  std::u16string ClipboardText() override;

  void SnapshotKeyboard() override;
  bool KeyDown(Key key) override;
  bool KeyPressedSinceSnapshot(Key key) override;

  int64_t Milliseconds() override;
  void DelayMs(int ms) override;
  void Beep(int frequency_hz, int duration_ms) override;

  void TaskbarCreate() override;
  void TaskbarSetState(TaskbarState state) override;
  void TaskbarSetValue(int64_t percent) override;

  // For tests and screenshots.
  HWND window() const { return window_; }
  HWND control(int number) const;
  // The density the window is laid out for: its monitor's (96 on a plain display), or lower where
  // the window would not fit the monitor's work area at it (FittingDensity).
  UINT dpi() const { return dpi_; }
  // The density of the window's monitor, at which the system draws the frame and title bar.
  UINT monitor_dpi() const { return monitor_dpi_; }
  // A place in units of 1/96 inch as pixels at the current density.
  RECT Scale(Rect rect) const;
  bool has_taskbar() const { return taskbar_->started(); }
  // The last state and value handed to the taskbar indicator (-1 before any).
  int taskbar_state() const { return taskbar_->state(); }
  int64_t taskbar_value() const { return taskbar_->value(); }
  // The accessible name and description given for a control number.
  std::wstring AccessibleName(int number) const;
  std::wstring AccessibleDescription(int number) const;
  // The item of the pop-up menu, or "" when there is none.
  std::wstring MenuItemText(int menu, int item) const;
  // Chooses `item` of `menu` as the user would (tests: the menu itself is modal).
  void ChooseMenuItem(int menu, int item);

 private:
  enum class Kind {
    kLabel,
    kEditField,
    kButton,
    kImageButton,
    kOption,
    kFrame,
    kLogPane,
    kProgressBar,
    kSlider,
    kImage,
    kFolderTree,
    kFileList,
  };
  struct Control;
  class FolderTree;
  class FileList;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void OnCommand(HWND child, UINT code);
  LRESULT OnNotify(const NMHDR& header);
  void OnDrop(HDROP drop);
  void OnDpiChanged(UINT dpi, const RECT* suggested);
  // Chooses the layout density for the monitor's density and the work area of `monitor`.
  void FitToMonitor(HMONITOR monitor);
  // The window's outer size: the inner size at the layout density, with the frame at the monitor's.
  RECT OuterRect() const;

  // Creates the child window of `control` in place of any old one, with the window's font, its
  // place and its accessible name, in the tab order of the places.
  Control& Install(int control, Kind kind, Rect rect, const wchar_t* window_class,
                   const std::wstring& text, DWORD style, DWORD extended_style = 0);
  Control* Find(int number);
  const Control* Find(int number) const;
  Control* FindByWindow(HWND child);
  void OrderTabs();
  void ApplyAccessibleName(const Control& control);
  void ApplyFont();
  // Makes the window's font smaller where the control's caption would not fit it otherwise.
  void FitFont(const Control& control);
  void PlaceAll();
  HBITMAP ScaledImage(int image);
  void SetProgress(Control& bar, int64_t value);
  void SetEditText(HWND edit, const std::wstring& text);
  // Handles one message of the queue; false after WM_QUIT.
  bool Dispatch(const MSG& message);
  void StartCom();

  HINSTANCE instance_;
  HWND window_ = nullptr;
  UINT dpi_ = 96;
  UINT monitor_dpi_ = 96;
  Rect window_units_{};
  HFONT font_ = nullptr;
  int font_height_ = 0;  // pixels at 96 DPI
  std::map<int, std::unique_ptr<Control>> controls_;
  std::vector<HBITMAP> images_;  // decoded at 96 DPI; index + 1 is the image number
  std::map<int, HMENU> menus_;
  AccessibleTexts accessible_;
  std::map<int, std::function<void()>> change_handlers_;
  OptionGroups option_groups_;
  // Set while the program itself writes a control: the notifications that follow are not the
  // user's.
  int programmatic_ = 0;

  EventQueue events_;
  EscapeState escape_;

  bool com_started_ = false;
  win32::Choosers choosers_;
  // Held apart so that it lets go of COM before the toolkit ends COM for the thread.
  std::unique_ptr<win32::TaskbarIndicator> taskbar_;
  win32::TonePlayer tones_;
  IAccPropServices* accessibility_ = nullptr;
  bool timer_resolution_ = false;
};

}  // namespace corvane
