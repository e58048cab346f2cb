/*
 * Gives each control of the main window a name and a description for assistive technology. A fixed
 * table covers the single controls, and a loop covers the three key-colour rows. AccessibleNameOf
 * trims every caption before the toolkit receives it. Controls without a caption of their own
 * reuse the caption of the label beside them. Controls that share a caption, such as Hide and
 * Clear, get the row's trimmed name as their description.
 */
#include "app/accessible_names.h"

#include "app/controls.h"
#include "app/key_files.h"

namespace corvane {

namespace c = controls;

namespace {

// Names of the controls whose caption is a picture or that have none.
constexpr std::string_view kBannerName = "Corvane";
constexpr std::string_view kFolderTreeName = "Folders";
constexpr std::string_view kFileListName = "Files";
constexpr std::string_view kCryptName = "CRYPT";
constexpr std::string_view kDecryptName = "DECRYPT";
constexpr std::string_view kFrenchPaneName = "Français";
constexpr std::string_view kEnglishPaneName = "English";
constexpr std::string_view kPanesDescription = "Messages";
constexpr std::string_view kProgressName = "Progress";
constexpr std::string_view kPasteDescription = "Paste the path of the file";
constexpr std::string_view kAllFilesDescription = "Show every file of the folder";

// One row of the naming table. The caption is trimmed by AccessibleNameOf when it is used. The
// description is passed to the toolkit exactly as given.
struct Naming {
  int control;
  std::string_view caption;      // the name, before AccessibleNameOf
  std::string_view description;  // "" for none
};

}  // namespace

// Trace for "      Red key :": the first non-space is at index 6, which leaves "Red key :".
// Dropping the colon leaves "Red key ", and stripping the trailing spaces gives "Red key". Only
// one trailing colon is removed. An empty caption, or one made only of spaces, gives an empty
// view. The result is a view into the caller's storage.
std::string_view AccessibleNameOf(std::string_view caption) {
  const size_t first = caption.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  caption.remove_prefix(first);
  // The colon goes before the spaces, so "Password :" loses both its ":" and the space before it.
  if (caption.ends_with(':')) caption.remove_suffix(1);
  while (caption.ends_with(' ')) caption.remove_suffix(1);
  return caption;
}

void NameControls(Toolkit& toolkit) {
  // The Hide and Clear buttons of the password row take "Password" as their description. This
  // matches the key rows, where Clear and Hide are described by the key's name.
  const Naming namings[] = {
      {c::kBanner, kBannerName, ""},
      {c::kFolderTree, kFolderTreeName, ""},
      {c::kFileList, kFileListName, ""},
      {c::kFileLabel, c::kFileLabelText, ""},
      {c::kFileField, c::kFileLabelText, ""},
      {c::kPasteButton, c::kPasteButtonText, kPasteDescription},
      {c::kAllFilesButton, c::kAllFilesButtonText, kAllFilesDescription},
      {c::kPasswordFrame, c::kPasswordLabelText, ""},
      {c::kPasswordLabel, c::kPasswordLabelText, ""},
      {c::kPasswordField, c::kPasswordLabelText, ""},
      {c::kPasswordHide, c::kHideText, AccessibleNameOf(c::kPasswordLabelText)},
      {c::kPasswordClear, c::kClearText, AccessibleNameOf(c::kPasswordLabelText)},
      {c::kRenameFrame, c::kRenameLabelText, ""},
      {c::kCrushButton, c::kCrushButtonText, ""},
      {c::kRenameLabel, c::kRenameLabelText, ""},
      {c::kRenameField, c::kRenameLabelText, ""},
      {c::kRenameButton, c::kRenameButtonText, ""},
      {c::kCancelButton, c::kCancelButtonText, ""},
      {c::kCryptButton, kCryptName, ""},
      {c::kDecryptButton, kDecryptName, ""},
      {c::kSameFolderOption, c::kSameFolderOptionText, ""},
      {c::kHereOption, c::kHereOptionText, ""},
      {c::kDestField, c::kHereOptionText, ""},
      {c::kDestOpenButton, c::kDestOpenButtonText, AccessibleNameOf(c::kHereOptionText)},
      {c::kFrenchPane, kFrenchPaneName, kPanesDescription},
      {c::kEnglishPane, kEnglishPaneName, kPanesDescription},
      {c::kEngineFrame, c::kEngineFrameText, ""},
      {c::kEngineSlider, c::kEngineFrameText, ""},
      {c::kEngineValue, c::kEngineFrameText, ""},
      {c::kKeysFrame, c::kKeysFrameText, ""},
      {c::kJobProgress, kProgressName, ""},
  };
  for (const Naming& naming : namings) {
    toolkit.SetAccessibleName(naming.control, AccessibleNameOf(naming.caption), naming.description);
  }
  // For each colour, the button and its field share the button's trimmed text as their name. The
  // clear and hide buttons are named "Clear" and "Hide", and the key's name becomes their
  // description.
  for (const KeyColour& colour : kKeyColours) {
    const std::string_view key = AccessibleNameOf(colour.button_text);
    toolkit.SetAccessibleName(colour.button, key, "");
    toolkit.SetAccessibleName(colour.field, key, "");
    toolkit.SetAccessibleName(colour.clear, AccessibleNameOf(c::kClearText), key);
    toolkit.SetAccessibleName(colour.hide, AccessibleNameOf(c::kHideText), key);
  }
}

}  // namespace corvane
