#pragma once
// Rules of the window that do not depend on the toolkit drawing it: each toolkit asks its system
// for the facts (the work area, the current folder) and applies what these functions decide, so
// the Qt and Win32 windows behave alike and the rules are tested once.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/toolkit.h"

namespace corvane {

// The window's command line. The window has no options of its own: its first argument names the
// file it starts with, whatever it looks like (a leading dash included), and the toolkit is given
// none of them. A first argument "--" ends the options, as for any command (scripts and file
// managers put it before a name that could look like an option): the argument after it names the
// file. Arguments after the file are not used.
inline constexpr std::string_view kEndOfOptions = "--";
// The argument that names the start file among those after the program's name; "" for none.
std::string_view StartFileArgument(std::span<const std::string_view> arguments);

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

// The density at which the window's layout is drawn, in pixels per inch of layout units (96 draws
// a unit as a pixel): the display's own `density` (96 at 100 %, 144 at 150 %) where the whole
// window fits its work area at it; otherwise the largest below it at which the window fits, its
// inner size of `inner_width` x `inner_height` units drawn at that density plus the frame that the
// system adds (`frame_width` x `frame_height` pixels, which does not shrink with the layout). The
// density goes no lower than kSmallestDensity: a work area too small even for that gets the window
// at it, placed as PlaceWindow says.
inline constexpr int kLayoutDensity = 96;
inline constexpr int kSmallestDensity = 48;
int FittingDensity(Rect work_area, int inner_width, int inner_height, int frame_width,
                   int frame_height, int density);
// A length in layout units drawn at `density`, in pixels (rounded to the nearest, halves up).
int UnitsToPixels(int units, int density);

// The most characters an edit field holds (a path, a password, a name).
inline constexpr int kEditFieldMaxLength = 1048576;

// How a progress bar with a 64-bit range shows a value on a system bar whose range is an int: a
// range that fits, with one step to spare above its top, is given as it is; a larger one is scaled
// to 0..kScaledMaximum. A range with no room (a job of no or one block gives 0..-1 or 0..0) is
// shown as an empty 0..1 bar, never as a busy one. The value is clamped to the range.
struct BarSteps {
  static constexpr int kScaledMaximum = 1000000;
  int minimum = 0;
  int maximum = 1;
  int position = 0;
  friend bool operator==(const BarSteps&, const BarSteps&) = default;
};
BarSteps ScaleProgress(int64_t minimum, int64_t maximum, int64_t value);

// The taskbar's progress value: a percentage, clamped to 0..100.
int TaskbarPercent(int64_t percent);

// Whether the window takes a drop: exactly one item, a local file that is a regular file (or a
// link to one); folders, several files and anything else are refused while dragged.
bool AcceptsDrop(int item_count, bool local_file, bool regular_file);

// The order in which Tab visits the controls, which is also their stacking from the top: first the
// controls that take the keyboard, by place (top to bottom, then left to right within a row,
// whatever the order of creation); then the controls that only show something (labels, images,
// progress bars), by place; last the frames, below everything they surround. Controls at the same
// place keep the order in which they are given.
enum class TabRole {
  kFocusable,
  kDisplay,
  kFrame,
};
struct TabStop {
  int control = 0;
  Rect place;
  TabRole role = TabRole::kFocusable;
};
// The control numbers in visiting order.
std::vector<int> TabOrder(std::vector<TabStop> stops);

}  // namespace corvane
