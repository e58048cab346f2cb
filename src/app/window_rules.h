#pragma once
// Rules of the window that do not depend on the toolkit drawing it: each toolkit asks its system
// for the facts (the work area, the current folder) and applies what these functions decide, so
// the Qt and Win32 windows behave alike and the rules are tested once.

#include <string>
#include <string_view>

#include "runtime/toolkit.h"

namespace corvane {

// What a file list location names. "dir/" shows that folder, "dir/pattern" shows it filtered,
// and a bare "pattern" is relative like any path: the current folder, filtered; "" empties the
// list. Separators are the platform's (on Windows "\" and "/").
struct ListLocation {
  bool shows_folder = false;  // false: the list shows nothing
  std::string folder;         // as given, ending with its separator; "" for the current folder
  std::string pattern;        // "" keeps the pattern in force
  friend bool operator==(const ListLocation&, const ListLocation&) = default;
};
ListLocation ReadListLocation(std::string_view location);

// Where a window of `width` x `height` (outer size, title bar and frame included) goes in the
// work area of its monitor (all in the same units, pixels): centred on each axis where it fits,
// otherwise against the work area's left or top edge, so the title bar is always reachable.
// Returns the outer rectangle.
Rect PlaceWindow(Rect work_area, int width, int height);

}  // namespace corvane
