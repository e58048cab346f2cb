#pragma once
// The red, green and blue key files and the destination of the output. A chosen key lives on as
// an open numbered file (2, 3 or 4) until it is cleared, chosen again or the program ends; a key
// counts as present exactly while its number is open.

#include <array>
#include <cstdint>
#include <string_view>

#include "app/controls.h"
#include "app/toolkit.h"
#include "jobs/messages.h"

namespace corvane {

class MainWindow;
struct ShellState;

struct KeyColour {
  int file_number;
  int button;
  int field;
  int clear;
  int hide;
  Rect button_rect;
  Rect field_rect;
  Rect clear_rect;
  Rect hide_rect;
  std::string_view button_text;
  std::string_view chooser_title;
  Notice too_small;
  Notice cannot_open;
};

inline constexpr std::array<KeyColour, 3> kKeyColours = {{
    {2, controls::kRedKeyButton, controls::kRedKeyField, controls::kRedKeyClear,
     controls::kRedKeyHide, Rect{24, 689, 100, 20}, Rect{130, 689, 510, 20}, Rect{687, 689, 43, 20},
     Rect{648, 689, 33, 20}, "      Red key :", "Choose Red key", messages::kRedKeyTooSmall,
     messages::kRedKeyCannotOpen},
    {3, controls::kGreenKeyButton, controls::kGreenKeyField, controls::kGreenKeyClear,
     controls::kGreenKeyHide, Rect{24, 713, 100, 20}, Rect{130, 713, 510, 20},
     Rect{687, 713, 43, 20}, Rect{648, 713, 33, 20}, "      Green key :", "Choose Green key",
     messages::kGreenKeyTooSmall, messages::kGreenKeyCannotOpen},
    {4, controls::kBlueKeyButton, controls::kBlueKeyField, controls::kBlueKeyClear,
     controls::kBlueKeyHide, Rect{24, 737, 100, 20}, Rect{130, 737, 510, 20},
     Rect{687, 737, 43, 20}, Rect{648, 737, 33, 20}, "      Blue key :", "Choose Blue key",
     messages::kBlueKeyTooSmall, messages::kBlueKeyCannotOpen},
}};

// Closes the colour's key, asks for a new one and keeps it open when it is long enough. A file
// below the minimum size is refused with a message and the error tone; a file that cannot be
// opened is refused with a message as well, so the field never shows a key that is not in use.
void ChooseKey(MainWindow& window, const KeyColour& colour);
// Closes the colour's key and empties its field.
void ForgetKey(MainWindow& window, const KeyColour& colour);
// The number of keys open, 0 to 3.
int64_t CountKeys(const ShellState& state);

// Asks for a destination folder; a cancelled chooser empties the field.
void ChooseDestination(MainWindow& window);
// Before a job is prepared, when "Crypter/Décrypter ici :" chose the field's folder: a folder
// typed without a trailing separator gets the platform's one (the field shows it) and is the
// destination of the job. With the same-folder option nothing changes: the output goes next to the
// source.
void NormaliseDestination(MainWindow& window);

}  // namespace corvane
