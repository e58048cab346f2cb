#pragma once
// What the shell assumes of every toolkit, checked on each of them: the scripted one (with the
// shell's tests), the Qt one (offscreen) and the Win32 one (under Wine). A test program
// instantiates the suite with a maker that makes a fresh toolkit and plays the user's part on it:
//
//   struct QtMaker {
//     static std::unique_ptr<Toolkit> Make();
//     // Asks to close the window, as its title bar's close button does.
//     static void UserClosesWindow(Toolkit& tk);
//     // Once the toolkit next waits for events, the user types `text` into the edit field and
//     // then asks to close the window.
//     static void UserTypesThenCloses(Toolkit& tk, int field, std::u16string_view text);
//     // Puts something that is no text on the clipboard; false where the toolkit's clipboard
//     // can hold nothing but text.
//     static bool PutNoTextOnClipboard(Toolkit& tk);
//     // The user clicks the line of the file list that names `name`, or types `text` into the
//     // edit field (its old text replaced).
//     static void UserPicksListLine(Toolkit& tk, int list, std::string_view name);
//     static void UserTypes(Toolkit& tk, int field, std::u16string_view text);
//     // Lets the toolkit work a while as the event loop does while it waits for the user (a
//     // listed folder is watched and read again); returns the events it handed out. It takes
//     // some time even when nothing is pending.
//     static std::vector<EventType> LetWork(Toolkit& tk);
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ToolkitContract, QtMaker);

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/toolkit.h"
#include "runtime/paths.h"
#include "support/deadline.h"
#include "support/temp_dir.h"

namespace corvane::testing {

template <typename Maker>
class ToolkitContract : public ::testing::Test {
 protected:
  ToolkitContract() : tk_(Maker::Make()) {
    tk_->OpenMainWindow(controls::kWindowWidth, controls::kWindowHeight, "Corvane");
  }

  // Lets the toolkit handle everything pending; returns the events it hands out.
  std::vector<EventType> Drain() {
    std::vector<EventType> seen;
    for (EventType type = tk_->PollEvent(); type != EventType::kNone; type = tk_->PollEvent()) {
      seen.push_back(type);
    }
    return seen;
  }

  static std::string WithSeparator(std::string folder) {
    if (folder.empty() || !paths::IsSeparator(folder.back())) folder.push_back(paths::Separator());
    return folder;
  }

  std::unique_ptr<Toolkit> tk_;
};

TYPED_TEST_SUITE_P(ToolkitContract);

// How a list location is read: "dir/" and "dir/pattern" show that folder, a bare pattern names
// the current folder (not the one shown before), "" shows nothing.
TYPED_TEST_P(ToolkitContract, FileListLocations) {
  TempDir dir;
  const std::string folder = this->WithSeparator(dir.path());
  const std::string current = this->WithSeparator(std::filesystem::current_path().string());
  Toolkit& tk = *this->tk_;
  tk.CreateFileList(1, {0, 0, 300, 200}, folder);
  struct Case {
    std::string location;
    std::string shown;
  };
  const Case cases[] = {
      {folder, folder},   {"", ""},         {folder + "*.cv3", folder},
      {"*.cv3", current}, {folder, folder}, {"*.*", current},
  };
  for (const Case& test : cases) {
    tk.SetControlText(1, test.location);
    EXPECT_EQ(tk.GetControlText(1), test.shown) << '"' << test.location << '"';
    EXPECT_EQ(tk.GetControlState(1), -1) << "no line is selected after a new location";
  }
}

// Only the user's actions raise events: what the program writes raises none.
TYPED_TEST_P(ToolkitContract, ProgramWritesRaiseNoEvent) {
  Toolkit& tk = *this->tk_;
  tk.CreateEditField(1, {0, 0, 100, 20}, "", EditStyle::kPlain);
  tk.CreateButton(2, {0, 30, 100, 20}, "Hide", ButtonStyle::kToggle);
  tk.CreateOption(3, {0, 60, 100, 20}, "one");
  tk.CreateOption(4, {0, 90, 100, 20}, "two");
  tk.CreateSlider(5, {0, 120, 100, 20}, 0, 63);
  this->Drain();
  tk.SetControlText(1, "typed by the program");
  tk.SetControlState(2, 1);
  tk.SetControlState(4, 1);
  tk.SetControlState(5, 40);
  EXPECT_TRUE(this->Drain().empty());
}

// A change in the listed folder (a file appears; a job writes its output under another name and
// then gives it its name; a file goes) is no action of the user's: the list shows it, keeps the
// user's line selected, and raises no event. So a path typed after a line was picked stays as
// typed: the shell hears of no new choice.
TYPED_TEST_P(ToolkitContract, ListedFolderChangesRaiseNoEvent) {
  TempDir dir;
  const auto write = [&dir](const std::string& name) {
    std::ofstream(dir / name, std::ios::binary) << name;
  };
  write("listed.txt");
  write("other.txt");
  Toolkit& tk = *this->tk_;
  tk.CreateEditField(1, {0, 0, 300, 20}, "", EditStyle::kPlain);
  tk.CreateFileList(2, {0, 30, 300, 200}, this->WithSeparator(dir.path()));
  const auto names = [&tk] {
    std::vector<std::string> shown;
    for (int line = 0;; ++line) {
      std::string name = tk.GetListItemText(2, line);
      if (name.empty()) return shown;
      shown.push_back(std::move(name));
    }
  };
  const auto selected = [&tk] {
    const int64_t line = tk.GetControlState(2);
    return line < 0 ? std::string() : tk.GetListItemText(2, static_cast<int>(line));
  };
  // Lets the toolkit work until the list shows `expected`, within a deadline; the events handed
  // out meanwhile go to `seen`.
  std::vector<EventType> seen;
  const auto work_until = [&](const std::vector<std::string>& expected) {
    const auto work = [&] {
      const std::vector<EventType> handed = TypeParam::LetWork(tk);
      seen.insert(seen.end(), handed.begin(), handed.end());
    };
    return Waited(PollUntil(
                      10s, [&] { return names() == expected; }, work),
                  "the list to show its folder", 10s);
  };
  ASSERT_TRUE(work_until({"listed.txt", "other.txt"}));
  seen.clear();
  TypeParam::UserPicksListLine(tk, 2, "listed.txt");
  TypeParam::LetWork(tk);
  ASSERT_EQ(selected(), "listed.txt");
  TypeParam::UserTypes(tk, 1, u"typed by the user");
  TypeParam::LetWork(tk);

  struct Change {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> shown;
  };
  const Change changes[] = {
      {"a file appears",
       [&] { write("appeared.txt"); },
       {"appeared.txt", "listed.txt", "other.txt"}},
      {"a job writes its output",
       [&] {
         write("listed.txt.part");
         std::filesystem::rename(dir / "listed.txt.part", dir / "listed.txt.cv3");
       },
       {"appeared.txt", "listed.txt", "listed.txt.cv3", "other.txt"}},
      {"a file goes",
       [&] { std::filesystem::remove(dir / "appeared.txt"); },
       {"listed.txt", "listed.txt.cv3", "other.txt"}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    seen.clear();
    change.make();
    ASSERT_TRUE(work_until(change.shown));
    // A last read may still be on its way: the toolkit works a little longer.
    for (int round = 0; round < 3; ++round) {
      const std::vector<EventType> handed = TypeParam::LetWork(tk);
      seen.insert(seen.end(), handed.begin(), handed.end());
    }
    EXPECT_TRUE(seen.empty()) << seen.size() << " events";
    EXPECT_EQ(selected(), "listed.txt");
    EXPECT_EQ(tk.GetControlText16(1), u"typed by the user");
  }
}

TYPED_TEST_P(ToolkitContract, ControlStates) {
  Toolkit& tk = *this->tk_;
  // Options created one after another form a group: checking one clears the others.
  tk.CreateOption(3, {0, 60, 100, 20}, "one");
  tk.CreateOption(4, {0, 90, 100, 20}, "two");
  tk.SetControlState(3, 1);
  tk.SetControlState(4, 1);
  EXPECT_EQ(tk.GetControlState(3), 0);
  EXPECT_EQ(tk.GetControlState(4), 1);
  // A toggle is 1 while pressed in.
  tk.CreateButton(2, {0, 30, 100, 20}, "Hide", ButtonStyle::kToggle);
  tk.SetControlState(2, 1);
  EXPECT_EQ(tk.GetControlState(2), 1);
  tk.SetControlState(2, 0);
  EXPECT_EQ(tk.GetControlState(2), 0);
  // A slider stays within its range.
  tk.CreateSlider(5, {0, 120, 100, 20}, 0, 63);
  tk.SetControlState(5, 40);
  EXPECT_EQ(tk.GetControlState(5), 40);
  tk.SetControlState(5, 99);
  EXPECT_EQ(tk.GetControlState(5), 63);
  // A progress bar keeps a 64-bit value, also in a range with no room.
  tk.CreateProgressBar(6, {0, 150, 100, 20}, 0, int64_t{1} << 40);
  tk.SetControlState(6, int64_t{1} << 39);
  EXPECT_EQ(tk.GetControlState(6), int64_t{1} << 39);
  tk.CreateProgressBar(7, {0, 180, 100, 20}, 0, -1);
  tk.SetControlState(7, 0);
  EXPECT_EQ(tk.GetControlState(7), 0);
}

// Texts go in and out as UTF-8 and as UTF-16 alike.
TYPED_TEST_P(ToolkitContract, EditFieldTexts) {
  Toolkit& tk = *this->tk_;
  tk.CreateEditField(1, {0, 0, 200, 20}, "", EditStyle::kPlain);
  tk.SetControlText(1, "\xC3\x89t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91");
  EXPECT_EQ(tk.GetControlText16(1), u"\u00C9t\u00E9 \u20AC \U0001F511");
  tk.SetControlText16(1, u"\u00E0 bient\u00F4t");
  EXPECT_EQ(tk.GetControlText(1), "\xC3\xA0 bient\xC3\xB4t");
  // A field created again under its number takes the new text.
  tk.CreateEditField(1, {0, 0, 200, 20}, "new", EditStyle::kMasked);
  EXPECT_EQ(tk.GetControlText(1), "new");
}

// Creating under a number in use replaces the control: the new one has its own kind, range and
// state, nothing of the old one's.
TYPED_TEST_P(ToolkitContract, CreatingAgainReplacesTheControl) {
  Toolkit& tk = *this->tk_;
  tk.CreateButton(1, {0, 0, 100, 20}, "Hide", ButtonStyle::kToggle);
  tk.SetControlState(1, 1);
  tk.CreateEditField(1, {0, 0, 100, 20}, "a field now", EditStyle::kPlain);
  EXPECT_EQ(tk.GetControlText(1), "a field now");
  tk.CreateButton(1, {10, 0, 90, 20}, "Again", ButtonStyle::kToggle);
  EXPECT_EQ(tk.GetControlState(1), 0) << "a new toggle is not pressed in";
  tk.SetControlState(1, 1);
  EXPECT_EQ(tk.GetControlState(1), 1);

  tk.CreateSlider(2, {0, 30, 100, 20}, 0, 63);
  tk.SetControlState(2, 40);
  tk.CreateSlider(2, {0, 30, 100, 20}, 0, 10);
  EXPECT_EQ(tk.GetControlState(2), 0) << "a new slider starts at its minimum";
  tk.SetControlState(2, 40);
  EXPECT_EQ(tk.GetControlState(2), 10) << "the new range holds";

  tk.CreateProgressBar(3, {0, 60, 100, 20}, 0, 100);
  tk.SetControlState(3, 50);
  tk.CreateProgressBar(3, {0, 60, 100, 20}, 0, int64_t{5} << 33);
  EXPECT_EQ(tk.GetControlState(3), 0);
  tk.SetControlState(3, int64_t{5} << 32);
  EXPECT_EQ(tk.GetControlState(3), int64_t{5} << 32) << "the new range holds";
}

// A 24-bit uncompressed BMP file image, `width` x `height` pixels (a negative height stores the
// rows top down), or `bits` a pixel.
inline std::vector<uint8_t> Bitmap(int32_t width, int32_t height, uint16_t bits = 24) {
  const uint32_t stride = (static_cast<uint32_t>(width) * bits / 8 + 3) / 4 * 4;
  const uint32_t data = stride * static_cast<uint32_t>(height < 0 ? -height : height);
  std::vector<uint8_t> bmp;
  auto put = [&bmp](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bmp.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  // The file header.
  put('B' | 'M' << 8, 2);
  put(54 + data, 4);  // the file's size
  put(0, 4);
  put(54, 4);  // where the rows start
  // The bitmap header.
  put(40, 4);  // its size
  put(static_cast<uint32_t>(width), 4);
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);  // planes
  put(bits, 2);
  put(0, 4);                                       // no compression
  for (int rest = 0; rest < 5; ++rest) put(0, 4);  // image size, densities, palette
  for (uint32_t i = 0; i < data; ++i) bmp.push_back(0x7f);
  return bmp;
}

TYPED_TEST_P(ToolkitContract, DecodeBitmapTakesOnly24BitBitmaps) {
  Toolkit& tk = *this->tk_;
  const int first = tk.DecodeBitmap(Bitmap(3, 2));
  EXPECT_GT(first, 0);
  const int second = tk.DecodeBitmap(Bitmap(2, -2));
  EXPECT_GT(second, 0) << "rows stored top down";
  EXPECT_NE(second, first) << "every image has a number of its own";

  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> not_bmp = Bitmap(3, 2);
  not_bmp[0] = 'X';
  std::vector<uint8_t> cut = Bitmap(3, 2);
  cut.pop_back();
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"a signature and garbage", {'B', 'M', 1, 2, 3}},
      {"a PNG signature", png},
      {"another signature", not_bmp},
      {"32 bits a pixel", Bitmap(3, 2, 32)},
      {"no width", Bitmap(0, 2)},
      {"no height", Bitmap(3, 0)},
      {"rows cut short", cut},
  };
  for (const Case& test : cases) EXPECT_EQ(tk.DecodeBitmap(test.data), 0) << test.what;
}

// PollEvent returns at once when nothing is pending; a close request is queued for the shell to
// act on, once.
TYPED_TEST_P(ToolkitContract, PollNeverBlocksAndCloseIsQueued) {
  Toolkit& tk = *this->tk_;
  this->Drain();
  EXPECT_EQ(tk.PollEvent(), EventType::kNone);
  TypeParam::UserClosesWindow(tk);
  EXPECT_EQ(tk.PollEvent(), EventType::kClose);
  EXPECT_EQ(tk.PollEvent(), EventType::kNone);
}

// The event loop hands what the user does to the shell while it waits, and ends with 0 when the
// user closes the window.
TYPED_TEST_P(ToolkitContract, RunEndsWithZeroOnClose) {
  this->tk_.reset();  // a window of its own, opened by the shell
  this->tk_ = TypeParam::Make();
  Toolkit& tk = *this->tk_;
  MainWindow window(tk, "");
  window.Open();
  TypeParam::UserTypesThenCloses(tk, controls::kPasswordField, u"abc");
  EXPECT_EQ(window.Run(), 0);
  EXPECT_EQ(tk.GetControlText(controls::kPasswordField), "abc");
}

TYPED_TEST_P(ToolkitContract, ClipboardWithoutTextGivesEmptyText) {
  Toolkit& tk = *this->tk_;
  if (!TypeParam::PutNoTextOnClipboard(tk)) {
    GTEST_SKIP() << "this toolkit's clipboard holds nothing but text";
  }
  EXPECT_TRUE(tk.ClipboardText().empty());
}

REGISTER_TYPED_TEST_SUITE_P(ToolkitContract, FileListLocations, ProgramWritesRaiseNoEvent,
                            ListedFolderChangesRaiseNoEvent, ControlStates, EditFieldTexts,
                            CreatingAgainReplacesTheControl, DecodeBitmapTakesOnly24BitBitmaps,
                            PollNeverBlocksAndCloseIsQueued, RunEndsWithZeroOnClose,
                            ClipboardWithoutTextGivesEmptyText);

}  // namespace corvane::testing
