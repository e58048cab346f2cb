#pragma once
// What the shell assumes of every toolkit, checked on each of them: the scripted one (with the
// shell's tests), the Qt one (offscreen) and the Win32 one (under Wine). A test program
// instantiates the suite with a maker whose Make() returns a fresh toolkit:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ToolkitContract, QtMaker);

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/toolkit.h"
#include "runtime/paths.h"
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

REGISTER_TYPED_TEST_SUITE_P(ToolkitContract, FileListLocations, ProgramWritesRaiseNoEvent,
                            ControlStates, EditFieldTexts);

}  // namespace corvane::testing
