// The window's rules that every toolkit applies: how a file list location is read and where the
// window is placed on its monitor.

#include "app/window_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "app/controls.h"

namespace corvane {
namespace {

namespace c = controls;

TEST(ListLocationTest, FolderAndPatternAreSplitAtTheLastSeparator) {
  struct Case {
    std::string location;
    ListLocation expected;
  };
  const Case cases[] = {
      {"", {false, "", ""}},  // the list shows nothing
      // A bare pattern names no folder: the current folder, filtered.
      {"*.*", {true, "", "*.*"}},
      {"*.cv3", {true, "", "*.cv3"}},
      // A folder alone keeps the pattern in force.
      {"/data/", {true, "/data/", ""}},
      {"/data/sub/*.cv3", {true, "/data/sub/", "*.cv3"}},
      {"relative/*.*", {true, "relative/", "*.*"}},
      {"/", {true, "/", ""}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ReadListLocation(test.location), test.expected) << '"' << test.location << '"';
  }
}

// A window of the program's size at a display scale, with a frame of typical thickness, on work
// areas from small laptops to large screens and second monitors.
TEST(PlaceWindowTest, TheTitleBarStaysInTheWorkAreaAtEveryScale) {
  struct Case {
    Rect work_area;
    int scale_percent;
    int x;
    int y;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1040}, 100, 577, 101},  // fits: centred
      {{0, 40, 3840, 2120},
       150,
       1346,
       472},                             // fits below a taskbar at the top: centred in the area
      {{0, 0, 1366, 728}, 100, 300, 0},  // too short: against the top, centred across
      {{0, 0, 1920, 1040}, 150, 386, 0},
      {{0, 0, 1280, 984}, 150, 66, 0},        // the 1280x1024 screen at 144 DPI, taskbar below
      {{1920, 0, 1280, 1024}, 125, 2082, 0},  // a second monitor to the right
      {{0, 0, 640, 480}, 100, 0, 0},          // too small both ways: the area's top-left
      {{-1280, -200, 1280, 1024}, 150, -1280 + 66, -200},  // a monitor left of and above the first
  };
  for (const Case& test : cases) {
    const int width = (c::kWindowWidth + 16) * test.scale_percent / 100;
    const int height = (c::kWindowHeight + 39) * test.scale_percent / 100;
    const Rect place = PlaceWindow(test.work_area, width, height);
    SCOPED_TRACE(::testing::Message() << test.work_area.width << "x" << test.work_area.height
                                      << " at " << test.scale_percent << "%");
    EXPECT_EQ(place.x, test.x);
    EXPECT_EQ(place.y, test.y);
    EXPECT_EQ(place.width, width);
    EXPECT_EQ(place.height, height);
  }
}

}  // namespace
}  // namespace corvane
