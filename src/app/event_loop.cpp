/*
 * Runs the main window's event loop and the handlers that react to its controls. RunEventLoop
 * waits on the toolkit and routes close, menu, control and drop events. Control events go through
 * one of two tables, chosen by whether the rename panel is shown (rename_mode). Each table row
 * pairs a control number and a click condition with a handler and an integer argument, which
 * serves as the index of a key colour. Handlers work on the controls and on ShellState's
 * selected_path, rename_choice and dest_dir. CRYPT and DECRYPT pass ValidateJobRequest before the
 * window's action callbacks run.
 */
#include "app/event_loop.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/controls.h"
#include "app/key_files.h"
#include "app/main_window.h"
#include "app/output_naming.h"
#include "engine/secret.h"
#include "jobs/password_limit.h"
#include "runtime/numbered_files.h"

namespace corvane {

namespace c = controls;

namespace {

// A pasted text of this many UTF-16 code units or more is refused.
constexpr size_t kPasteLimit = 500;

// The action callbacks are std::function objects and may be empty. An unset one is skipped rather
// than called.
void Perform(const std::function<void(MainWindow&)>& action, MainWindow& window) {
  if (action) action(window);
}

void ShowTreeFolderInList(MainWindow& window, int) {
  Toolkit& tk = window.toolkit();
  tk.SetControlText(c::kFileList, tk.GetControlText(c::kFolderTree));
}

void ShowFileMenu(MainWindow& window, int) {
  window.toolkit().ShowPopup(c::kFileMenu);
}

// GetControlState gives the highlighted line, or a negative value when there is none. In that case
// the previous selected_path is shown again unchanged. Otherwise the path is the list's folder
// text followed by the item's name.
void TakeListSelection(MainWindow& window, int) {
  Toolkit& tk = window.toolkit();
  ShellState& state = window.state();
  const int64_t line = tk.GetControlState(c::kFileList);
  if (line >= 0) {
    state.selected_path =
        tk.GetControlText(c::kFileList) + tk.GetListItemText(c::kFileList, static_cast<int>(line));
  }
  ShowChosenPath(window, state.selected_path);
}

void ClearPassword(MainWindow& window, int) {
  window.toolkit().SetControlText(c::kPasswordField, "");
}

// Creates the field again in place with the same text, masked or plain as its toggle now says.
void RecreateField(Toolkit& tk, int field, Rect rect, int toggle, EditStyle masked,
                   EditStyle plain) {
  // The text is read before the field is created again, because the new field starts empty. It is
  // then written back, so switching between masked and plain keeps what was typed.
  const std::u16string text = tk.GetControlText16(field);
  tk.CreateEditField(field, rect, "", tk.GetControlState(toggle) == 1 ? masked : plain);
  tk.SetControlText16(field, text);
}

void TogglePasswordHide(MainWindow& window, int) {
  RecreateField(window.toolkit(), c::kPasswordField, c::kPasswordFieldRect, c::kPasswordHide,
                EditStyle::kMasked, EditStyle::kPlain);
}

// The argument from the table, 0 to 2, indexes kKeyColours. Key fields are read-only whether
// masked or not.
void ToggleKeyHide(MainWindow& window, int colour_index) {
  const KeyColour& colour = kKeyColours[colour_index];
  RecreateField(window.toolkit(), colour.field, colour.field_rect, colour.hide,
                EditStyle::kMaskedReadOnly, EditStyle::kReadOnly);
}

void Crypt(MainWindow& window, int) {
  if (ValidateJobRequest(window, JobKind::kEncryption))
    Perform(window.actions().prepare_encryption, window);
}

void Decrypt(MainWindow& window, int) {
  if (ValidateJobRequest(window, JobKind::kDecryption))
    Perform(window.actions().prepare_decryption, window);
}

void OpenDestination(MainWindow& window, int) {
  ChooseDestination(window);
}

void Paste(MainWindow& window, int) {
  PasteFromClipboard(window);
}

// Back to the list's start-up location: the argument's folder, or the current folder.
void ShowAllFiles(MainWindow& window, int) {
  window.toolkit().SetControlText(c::kFileList, StartListLocation(window.state()));
}

void SliderMoved(MainWindow& window, int) {
  ShowEngineLevel(window);
}

void ChooseKeyRow(MainWindow& window, int colour_index) {
  ChooseKey(window, kKeyColours[colour_index]);
}

void ForgetKeyRow(MainWindow& window, int colour_index) {
  ForgetKey(window, kKeyColours[colour_index]);
}

// The choice is recorded first, then the current job kind's prepare action runs again. If job_kind
// is neither encryption nor decryption, only the choice changes.
void Rename(MainWindow& window, int) {
  ShellState& state = window.state();
  state.rename_choice = RenameChoice::kRename;
  if (state.job_kind == JobKind::kEncryption) Perform(window.actions().prepare_encryption, window);
  if (state.job_kind == JobKind::kDecryption) Perform(window.actions().prepare_decryption, window);
}

// Unlike Rename, this calls the run action directly, with rename_choice set to kCrush.
void Crush(MainWindow& window, int) {
  ShellState& state = window.state();
  state.rename_choice = RenameChoice::kCrush;
  if (state.job_kind == JobKind::kEncryption) Perform(window.actions().run_encryption_job, window);
  if (state.job_kind == JobKind::kDecryption) Perform(window.actions().run_decryption_job, window);
}

// The choice is forgotten too: a later CRYPT or DECRYPT must not reuse a name typed for this one.
void Cancel(MainWindow& window, int) {
  window.state().rename_choice = RenameChoice::kNone;
  RestoreIdle(window);
}

// Every row that matches runs, in table order. A right click on the list therefore opens the menu
// and then takes the selection, because the kAny row also matches. In the key rows, the argument
// 0, 1 or 2 picks red, green or blue in kKeyColours.
constexpr auto kIdleTable = std::to_array<DispatchRow>({
    {c::kFolderTree, Condition::kLeftClick, ShowTreeFolderInList, 0},
    {c::kFileList, Condition::kRightClick, ShowFileMenu, 0},
    {c::kFileList, Condition::kAny, TakeListSelection, 0},
    {c::kPasswordClear, Condition::kAny, ClearPassword, 0},
    {c::kPasswordHide, Condition::kAny, TogglePasswordHide, 0},
    {c::kCryptButton, Condition::kAny, Crypt, 0},
    {c::kDecryptButton, Condition::kAny, Decrypt, 0},
    {c::kDestOpenButton, Condition::kAny, OpenDestination, 0},
    {c::kPasteButton, Condition::kAny, Paste, 0},
    {c::kAllFilesButton, Condition::kAny, ShowAllFiles, 0},
    {c::kEngineSlider, Condition::kAny, SliderMoved, 0},
    {c::kRedKeyHide, Condition::kAny, ToggleKeyHide, 0},
    {c::kGreenKeyHide, Condition::kAny, ToggleKeyHide, 1},
    {c::kBlueKeyHide, Condition::kAny, ToggleKeyHide, 2},
    {c::kRedKeyButton, Condition::kAny, ChooseKeyRow, 0},
    {c::kGreenKeyButton, Condition::kAny, ChooseKeyRow, 1},
    {c::kBlueKeyButton, Condition::kAny, ChooseKeyRow, 2},
    {c::kRedKeyClear, Condition::kAny, ForgetKeyRow, 0},
    {c::kGreenKeyClear, Condition::kAny, ForgetKeyRow, 1},
    {c::kBlueKeyClear, Condition::kAny, ForgetKeyRow, 2},
});

// While the panel is shown, the key rows, the destination, paste, "*.*" and the tree's clicks do
// nothing, although those controls stay enabled. No menu opens on the list either: a right click
// there moves the list's highlight but not the chosen file, so "Supprimer" would delete a file
// other than the one pointed at.
constexpr auto kPanelTable = std::to_array<DispatchRow>({
    {c::kPasswordHide, Condition::kAny, TogglePasswordHide, 0},
    {c::kRenameButton, Condition::kAny, Rename, 0},
    {c::kCrushButton, Condition::kAny, Crush, 0},
    {c::kCancelButton, Condition::kAny, Cancel, 0},
});

// kAny accepts any event kind. The final return covers any value outside the three listed
// conditions.
bool Matches(Condition condition, ControlEvent kind) {
  switch (condition) {
    case Condition::kAny:
      return true;
    case Condition::kLeftClick:
      return kind == ControlEvent::kLeftClick;
    case Condition::kRightClick:
      return kind == ControlEvent::kRightClick;
  }
  return false;
}

}  // namespace

std::span<const DispatchRow> IdleTable() {
  return kIdleTable;
}
std::span<const DispatchRow> PanelTable() {
  return kPanelTable;
}

// The loop returns only when the window closes, and it returns 0. kNone events are passed over.
int RunEventLoop(MainWindow& window) {
  Toolkit& tk = window.toolkit();
  for (;;) {
    switch (tk.WaitEvent()) {
      case EventType::kClose:
        return 0;
      case EventType::kMenu:
        HandleMenuItem(window, tk.EventControl());
        break;
      case EventType::kControl:
        DispatchControlEvent(window, tk.EventControl(), tk.EventKind());
        break;
      case EventType::kDrop:
        HandleDrop(window);
        break;
      case EventType::kNone:
        break;
    }
  }
}

// No row stops the search, so several handlers may run for one event. The engine value is redrawn
// after every control event, even when no row matched.
void DispatchControlEvent(MainWindow& window, int control, ControlEvent kind) {
  const std::span<const DispatchRow> table =
      window.state().rename_mode ? PanelTable() : IdleTable();
  for (const DispatchRow& row : table) {
    if (row.control == control && Matches(row.condition, kind)) row.action(window, row.argument);
  }
  ShowEngineLevel(window);
}

// This deletes whatever selected_path holds at that moment, which is the path last set by the
// list, the tree or a paste.
void HandleMenuItem(MainWindow& window, int item) {
  // No confirmation and no message, whatever the outcome; the list is not refreshed.
  if (item == c::kDeleteItem) DeletePath(window.state().selected_path);
}

// After a folder change, selected_path is the folder itself. The chosen path shown, and a later
// "Supprimer", refer to that folder until a file is picked.
void OnFolderChange(MainWindow& window) {
  Toolkit& tk = window.toolkit();
  ShellState& state = window.state();
  tk.SetControlText(c::kFileList, "");
  state.selected_path = tk.GetControlText(c::kFolderTree);
  tk.SetControlText(c::kFileList, state.selected_path);
  ShowChosenPath(window, state.selected_path);
}

void PasteFromClipboard(MainWindow& window) {
  ChoosePathText(window, window.toolkit().ClipboardText());
}

void HandleDrop(MainWindow& window) {
  // The panel's table ignores the paste button; a drop is ignored there too.
  if (window.state().rename_mode) return;
  ChoosePathText(window, window.toolkit().DroppedPath());
}

// Text of 500 or more UTF-16 units, or text holding any control character such as a newline, is
// dropped without a notice. The path is read back from the field as narrow text, so the tree, the
// list and selected_path all get the field's converted form.
void ChoosePathText(MainWindow& window, std::u16string_view text) {
  Toolkit& tk = window.toolkit();
  if (text.size() >= kPasteLimit) return;
  if (std::any_of(text.begin(), text.end(), [](char16_t unit) { return unit < 32; })) return;
  tk.SetControlText16(c::kFileField, text);
  const std::string path = tk.GetControlText(c::kFileField);
  tk.SetControlText(c::kFolderTree, path);
  tk.SetControlText(c::kFileList, path);
  window.state().selected_path = path;
}

// Checks run in a fixed order: the password and file must be present, the password must suit the
// job kind, and then a destination is needed. Only the first failure posts its notice. Choosing
// the same folder leaves dest_dir empty. Otherwise the non-empty destination field becomes
// dest_dir, and an empty field refuses the job.
bool ValidateJobRequest(MainWindow& window, JobKind kind) {
  Toolkit& tk = window.toolkit();
  ShellState& state = window.state();
  // The password is taken as typed: a password of spaces is not empty.
  const SecretText password = TakeSecret(tk.GetControlText16(c::kPasswordField));
  if (password.empty() || tk.GetControlText(c::kFileField).empty()) {
    window.PostNotice(messages::kEnterFileAndPassword);
    return false;
  }
  // A password the jobs cannot serve is refused before any work.
  if (kind == JobKind::kEncryption ? !PasswordFitsEncryption(password.view())
                                   : !PasswordFitsDecryption(password.view())) {
    window.PostNotice(messages::kPasswordTooLong);
    return false;
  }
  if (tk.GetControlState(c::kSameFolderOption) == 1) {
    state.dest_dir.clear();
    return true;
  }
  std::string dest = tk.GetControlText(c::kDestField);
  if (!dest.empty()) {
    state.dest_dir = std::move(dest);
    return true;
  }
  window.PostNotice(messages::kIndicatePath);
  return false;
}

// The slider's position is written as decimal text: a value of 63 shows as "63".
void ShowEngineLevel(MainWindow& window) {
  Toolkit& tk = window.toolkit();
  tk.SetControlText(c::kEngineValue, std::to_string(tk.GetControlState(c::kEngineSlider)));
}

}  // namespace corvane
