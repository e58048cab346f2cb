#include "app/window_rules.h"

#include "runtime/paths.h"

namespace corvane {

ListLocation ReadListLocation(std::string_view location) {
  if (location.empty()) return {};
  size_t name = location.size();
  while (name > 0 && !paths::IsSeparator(location[name - 1])) --name;
  return {true, std::string(location.substr(0, name)), std::string(location.substr(name))};
}

namespace {

int PlaceOnAxis(int area_start, int area_length, int length) {
  if (length >= area_length) return area_start;
  return area_start + (area_length - length) / 2;
}

}  // namespace

Rect PlaceWindow(Rect work_area, int width, int height) {
  return {PlaceOnAxis(work_area.x, work_area.width, width),
          PlaceOnAxis(work_area.y, work_area.height, height), width, height};
}

}  // namespace corvane
