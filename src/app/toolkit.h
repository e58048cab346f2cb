#pragma once
// The window toolkit as the shell (src/app) sees it: one window, controls addressed by numbers
// that the program chooses, an event queue, two choosers, a pop-up menu, the clipboard, images
// decoded from the program's own data, a polled keyboard, a millisecond clock, tones and the
// taskbar progress indicator. No toolkit type leaks through this interface, so the shell can run
// on the real window or on a scripted stand-in.
//
// Texts are UTF-8 unless a function says UTF-16. A path handed out by the toolkit (a control
// text, a chooser result) is in the file system's byte form, ready for the file layer.
// Geometry is in units of 1/96 inch from the window's inner top-left corner. The Tab key visits
// the controls in the order of their places, top to bottom and left to right within a row,
// whatever the order in which they were created.
//
// Writing a control's text or state from the program raises no event and runs no handler: only
// the user's own actions do.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/taskbar_state.h"

namespace corvane {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class EventType {
  kNone,     // PollEvent only: nothing is pending
  kControl,  // EventControl() names the control, EventKind() what happened to it
  kMenu,     // EventControl() names the chosen menu item
  kClose,    // the user asked to close the window
  kDrop,     // the user dropped one regular file on the window; DroppedPath() names it
};

enum class ControlEvent {
  kLeftClick,
  kRightClick,
  kLeftDoubleClick,
  kRightDoubleClick,
  kContentChanged,
};

enum class EditStyle {
  kPlain,
  kMasked,          // typed characters are hidden
  kReadOnly,        // shown as is, not editable
  kMaskedReadOnly,  // hidden and not editable
};

enum class ButtonStyle {
  kPlain,
  kToggle,       // stays pressed in until clicked again; its state is 1 while pressed
  kLeftAligned,  // caption aligned to the left edge
};

enum class FrameStyle {
  kCaptioned,  // a group frame with the text as its caption
  kSunken,     // a thin sunken edge without caption
};

enum class Key { kEscape };

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // The window: inner size in units, title; centred, minimise only, not resizable.
  virtual void OpenMainWindow(int width, int height, std::string_view title) = 0;
  // Adds one size of the window's icon, from a PNG stored in the program.
  virtual void AddWindowIcon(std::span<const std::uint8_t> png) = 0;

  // Decodes a 24-bit BMP file image held in memory; returns a new image number (> 0) for
  // CreateImage and CreateImageButton, or 0 when the data is not such an image.
  virtual int DecodeBitmap(std::span<const std::uint8_t> bmp) = 0;

  // Control creation. Creating under a number that is in use destroys the old control first; the
  // new one takes its place.
  virtual void CreateLabel(int control, Rect rect, std::string_view text) = 0;
  virtual void CreateEditField(int control, Rect rect, std::string_view text, EditStyle style) = 0;
  virtual void CreateButton(int control, Rect rect, std::string_view text, ButtonStyle style) = 0;
  virtual void CreateImageButton(int control, Rect rect, int image) = 0;
  // Options created one after another form one group: checking one clears the others.
  virtual void CreateOption(int control, Rect rect, std::string_view text) = 0;
  virtual void CreateFrame(int control, Rect rect, std::string_view text, FrameStyle style) = 0;
  // Read-only, word-wrapped, scrollable, without a length limit.
  virtual void CreateLogPane(int control, Rect rect) = 0;
  virtual void CreateProgressBar(int control, Rect rect, int64_t minimum, int64_t maximum) = 0;
  // Horizontal, with tick marks.
  virtual void CreateSlider(int control, Rect rect, int minimum, int maximum) = 0;
  virtual void CreateImage(int control, Rect rect, int image) = 0;
  // Folders only, opened at the folder of `start_path` (the path itself when it is a folder).
  virtual void CreateFolderTree(int control, Rect rect, std::string_view start_path) = 0;
  // Files only, no folders and no parent entry; columns name, size, type, date modified.
  virtual void CreateFileList(int control, Rect rect, std::string_view location) = 0;
  virtual void SetColumnWidth(int control, int column, int width) = 0;

  // Texts. Edit field: its text. Folder tree: the selected folder, ending with "/" ("" with no
  // selection). File list: its folder, ending with "/" ("" when it shows none).
  virtual std::string GetControlText(int control) = 0;
  virtual std::u16string GetControlText16(int control) = 0;
  // Edit field, label: replaces the text. Folder tree: selects that folder (or the folder of that
  // file). File list: "dir/" shows the folder, "pattern" filters it, "dir/pattern" does both, ""
  // empties the list.
  virtual void SetControlText(int control, std::string_view text) = 0;
  virtual void SetControlText16(int control, std::u16string_view text) = 0;
  // Toggle: 1 while pressed. Option: 1 if checked. Slider: its position. File list: the selected
  // line, -1 for none. Progress bar: its value.
  virtual int64_t GetControlState(int control) = 0;
  virtual void SetControlState(int control, int64_t state) = 0;
  virtual void HideControl(int control, bool hide) = 0;
  // Edit field: takes the keyboard with its whole text selected, so that typing replaces it.
  virtual void FocusField(int control) = 0;
  // Log pane: appends a new last line and keeps it in view.
  virtual void AppendLine(int control, std::string_view text) = 0;
  // Log pane: removes any selection.
  virtual void ClearSelection(int control) = 0;
  // File list: the name in the first column of a line; for -1 the first column's title.
  virtual std::string GetListItemText(int control, int item) = 0;
  // The name and the longer description under which assistive technology (a screen reader)
  // announces the control. They belong to the number: a control created again under it keeps
  // them, and they may be given before the control exists.
  virtual void SetAccessibleName(int control, std::string_view name,
                                 std::string_view description) = 0;

  // Events. WaitEvent blocks until an event comes; PollEvent lets the window handle what is
  // pending and returns kNone at once when nothing is queued.
  virtual EventType WaitEvent() = 0;
  virtual EventType PollEvent() = 0;
  virtual int EventControl() const = 0;
  virtual ControlEvent EventKind() const = 0;
  // The path of the file of the last kDrop event handed out, as UTF-16 code units (as the
  // clipboard's text). Folders, several files at once and anything but local files are never
  // dropped: the window refuses them while they are dragged.
  virtual std::u16string DroppedPath() const = 0;
  // Runs `handler` whenever the user changes the folder tree's selected folder, also while a job
  // drains the events; the change is queued as an event as well.
  virtual void BindChangeHandler(int control, std::function<void()> handler) = 0;

  // Pop-up menu: choosing an item queues a menu event with the item number.
  virtual bool CreatePopup(int menu) = 0;
  virtual void AddMenuItem(int menu, int item, std::string_view text) = 0;
  // Opens the menu at the mouse position.
  virtual void ShowPopup(int menu) = 0;

  // Choosers: the full path of the chosen file or folder (a folder ends with "/"), or "" when the
  // user cancels. The file chooser accepts a name typed by hand in an existing folder.
  virtual std::string ChooseFile(std::string_view title, std::string_view start_folder,
                                 std::string_view pattern) = 0;
  virtual std::string ChooseFolder(std::string_view title, std::string_view start_folder) = 0;
  // The folder the choosers start in, ending with "/".
  virtual std::string HomeFolder() = 0;

  // The clipboard's text as UTF-16 code units; "" when it holds no text.
  virtual std::u16string ClipboardText() = 0;

  // Keyboard: a snapshot per job refresh; KeyDown tells whether the key was down at the last
  // snapshot or pressed since the snapshot before it (presses made before WaitEvent handed out
  // the event that started the job do not count).
  virtual void SnapshotKeyboard() = 0;
  virtual bool KeyDown(Key key) = 0;
  // Whether the window received a press of the key since the last snapshot (as above), from the
  // events already handled: asks the system nothing and takes no snapshot.
  virtual bool KeyPressedSinceSnapshot(Key key) = 0;

  // Time and sound. Beep returns when the tone has sounded (at once when there is no sound
  // device).
  virtual int64_t Milliseconds() = 0;
  virtual void DelayMs(int ms) = 0;
  virtual void Beep(int frequency_hz, int duration_ms) = 0;

  // Taskbar progress of the window. Create once at start-up; values are clamped to 0..100.
  // Without an indicator these do nothing.
  virtual void TaskbarCreate() = 0;
  virtual void TaskbarSetState(TaskbarState state) = 0;
  virtual void TaskbarSetValue(int64_t percent) = 0;
};

}  // namespace corvane
