/*
 * Holds the fixed numbers, places and captions of the main window's controls. The numbers are what
 * the dispatch tables of the event loop and the naming table match on. Because every row whose
 * number matches runs, two controls sharing a number would both react. The menu numbers form a
 * separate space that reuses 2 and 3. Places are Rects of x, y, width and height in 1/96 inch. For
 * example, the banner's 728 by 53 matches the size of its picture. Captions feed AccessibleNameOf,
 * which strips their padding and " :".
 */
#pragma once
// The controls of the main window: their fixed numbers, by which the event loop dispatches, their
// places in units of 1/96 inch from the window's inner corner, and their captions.

#include <string_view>

#include "app/toolkit.h"

namespace corvane::controls {

// The banner ends at x = 10 + 728 = 738, which leaves a margin of 11 units inside the 749-unit
// width. The progress bar ends at y = 776 + 14 = 790, within the height of 798.
inline constexpr int kWindowWidth = 749;
inline constexpr int kWindowHeight = 798;
inline constexpr std::string_view kWindowTitle = "Corvane";

// Numbers.
inline constexpr int kBanner = 0;
// The control numbers fall into groups: 0 to 9, 13 to 24, 100 to 103, 156 to 171 and 200. Each
// number appears only once among the controls.
inline constexpr int kFolderTree = 1;
inline constexpr int kFileList = 2;
inline constexpr int kPasswordFrame = 3;
inline constexpr int kPasswordLabel = 4;
inline constexpr int kPasswordField = 5;
inline constexpr int kPasswordHide = 6;
inline constexpr int kPasswordClear = 7;
inline constexpr int kCryptButton = 8;
inline constexpr int kDecryptButton = 9;
inline constexpr int kSameFolderOption = 13;
inline constexpr int kHereOption = 14;
inline constexpr int kDestField = 15;
inline constexpr int kDestOpenButton = 16;
inline constexpr int kFrenchPane = 17;
inline constexpr int kEnglishPane = 18;
inline constexpr int kCrushButton = 19;
inline constexpr int kRenameLabel = 20;
inline constexpr int kRenameField = 21;
inline constexpr int kRenameButton = 22;
inline constexpr int kCancelButton = 23;
inline constexpr int kRenameFrame = 24;
inline constexpr int kFileField = 100;
inline constexpr int kFileLabel = 101;
inline constexpr int kPasteButton = 102;
inline constexpr int kAllFilesButton = 103;
inline constexpr int kEngineFrame = 156;
inline constexpr int kEngineSlider = 157;
inline constexpr int kEngineValue = 158;
inline constexpr int kKeysFrame = 159;
// The three key buttons come first, numbered 160 to 162. From 163 on, each colour takes three
// numbers in the order field, clear, hide: red 163 to 165, green 166 to 168 and blue 169 to 171.
inline constexpr int kRedKeyButton = 160;
inline constexpr int kGreenKeyButton = 161;
inline constexpr int kBlueKeyButton = 162;
inline constexpr int kRedKeyField = 163;
inline constexpr int kRedKeyClear = 164;
inline constexpr int kRedKeyHide = 165;
inline constexpr int kGreenKeyField = 166;
inline constexpr int kGreenKeyClear = 167;
inline constexpr int kGreenKeyHide = 168;
inline constexpr int kBlueKeyField = 169;
inline constexpr int kBlueKeyClear = 170;
inline constexpr int kBlueKeyHide = 171;
inline constexpr int kJobProgress = 200;

// The file list's pop-up menu and its one item.
inline constexpr int kFileMenu = 2;
// These numbers arrive as menu events, not control events. So kFileMenu = 2 and kDeleteItem = 3 do
// not collide with kFileList and kPasswordFrame. HandleMenuItem acts on kDeleteItem alone.
inline constexpr int kDeleteItem = 3;
inline constexpr std::string_view kDeleteItemText = "Supprimer";

// Places.
inline constexpr Rect kBannerRect{10, 10, 728, 53};
// The tree ends at x = 241, and the list starts at 247 and ends at 737.
inline constexpr Rect kFolderTreeRect{11, 73, 230, 280};
inline constexpr Rect kFileListRect{247, 73, 490, 280};
// The four columns add up to 188 + 80 + 100 + 100 = 468, which is within the list's width of 490.
inline constexpr int kFileListColumnWidths[] = {188, 80, 100, 100};
inline constexpr Rect kFileLabelRect{20, 363, 40, 20};
inline constexpr Rect kFileFieldRect{55, 360, 596, 20};
inline constexpr Rect kPasteButtonRect{659, 360, 43, 20};
inline constexpr Rect kAllFilesButtonRect{708, 360, 25, 20};
inline constexpr Rect kPasswordFrameRect{11, 390, 726, 34};
inline constexpr Rect kPasswordLabelRect{20, 400, 90, 20};
inline constexpr Rect kPasswordFieldRect{88, 396, 555, 20};
inline constexpr Rect kPasswordHideRect{651, 396, 33, 20};
inline constexpr Rect kPasswordClearRect{690, 396, 43, 20};
// The rename panel's frame takes exactly the area of the CRYPT and DECRYPT buttons: y 534 and
// height 80, from x 11 or 12 to about 737. The event loop picks between the panel's table and the
// idle table through rename_mode.
inline constexpr Rect kRenameFrameRect{11, 534, 726, 80};
inline constexpr Rect kCrushButtonRect{552, 564, 167, 20};
inline constexpr Rect kRenameLabelRect{30, 541, 90, 20};
inline constexpr Rect kRenameFieldRect{106, 539, 612, 20};
inline constexpr Rect kRenameButtonRect{30, 564, 514, 44};
inline constexpr Rect kCancelButtonRect{552, 589, 167, 20};
// The two job buttons sit side by side. CRYPT spans 12 to 372, and DECRYPT spans 376 to 736.
inline constexpr Rect kCryptButtonRect{12, 534, 360, 80};
inline constexpr Rect kDecryptButtonRect{376, 534, 360, 80};
inline constexpr Rect kSameFolderOptionRect{16, 430, 252, 20};
inline constexpr Rect kHereOptionRect{16, 451, 142, 20};
inline constexpr Rect kDestFieldRect{160, 451, 522, 20};
inline constexpr Rect kDestOpenButtonRect{690, 451, 43, 20};
// The two message panes meet at x = 16 + 357 = 373, where the English pane starts.
inline constexpr Rect kFrenchPaneRect{16, 479, 357, 49};
inline constexpr Rect kEnglishPaneRect{373, 479, 357, 49};
inline constexpr Rect kEngineFrameRect{14, 617, 722, 44};
inline constexpr Rect kEngineSliderRect{20, 634, 674, 20};
inline constexpr Rect kEngineValueRect{697, 634, 28, 18};
inline constexpr Rect kKeysFrameRect{14, 667, 722, 100};
// The bar sits 621 units below the top of the lower block, which starts at y = 155.
inline constexpr Rect kJobProgressRect{14, 155 + 621, 721, 14};

// The slider's range is 0 to 63. ShowEngineLevel writes its current position into the value box as
// decimal text.
inline constexpr int kEngineMinimum = 0;
inline constexpr int kEngineMaximum = 63;

// Captions.
inline constexpr std::string_view kFileLabelText = "File :";
// AccessibleNameOf turns "File :" into "File" and "Password :" into "Password". Captions without a
// colon, such as "Hide", stay as they are.
inline constexpr std::string_view kPasteButtonText = "Ctrl+V";
inline constexpr std::string_view kAllFilesButtonText = "*.*";
inline constexpr std::string_view kPasswordLabelText = "Password :";
inline constexpr std::string_view kHideText = "Hide";
inline constexpr std::string_view kClearText = "Clear";
inline constexpr std::string_view kCrushButtonText = "Ecraser (crush)";
inline constexpr std::string_view kRenameLabelText = "Renommer :";
inline constexpr std::string_view kRenameButtonText = "Renommer (rename)";
inline constexpr std::string_view kCancelButtonText = "Annuler (cancel)";
inline constexpr std::string_view kSameFolderOptionText =
    "Crypter/Décrypter dans le même répertoire.";
inline constexpr std::string_view kHereOptionText = "Crypter/Décrypter ici :";
inline constexpr std::string_view kDestOpenButtonText = "Open";
inline constexpr std::string_view kEngineFrameText = "Engine :";
inline constexpr std::string_view kKeysFrameText = "Binary keys :";
// This is the same text as the "*.*" button's caption, but it is a separate constant for use as a
// file pattern.
inline constexpr std::string_view kAllFilesPattern = "*.*";

// The destination chooser's title.
inline constexpr std::string_view kDestChooserTitle = "Choisissez un répertoire";

}  // namespace corvane::controls
