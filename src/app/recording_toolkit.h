#pragma once
// A scripted toolkit for tests of the shell without a display. It keeps every control as a record
// (kind, place, text, state, visibility, lines), hands out the events that a test queued (each
// may first run a step that plays the user's part, such as typing), answers the choosers from a
// script, and records tones, delays, taskbar calls and the order of the calls that matter.
// When the script runs out, WaitEvent reports a close request, so an event loop always ends.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit.h"
#include "app/toolkit_state.h"
#include "runtime/utf.h"  // the tests type and read UTF-16 texts

namespace corvane {

class RecordingToolkit final : public Toolkit {
 public:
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

  struct Control {
    Kind kind = Kind::kLabel;
    Rect rect;
    std::u16string text;
    int style = 0;  // the EditStyle, ButtonStyle or FrameStyle it was created with
    int64_t state = 0;
    int64_t minimum = 0;
    int64_t maximum = 0;
    int image = 0;
    bool hidden = false;
    int creations = 0;               // how many times it was created under its number
    int group = 0;                   // options: the group it belongs to
    std::vector<std::string> lines;  // log panes
    // File list: its pattern and lines; the folder is `text`.
    std::string pattern;
    std::vector<std::string> items;
  };

  struct ScriptedEvent {
    EventType type = EventType::kControl;
    int control = -1;
    ControlEvent kind = ControlEvent::kLeftClick;
    std::function<void()> before;  // runs just before the event is handed out
  };

  struct ChooserCall {
    std::string title;
    std::string start_folder;
    std::string pattern;
    bool folder = false;
  };

  struct Tone {
    int frequency_hz;
    int duration_ms;
    friend bool operator==(const Tone&, const Tone&) = default;
  };

  // Script.
  void QueueEvent(ScriptedEvent event);
  void QueueClick(int control, std::function<void()> before = {}) {
    QueueEvent({EventType::kControl, control, ControlEvent::kLeftClick, std::move(before)});
  }
  void QueueClose() { QueueEvent({EventType::kClose, -1, ControlEvent::kLeftClick, {}}); }
  // The user drops the file `path` on the window.
  void QueueDrop(std::u16string path, std::function<void()> before = {});
  // The next chooser returns this path ("" for a cancelled chooser).
  void AnswerChooser(std::string path) { chooser_answers_.push_back(std::move(path)); }
  void set_clipboard(std::u16string text) { clipboard_ = std::move(text); }
  void set_escape_down(bool down) { escape_down_ = down; }
  // The time that passes on the clock at each reading of it (none by default: the clock moves
  // only with the delays and tones).
  void set_clock_step_ms(int64_t ms) { clock_step_ms_ = ms; }

  // The user's part.
  void UserTypes(int control, std::u16string text) { controls_[control].text = std::move(text); }
  void UserSetsState(int control, int64_t state) { controls_[control].state = state; }
  // Selects a folder in the tree as the user would: the change handler runs.
  void UserSelectsFolder(const std::string& folder);
  // The system tells the file lists that their folders changed: each reads its folder again
  // (every file, by name; the pattern is not applied) and keeps its selected name selected, as a
  // real list does on its own, raising no event.
  void ReadListedFolders();

  // What happened.
  bool Has(int control) const { return controls_.count(control) != 0; }
  const Control& control(int number) const { return controls_.at(number); }
  Control& mutable_control(int number) { return controls_[number]; }
  std::string Text(int number) const;
  const std::vector<int>& creation_order() const { return creation_order_; }
  const std::vector<Tone>& tones() const { return tones_; }
  // The edit field last given the keyboard (its text selected), 0 for none.
  int focused_field() const { return focused_field_; }
  const std::vector<ChooserCall>& chooser_calls() const { return chooser_calls_; }
  const std::vector<int>& shown_popups() const { return shown_popups_; }
  const std::vector<std::pair<std::string, int64_t>>& taskbar_calls() const {
    return taskbar_calls_;
  }
  // "append:<control>:<text>" and "clear:<control>" entries, in call order.
  const std::vector<std::string>& pane_calls() const { return pane_calls_; }
  const std::vector<int>& delays() const { return delays_; }
  int window_width() const { return window_width_; }
  int window_height() const { return window_height_; }
  const std::string& window_title() const { return window_title_; }
  int icon_count() const { return icon_count_; }
  bool taskbar_created() const { return taskbar_created_; }
  std::optional<std::string> menu_item_text(int menu, int item) const;
  // The accessible name and description given for a control number ("" for none).
  std::string AccessibleName(int number) const;
  std::string AccessibleDescription(int number) const;

  // Toolkit.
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
  std::string HomeFolder() override { return "/home/user/"; }
  std::u16string ClipboardText() override { return clipboard_; }
  void SnapshotKeyboard() override { escape_.Snapshot(escape_down_); }
  bool KeyDown(Key key) override { return key == Key::kEscape && escape_.down(); }
  bool KeyPressedSinceSnapshot(Key key) override {
    return key == Key::kEscape && escape_.pressed();
  }
  int64_t Milliseconds() override { return clock_ms_ += clock_step_ms_; }
  void DelayMs(int ms) override;
  void Beep(int frequency_hz, int duration_ms) override;
  void TaskbarCreate() override;
  void TaskbarSetState(TaskbarState state) override;
  void TaskbarSetValue(int64_t percent) override;

  std::vector<int> column_widths;
  // Runs after every SetControlState, with the control and its new state: a look at the window
  // while a job moves its progress bar.
  std::function<void(int control, int64_t state)> on_set_state;

 private:
  Control& Create(int control, Kind kind, Rect rect);
  std::string NextAnswer();

  std::map<int, Control> controls_;
  std::vector<int> creation_order_;
  // The script: the queued events, and beside each the step that runs before it is handed out.
  EventQueue events_;
  std::deque<std::function<void()>> befores_;
  AccessibleTexts accessible_texts_;
  std::deque<std::string> chooser_answers_;
  std::vector<ChooserCall> chooser_calls_;
  std::map<int, std::function<void()>> change_handlers_;
  std::map<int, std::map<int, std::string>> menus_;
  std::vector<int> shown_popups_;
  std::vector<Tone> tones_;
  int focused_field_ = 0;
  std::vector<int> delays_;
  std::vector<std::pair<std::string, int64_t>> taskbar_calls_;
  std::vector<std::string> pane_calls_;
  std::u16string clipboard_;
  bool escape_down_ = false;
  EscapeState escape_;
  int64_t clock_ms_ = 1000;
  int64_t clock_step_ms_ = 0;
  int images_ = 0;
  OptionGroups option_groups_;
  int window_width_ = 0;
  int window_height_ = 0;
  std::string window_title_;
  int icon_count_ = 0;
  bool taskbar_created_ = false;
};

}  // namespace corvane
