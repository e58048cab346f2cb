#pragma once
// The real window as a test sees it: what a user does to it (clicks, typing, keys, the clipboard,
// drops, answers to the choosers) and what the user can read back (texts, captions, places,
// masks, the keyboard focus, the list's names, the panes' lines, the names a screen reader
// announces). One implementation per toolkit, chosen by CMake: qt/window_driver.cpp drives the Qt
// window with QTest, win32/window_driver.cpp the Win32 window with window messages. The shared
// window tests (window_suite.cpp) run on either through this interface only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/toolkit.h"
#include "support/deadline.h"

namespace corvane::testing {

// Keys a test presses on a control.
enum class UserKey { kTab, kEscape, kRight, kEnd };

// An event the toolkit handed out, as the event loop saw it.
struct SeenEvent {
  EventType type = EventType::kNone;
  int control = -1;
  ControlEvent kind = ControlEvent::kLeftClick;
  friend bool operator==(const SeenEvent&, const SeenEvent&) = default;
};

// The window itself as the desktop shows it. Places in the screen's pixels.
struct WindowShape {
  std::string title;
  Rect inner;      // the inner area, in units of 1/96 inch (x and y 0)
  Rect frame;      // the whole window with its frame and title bar
  Rect work_area;  // the screen's, without its panels
  bool minimisable = false;
  bool maximisable = false;
  bool resizable = false;
  bool shown = false;
};

// A column of the file list: its title and its width in units of 1/96 inch.
struct ListColumn {
  std::string title;
  int width = 0;
};

// How much room a control's caption needs and has, in the window's pixels.
struct CaptionFit {
  int needed_width = 0;
  int room_width = 0;
  int needed_height = 0;
  int room_height = 0;
};

class WindowDriver {
 public:
  virtual ~WindowDriver() = default;

  // The toolkit's name, for the rows that one toolkit cannot run ("Qt", "Win32").
  virtual std::string_view ToolkitName() const = 0;

  virtual MainWindow& window() = 0;
  virtual Toolkit& toolkit() = 0;

  // Handles every pending event as the event loop does; returns the events handed out, which
  // TakeSeen() returns as well.
  std::vector<SeenEvent> Pump() {
    std::vector<SeenEvent> seen;
    Toolkit& tk = toolkit();
    for (EventType type = tk.PollEvent(); type != EventType::kNone; type = tk.PollEvent()) {
      seen.push_back({type, tk.EventControl(), tk.EventKind()});
      Handle(type);
    }
    seen_.insert(seen_.end(), seen.begin(), seen.end());
    return seen;
  }
  // The events handled since the last call.
  std::vector<SeenEvent> TakeSeen() { return std::exchange(seen_, {}); }
  // Handles the event the toolkit has just handed out, as the event loop does (a close request
  // is the shell's to decide: the tests let it pass).
  void Handle(EventType type) {
    Toolkit& tk = toolkit();
    switch (type) {
      case EventType::kControl:
        DispatchControlEvent(window(), tk.EventControl(), tk.EventKind());
        break;
      case EventType::kMenu:
        HandleMenuItem(window(), tk.EventControl());
        break;
      case EventType::kDrop:
        HandleDrop(window());
        break;
      default:
        break;
    }
  }
  // Lets the toolkit work a while (folders load and are watched in the background), then
  // handles what that queued. It takes some time even when nothing is pending, so that a wait
  // made of such rounds leaves the background threads the processor.
  virtual void LetWork() = 0;
  // Lets the toolkit work for `time` at least.
  void LetWorkFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) LetWork();
  }
  // Lets the toolkit work until `done` holds, for at most `limit` by the clock; a failure names
  // `what` was awaited.
  template <typename Done>
  ::testing::AssertionResult WaitUntil(std::string_view what, Done done,
                                       std::chrono::steady_clock::duration limit = 10s) {
    return Waited(PollUntil(limit, done, [this] { LetWork(); }), what, limit);
  }

  // --- What the user does; each ends by handling the events it raised -------------------------
  // Clicks a button or an option with the left mouse button.
  virtual void Click(int control) = 0;
  // Replaces the field's text by typing: the old text selected, then `text` key by key.
  virtual void Type(int control, std::u16string_view text) = 0;
  // Presses and releases a key on a control, as the keyboard delivers it.
  virtual void PressKey(int control, UserKey key) = 0;
  // Clicks the line of the file list that names `name`.
  virtual void ClickListLine(std::string_view name) = 0;
  // Clicks the folder `name` in the tree, a sub-folder of the folder the tree has selected: with
  // the left button, or with the right one (a click, its context menu, a double click).
  virtual void ClickTreeFolder(std::string_view name, bool right_button) = 0;
  // Right-clicks the line of the file list that names `name`; in the menu that opens, chooses
  // the item `choose` ("" closes the menu). Returns the menu's items, none when no menu opened.
  virtual std::vector<std::string> RightClickListLine(std::string_view name,
                                                      std::string_view choose) = 0;
  // Puts a text on the clipboard, or something that is no text.
  virtual void SetClipboardText(std::u16string_view text) = 0;
  virtual void SetClipboardPicture() = 0;
  // Drops `items` (paths; an address with a scheme such as "https://" as such) on a control, or
  // on the window itself for -1, as a file manager delivers a drop. Returns whether the window
  // accepted the drag while it passed over it, or nothing where the system does not ask.
  virtual std::optional<bool> Drop(int target, const std::vector<std::string>& items) = 0;
  // Asks to close the window, as its title bar's close button does.
  virtual void RequestClose() = 0;
  // The answers the user gives to the next choosers, in order; "" (or none left) cancels.
  virtual void AnswerChoosers(std::vector<std::string> answers) = 0;

  // --- What the user sees ------------------------------------------------------------------------
  virtual WindowShape Shape() = 0;
  // The controls the Tab key visits, in its order, from the first one.
  virtual std::vector<int> TabOrder() = 0;
  // Whether a group of options is one stop of the Tab key, at its checked option (the arrows
  // move within the group), as the platform's dialogs have it; otherwise each option is a stop.
  virtual bool OptionGroupIsOneTabStop() const = 0;
  // The titles of the choosers shown so far, in order.
  virtual std::vector<std::string> ChooserTitles() const = 0;
  // The caption shown on a label, button, option or frame.
  virtual std::string Caption(int control) = 0;
  // The control's place in the window's inner area, in units of 1/96 inch.
  virtual Rect Place(int control) = 0;
  // What the caption needs and what the control leaves it; `visible_width` is the width a
  // label's caption keeps before the control to its right covers it (0 for other controls).
  virtual CaptionFit FitOf(int control, int visible_width) = 0;
  virtual bool Shown(int control) = 0;
  // Whether a field shows its text hidden.
  virtual bool Masked(int control) = 0;
  virtual bool ReadOnly(int control) = 0;
  // The control the keyboard is in, or -1.
  virtual int Focused() = 0;
  // The selected part of a field's text.
  virtual std::string SelectedText(int control) = 0;
  // Whether the window's taskbar entry shows no progress (none is shown while no job runs).
  virtual bool TaskbarShowsNoProgress() = 0;
  // The position the progress bar shows.
  virtual int64_t ProgressShown() = 0;
  // The lines of a message pane, first to last.
  virtual std::vector<std::string> PaneLines(int control) = 0;
  // The file list's columns, in their order.
  virtual std::vector<ListColumn> ListColumns() = 0;
  // The names of the files the list shows, in its order.
  virtual std::vector<std::string> ListNames() = 0;
  // The name and description assistive technology announces for a control.
  virtual std::string AccessibleName(int control) = 0;
  virtual std::string AccessibleDescription(int control) = 0;
  // Something that tells one incarnation of a control from the next (a control created again
  // under its number gets a new one).
  virtual const void* Identity(int control) = 0;
  // Whether the control of that identity is still in the window.
  virtual bool Exists(const void* identity) = 0;

 private:
  std::vector<SeenEvent> seen_;
};

// Starts the window as the program does, with `argument` as its first command-line argument
// ("" for none), ready for the user.
std::unique_ptr<WindowDriver> StartWindow(std::string_view argument = "");

}  // namespace corvane::testing
