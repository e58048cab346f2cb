// The window's rules that every toolkit applies: how a file list location is read, where the
// window is placed on its monitor, how progress is shown and which drops are taken.

#include "app/window_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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

TEST(ProgressTest, AnyRangeShowsOnAnIntBar) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int kScaled = BarSteps::kScaledMaximum;
  struct Case {
    int64_t minimum;
    int64_t maximum;
    int64_t value;
    BarSteps expected;
  };
  const Case cases[] = {
      {0, 100, 40, {0, 100, 40}},
      {0, 100, 250, {0, 100, 100}},  // clamped, on both sides
      {0, 100, -5, {0, 100, 0}},
      {-10, 10, 0, {-10, 10, 0}},
      // A job of no or one block: an empty bar, whatever the value.
      {0, -1, 0, {0, 1, 0}},
      {0, 0, 0, {0, 1, 0}},
      {5, 5, 7, {0, 1, 0}},
      // Ranges beyond an int are scaled.
      {0, int64_t{1} << 40, int64_t{1} << 39, {0, kScaled, kScaled / 2}},
      {0, int64_t{1} << 40, int64_t{1} << 40, {0, kScaled, kScaled}},
      {0, kMax, kMax, {0, kScaled, kScaled}},
      {kMin, kMax, kMin, {0, kScaled, 0}},
      {kMin, kMax, kMax, {0, kScaled, kScaled}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ScaleProgress(test.minimum, test.maximum, test.value), test.expected)
        << test.minimum << ".." << test.maximum << " at " << test.value;
  }
}

TEST(TaskbarTest, PercentIsClamped) {
  EXPECT_EQ(TaskbarPercent(-3), 0);
  EXPECT_EQ(TaskbarPercent(0), 0);
  EXPECT_EQ(TaskbarPercent(57), 57);
  EXPECT_EQ(TaskbarPercent(100), 100);
  EXPECT_EQ(TaskbarPercent(int64_t{1} << 40), 100);
}

TEST(DropTest, OnlyOneLocalRegularFileIsTaken) {
  struct Case {
    int items;
    bool local;
    bool regular;
    bool accepted;
  };
  const Case cases[] = {
      {1, true, true, true},    {2, true, true, false},  // several files
      {0, false, false, false},                          // nothing (a text, say)
      {1, false, false, false},                          // a remote address
      {1, true, false, false},                           // a folder, a device, a name that is gone
  };
  for (const Case& test : cases) {
    EXPECT_EQ(AcceptsDrop(test.items, test.local, test.regular), test.accepted)
        << test.items << " " << test.local << " " << test.regular;
  }
}

}  // namespace
}  // namespace corvane
