// The window's tests shared by its toolkits: built into the Qt window's test program on Linux and
// into the Win32 window's on Windows, each driving its real window through the window driver
// (window_driver.h). A user must find the same window on both: the same controls at the same
// places, the same start-up state, and the same answer to every click, key, paste and drop.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/key_files.h"
#include "app/main_window.h"
#include "app/output_naming.h"
#include "app/window_driver.h"
#include "app/window_layout.h"
#include "jobs/messages.h"
#include "runtime/paths.h"
#include "runtime/utf.h"
#include "support/temp_dir.h"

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

// A path in `dir` written with "/" (a trailing one for a folder), in the platform's form.
std::string In(const TempDir& dir, std::string relative = "") {
  for (char& ch : relative) {
    if (ch == '/') ch = paths::Separator();
  }
  return dir.path() + Sep() + relative;
}

std::u16string U16(std::string_view text) {
  return Utf8ToUtf16(text);
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// --- Start-up ---------------------------------------------------------------------------------

// Fixed, minimise only, titled, and placed by the window rules: centred in the work area where it
// fits, against its top or left edge where it does not even at the smallest density, so that the
// title bar can be reached.
TEST_F(WindowSuite, WindowIsFixedPlacedAndTitled) {
  const WindowShape shape = d_.Shape();
  EXPECT_EQ(shape.title, "Corvane");
  // In layout units: drawn smaller than the display's scale (see below), the size converted back
  // may be a unit off.
  EXPECT_NEAR(shape.inner.width, 749, 1);
  EXPECT_NEAR(shape.inner.height, 798, 1);
  EXPECT_TRUE(shape.minimisable);
  EXPECT_FALSE(shape.maximisable);
  EXPECT_FALSE(shape.resizable);
  const Rect& frame = shape.frame;
  const Rect& area = shape.work_area;
  if (frame.width < area.width) {
    const int left_gap = frame.x - area.x;
    const int right_gap = area.x + area.width - (frame.x + frame.width);
    EXPECT_LE(std::abs(left_gap - right_gap), 1) << left_gap << " " << right_gap;
  } else {
    EXPECT_EQ(frame.x, area.x);
  }
  if (frame.height < area.height) {
    const int top_gap = frame.y - area.y;
    const int bottom_gap = area.y + area.height - (frame.y + frame.height);
    EXPECT_LE(std::abs(top_gap - bottom_gap), 1) << top_gap << " " << bottom_gap;
  } else {
    EXPECT_EQ(frame.y, area.y);
  }
  EXPECT_GE(frame.x, area.x);
  EXPECT_GE(frame.y, area.y);
  EXPECT_LT(frame.y, area.y + area.height);
  // The whole window, title bar to progress bar, is on the screen: where it does not fit at the
  // display's scale, it is drawn smaller.
  EXPECT_LE(frame.x + frame.width, area.x + area.width);
  EXPECT_LE(frame.y + frame.height, area.y + area.height);
}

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
  EXPECT_TRUE(d_.TaskbarShowsNoProgress());
}

// Tab visits the controls top to bottom, left to right within a row; controls created again
// (a field shown or hidden, the panel in place of CRYPT and DECRYPT) keep their place in it.
TEST_F(WindowSuite, TabGoesFromTopToBottomAndKeepsRecreatedControlsInPlace) {
  std::vector<int> idle = {
      c::kFolderTree,       c::kFileList,      c::kFileField,      c::kPasteButton,
      c::kAllFilesButton,   c::kPasswordField, c::kPasswordHide,   c::kPasswordClear,
      c::kSameFolderOption, c::kHereOption,    c::kDestField,      c::kDestOpenButton,
      c::kFrenchPane,       c::kEnglishPane,   c::kCryptButton,    c::kDecryptButton,
      c::kEngineSlider,     c::kEngineValue,   c::kRedKeyButton,   c::kRedKeyField,
      c::kRedKeyHide,       c::kRedKeyClear,   c::kGreenKeyButton, c::kGreenKeyField,
      c::kGreenKeyHide,     c::kGreenKeyClear, c::kBlueKeyButton,  c::kBlueKeyField,
      c::kBlueKeyHide,      c::kBlueKeyClear,
  };
  if (d_.OptionGroupIsOneTabStop()) {
    // The destination options are one group, reached at the checked one.
    idle.erase(std::find(idle.begin(), idle.end(), c::kHereOption));
  }
  EXPECT_EQ(d_.TabOrder(), idle);
  // The key itself takes the keyboard along that order.
  tk_.FocusField(c::kFileField);
  ASSERT_EQ(d_.Focused(), c::kFileField);
  d_.PressKey(c::kFileField, UserKey::kTab);
  EXPECT_EQ(d_.Focused(), c::kPasteButton);
  tk_.FocusField(c::kPasswordField);
  d_.PressKey(c::kPasswordField, UserKey::kTab);
  EXPECT_EQ(d_.Focused(), c::kPasswordHide);

  d_.Click(c::kPasswordHide);
  d_.Click(c::kGreenKeyHide);
  d_.Click(c::kPasswordHide);
  EXPECT_EQ(d_.TabOrder(), idle);

  ShowRenamePanel(d_.window(), "x.cv3");
  std::vector<int> panel = idle;
  const auto crypt = std::find(panel.begin(), panel.end(), c::kCryptButton);
  panel.erase(crypt, crypt + 2);
  panel.insert(std::find(panel.begin(), panel.end(), c::kEngineSlider),
               {c::kRenameField, c::kRenameButton, c::kCrushButton, c::kCancelButton});
  EXPECT_EQ(d_.TabOrder(), panel);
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

// Closing is the shell's decision: a request is queued, the window stays until the shell acts.
TEST_F(WindowSuite, CloseRequestIsQueuedForTheShell) {
  EXPECT_EQ(tk_.PollEvent(), EventType::kNone);
  d_.RequestClose();
  EXPECT_EQ(tk_.PollEvent(), EventType::kClose);
  EXPECT_TRUE(d_.Shape().shown);
  EXPECT_EQ(tk_.PollEvent(), EventType::kNone);
}

// What the program writes raises no event; what the user does raises the event of the control.
TEST_F(WindowSuite, OnlyTheUsersActionsRaiseEvents) {
  tk_.SetControlText(c::kFileField, Sep() + "written" + Sep() + "by the program.txt");
  tk_.SetControlState(c::kPasswordHide, 0);
  tk_.SetControlState(c::kEngineSlider, 5);
  tk_.SetControlState(c::kHereOption, 1);
  EXPECT_TRUE(d_.Pump().empty());
  d_.TakeSeen();

  d_.SetClipboardText(u"typed");
  d_.Click(c::kPasteButton);
  EXPECT_THAT(d_.TakeSeen(), ElementsAre(SeenEvent{EventType::kControl, c::kPasteButton,
                                                   ControlEvent::kLeftClick}));
  d_.Type(c::kFileField, u"x");
  const std::vector<SeenEvent> typed = d_.TakeSeen();
  ASSERT_FALSE(typed.empty());
  for (const SeenEvent& seen : typed) {
    EXPECT_EQ(seen, (SeenEvent{EventType::kControl, c::kFileField, ControlEvent::kContentChanged}));
  }
  d_.PressKey(c::kEngineSlider, UserKey::kRight);
  const std::vector<SeenEvent> slid = d_.TakeSeen();
  ASSERT_FALSE(slid.empty());
  for (const SeenEvent& seen : slid) {
    EXPECT_EQ(seen.type, EventType::kControl);
    EXPECT_EQ(seen.control, c::kEngineSlider);
  }
  EXPECT_EQ(tk_.GetControlState(c::kEngineSlider), 6);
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

// --- The file list and the folder tree ---------------------------------------------------------

// Four columns at their widths, titled in the desktop's words; no line chosen at start-up.
TEST_F(WindowSuite, FileListHasItsFourColumns) {
  const std::vector<ListColumn> columns = d_.ListColumns();
  ASSERT_EQ(columns.size(), 4u);
  const int widths[] = {188, 80, 100, 100};
  for (size_t column = 0; column < 4; ++column) {
    EXPECT_FALSE(columns[column].title.empty()) << column;
    EXPECT_EQ(columns[column].width, widths[column]) << column;
  }
  EXPECT_EQ(tk_.GetListItemText(c::kFileList, -1), columns[0].title);
  EXPECT_EQ(tk_.GetControlState(c::kFileList), -1);
}

TEST_F(WindowSuite, StartedBareTheListShowsTheCurrentFolder) {
  const std::string current = (std::filesystem::current_path() / "").string();
  EXPECT_EQ(Text(c::kFileList), current);
  TempDir dir;
  tk_.SetControlText(c::kFileList, In(dir));
  // A bare pattern names the current folder, and "*.*" brings the list back there.
  tk_.SetControlText(c::kFileList, "*.cv3");
  EXPECT_EQ(Text(c::kFileList), current);
  tk_.SetControlText(c::kFileList, In(dir));
  d_.Click(c::kAllFilesButton);
  EXPECT_EQ(Text(c::kFileList), current);
}

TEST_F(WindowSuite, ListShowsTheFilesOfItsFolderOnly) {
  TempDir dir;
  std::filesystem::create_directories(In(dir, "inner/deeper"));
  WriteFileBytes(In(dir, "b.txt"), "bb");
  WriteFileBytes(In(dir, "a.doc"), std::string(3000, 'a'));
  WriteFileBytes(In(dir, "c.cv3"), "c");
  WriteFileBytes(In(dir, "inner/d.txt"), "d");
  // The inner folder was once shown: it still must not appear as an entry of its parent.
  tk_.SetControlText(c::kFileList, In(dir, "inner/"));
  ASSERT_TRUE(d_.WaitUntil("the list to show 1 names", [&] { return d_.ListNames().size() == 1; }));
  tk_.SetControlText(c::kFileList, In(dir));
  EXPECT_EQ(Text(c::kFileList), In(dir));
  ASSERT_TRUE(d_.WaitUntil("the list to show 3 names", [&] { return d_.ListNames().size() == 3; }));
  EXPECT_THAT(d_.ListNames(), ElementsAre("a.doc", "b.txt", "c.cv3"));
  EXPECT_EQ(tk_.GetControlState(c::kFileList), -1);

  // A pattern after the folder filters it; "*.*" shows all again.
  tk_.SetControlText(c::kFileList, In(dir, "*.cv3"));
  EXPECT_EQ(Text(c::kFileList), In(dir));
  EXPECT_TRUE(d_.WaitUntil("the list to show only c.cv3",
                           [&] { return d_.ListNames() == std::vector<std::string>{"c.cv3"}; }));
  tk_.SetControlText(c::kFileList, In(dir, "*.*"));
  EXPECT_TRUE(d_.WaitUntil("the list to show 3 names", [&] { return d_.ListNames().size() == 3; }));

  tk_.SetControlText(c::kFileList, "");
  EXPECT_EQ(Text(c::kFileList), "");
  EXPECT_TRUE(d_.ListNames().empty());
}

TEST_F(WindowSuite, ListShowsAFolderOfThousandsOfFiles) {
  TempDir dir;
  constexpr size_t kFiles = 3000;
  const char* endings[] = {".txt", ".pdf", ".cv3", ""};
  for (size_t i = 0; i < kFiles; ++i) {
    WriteFileBytes(In(dir, "file" + std::to_string(i) + endings[i % 4]), "content");
  }
  tk_.SetControlText(c::kFileList, In(dir));
  ASSERT_TRUE(d_.WaitUntil("the list to show all the names",
                           [&] { return d_.ListNames().size() == kFiles; }));
  EXPECT_EQ(tk_.GetListItemText(c::kFileList, 0), "file0.txt");
}

TEST_F(WindowSuite, ClickingAListLineChoosesTheFile) {
  TempDir dir;
  WriteFileBytes(In(dir, "a.doc"), "a");
  WriteFileBytes(In(dir, "photo.png"), "p");
  tk_.SetControlText(c::kFileList, In(dir));
  ASSERT_TRUE(d_.WaitUntil("the list to show 2 names", [&] { return d_.ListNames().size() == 2; }));
  d_.ClickListLine("photo.png");
  EXPECT_EQ(tk_.GetControlState(c::kFileList), 1);
  EXPECT_EQ(State().selected_path, In(dir, "photo.png"));
  EXPECT_EQ(Text(c::kFileField), In(dir, "photo.png"));
}

TEST_F(WindowSuite, DeleteRemovesTheRightClickedFile) {
  TempDir dir;
  WriteFileBytes(In(dir, "doomed.txt"), "d");
  WriteFileBytes(In(dir, "kept.txt"), "k");
  tk_.SetControlText(c::kFileList, In(dir));
  ASSERT_TRUE(d_.WaitUntil("the list to show 2 names", [&] { return d_.ListNames().size() == 2; }));
  EXPECT_THAT(d_.RightClickListLine("doomed.txt", "Supprimer"), ElementsAre("Supprimer"));
  EXPECT_EQ(State().selected_path, In(dir, "doomed.txt"));
  EXPECT_FALSE(std::filesystem::exists(In(dir, "doomed.txt")));
  EXPECT_TRUE(std::filesystem::exists(In(dir, "kept.txt")));
}

// The right click moves the list's highlight to one file while the chosen file is another: no
// menu opens, so "Supprimer" can never delete a file other than the one pointed at.
TEST_F(WindowSuite, NoFileMenuWhileThePanelIsShown) {
  TempDir dir;
  WriteFileBytes(In(dir, "listed.txt"), "l");
  WriteFileBytes(In(dir, "chosen.txt"), "c");
  tk_.SetControlText(c::kFileList, In(dir));
  ASSERT_TRUE(d_.WaitUntil("the list to show 2 names", [&] { return d_.ListNames().size() == 2; }));
  ShowRenamePanel(d_.window(), "chosen.txt.cv3");
  State().selected_path = In(dir, "chosen.txt");
  EXPECT_TRUE(d_.RightClickListLine("listed.txt", "Supprimer").empty());
  EXPECT_EQ(State().selected_path, In(dir, "chosen.txt"));
  EXPECT_TRUE(std::filesystem::exists(In(dir, "chosen.txt")));
  EXPECT_TRUE(std::filesystem::exists(In(dir, "listed.txt")));
}

// A name that is not UTF-8 (a Latin-1 byte, as older systems wrote them), in a folder named so
// too: the list shows it with a replacement mark, picking it chooses the file under its own bytes,
// CRYPT encrypts that very file, and the list then shows the output as well.
TEST_F(WindowSuite, ListShowsANameThatIsNotTextAndChoosesItsBytes) {
  if (d_.ToolkitName() == "Win32") {
    GTEST_SKIP() << "Windows names files in UTF-16: every name is text, so no name holds a byte "
                    "that is not UTF-8";
  }
  TempDir dir;
  const std::string folder = In(dir, "caf\xE9/");
  const std::string name = "latin\xE9.txt";
  const std::string shown = Utf16ToUtf8(Utf8ToUtf16(name));  // "latin\uFFFD.txt"
  std::filesystem::create_directory(folder);
  WriteFileBytes(folder + name, PatternBytes(100, 3));
  WriteFileBytes(folder + "plain.txt", "p");
  tk_.SetControlText(c::kFileList, folder);
  EXPECT_EQ(Text(c::kFileList), folder);
  ASSERT_TRUE(d_.WaitUntil("the list to show 2 names", [&] { return d_.ListNames().size() == 2; }));
  EXPECT_THAT(d_.ListNames(), ElementsAre(shown, "plain.txt"));

  d_.ClickListLine(shown);
  EXPECT_EQ(State().selected_path, folder + name);
  EXPECT_EQ(Text(c::kFileField), folder + name);
  EXPECT_EQ(LastEnglish(), messages::kNameNotText.english);
  d_.Type(c::kPasswordField, u"pw");
  d_.Click(c::kCryptButton);
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    entries.insert(entry.path().filename().string());
  }
  EXPECT_EQ(entries, (std::set<std::string>{name, name + ".cv3", "plain.txt"})) << LastEnglish();
  ASSERT_TRUE(d_.WaitUntil("the list to show the output", [&] {
    return d_.ListNames() == std::vector<std::string>{shown, shown + ".cv3", "plain.txt"};
  }));
  EXPECT_EQ(tk_.GetListItemText(c::kFileList, 1), name + ".cv3");
}

// As a job's output appears: the list follows its folder while the window waits for the user,
// and the chosen line stays chosen.
TEST_F(WindowSuite, ListShowsANewFileOfItsFolder) {
  TempDir dir;
  WriteFileBytes(In(dir, "old.txt"), "o");
  tk_.SetControlText(c::kFileList, In(dir));
  ASSERT_TRUE(d_.WaitUntil("the list to show 1 names", [&] { return d_.ListNames().size() == 1; }));
  d_.ClickListLine("old.txt");
  WriteFileBytes(In(dir, "new.txt.cv3"), "n");
  ASSERT_TRUE(d_.WaitUntil("the list to show 2 names", [&] { return d_.ListNames().size() == 2; }));
  EXPECT_THAT(d_.ListNames(), ElementsAre("new.txt.cv3", "old.txt"));
  EXPECT_EQ(tk_.GetListItemText(c::kFileList, tk_.GetControlState(c::kFileList)), "old.txt");
}

// A change in the listed folder (a file another program makes, a job's output) is no choice of
// the user's: a path typed or pasted after a line was picked stays in the File field, and CRYPT
// encrypts that file, not the line's.
TEST_F(WindowSuite, ListedFolderChangesKeepTheTypedOrPastedPath) {
  for (const bool pasted : {false, true}) {
    SCOPED_TRACE(pasted ? "pasted" : "typed");
    TempDir dir;
    WriteFileBytes(In(dir, "listed.txt"), "l");
    WriteFileBytes(In(dir, "wanted.txt"), PatternBytes(3000, 5));
    const std::string wanted = In(dir, "wanted.txt");
    tk_.SetControlText(c::kFileList, In(dir));
    ASSERT_TRUE(
        d_.WaitUntil("the list to show 2 names", [&] { return d_.ListNames().size() == 2; }));
    d_.ClickListLine("listed.txt");
    ASSERT_EQ(Text(c::kFileField), In(dir, "listed.txt"));
    if (pasted) {
      d_.SetClipboardText(U16(wanted));
      d_.Click(c::kPasteButton);
    } else {
      d_.Type(c::kFileField, U16(wanted));
    }
    ASSERT_EQ(Text(c::kFileField), wanted);
    // A pasted path lists its own file only: the list then re-reads without showing the change.
    const auto list_shows = [&](const std::string& name) {
      const std::vector<std::string> names = d_.ListNames();
      return pasted || std::find(names.begin(), names.end(), name) != names.end();
    };
    WriteFileBytes(In(dir, "appeared.txt"), "a");
    d_.LetWorkFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(
        d_.WaitUntil("the list to show appeared.txt", [&] { return list_shows("appeared.txt"); }));
    EXPECT_EQ(Text(c::kFileField), wanted);

    d_.Type(c::kPasswordField, u"pw");
    d_.Click(c::kCryptButton);
    ASSERT_TRUE(std::filesystem::exists(wanted + ".cv3")) << LastEnglish();
    d_.LetWorkFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(d_.WaitUntil("the list to show wanted.txt.cv3",
                             [&] { return list_shows("wanted.txt.cv3"); }));
    EXPECT_EQ(Text(c::kFileField), wanted);
    // CRYPT again takes the same typed file: its output exists, so the panel asks.
    d_.Click(c::kCryptButton);
    EXPECT_EQ(Text(c::kRenameField), "wanted.txt.cv3");
    d_.Click(c::kCancelButton);
    EXPECT_FALSE(std::filesystem::exists(In(dir, "listed.txt.cv3")));
  }
}

// Another program removes the folder selected in the tree: the tree moves off it on its own,
// which is no choice of the user's. No event, and the typed path stays in the File field.
TEST_F(WindowSuite, RemovingTheTreesFolderRaisesNoEvent) {
  TempDir dir;
  std::filesystem::create_directories(In(dir, "gone"));
  std::filesystem::create_directories(In(dir, "kept"));
  tk_.SetControlText(c::kFolderTree, In(dir, "gone"));
  ASSERT_EQ(Text(c::kFolderTree), In(dir, "gone") + Sep());
  d_.LetWorkFor(std::chrono::milliseconds(500));
  d_.Type(c::kFileField, u"typed by the user");
  d_.TakeSeen();
  std::filesystem::remove(In(dir, "gone"));
  d_.LetWorkFor(std::chrono::milliseconds(1500));
  for (const SeenEvent& seen : d_.TakeSeen()) EXPECT_NE(seen.control, c::kFolderTree);
  EXPECT_EQ(Text(c::kFileField), "typed by the user");
}

TEST_F(WindowSuite, TreeOpensAtAFilesFolder) {
  TempDir dir;
  std::filesystem::create_directories(In(dir, "inner"));
  WriteFileBytes(In(dir, "inner/x.txt"), "x");
  tk_.SetControlText(c::kFolderTree, In(dir));
  EXPECT_EQ(Text(c::kFolderTree), In(dir));
  tk_.SetControlText(c::kFolderTree, In(dir, "inner/x.txt"));
  EXPECT_EQ(Text(c::kFolderTree), In(dir, "inner/"));
  tk_.SetControlText(c::kFolderTree, In(dir, "inner"));
  EXPECT_EQ(Text(c::kFolderTree), In(dir, "inner/"));
  EXPECT_TRUE(d_.Pump().empty());
}

TEST_F(WindowSuite, PastedPathMovesTreeAndList) {
  TempDir dir;
  std::filesystem::create_directory(In(dir, "sub"));
  WriteFileBytes(In(dir, "sub/one.txt"), "1");
  WriteFileBytes(In(dir, "sub/two.txt"), "2");
  d_.SetClipboardText(U16(In(dir, "sub/two.txt")));
  d_.Click(c::kPasteButton);
  EXPECT_EQ(Text(c::kFolderTree), In(dir, "sub/"));
  EXPECT_EQ(Text(c::kFileList), In(dir, "sub/"));
  ASSERT_TRUE(d_.WaitUntil("the list to show only two.txt",
                           [&] { return d_.ListNames() == std::vector<std::string>{"two.txt"}; }));
  // "*.*" brings the list back where it started: the current folder when started without a file.
  d_.Click(c::kAllFilesButton);
  EXPECT_EQ(Text(c::kFileList), (std::filesystem::current_path() / "").string());
}

// The name of a pasted path is taken as it is, not as a pattern: brackets stand for themselves.
TEST_F(WindowSuite, PastedPathListsItsOwnFileWhateverItsNameHolds) {
  TempDir dir;
  WriteFileBytes(In(dir, "x[ab].txt"), "x");
  WriteFileBytes(In(dir, "xa.txt"), "a");
  d_.SetClipboardText(U16(In(dir, "x[ab].txt")));
  d_.Click(c::kPasteButton);
  EXPECT_TRUE(d_.WaitUntil("the list to show only x[ab].txt", [&] {
    return d_.ListNames() == std::vector<std::string>{"x[ab].txt"};
  }));
}

// Started with a file, as a file manager starts it: the file is chosen, the tree and the list
// show its folder (not the current folder, which a file manager does not set to it), and so
// does "*.*".
class WindowSuiteOnAFile : public WindowSuite {
 protected:
  static std::string MakeStartFile() {
    static TempDir* dir = new TempDir;  // lives for the whole test program
    std::filesystem::create_directories(In(*dir, "start/child"));
    WriteFileBytes(In(*dir, "start/report.pdf"), "r");
    return In(*dir, "start/report.pdf");
  }
  WindowSuiteOnAFile() : WindowSuite(start_ = MakeStartFile()) {}
  static inline std::string start_;
};

TEST_F(WindowSuiteOnAFile, StartsOnTheArgument) {
  const std::string folder = start_.substr(0, start_.size() - std::string("report.pdf").size());
  EXPECT_EQ(Text(c::kFileField), start_);
  EXPECT_EQ(State().selected_path, start_);
  EXPECT_EQ(Text(c::kFolderTree), folder);
  EXPECT_EQ(Text(c::kFileList), folder);
  ASSERT_TRUE(d_.WaitUntil("the list to show only report.pdf", [&] {
    return d_.ListNames() == std::vector<std::string>{"report.pdf"};
  }));
  tk_.SetControlText(c::kFileList, folder + "child" + Sep());
  d_.Click(c::kAllFilesButton);
  EXPECT_EQ(Text(c::kFileList), folder);
}

TEST_F(WindowSuiteOnAFile, TreeActsOnTheLeftClickOnly) {
  const std::string folder = start_.substr(0, start_.size() - std::string("report.pdf").size());
  d_.ClickTreeFolder("child", /*right_button=*/true);
  EXPECT_EQ(Text(c::kFolderTree), folder);
  EXPECT_EQ(Text(c::kFileField), start_);
  EXPECT_EQ(State().selected_path, start_);

  d_.ClickTreeFolder("child", /*right_button=*/false);
  EXPECT_EQ(Text(c::kFolderTree), folder + "child" + Sep());
  EXPECT_EQ(State().selected_path, folder + "child" + Sep());
  EXPECT_EQ(Text(c::kFileField), folder + "child" + Sep());
  EXPECT_EQ(Text(c::kFileList), folder + "child" + Sep());

  // Moving the tree from the program runs no handler.
  tk_.SetControlText(c::kFolderTree, folder);
  EXPECT_EQ(Text(c::kFolderTree), folder);
  EXPECT_EQ(Text(c::kFileField), folder + "child" + Sep());
}

// --- Drops from a file manager ----------------------------------------------------------------

TEST_F(WindowSuite, DroppedFileIsChosenAsAPastedPathIs) {
  TempDir dir;
  std::filesystem::create_directory(In(dir, "sub"));
  WriteFileBytes(In(dir, "sub/one.txt"), "1");
  WriteFileBytes(In(dir, "sub/two file.txt"), "2");
  const std::string path = In(dir, "sub/two file.txt");

  // The paste, for comparison.
  d_.SetClipboardText(U16(path));
  d_.Click(c::kPasteButton);
  const std::vector<std::string> pasted = {Text(c::kFileField), State().selected_path,
                                           Text(c::kFolderTree), Text(c::kFileList)};
  tk_.SetControlText(c::kFolderTree, dir.path());
  tk_.SetControlText(c::kFileList, In(dir));

  // Dropped anywhere, on the list and on the password field too: the field keeps the password.
  d_.Type(c::kPasswordField, u"pw");
  for (int target : {-1, c::kFileList, c::kPasswordField}) {
    tk_.SetControlText(c::kFileField, "/before");
    State().selected_path = "/before";
    d_.TakeSeen();
    const std::optional<bool> accepted = d_.Drop(target, {path});
    EXPECT_NE(accepted, std::optional<bool>(false)) << target;
    const std::vector<SeenEvent> seen = d_.TakeSeen();
    ASSERT_EQ(seen.size(), 1u) << target;
    EXPECT_EQ(seen[0].type, EventType::kDrop) << target;
    EXPECT_EQ((std::vector<std::string>{Text(c::kFileField), State().selected_path,
                                        Text(c::kFolderTree), Text(c::kFileList)}),
              pasted)
        << target;
    EXPECT_EQ(Text(c::kFileField), path);
    EXPECT_EQ(Text(c::kFolderTree), In(dir, "sub/"));
  }
  EXPECT_EQ(Text(c::kPasswordField), "pw");
  EXPECT_TRUE(d_.WaitUntil("the list to show only two file.txt", [&] {
    return d_.ListNames() == std::vector<std::string>{"two file.txt"};
  }));
}

// What cannot be dropped is refused wherever it is dropped: nothing changes, no event comes.
void ExpectDropRefused(WindowDriver& d, const std::string& what,
                       const std::vector<std::string>& items) {
  Toolkit& tk = d.toolkit();
  for (int target : {-1, c::kFileField, c::kPasswordField}) {
    tk.SetControlText(c::kFileField, "/before");
    d.window().state().selected_path = "/before";
    EXPECT_NE(d.Drop(target, items), std::optional<bool>(true)) << what << " on " << target;
    EXPECT_EQ(tk.GetControlText(c::kFileField), "/before") << what << " on " << target;
    EXPECT_EQ(d.window().state().selected_path, "/before") << what << " on " << target;
    EXPECT_EQ(tk.GetControlText(c::kPasswordField), "pw") << what;
  }
  EXPECT_EQ(tk.PollEvent(), EventType::kNone) << what;
}

TEST_F(WindowSuite, OnlyOneRegularFileCanBeDropped) {
  TempDir dir;
  std::filesystem::create_directory(In(dir, "folder"));
  WriteFileBytes(In(dir, "one.txt"), "1");
  WriteFileBytes(In(dir, "two.txt"), "2");
  d_.Type(c::kPasswordField, u"pw");
  struct Case {
    const char* what;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"two files", {In(dir, "one.txt"), In(dir, "two.txt")}},
      {"a folder", {In(dir, "folder")}},
      {"a file that is not there", {In(dir, "gone.txt")}},
  };
  for (const Case& k : cases) ExpectDropRefused(d_, k.what, k.items);
}

TEST_F(WindowSuite, NeitherALinkToAFolderNorAWebAddressCanBeDropped) {
  if (d_.ToolkitName() == "Win32") {
    GTEST_SKIP() << "Explorer hands a Windows window only paths of the file system "
                    "(WM_DROPFILES), never an address, and links to folders need a privilege "
                    "that a test cannot count on";
  }
  TempDir dir;
  std::filesystem::create_directory(In(dir, "folder"));
  std::filesystem::create_directory_symlink(In(dir, "folder"), In(dir, "link-to-folder"));
  d_.Type(c::kPasswordField, u"pw");
  ExpectDropRefused(d_, "a link to a folder", {In(dir, "link-to-folder")});
  ExpectDropRefused(d_, "a web address", {"https://example.org/one.txt"});
}

TEST_F(WindowSuite, DropDoesNothingWhileThePanelIsShown) {
  TempDir dir;
  WriteFileBytes(In(dir, "one.txt"), "1");
  tk_.SetControlText(c::kFileField, "/before");
  State().selected_path = "/before";
  ShowRenamePanel(d_.window(), "before.cv3");
  d_.Drop(-1, {In(dir, "one.txt")});
  EXPECT_EQ(Text(c::kFileField), "/before");
  EXPECT_EQ(State().selected_path, "/before");
  RestoreIdle(d_.window());
  EXPECT_NE(d_.Drop(-1, {In(dir, "one.txt")}), std::optional<bool>(false));
  EXPECT_EQ(Text(c::kFileField), In(dir, "one.txt"));
}

// --- The existing-file panel ------------------------------------------------------------------

TEST_F(WindowSuite, PanelTableAndCancel) {
  RecordJobSteps();
  ShowRenamePanel(d_.window(), "report.pdf.cv3");
  EXPECT_TRUE(d_.Shown(c::kRenameButton));
  EXPECT_TRUE(d_.Shown(c::kCrushButton));
  EXPECT_FALSE(d_.Shown(c::kCryptButton));
  EXPECT_FALSE(d_.Shown(c::kDecryptButton));
  EXPECT_EQ(Text(c::kRenameField), "report.pdf.cv3");
  // The proposed name has the keyboard, wholly selected so that typing replaces it.
  EXPECT_EQ(d_.Focused(), c::kRenameField);
  EXPECT_EQ(d_.SelectedText(c::kRenameField), "report.pdf.cv3");

  // Ignored while the panel is shown: no chooser opens, nothing changes.
  d_.SetClipboardText(u"/elsewhere");
  for (int control : {c::kRedKeyButton, c::kDestOpenButton, c::kPasteButton, c::kAllFilesButton,
                      c::kBlueKeyHide}) {
    d_.Click(control);
  }
  EXPECT_TRUE(d_.ChooserTitles().empty());
  EXPECT_NE(Text(c::kFileField), "/elsewhere");
  EXPECT_TRUE(d_.Masked(c::kBlueKeyField));

  d_.Click(c::kPasswordHide);
  EXPECT_FALSE(d_.Masked(c::kPasswordField));

  State().job_kind = JobKind::kEncryption;
  d_.Click(c::kRenameButton);
  d_.Click(c::kCrushButton);
  EXPECT_THAT(calls_, ElementsAre("prepare-encryption:", "encryption-job"));

  tk_.SetControlState(c::kJobProgress, 50);
  d_.Click(c::kCancelButton);
  EXPECT_FALSE(State().rename_mode);
  EXPECT_FALSE(d_.Shown(c::kRenameButton));
  EXPECT_TRUE(d_.Shown(c::kCryptButton));
  EXPECT_EQ(d_.ProgressShown(), 0);
}

// Whole jobs through the controls: CRYPT, the panel with cancel, rename and crush, a wrong
// password, and DECRYPT back to the source, byte for byte.
TEST_F(WindowSuite, CryptAndDecryptWithTheExistingFilePanel) {
  TempDir dir;
  const std::string source = PatternBytes(100003, 7);
  WriteFileBytes(In(dir, "secret.doc"), source);
  WriteFileBytes(In(dir, "red.key"), PatternBytes(2048, 8));
  WriteFileBytes(In(dir, "green.key"), PatternBytes(5000, 9));
  const auto panel_shown = [this] {
    return d_.Shown(c::kCrushButton) && d_.Shown(c::kRenameField) && !d_.Shown(c::kCryptButton);
  };
  const auto exists = [&](const char* name) { return std::filesystem::exists(In(dir, name)); };

  d_.Type(c::kPasswordField, u"correct horse");
  d_.AnswerChoosers({In(dir, "red.key"), In(dir, "green.key")});
  d_.Click(c::kRedKeyButton);
  d_.Click(c::kGreenKeyButton);
  EXPECT_EQ(CountKeys(State()), 2);
  tk_.SetControlState(c::kEngineSlider, 40);
  d_.Type(c::kFileField, U16(In(dir, "secret.doc")));

  d_.Click(c::kCryptButton);
  ASSERT_TRUE(exists("secret.doc.cv3")) << LastEnglish();
  const std::string first = Read(In(dir, "secret.doc.cv3"));
  EXPECT_GT(first.size(), source.size());
  EXPECT_FALSE(panel_shown());
  EXPECT_EQ(tk_.GetControlState(c::kJobProgress), 0);
  EXPECT_TRUE(d_.TaskbarShowsNoProgress());

  // The output exists: the panel, its proposed name ready to be typed over. Cancel writes
  // nothing.
  d_.Click(c::kCryptButton);
  ASSERT_TRUE(panel_shown());
  EXPECT_EQ(LastEnglish(), "The file exists...");
  EXPECT_EQ(Text(c::kRenameField), "secret.doc.cv3");
  EXPECT_EQ(d_.Focused(), c::kRenameField);
  EXPECT_EQ(d_.SelectedText(c::kRenameField), "secret.doc.cv3");
  d_.Click(c::kCancelButton);
  EXPECT_FALSE(panel_shown());
  EXPECT_EQ(Read(In(dir, "secret.doc.cv3")), first);

  // Rename: a second file under the typed name.
  d_.Click(c::kCryptButton);
  d_.Type(c::kRenameField, u"copy.cv3");
  d_.Click(c::kRenameButton);
  EXPECT_FALSE(panel_shown());
  ASSERT_TRUE(exists("copy.cv3"));

  // Crush: the first one is replaced by a new encryption.
  d_.Click(c::kCryptButton);
  d_.Click(c::kCrushButton);
  EXPECT_FALSE(panel_shown());
  EXPECT_NE(Read(In(dir, "secret.doc.cv3")), first);

  // A wrong password changes nothing.
  d_.Type(c::kFileField, U16(In(dir, "copy.cv3")));
  d_.Type(c::kPasswordField, u"wrong horse");
  d_.Click(c::kDecryptButton);
  EXPECT_FALSE(exists("copy"));
  EXPECT_FALSE(panel_shown());

  // Back with the right password; secret.doc exists, so the panel; renamed output.
  d_.Type(c::kPasswordField, u"correct horse");
  d_.Type(c::kFileField, U16(In(dir, "secret.doc.cv3")));
  d_.Click(c::kDecryptButton);
  ASSERT_TRUE(panel_shown()) << LastEnglish();
  d_.Type(c::kRenameField, u"restored.doc");
  d_.Click(c::kRenameButton);
  ASSERT_TRUE(exists("restored.doc")) << LastEnglish();
  EXPECT_EQ(Read(In(dir, "restored.doc")), source);
  d_.Type(c::kFileField, U16(In(dir, "copy.cv3")));
  d_.Click(c::kDecryptButton);
  ASSERT_TRUE(exists("copy")) << LastEnglish();
  EXPECT_EQ(Read(In(dir, "copy")), source);
  EXPECT_EQ(Read(In(dir, "secret.doc")), source);  // never touched

  // Clear lets the key files go.
  d_.Click(c::kRedKeyClear);
  d_.Click(c::kGreenKeyClear);
  EXPECT_EQ(CountKeys(State()), 0);
  EXPECT_EQ(Text(c::kRedKeyField), "");
}

// --- Key files and destination through the choosers ---------------------------------------------

TEST_F(WindowSuite, KeyFilesThroughTheChooser) {
  TempDir dir;
  WriteFileBytes(In(dir, "small.key"), PatternBytes(1023, 3));
  WriteFileBytes(In(dir, "good.key"), PatternBytes(1024, 4));
  d_.AnswerChoosers({In(dir, "small.key"), In(dir, "good.key"), ""});
  d_.Click(c::kRedKeyButton);
  EXPECT_EQ(LastEnglish(), "DANGER : Red key too small !");
  EXPECT_EQ(LastFrench(), "DANGER : Clé rouge trop petite !");
  EXPECT_EQ(Text(c::kRedKeyField), "");
  EXPECT_FALSE(State().files.IsOpenNumber(2));

  d_.Click(c::kRedKeyButton);
  EXPECT_EQ(Text(c::kRedKeyField), In(dir, "good.key"));
  EXPECT_TRUE(State().files.IsOpenNumber(2));
  EXPECT_EQ(CountKeys(State()), 1);

  // Chosen again and cancelled: no key, empty field.
  d_.Click(c::kRedKeyButton);
  EXPECT_EQ(Text(c::kRedKeyField), "");
  EXPECT_FALSE(State().files.IsOpenNumber(2));
  EXPECT_THAT(d_.ChooserTitles(),
              ElementsAre("Choose Red key", "Choose Red key", "Choose Red key"));

  // Clear lets the key go.
  d_.AnswerChoosers({In(dir, "good.key")});
  d_.Click(c::kGreenKeyButton);
  EXPECT_EQ(CountKeys(State()), 1);
  d_.Click(c::kGreenKeyClear);
  EXPECT_EQ(CountKeys(State()), 0);
  EXPECT_EQ(Text(c::kGreenKeyField), "");
}

TEST_F(WindowSuite, DestinationThroughTheChooser) {
  TempDir dir;
  d_.AnswerChoosers({dir.path(), ""});
  d_.Click(c::kDestOpenButton);
  EXPECT_EQ(Text(c::kDestField), In(dir));
  EXPECT_EQ(tk_.GetControlState(c::kSameFolderOption), 1);
  d_.Click(c::kDestOpenButton);
  EXPECT_EQ(Text(c::kDestField), "");
  EXPECT_THAT(d_.ChooserTitles(),
              ElementsAre("Choisissez un répertoire", "Choisissez un répertoire"));
}

// --- Escape -----------------------------------------------------------------------------------

// A press and release between two snapshots counts once, from the snapshot after it.
// A job looks at the press between two snapshots too, from what the window has received.
TEST_F(WindowSuite, EscapeCountsOnceFromTheSnapshotAfterThePress) {
  tk_.SnapshotKeyboard();
  EXPECT_FALSE(tk_.KeyDown(Key::kEscape));
  EXPECT_FALSE(tk_.KeyPressedSinceSnapshot(Key::kEscape));
  d_.PressKey(c::kPasswordField, UserKey::kEscape);
  EXPECT_TRUE(tk_.KeyPressedSinceSnapshot(Key::kEscape));
  tk_.SnapshotKeyboard();
  EXPECT_TRUE(tk_.KeyDown(Key::kEscape));
  EXPECT_FALSE(tk_.KeyPressedSinceSnapshot(Key::kEscape));
  tk_.SnapshotKeyboard();
  EXPECT_FALSE(tk_.KeyDown(Key::kEscape));
  d_.PressKey(c::kFileField, UserKey::kEscape);
  tk_.SnapshotKeyboard();
  EXPECT_TRUE(tk_.KeyDown(Key::kEscape));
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
