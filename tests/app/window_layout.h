#pragma once
// Where every control of the window must be, written out by hand (not taken from the program's
// own constants, so that a moved control is noticed): shared by the window suite, which reads the
// places in units on every toolkit, and the Win32 window's own test of their scaling to the
// display's density.

#include "app/controls.h"
#include "app/toolkit.h"

namespace corvane::testing {

// Every control, where it must be from the window's inner corner (in units of 1/96 inch), and
// its caption where it has one.
struct Placed {
  int control;
  Rect place;
  const char* caption;
};
inline constexpr Placed kLayout[] = {
    {controls::kBanner, {10, 10, 728, 53}, nullptr},
    {controls::kFolderTree, {11, 73, 230, 280}, nullptr},
    {controls::kFileList, {247, 73, 490, 280}, nullptr},
    {controls::kFileLabel, {20, 363, 40, 20}, "File :"},
    {controls::kFileField, {55, 360, 596, 20}, nullptr},
    {controls::kPasteButton, {659, 360, 43, 20}, "Ctrl+V"},
    {controls::kAllFilesButton, {708, 360, 25, 20}, "*.*"},
    {controls::kPasswordFrame, {11, 390, 726, 34}, nullptr},
    {controls::kPasswordLabel, {20, 400, 90, 20}, "Password :"},
    {controls::kPasswordField, {88, 396, 555, 20}, nullptr},
    {controls::kPasswordHide, {651, 396, 33, 20}, "Hide"},
    {controls::kPasswordClear, {690, 396, 43, 20}, "Clear"},
    {controls::kRenameFrame, {11, 534, 726, 80}, nullptr},
    {controls::kCrushButton, {552, 564, 167, 20}, "Ecraser (crush)"},
    {controls::kRenameLabel, {30, 541, 90, 20}, "Renommer :"},
    {controls::kRenameField, {106, 539, 612, 20}, nullptr},
    {controls::kRenameButton, {30, 564, 514, 44}, "Renommer (rename)"},
    {controls::kCancelButton, {552, 589, 167, 20}, "Annuler (cancel)"},
    {controls::kCryptButton, {12, 534, 360, 80}, nullptr},
    {controls::kDecryptButton, {376, 534, 360, 80}, nullptr},
    {controls::kSameFolderOption,
     {16, 430, 252, 20},
     "Crypter/D\u00e9crypter dans le m\u00eame r\u00e9pertoire."},
    {controls::kHereOption, {16, 451, 142, 20}, "Crypter/D\u00e9crypter ici :"},
    {controls::kDestField, {160, 451, 522, 20}, nullptr},
    {controls::kDestOpenButton, {690, 451, 43, 20}, "Open"},
    {controls::kFrenchPane, {16, 479, 357, 49}, nullptr},
    {controls::kEnglishPane, {373, 479, 357, 49}, nullptr},
    {controls::kEngineFrame, {14, 617, 722, 44}, "Engine :"},
    {controls::kEngineSlider, {20, 634, 674, 20}, nullptr},
    {controls::kEngineValue, {697, 634, 28, 18}, "0"},
    {controls::kKeysFrame, {14, 667, 722, 100}, "Binary keys :"},
    {controls::kRedKeyButton, {24, 689, 100, 20}, "      Red key :"},
    {controls::kGreenKeyButton, {24, 713, 100, 20}, "      Green key :"},
    {controls::kBlueKeyButton, {24, 737, 100, 20}, "      Blue key :"},
    {controls::kRedKeyField, {130, 689, 510, 20}, nullptr},
    {controls::kRedKeyClear, {687, 689, 43, 20}, "Clear"},
    {controls::kRedKeyHide, {648, 689, 33, 20}, "Hide"},
    {controls::kGreenKeyField, {130, 713, 510, 20}, nullptr},
    {controls::kGreenKeyClear, {687, 713, 43, 20}, "Clear"},
    {controls::kGreenKeyHide, {648, 713, 33, 20}, "Hide"},
    {controls::kBlueKeyField, {130, 737, 510, 20}, nullptr},
    {controls::kBlueKeyClear, {687, 737, 43, 20}, "Clear"},
    {controls::kBlueKeyHide, {648, 737, 33, 20}, "Hide"},
    {controls::kJobProgress, {14, 776, 721, 14}, nullptr},
};

}  // namespace corvane::testing
