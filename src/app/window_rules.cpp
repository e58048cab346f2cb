/*
 * Carries out the window rules as plain computations on the facts a toolkit passes in: nothing
 * here touches a window or the system. Lengths are pixels, except where UnitsToPixels and
 * FittingDensity turn layout units into pixels at a density.
 */
#include "app/window_rules.h"

#include <algorithm>
#include <climits>
#include <tuple>

#include "runtime/paths.h"

namespace corvane {

std::string_view StartFileArgument(std::span<const std::string_view> arguments) {
  // Only one leading "--" is dropped: {"--", "-x"} gives "-x", {"--"} gives "", and {"--", "--"}
  // gives "--" as the file.
  if (!arguments.empty() && arguments.front() == kEndOfOptions) arguments = arguments.subspan(1);
  return arguments.empty() ? std::string_view{} : arguments.front();
}

ListLocation ReadListLocation(std::string_view location) {
  if (location.empty()) return {};
  // The name starts just after the last separator: "C:\dir\*.txt" gives folder "C:\dir\" and
  // pattern "*.txt", "dir\" an empty pattern, and "*.txt" an empty folder.
  size_t name = location.size();
  while (name > 0 && !paths::IsSeparator(location[name - 1])) --name;
  return {true, std::string(location.substr(0, name)), std::string(location.substr(name))};
}

namespace {

int PlaceOnAxis(int area_start, int area_length, int length) {
  // A window as long as the area or longer starts at the area's edge, so any overhang is on the
  // right or bottom only.
  if (length >= area_length) return area_start;
  // An area at 0 of length 1000 and a window of 600 gives 200.
  return area_start + (area_length - length) / 2;
}

}  // namespace

Rect PlaceWindow(Rect work_area, int width, int height) {
  return {PlaceOnAxis(work_area.x, work_area.width, width),
          PlaceOnAxis(work_area.y, work_area.height, height), width, height};
}

int UnitsToPixels(int units, int density) {
  // The product is taken in 64 bits, and half of 96 is added before dividing, away from zero: 3
  // units at 144 are 432 / 96 = 4.5, which gives 5, and -3 gives -5.
  const int64_t scaled = int64_t{units} * density;
  const int64_t half = kLayoutDensity / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kLayoutDensity
                                      : -((-scaled + half) / kLayoutDensity));
}

int FittingDensity(Rect work_area, int inner_width, int inner_height, int frame_width,
                   int frame_height, int density) {
  const auto fits = [&](int candidate) {
    return UnitsToPixels(inner_width, candidate) + frame_width <= work_area.width &&
           UnitsToPixels(inner_height, candidate) + frame_height <= work_area.height;
  };
  // The density drops one step at a time and stops at kSmallestDensity whether or not the window
  // fits; a density already at or below it comes back unchanged. With a 1000-pixel-wide area, 800
  // units and a 16-pixel frame, 119 gives 992 + 16 = 1008, too wide, and 118 gives 983 + 16 = 999,
  // so 118 is chosen.
  int chosen = density;
  while (chosen > kSmallestDensity && !fits(chosen)) --chosen;
  return chosen;
}

BarSteps ScaleProgress(int64_t minimum, int64_t maximum, int64_t value) {
  // 0..0 and 0..-1 both come out as 0..1 at position 0.
  if (maximum <= minimum) return {0, 1, 0};
  const int64_t shown = std::clamp(value, minimum, maximum);
  // A bar that fits keeps one step free above its top: a system bar may be set one past its
  // maximum for a moment (the Win32 bar is, to show a value without an animation).
  if (minimum >= INT_MIN && maximum < INT_MAX) {
    // maximum < INT_MAX keeps maximum + 1 within an int.
    return {static_cast<int>(minimum), static_cast<int>(maximum), static_cast<int>(shown)};
  }
  // The span is taken in long double, as maximum - minimum can overflow int64_t; the position is
  // truncated, so 1e9 in 0..4e9 gives 250000.
  const long double span = static_cast<long double>(maximum) - static_cast<long double>(minimum);
  const long double part =
      (static_cast<long double>(shown) - static_cast<long double>(minimum)) / span;
  return {0, BarSteps::kScaledMaximum, static_cast<int>(part * BarSteps::kScaledMaximum)};
}

int TaskbarPercent(int64_t percent) {
  return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

bool AcceptsDrop(int item_count, bool local_file, bool regular_file) {
  return item_count == 1 && local_file && regular_file;
}

std::vector<int> TabOrder(std::vector<TabStop> stops) {
  // Stops are ordered by role, then y, then x; stops equal in all three keep their given order.
  std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) {
    return std::tuple(a.role, a.place.y, a.place.x) < std::tuple(b.role, b.place.y, b.place.x);
  });
  std::vector<int> order;
  order.reserve(stops.size());
  for (const TabStop& stop : stops) order.push_back(stop.control);
  return order;
}

}  // namespace corvane
