/*
 * Builds the single window and its start-up state. The constructor turns the first command-line
 * argument into a start folder and file, binds the four job actions and builds the random table;
 * Open then creates every control in a fixed order. ArgumentPath cleans the argument,
 * SplitAtLastSeparator divides it, and StartListLocation and ShowChosenPath use the parts.
 * PostNotice and ErrorBeep are how the key choosers and the preparations report problems.
 */
#include "app/main_window.h"

#include <algorithm>
#include <string>

#include "app/accessible_names.h"
#include "app/controls.h"
#include "app/embedded_images.h"
#include "app/event_loop.h"
#include "app/key_files.h"
#include "app/output_naming.h"
#include "jobs/naming.h"
#include "runtime/paths.h"
#include "runtime/utf.h"

namespace corvane {

namespace c = controls;

SplitPath SplitAtLastSeparator(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && !paths::IsSeparator(path[end - 1])) --end;
  return {std::string(path.substr(0, end)), std::string(path.substr(end))};
}

std::string ArgumentPath(std::string_view argument) {
  std::string path(argument);
  // The quotes are kept when the path exists with them. Otherwise every double quote is dropped,
  // wherever it stands, so "\"my file.txt\"" becomes my file.txt.
  if (path.find('"') == std::string::npos || OutputExists(path)) return path;
  path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
  return path;
}

void ShowChosenPath(MainWindow& window, std::string_view path) {
  window.toolkit().SetControlText(c::kFileField, path);
  std::u16string text;
  // The decoded text is thrown away; decoding only tests whether the name is UTF-8. The field gets
  // the path either way.
  if (!DecodeUtf8(path, text)) window.PostNotice(messages::kNameNotText);
}

std::string StartListLocation(const ShellState& state) {
  // With an empty start_dir, this is the bare pattern.
  return state.start_dir + std::string(c::kAllFilesPattern);
}

// The object can be neither copied nor moved, so the `this` captured by the folder-change handler
// in Open always names this window.
MainWindow::MainWindow(Toolkit& toolkit, std::string_view first_argument)
    : toolkit_(toolkit),
      actions_{PrepareEncryption, PrepareDecryption, RunEncryptionJobFromPanel,
               RunDecryptionJobFromPanel} {
  // An empty argument splits into an empty folder and an empty file.
  SplitPath start = SplitAtLastSeparator(ArgumentPath(first_argument));
  state_.start_dir = std::move(start.folder);
  state_.start_file = std::move(start.file);
  // The first reading starts the clock; its value is not needed.
  toolkit_.Milliseconds();
  state_.random_table = RandomTable::Build(state_.generator);
  state_.min_key_size = kMinKeySize;
  state_.rename_mode = false;
  state_.rename_choice = RenameChoice::kNone;
}

void MainWindow::Open() {
  toolkit_.OpenMainWindow(c::kWindowWidth, c::kWindowHeight, c::kWindowTitle);
  NameControls(toolkit_);
  for (std::span<const uint8_t> icon : images::AppIcons()) toolkit_.AddWindowIcon(icon);

  toolkit_.CreateImage(c::kBanner, c::kBannerRect, toolkit_.DecodeBitmap(images::Banner()));

  // The window works without its menu if the toolkit cannot make one.
  if (toolkit_.CreatePopup(c::kFileMenu)) {
    toolkit_.AddMenuItem(c::kFileMenu, c::kDeleteItem, c::kDeleteItemText);
  }

  // The start path is joined again from its split parts, so the tree opens at the argument's file,
  // or at the current folder when there is no argument.
  state_.selected_path = state_.start_dir + state_.start_file;
  toolkit_.CreateFolderTree(c::kFolderTree, c::kFolderTreeRect, state_.selected_path);
  toolkit_.CreateFileList(c::kFileList, c::kFileListRect, StartListLocation(state_));
  // The file list has four columns, sized from kFileListColumnWidths.
  for (int column = 0; column < 4; ++column) {
    toolkit_.SetColumnWidth(c::kFileList, column, c::kFileListColumnWidths[column]);
  }

  toolkit_.CreateLabel(c::kFileLabel, c::kFileLabelRect, c::kFileLabelText);
  toolkit_.CreateEditField(c::kFileField, c::kFileFieldRect, "", EditStyle::kPlain);
  toolkit_.CreateButton(c::kPasteButton, c::kPasteButtonRect, c::kPasteButtonText,
                        ButtonStyle::kPlain);
  toolkit_.CreateButton(c::kAllFilesButton, c::kAllFilesButtonRect, c::kAllFilesButtonText,
                        ButtonStyle::kPlain);
  CreatePasswordRow();
  // The panel is created here but stays hidden until ShowRenamePanel.
  CreateRenamePanel();

  toolkit_.CreateImageButton(c::kCryptButton, c::kCryptButtonRect,
                             toolkit_.DecodeBitmap(images::CryptFace()));
  toolkit_.CreateImageButton(c::kDecryptButton, c::kDecryptButtonRect,
                             toolkit_.DecodeBitmap(images::DecryptFace()));

  CreateDestinationRow();
  CreatePanes();
  CreateEngineRow();
  CreateKeyRows();

  // The handler is bound only after the tree, the list and the file field exist, because a folder
  // change updates all three.
  toolkit_.BindChangeHandler(c::kFolderTree, [this] { OnFolderChange(*this); });
  // This must come after CreatePanes: a name that is not UTF-8 is reported through PostNotice,
  // which writes to both panes.
  ShowChosenPath(*this, state_.start_dir + state_.start_file);
  toolkit_.CreateProgressBar(c::kJobProgress, c::kJobProgressRect, 0, 100);
  toolkit_.TaskbarCreate();
}

void MainWindow::CreatePasswordRow() {
  toolkit_.CreateFrame(c::kPasswordFrame, c::kPasswordFrameRect, "", FrameStyle::kSunken);
  toolkit_.CreateLabel(c::kPasswordLabel, c::kPasswordLabelRect, c::kPasswordLabelText);
  toolkit_.CreateEditField(c::kPasswordField, c::kPasswordFieldRect, "", EditStyle::kMasked);
  toolkit_.CreateButton(c::kPasswordHide, c::kPasswordHideRect, c::kHideText, ButtonStyle::kToggle);
  toolkit_.CreateButton(c::kPasswordClear, c::kPasswordClearRect, c::kClearText,
                        ButtonStyle::kPlain);
}

void MainWindow::CreateRenamePanel() {
  toolkit_.CreateFrame(c::kRenameFrame, c::kRenameFrameRect, "", FrameStyle::kSunken);
  toolkit_.CreateButton(c::kCrushButton, c::kCrushButtonRect, c::kCrushButtonText,
                        ButtonStyle::kPlain);
  toolkit_.CreateLabel(c::kRenameLabel, c::kRenameLabelRect, c::kRenameLabelText);
  toolkit_.CreateEditField(c::kRenameField, c::kRenameFieldRect, "", EditStyle::kPlain);
  toolkit_.CreateButton(c::kRenameButton, c::kRenameButtonRect, c::kRenameButtonText,
                        ButtonStyle::kPlain);
  toolkit_.CreateButton(c::kCancelButton, c::kCancelButtonRect, c::kCancelButtonText,
                        ButtonStyle::kPlain);
  // This loop depends on every panel control's id lying between kCrushButton and kRenameFrame.
  // ShowRenamePanel and RestoreIdle walk the same range, so a new panel control needs an id inside
  // it.
  for (int control = c::kCrushButton; control <= c::kRenameFrame; ++control) {
    toolkit_.HideControl(control, true);
  }
}

void MainWindow::CreateDestinationRow() {
  toolkit_.CreateOption(c::kSameFolderOption, c::kSameFolderOptionRect, c::kSameFolderOptionText);
  toolkit_.CreateOption(c::kHereOption, c::kHereOptionRect, c::kHereOptionText);
  // Output next to the source is the choice at start-up; the destination field is then left
  // unused.
  toolkit_.SetControlState(c::kSameFolderOption, 1);
  toolkit_.CreateEditField(c::kDestField, c::kDestFieldRect, "", EditStyle::kPlain);
  toolkit_.CreateButton(c::kDestOpenButton, c::kDestOpenButtonRect, c::kDestOpenButtonText,
                        ButtonStyle::kPlain);
}

void MainWindow::CreatePanes() {
  const std::string_view french[] = {messages::kProductLine, messages::kCreditLine,
                                     messages::kChooseFile.french};
  const std::string_view english[] = {messages::kProductLine, messages::kCreditLine,
                                      messages::kChooseFile.english};
  toolkit_.CreateLogPane(c::kFrenchPane, c::kFrenchPaneRect);
  for (std::string_view line : french) {
    toolkit_.AppendLine(c::kFrenchPane, line);
    // Each line is unselected as it is appended, the same way PostNotice does it.
    toolkit_.ClearSelection(c::kFrenchPane);
  }
  toolkit_.CreateLogPane(c::kEnglishPane, c::kEnglishPaneRect);
  for (std::string_view line : english) {
    toolkit_.AppendLine(c::kEnglishPane, line);
    toolkit_.ClearSelection(c::kEnglishPane);
  }
}

void MainWindow::CreateEngineRow() {
  toolkit_.CreateFrame(c::kEngineFrame, c::kEngineFrameRect, c::kEngineFrameText,
                       FrameStyle::kCaptioned);
  toolkit_.CreateSlider(c::kEngineSlider, c::kEngineSliderRect, c::kEngineMinimum,
                        c::kEngineMaximum);
  toolkit_.CreateEditField(c::kEngineValue, c::kEngineValueRect, "", EditStyle::kPlain);
  // This needs both the slider and the value field, so it runs only after they are created.
  ShowEngineLevel(*this);
}

void MainWindow::CreateKeyRows() {
  toolkit_.CreateFrame(c::kKeysFrame, c::kKeysFrameRect, c::kKeysFrameText, FrameStyle::kCaptioned);
  for (const KeyColour& colour : kKeyColours) {
    toolkit_.CreateButton(colour.button, colour.button_rect, colour.button_text,
                          ButtonStyle::kLeftAligned);
  }
  for (const KeyColour& colour : kKeyColours) {
    toolkit_.CreateEditField(colour.field, colour.field_rect, "", EditStyle::kMaskedReadOnly);
    toolkit_.CreateButton(colour.clear, colour.clear_rect, c::kClearText, ButtonStyle::kPlain);
    toolkit_.CreateButton(colour.hide, colour.hide_rect, c::kHideText, ButtonStyle::kToggle);
  }
  // Every Hide toggle, the password's included, starts in state 1. This happens only once all of
  // them exist.
  toolkit_.SetControlState(c::kPasswordHide, 1);
  for (const KeyColour& colour : kKeyColours) toolkit_.SetControlState(colour.hide, 1);
}

int MainWindow::Run() {
  return RunEventLoop(*this);
}

void MainWindow::PostNotice(std::string_view french, std::string_view english) {
  toolkit_.AppendLine(c::kFrenchPane, french);
  toolkit_.ClearSelection(c::kFrenchPane);
  toolkit_.AppendLine(c::kEnglishPane, english);
  toolkit_.ClearSelection(c::kEnglishPane);
}

void MainWindow::ErrorBeep() {
  toolkit_.Beep(500, 100);
  toolkit_.Beep(1500, 200);
}

}  // namespace corvane
