// The window's tests shared by its toolkits: built into the Qt window's test program on Linux and
// into the Win32 window's on Windows, each driving its real window through the window driver
// (window_driver.h). A user must find the same window on both: the same controls at the same
// places, the same start-up state, and the same answer to every click, key, paste and drop.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controls.h"
#include "app/key_files.h"
#include "app/main_window.h"
#include "app/window_driver.h"
#include "app/window_layout.h"
#include "jobs/messages.h"
#include "runtime/paths.h"

namespace corvane::testing {
namespace {

namespace c = controls;
using ::testing::ElementsAre;

class WindowSuite : public ::testing::Test {
 protected:
  explicit WindowSuite(std::string_view argument = "")
      : driver_(StartWindow(argument)), d_(*driver_), tk_(d_.toolkit()) {}

  // Replaces the job steps by records of their calls, with the destination they were given.
  void RecordJobSteps() {
    d_.window().actions() = {
        [this](MainWindow& w) { calls_.push_back("prepare-encryption:" + w.state().dest_dir); },
        [this](MainWindow& w) { calls_.push_back("prepare-decryption:" + w.state().dest_dir); },
        [this](MainWindow&) { calls_.push_back("encryption-job"); },
        [this](MainWindow&) { calls_.push_back("decryption-job"); },
    };
  }
  ShellState& State() { return d_.window().state(); }
  std::string Text(int control) { return tk_.GetControlText(control); }
  std::string LastEnglish() { return d_.PaneLines(c::kEnglishPane).back(); }
  std::string LastFrench() { return d_.PaneLines(c::kFrenchPane).back(); }

  std::unique_ptr<WindowDriver> driver_;
  WindowDriver& d_;
  Toolkit& tk_;
  std::vector<std::string> calls_;
};

// The platform's separator as a string, for paths written by hand.
std::string Sep() {
  return std::string(1, paths::Separator());
}

// --- Start-up ---------------------------------------------------------------------------------

TEST_F(WindowSuite, EveryControlIsWhereTheLayoutPutsItWithItsCaption) {
  for (const Placed& placed : kLayout) {
    SCOPED_TRACE("control " + std::to_string(placed.control));
    ASSERT_NE(d_.Identity(placed.control), nullptr);
    const Rect place = d_.Place(placed.control);
    EXPECT_EQ(std::vector<int>({place.x, place.y, place.width, place.height}),
              std::vector<int>(
                  {placed.place.x, placed.place.y, placed.place.width, placed.place.height}));
    if (placed.caption != nullptr) {
      EXPECT_EQ(d_.Caption(placed.control), placed.caption);
    }
  }
}

TEST_F(WindowSuite, EveryCaptionFitsItsControl) {
  struct Caption {
    int control;
    int visible_width;  // a label's, up to the control after it on its right
  };
  const Caption captions[] = {
      {c::kFileLabel, 55 - 20}, {c::kPasswordLabel, 88 - 20}, {c::kRenameLabel, 106 - 30},
      {c::kPasteButton, 0},     {c::kAllFilesButton, 0},      {c::kPasswordHide, 0},
      {c::kPasswordClear, 0},   {c::kCrushButton, 0},         {c::kRenameButton, 0},
      {c::kCancelButton, 0},    {c::kSameFolderOption, 0},    {c::kHereOption, 0},
      {c::kDestOpenButton, 0},  {c::kEngineFrame, 0},         {c::kEngineValue, 0},
      {c::kKeysFrame, 0},       {c::kRedKeyButton, 0},        {c::kGreenKeyButton, 0},
      {c::kBlueKeyButton, 0},   {c::kRedKeyClear, 0},         {c::kRedKeyHide, 0},
      {c::kGreenKeyClear, 0},   {c::kGreenKeyHide, 0},        {c::kBlueKeyClear, 0},
      {c::kBlueKeyHide, 0},
  };
  for (const Caption& caption : captions) {
    const std::string text = d_.Caption(caption.control);
    ASSERT_FALSE(text.empty()) << caption.control;
    const CaptionFit fit = d_.FitOf(caption.control, caption.visible_width);
    EXPECT_LE(fit.needed_width, fit.room_width) << caption.control << " '" << text << "'";
    EXPECT_LE(fit.needed_height, fit.room_height) << caption.control << " '" << text << "'";
  }
}

TEST_F(WindowSuite, StartsIdleWithMaskedFieldsAndTheThreeLines) {
  for (int hide : {c::kPasswordHide, c::kRedKeyHide, c::kGreenKeyHide, c::kBlueKeyHide}) {
    EXPECT_EQ(tk_.GetControlState(hide), 1) << hide;
  }
  EXPECT_TRUE(d_.Masked(c::kPasswordField));
  EXPECT_FALSE(d_.ReadOnly(c::kPasswordField));
  for (const KeyColour& colour : kKeyColours) {
    EXPECT_TRUE(d_.Masked(colour.field)) << colour.field;
    EXPECT_TRUE(d_.ReadOnly(colour.field)) << colour.field;
  }
  EXPECT_THAT(d_.PaneLines(c::kFrenchPane),
              ElementsAre("Corvane - beta0.997", std::string(messages::kCreditLine),
                          "Choisissez un fichier puis cliquez sur 'CRYPT'/'DECRYPT'"));
  EXPECT_THAT(d_.PaneLines(c::kEnglishPane),
              ElementsAre("Corvane - beta0.997", std::string(messages::kCreditLine),
                          "Choose a file and click 'CRYPT'/'DECRYPT'"));
  EXPECT_TRUE(d_.ReadOnly(c::kFrenchPane));
  EXPECT_TRUE(d_.ReadOnly(c::kEnglishPane));
  EXPECT_EQ(Text(c::kEngineValue), "0");
  for (int control = c::kCrushButton; control <= c::kRenameFrame; ++control) {
    EXPECT_FALSE(d_.Shown(control)) << control;
  }
  EXPECT_TRUE(d_.Shown(c::kCryptButton));
  EXPECT_TRUE(d_.Shown(c::kDecryptButton));
  EXPECT_EQ(tk_.GetControlState(c::kSameFolderOption), 1);
  EXPECT_EQ(tk_.GetControlState(c::kHereOption), 0);
  EXPECT_EQ(tk_.GetControlState(c::kJobProgress), 0);
}

// --- Typing and clicking ----------------------------------------------------------------------

TEST_F(WindowSuite, HideTogglesRecreateTheFieldInPlaceWithItsText) {
  const std::u16string password = u"pass word \u00e9t\u00e9 \u65e5";
  d_.Type(c::kPasswordField, password);
  const void* before = d_.Identity(c::kPasswordField);
  d_.Click(c::kPasswordHide);
  EXPECT_EQ(tk_.GetControlState(c::kPasswordHide), 0);
  EXPECT_NE(d_.Identity(c::kPasswordField), before);
  EXPECT_FALSE(d_.Exists(before));
  EXPECT_FALSE(d_.Masked(c::kPasswordField));
  EXPECT_EQ(tk_.GetControlText16(c::kPasswordField), password);
  const Rect place = d_.Place(c::kPasswordField);
  EXPECT_EQ(std::vector<int>({place.x, place.y, place.width, place.height}),
            std::vector<int>({88, 396, 555, 20}));
  EXPECT_TRUE(d_.Shown(c::kPasswordField));
  d_.Click(c::kPasswordHide);
  EXPECT_TRUE(d_.Masked(c::kPasswordField));
  EXPECT_EQ(tk_.GetControlText16(c::kPasswordField), password);

  // A key field shown is still not for typing.
  d_.Click(c::kGreenKeyHide);
  EXPECT_FALSE(d_.Masked(c::kGreenKeyField));
  EXPECT_TRUE(d_.ReadOnly(c::kGreenKeyField));
  EXPECT_TRUE(d_.Masked(c::kRedKeyField));

  d_.Click(c::kPasswordClear);
  EXPECT_EQ(Text(c::kPasswordField), "");
}

TEST_F(WindowSuite, EngineValueFollowsTheSlider) {
  d_.PressKey(c::kEngineSlider, UserKey::kRight);
  d_.PressKey(c::kEngineSlider, UserKey::kRight);
  EXPECT_EQ(Text(c::kEngineValue), "2");
  EXPECT_EQ(tk_.GetControlState(c::kEngineSlider), 2);
  // The value is shown, not typed.
  d_.Type(c::kEngineValue, u"7");
  EXPECT_EQ(Text(c::kEngineValue), "2");
  d_.PressKey(c::kEngineSlider, UserKey::kEnd);
  EXPECT_EQ(Text(c::kEngineValue), "63");
}

TEST_F(WindowSuite, CryptAsksForWhatIsMissing) {
  RecordJobSteps();
  tk_.SetControlText(c::kFileField, Sep() + "tmp" + Sep() + "some file");
  d_.Click(c::kCryptButton);
  EXPECT_EQ(LastEnglish(), "Please enter a file and a password...");
  d_.Type(c::kPasswordField, u"pw");
  d_.Click(c::kHereOption);
  ASSERT_EQ(tk_.GetControlState(c::kHereOption), 1);
  EXPECT_EQ(tk_.GetControlState(c::kSameFolderOption), 0);
  d_.Click(c::kDecryptButton);
  EXPECT_EQ(LastFrench(), "Veuillez indiquer un chemin...");
  EXPECT_TRUE(calls_.empty());

  // A folder typed without a separator gets one before the job is prepared.
  d_.window().actions().prepare_encryption = [this](MainWindow& w) {
    NormaliseDestination(w);
    calls_.push_back("prepare-encryption:" + w.state().dest_dir);
  };
  const std::string folder = Sep() + "srv" + Sep() + "out";
  d_.Type(c::kDestField, std::u16string(folder.begin(), folder.end()));
  d_.Click(c::kCryptButton);
  EXPECT_THAT(calls_, ElementsAre("prepare-encryption:" + folder + Sep()));
  EXPECT_EQ(Text(c::kDestField), folder + Sep());
}

// --- The clipboard ----------------------------------------------------------------------------

TEST_F(WindowSuite, PasteTakesTheClipboardsTextUnlessItIsNoPath) {
  struct Case {
    std::u16string clipboard;
    bool taken;
  };
  const Case cases[] = {
      {u"", true},
      {std::u16string(499, u'a'), true},
      {std::u16string(500, u'a'), false},
      {u"/tmp/a\tb", false},
      {u"/tmp/a\nb", false},
      {u"C:\\donn\u00e9es\\\u65e5\u672c\\r\u00e9sum\u00e9.pdf", true},
  };
  for (const Case& k : cases) {
    tk_.SetControlText(c::kFileField, "/before");
    State().selected_path = "/before";
    d_.SetClipboardText(k.clipboard);
    EXPECT_EQ(tk_.ClipboardText(), k.clipboard);
    d_.Click(c::kPasteButton);
    const std::u16string expected = k.taken ? k.clipboard : u"/before";
    EXPECT_EQ(tk_.GetControlText16(c::kFileField), expected) << k.clipboard.size();
    EXPECT_EQ(State().selected_path, Text(c::kFileField)) << k.clipboard.size();
  }
  // A picture reads as no text: the paste takes it as an empty clipboard.
  tk_.SetControlText(c::kFileField, "/before");
  State().selected_path = "/before";
  d_.SetClipboardPicture();
  EXPECT_EQ(tk_.ClipboardText(), u"");
  d_.Click(c::kPasteButton);
  EXPECT_EQ(Text(c::kFileField), "");
  EXPECT_EQ(State().selected_path, "");
}

// --- Accessibility ----------------------------------------------------------------------------

TEST_F(WindowSuite, EveryControlIsAnnouncedByName) {
  for (const Placed& placed : kLayout) {
    EXPECT_FALSE(d_.AccessibleName(placed.control).empty()) << placed.control;
  }
  struct Expected {
    int control;
    const char* name;
    const char* description;
  };
  const Expected expected[] = {
      {c::kCryptButton, "CRYPT", ""},
      {c::kDecryptButton, "DECRYPT", ""},
      {c::kFileField, "File", ""},
      {c::kPasswordField, "Password", ""},
      {c::kRenameField, "Renommer", ""},
      {c::kDestField, "Crypter/D\u00e9crypter ici", ""},
      {c::kRedKeyButton, "Red key", ""},
      {c::kRedKeyField, "Red key", ""},
      {c::kBlueKeyField, "Blue key", ""},
      {c::kRedKeyHide, "Hide", "Red key"},
      {c::kGreenKeyHide, "Hide", "Green key"},
      {c::kEngineSlider, "Engine", ""},
      {c::kPasteButton, "Ctrl+V", "Paste the path of the file"},
  };
  for (const Expected& k : expected) {
    EXPECT_EQ(d_.AccessibleName(k.control), k.name) << k.control;
    EXPECT_EQ(d_.AccessibleDescription(k.control), k.description) << k.control;
  }
  // Created again when shown, a field keeps its name.
  d_.Click(c::kPasswordHide);
  d_.Click(c::kRedKeyHide);
  EXPECT_EQ(d_.AccessibleName(c::kPasswordField), "Password");
  EXPECT_EQ(d_.AccessibleName(c::kRedKeyField), "Red key");
}

}  // namespace
}  // namespace corvane::testing
