/*
 * Implements the toolkit without any window: controls live in a map keyed by number, and calls are
 * recorded instead of drawn. Events come from a script. QueueEvent and QueueDrop push an event
 * together with a matching `before` callback, and WaitEvent pops both and runs the callback before
 * returning the event type. File lists read the real folder only when ReadListedFolders is called.
 * Choosers answer from a queue of prepared answers, and DelayMs and Beep only advance a counted
 * clock. Chooser, pane, taskbar, tone and popup calls are kept in lists for later checks.
 */
#include "app/recording_toolkit.h"

#include <algorithm>
#include <filesystem>

#include "app/window_rules.h"
#include "runtime/paths.h"

namespace corvane {

namespace {

// Returns the working folder with a trailing separator, or an empty string when it cannot be read.
std::string CurrentFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  if (!folder.empty() && !paths::IsSeparator(folder.back())) folder.push_back(paths::Separator());
  return folder;
}

// Keeps everything up to and including the last '/': "/a/b/c.txt" gives "/a/b/", and a path with
// no slash gives "".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Re-creating a number resets every field except the count of creations; creating control 5 twice
// leaves creations at 2. Each call also appends to creation_order_, repeats included.
RecordingToolkit::Control& RecordingToolkit::Create(int number, Kind kind, Rect rect) {
  const int creations = controls_.count(number) != 0 ? controls_[number].creations : 0;
  Control& control = controls_[number];
  control = Control{};
  control.kind = kind;
  control.rect = rect;
  control.creations = creations + 1;
  control.group = option_groups_.Created(kind == Kind::kOption).group;
  creation_order_.push_back(number);
  return control;
}

// events_ and befores_ grow in step, and WaitEvent pops one from each, so both must be pushed
// together.
void RecordingToolkit::QueueEvent(ScriptedEvent event) {
  events_.Push({event.type, event.control, event.kind});
  befores_.push_back(std::move(event.before));
}

void RecordingToolkit::QueueDrop(std::u16string path, std::function<void()> before) {
  events_.PushDrop(std::move(path));
  befores_.push_back(std::move(before));
}

void RecordingToolkit::UserSelectsFolder(const std::string& folder) {
  // Only control 1 is set, and only the handler bound to number 1 runs.
  controls_[1].text = Utf8ToUtf16(folder);
  for (auto& [number, handler] : change_handlers_) {
    if (number == 1 && handler) handler();
  }
}

// For each file list that shows a folder, relists its regular files sorted by name and keeps the
// selection by name. For example, with {"a","c"} and "c" selected at 1, adding "b" gives
// {"a","b","c"} and moves the selection to 2. If the name is gone, or nothing was selected, the
// state becomes -1.
void RecordingToolkit::ReadListedFolders() {
  for (auto& [number, control] : controls_) {
    if (control.kind != Kind::kFileList || control.text.empty()) continue;
    const std::string selected = GetListItemText(number, static_cast<int>(control.state));
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entry(Utf16ToUtf8(control.text), error);
    // An error while iterating ends the listing, and the names found so far are kept.
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
      if (entry->is_regular_file(error)) names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const auto found = std::find(names.begin(), names.end(), selected);
    control.state = control.state < 0 || found == names.end() ? -1 : found - names.begin();
    control.items = std::move(names);
  }
}

std::string RecordingToolkit::Text(int number) const {
  auto found = controls_.find(number);
  return found == controls_.end() ? std::string() : Utf16ToUtf8(found->second.text);
}

// Returns nullopt when either the menu or the item is missing.
std::optional<std::string> RecordingToolkit::menu_item_text(int menu, int item) const {
  auto found = menus_.find(menu);
  if (found == menus_.end()) return std::nullopt;
  auto entry = found->second.find(item);
  if (entry == found->second.end()) return std::nullopt;
  return entry->second;
}

void RecordingToolkit::OpenMainWindow(int width, int height, std::string_view title) {
  window_width_ = width;
  window_height_ = height;
  window_title_ = std::string(title);
}

void RecordingToolkit::AddWindowIcon(std::span<const std::uint8_t> png) {
  if (!png.empty()) ++icon_count_;
}

// Images are numbered from 1 in order of accepted bitmaps; 0 means the data was refused.
int RecordingToolkit::DecodeBitmap(std::span<const std::uint8_t> bmp) {
  if (!IsBitmap24(bmp)) return 0;
  return ++images_;
}

void RecordingToolkit::CreateLabel(int number, Rect rect, std::string_view text) {
  Create(number, Kind::kLabel, rect).text = Utf8ToUtf16(text);
}

void RecordingToolkit::CreateEditField(int number, Rect rect, std::string_view text,
                                       EditStyle style) {
  Control& control = Create(number, Kind::kEditField, rect);
  control.text = Utf8ToUtf16(text);
  control.style = static_cast<int>(style);
}

void RecordingToolkit::CreateButton(int number, Rect rect, std::string_view text,
                                    ButtonStyle style) {
  Control& control = Create(number, Kind::kButton, rect);
  control.text = Utf8ToUtf16(text);
  control.style = static_cast<int>(style);
}

void RecordingToolkit::CreateImageButton(int number, Rect rect, int image) {
  Create(number, Kind::kImageButton, rect).image = image;
}

void RecordingToolkit::CreateOption(int number, Rect rect, std::string_view text) {
  Create(number, Kind::kOption, rect).text = Utf8ToUtf16(text);
}

void RecordingToolkit::CreateFrame(int number, Rect rect, std::string_view text, FrameStyle style) {
  Control& control = Create(number, Kind::kFrame, rect);
  control.text = Utf8ToUtf16(text);
  control.style = static_cast<int>(style);
}

void RecordingToolkit::CreateLogPane(int number, Rect rect) {
  Create(number, Kind::kLogPane, rect);
}

void RecordingToolkit::CreateProgressBar(int number, Rect rect, int64_t minimum, int64_t maximum) {
  Control& control = Create(number, Kind::kProgressBar, rect);
  control.minimum = minimum;
  control.maximum = maximum;
  control.state = minimum;
}

void RecordingToolkit::CreateSlider(int number, Rect rect, int minimum, int maximum) {
  Control& control = Create(number, Kind::kSlider, rect);
  control.minimum = minimum;
  control.maximum = maximum;
  control.state = minimum;
}

void RecordingToolkit::CreateImage(int number, Rect rect, int image) {
  Create(number, Kind::kImage, rect).image = image;
}

void RecordingToolkit::CreateFolderTree(int number, Rect rect, std::string_view start_path) {
  const std::string path(start_path);
  // A folder tree keeps only the folder part of its path: "/home/a/file" gives "/home/a/", and a
  // path ending in '/' stays as it is.
  Create(number, Kind::kFolderTree, rect).text =
      Utf8ToUtf16(!path.empty() && path.back() == '/' ? path : FolderOf(path));
}

void RecordingToolkit::CreateFileList(int number, Rect rect, std::string_view location) {
  Create(number, Kind::kFileList, rect);
  // The control must exist before SetControlText is called, because unknown numbers are ignored
  // there; a state of -1 means nothing is selected.
  SetControlText(number, location);
  controls_[number].state = -1;
}

// The control number is ignored: all columns share one vector, which grows with zeros as needed.
void RecordingToolkit::SetColumnWidth(int, int column, int width) {
  if (column >= static_cast<int>(column_widths.size())) column_widths.resize(column + 1);
  column_widths[column] = width;
}

std::string RecordingToolkit::GetControlText(int number) {
  return Utf16ToUtf8(GetControlText16(number));
}

std::u16string RecordingToolkit::GetControlText16(int number) {
  auto found = controls_.find(number);
  return found == controls_.end() ? std::u16string() : found->second.text;
}

void RecordingToolkit::SetControlText(int number, std::string_view text) {
  SetControlText16(number, Utf8ToUtf16(text));
}

void RecordingToolkit::SetControlText16(int number, std::u16string_view text) {
  auto found = controls_.find(number);
  if (found == controls_.end()) return;
  Control& control = found->second;
  // A file list's text is parsed as a location, and the selection is reset. A location with no
  // folder clears the text and the items. An empty folder means the working folder, and a pattern
  // replaces the old one only when it is not empty.
  if (control.kind == Kind::kFileList) {
    const ListLocation location = ReadListLocation(Utf16ToUtf8(text));
    control.state = -1;
    if (!location.shows_folder) {
      control.text.clear();
      control.items.clear();
      return;
    }
    control.text = Utf8ToUtf16(location.folder.empty() ? CurrentFolder() : location.folder);
    if (!location.pattern.empty()) control.pattern = location.pattern;
    return;
  }
  if (control.kind == Kind::kFolderTree) {
    const std::string path = Utf16ToUtf8(text);
    control.text = Utf8ToUtf16(!path.empty() && path.back() == '/' ? path : FolderOf(path));
    return;
  }
  control.text = std::u16string(text);
}

int64_t RecordingToolkit::GetControlState(int number) {
  auto found = controls_.find(number);
  return found == controls_.end() ? 0 : found->second.state;
}

void RecordingToolkit::SetControlState(int number, int64_t state) {
  auto found = controls_.find(number);
  if (found == controls_.end()) return;
  found->second.state = state;
  // A slider's state is clamped to its range: with a range of 0..10, setting 15 stores 10.
  if (found->second.kind == Kind::kSlider) {
    found->second.state = std::clamp(state, found->second.minimum, found->second.maximum);
  }
  // Setting an option to 1 clears every other option in its group; setting 0 leaves the others
  // alone.
  if (found->second.kind == Kind::kOption && state == 1) {
    for (auto& [other_number, other] : controls_) {
      if (other_number != number && other.kind == Kind::kOption &&
          other.group == found->second.group) {
        other.state = 0;
      }
    }
  }
  // The callback receives the state as requested, not the clamped one, and is called only for
  // known controls.
  if (on_set_state) on_set_state(number, state);
}

void RecordingToolkit::HideControl(int number, bool hide) {
  auto found = controls_.find(number);
  if (found != controls_.end()) found->second.hidden = hide;
}

void RecordingToolkit::FocusField(int number) {
  if (Has(number)) focused_field_ = number;
}

void RecordingToolkit::AppendLine(int number, std::string_view text) {
  // The call is logged even for an unknown number, but the line is kept only on a known control.
  pane_calls_.push_back("append:" + std::to_string(number) + ":" + std::string(text));
  auto found = controls_.find(number);
  if (found != controls_.end()) found->second.lines.emplace_back(text);
}

void RecordingToolkit::ClearSelection(int number) {
  pane_calls_.push_back("clear:" + std::to_string(number));
}

std::string RecordingToolkit::GetListItemText(int number, int item) {
  auto found = controls_.find(number);
  if (found == controls_.end()) return {};
  // For a known control, a negative item gives the column title "Name".
  if (item < 0) return "Name";
  const auto& items = found->second.items;
  return item < static_cast<int>(items.size()) ? items[static_cast<size_t>(item)] : std::string();
}

void RecordingToolkit::SetAccessibleName(int number, std::string_view name,
                                         std::string_view description) {
  accessible_texts_.Set(number, name, description);
}

std::string RecordingToolkit::AccessibleName(int number) const {
  const AccessibleTexts::Text* text = accessible_texts_.Find(number);
  return text == nullptr ? std::string() : text->name;
}

std::string RecordingToolkit::AccessibleDescription(int number) const {
  const AccessibleTexts::Text* text = accessible_texts_.Find(number);
  return text == nullptr ? std::string() : text->description;
}

EventType RecordingToolkit::WaitEvent() {
  // When the script has run out, QueueClose runs first so that Pop always has an event to return.
  if (events_.empty()) QueueClose();
  const EventType type = events_.Pop();
  const std::function<void()> before = std::move(befores_.front());
  befores_.pop_front();
  // A job that this event starts looks only at Escape presses from now on.
  escape_.ForgetPresses();
  // The callback runs after the event is popped and old Escape presses are forgotten, so anything
  // it changes is seen by the handling of this event.
  if (before) before();
  return type;
}

EventType RecordingToolkit::PollEvent() {
  // Events queued for a job's drain are handed out and discarded by the caller.
  if (events_.empty()) return EventType::kNone;
  return WaitEvent();
}

void RecordingToolkit::BindChangeHandler(int number, std::function<void()> handler) {
  change_handlers_[number] = std::move(handler);
}

bool RecordingToolkit::CreatePopup(int menu) {
  // operator[] creates an empty menu, and creation always succeeds.
  menus_[menu];
  return true;
}

void RecordingToolkit::AddMenuItem(int menu, int item, std::string_view text) {
  menus_[menu][item] = std::string(text);
}

void RecordingToolkit::ShowPopup(int menu) {
  shown_popups_.push_back(menu);
}

std::string RecordingToolkit::NextAnswer() {
  // When no prepared answers remain, the chooser returns an empty string.
  if (chooser_answers_.empty()) return {};
  std::string answer = std::move(chooser_answers_.front());
  chooser_answers_.pop_front();
  return answer;
}

std::string RecordingToolkit::ChooseFile(std::string_view title, std::string_view start_folder,
                                         std::string_view pattern) {
  chooser_calls_.push_back(
      {std::string(title), std::string(start_folder), std::string(pattern), false});
  return NextAnswer();
}

std::string RecordingToolkit::ChooseFolder(std::string_view title, std::string_view start_folder) {
  chooser_calls_.push_back({std::string(title), std::string(start_folder), "", true});
  return NextAnswer();
}

void RecordingToolkit::DelayMs(int ms) {
  delays_.push_back(ms);
  // The clock only advances; Beep adds each tone's duration to it as well.
  clock_ms_ += ms;
}

void RecordingToolkit::Beep(int frequency_hz, int duration_ms) {
  tones_.push_back({frequency_hz, duration_ms});
  clock_ms_ += duration_ms;
}

void RecordingToolkit::TaskbarCreate() {
  taskbar_created_ = true;
  taskbar_calls_.emplace_back("create", 0);
}

void RecordingToolkit::TaskbarSetState(TaskbarState state) {
  taskbar_calls_.emplace_back("state", static_cast<int64_t>(state));
}

void RecordingToolkit::TaskbarSetValue(int64_t percent) {
  // The percent is logged after TaskbarPercent clamps it, so the log holds the value that would be
  // shown.
  taskbar_calls_.emplace_back("value", TaskbarPercent(percent));
}

}  // namespace corvane
