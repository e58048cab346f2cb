// The window's rules that every toolkit applies: how a file list location is read, where the
// window is placed on its monitor, how progress is shown, which drops are taken and the order Tab
// visits; and the state every toolkit keeps alike: the event queue with its drops, the Escape key
// as a job sees it and the option groups.

#include "app/window_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/controls.h"
#include "app/toolkit_state.h"

namespace corvane {
namespace {

namespace c = controls;

// The program's arguments after its name, as the system hands them over: bytes, whatever they are.
TEST(StartFileArgumentTest, TheFirstArgumentOrTheOneAfterTheEndOfOptions) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string_view expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"notes.txt"}, "notes.txt"},
      {{"/home/ann/r\xc3\xa9sum\xc3\xa9.pdf"}, "/home/ann/r\xc3\xa9sum\xc3\xa9.pdf"},  // UTF-8
      {{"/tmp/latin\xe9.txt"}, "/tmp/latin\xe9.txt"},  // a Latin-1 byte: not UTF-8, kept as is
      {{"two\nlines.txt"}, "two\nlines.txt"},          // a newline is a character of the name
      {{"-reverse"}, "-reverse"},  // no options of its own: a leading dash names a file too
      {{"--", "notes.txt"}, "notes.txt"},
      {{"--", "-reverse"}, "-reverse"},
      {{"--", "--"}, "--"},  // only the first "--" ends the options
      {{"--"}, ""},
      {{"a.txt", "b.txt"}, "a.txt"},  // the rest is not used
      {{"a.txt", "--", "b.txt"}, "a.txt"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(StartFileArgument(test.arguments), test.expected)
        << ::testing::PrintToString(test.arguments);
  }
}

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

// The program's window (749x798 units) on screens where it does not fit at the display's scale:
// the largest density at which the whole window, frame included, is in the work area.
TEST(FittingDensityTest, TheLargestDensityAtWhichTheWholeWindowFits) {
  struct Case {
    const char* what;
    Rect work_area;
    int frame_width;
    int frame_height;
    int density;
    int expected;
  };
  const Case cases[] = {
      {"fits at 100 %", {0, 0, 1920, 1040}, 16, 39, 96, 96},
      {"fits at 150 %", {0, 0, 3840, 2120}, 24, 59, 144, 144},
      {"1280x1024 at 150 %, taskbar below", {0, 0, 1280, 984}, 24, 59, 144, 111},
      {"1280x1024 at 125 %", {0, 0, 1280, 1024}, 24, 59, 120, 116},
      {"1920x1080 at 150 %", {0, 0, 1920, 1040}, 24, 59, 144, 118},
      {"1024x768 at 100 %, taskbar below", {0, 0, 1024, 728}, 16, 39, 96, 82},
      {"1280x800 with a panel on top", {0, 32, 1280, 768}, 0, 37, 96, 87},
      {"narrower than the window", {0, 0, 700, 1400}, 16, 39, 96, 87},
      {"too small even at the smallest density", {0, 0, 320, 240}, 16, 39, 96, kSmallestDensity},
      {"a display below the smallest density is left as it is", {0, 0, 320, 240}, 16, 39, 40, 40},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const int density = FittingDensity(test.work_area, c::kWindowWidth, c::kWindowHeight,
                                       test.frame_width, test.frame_height, test.density);
    EXPECT_EQ(density, test.expected);
    const int width = UnitsToPixels(c::kWindowWidth, density) + test.frame_width;
    const int height = UnitsToPixels(c::kWindowHeight, density) + test.frame_height;
    if (density > kSmallestDensity && density < test.density) {
      // One step larger would not fit.
      EXPECT_TRUE(
          UnitsToPixels(c::kWindowWidth, density + 1) + test.frame_width > test.work_area.width ||
          UnitsToPixels(c::kWindowHeight, density + 1) + test.frame_height > test.work_area.height);
    }
    if (density > kSmallestDensity) {
      const Rect place = PlaceWindow(test.work_area, width, height);
      EXPECT_GE(place.y, test.work_area.y);
      EXPECT_LE(place.y + place.height, test.work_area.y + test.work_area.height);
      EXPECT_LE(place.x + place.width, test.work_area.x + test.work_area.width);
    }
  }
}

TEST(FittingDensityTest, UnitsToPixelsRoundsToTheNearest) {
  EXPECT_EQ(UnitsToPixels(749, 96), 749);
  EXPECT_EQ(UnitsToPixels(798, 144), 1197);
  EXPECT_EQ(UnitsToPixels(1, 144), 2);  // 1.5 rounds up
  EXPECT_EQ(UnitsToPixels(798, 88), 732);
  EXPECT_EQ(UnitsToPixels(-1, 144), -2);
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
      // A top at the int's limit leaves the system bar no step above it: scaled too.
      {0, INT32_MAX, INT32_MAX, {0, kScaled, kScaled}},
      {0, INT32_MAX - 1, 7, {0, INT32_MAX - 1, 7}},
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

TEST(TabOrderTest, FocusableByRowThenColumnThenTheRestThenFrames) {
  constexpr TabRole kFocus = TabRole::kFocusable;
  constexpr TabRole kShow = TabRole::kDisplay;
  constexpr TabRole kFrame = TabRole::kFrame;
  struct Case {
    const char* what;
    std::vector<TabStop> stops;  // in the order the toolkit lists its controls
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"a row above comes first, even far to the right",
       {{1, {10, 40, 60, 20}, kFocus}, {2, {300, 10, 60, 20}, kFocus}},
       {2, 1}},
      {"within a row, left to right",
       {{1, {300, 10, 60, 20}, kFocus},
        {2, {10, 10, 60, 20}, kFocus},
        {3, {150, 10, 60, 20}, kFocus}},
       {2, 3, 1}},
      {"labels, images and bars after every focusable control, by place",
       {{1, {10, 10, 60, 20}, kShow},
        {2, {10, 80, 60, 20}, kFocus},
        {3, {200, 50, 60, 20}, kShow},
        {4, {200, 10, 60, 20}, kFocus}},
       {4, 2, 1, 3}},
      {"frames last, below what they surround",
       {{1, {0, 0, 400, 200}, kFrame},
        {2, {10, 10, 60, 20}, kShow},
        {3, {10, 40, 60, 20}, kFocus},
        {4, {0, 210, 400, 50}, kFrame}},
       {3, 2, 1, 4}},
      {"the same place keeps the given order",
       {{7, {10, 10, 60, 20}, kFocus}, {3, {10, 10, 60, 20}, kFocus}},
       {7, 3}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(TabOrder(test.stops), test.expected) << test.what;
  }
}

TEST(EventQueueTest, EachDropHandsOutItsOwnFile) {
  EventQueue events;
  EXPECT_EQ(events.Pop(), EventType::kNone);
  events.PushDrop(u"/a.cv3");
  events.Push({EventType::kControl, 5, ControlEvent::kLeftClick});
  events.PushDrop(u"/b.cv3");
  events.Push({EventType::kClose, -1, {}});

  // A later drop's file never shows before its event is handed out.
  EXPECT_EQ(events.Pop(), EventType::kDrop);
  EXPECT_EQ(events.dropped_path(), u"/a.cv3");
  EXPECT_EQ(events.Pop(), EventType::kControl);
  EXPECT_EQ(events.current().control, 5);
  EXPECT_EQ(events.dropped_path(), u"/a.cv3");
  EXPECT_EQ(events.Pop(), EventType::kDrop);
  EXPECT_EQ(events.dropped_path(), u"/b.cv3");
  EXPECT_EQ(events.Pop(), EventType::kClose);
  EXPECT_TRUE(events.empty());
  // Nothing queued: kNone, and the last event stays the current one.
  EXPECT_EQ(events.Pop(), EventType::kNone);
  EXPECT_EQ(events.current().type, EventType::kClose);
}

// The Escape key through a job: the toolkit reports presses and releases, the event that starts
// the job is handed out (forgetting earlier presses), and each refresh takes a snapshot with the
// key's state at that moment.
TEST(EscapeStateTest, PressesCountFromTheJobsStartAndTapsBetweenSnapshots) {
  struct Case {
    const char* what;
    // p: pressed, r: released, f: an event is handed out, s: a snapshot with the key as the
    // presses and releases tell it (Qt), S: a snapshot where the system says the key is down now
    // though the window saw no press (Win32, the key went down in another of its windows)
    const char* steps;
    const char* snapshots;  // whether Escape counts at each snapshot: 1 or 0
  };
  const Case cases[] = {
      {"never pressed", "fss", "00"},
      {"a press and release before the job's start does not count", "prfs", "0"},
      {"a key still held at the start counts while it is down", "pfsrs", "10"},
      {"a short tap between two snapshots counts, once", "fsprss", "010"},
      {"held over several snapshots", "fpssrs", "110"},
      {"a tap before the event that starts a second job", "fsprfs", "00"},
      {"down by the system's word alone", "fSs", "10"},
  };
  for (const Case& test : cases) {
    EscapeState escape;
    std::string seen;
    for (const char* step = test.steps; *step != '\0'; ++step) {
      switch (*step) {
        case 'p':
          escape.Pressed();
          break;
        case 'r':
          escape.Released();
          break;
        case 'f':
          escape.ForgetPresses();
          break;
        case 's':
        case 'S':
          escape.Snapshot(*step == 'S' || escape.held());
          seen += escape.down() ? '1' : '0';
          break;
      }
    }
    EXPECT_EQ(seen, test.snapshots) << test.what;
  }
}

TEST(OptionGroupsTest, OptionsInARowShareAGroup) {
  using M = OptionGroups::Membership;
  struct Created {
    bool option;
    int group;
    bool first;
  };
  // Two options, a label, three options, a button, an option alone.
  const Created sequence[] = {
      {true, 1, true},  {true, 1, false}, {false, 0, false}, {true, 2, true},
      {true, 2, false}, {true, 2, false}, {false, 0, false}, {true, 3, true},
  };
  OptionGroups groups;
  int index = 0;
  for (const Created& created : sequence) {
    const M membership = groups.Created(created.option);
    EXPECT_EQ(membership.group, created.group) << index;
    EXPECT_EQ(membership.first, created.first) << index;
    ++index;
  }
}

}  // namespace
}  // namespace corvane
