// The shell's logic on the scripted toolkit: start-up, the two dispatch tables, paste, the
// validation of CRYPT and DECRYPT, the key files, the destination and "Supprimer".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/accessible_names.h"
#include "app/controls.h"
#include "app/event_loop.h"
#include "app/key_files.h"
#include "app/main_window.h"
#include "app/output_naming.h"
#include "app/recording_toolkit.h"
#include "app/support/platform.h"
#include "app/toolkit_contract.h"
#include "runtime/paths.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace c = controls;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::PatternBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using Tone = RecordingToolkit::Tone;

// What ErrorBeep records, as ErrorBeepIsTwoTones shows; the key-file refusals compare the recorded
// tones with it.
const std::vector<Tone> kErrorTones = {{500, 100}, {1500, 200}};

// The window on a RecordingToolkit; tk_ is declared first so it exists when window_ is built on
// it. The four actions are swapped for recorders, so a click on CRYPT, DECRYPT or a panel button
// leaves a string in calls_ instead of starting work, the prepare entries carrying the destination
// that validation left.
class ShellTest : public ::testing::Test {
 protected:
  explicit ShellTest(std::string_view argument = "") : window_(tk_, argument) {
    window_.Open();
    // Record what CRYPT, DECRYPT and the panel hand over to, instead of running jobs.
    window_.actions() = {
        [this](MainWindow& w) { calls_.push_back("prepare-encryption:" + w.state().dest_dir); },
        [this](MainWindow& w) { calls_.push_back("prepare-decryption:" + w.state().dest_dir); },
        [this](MainWindow&) { calls_.push_back("encryption-job"); },
        [this](MainWindow&) { calls_.push_back("decryption-job"); },
    };
  }

  // Dispatches at once, without the toolkit's queue, as a left click unless told otherwise.
  void Click(int control, ControlEvent kind = ControlEvent::kLeftClick) {
    DispatchControlEvent(window_, control, kind);
  }
  std::vector<std::string> FrenchLines() const { return tk_.control(c::kFrenchPane).lines; }
  std::vector<std::string> EnglishLines() const { return tk_.control(c::kEnglishPane).lines; }
  // back() needs a non-empty pane; the panes start with three lines each.
  std::string LastFrench() const { return FrenchLines().back(); }
  std::string LastEnglish() const { return EnglishLines().back(); }

  RecordingToolkit tk_;
  MainWindow window_;
  std::vector<std::string> calls_;
};

// --- Start-up ---------------------------------------------------------------------------------

TEST(SplitAtLastSeparatorTest, FolderKeepsTheSeparator) {
  struct Case {
    std::string_view path, folder, file;
  };
  // A backslash separates folders on Windows only; elsewhere it is a character of the name.
  const bool backslash = paths::IsSeparator('\\');
  // An empty path gives two empty parts and a path ending in a separator an empty file; off
  // Windows "C:\a/b\c.txt" splits at its only slash.
  for (const Case& k : {Case{"", "", ""}, Case{"report.pdf", "", "report.pdf"},
                        Case{"/home/ann/report.pdf", "/home/ann/", "report.pdf"},
                        Case{"/home/ann/", "/home/ann/", ""}, Case{"/", "/", ""},
                        backslash ? Case{"dir\\name.txt", "dir\\", "name.txt"}
                                  : Case{"dir\\name.txt", "", "dir\\name.txt"},
                        backslash ? Case{"C:\\a/b\\c.txt", "C:\\a/b\\", "c.txt"}
                                  : Case{"C:\\a/b\\c.txt", "C:\\a/", "b\\c.txt"}}) {
    const SplitPath split = SplitAtLastSeparator(k.path);
    EXPECT_EQ(split.folder, k.folder) << k.path;
    EXPECT_EQ(split.file, k.file) << k.path;
  }
}

// The exact order of control numbers at creation: adding, removing or moving a control's creation
// changes this list.
TEST_F(ShellTest, CreatesEveryControlInOrder) {
  EXPECT_THAT(
      tk_.creation_order(),
      ElementsAreArray({0,   1,   2,   101, 100, 102, 103, 3,   4,   5,   6,   7,   24,  19,  20,
                        21,  22,  23,  8,   9,   13,  14,  15,  16,  17,  18,  156, 157, 158, 159,
                        160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 200}));
  EXPECT_EQ(tk_.window_width(), 749);
  EXPECT_EQ(tk_.window_height(), 798);
  EXPECT_EQ(tk_.window_title(), "Corvane");
  EXPECT_EQ(tk_.icon_count(), 3);
  EXPECT_THAT(tk_.column_widths, ElementsAre(188, 80, 100, 100));
  EXPECT_EQ(tk_.menu_item_text(c::kFileMenu, c::kDeleteItem), "Supprimer");
  EXPECT_TRUE(tk_.taskbar_created());
  EXPECT_GT(tk_.control(c::kBanner).image, 0);
  EXPECT_GT(tk_.control(c::kCryptButton).image, 0);
  EXPECT_GT(tk_.control(c::kDecryptButton).image, 0);
}

TEST_F(ShellTest, StartUpState) {
  // Every Hide toggle starts pressed (state 1), so each field starts masked.
  for (int hide : {c::kPasswordHide, c::kRedKeyHide, c::kGreenKeyHide, c::kBlueKeyHide}) {
    EXPECT_EQ(tk_.control(hide).state, 1) << hide;
    EXPECT_EQ(tk_.control(hide).style, static_cast<int>(ButtonStyle::kToggle)) << hide;
  }
  EXPECT_EQ(tk_.control(c::kPasswordField).style, static_cast<int>(EditStyle::kMasked));
  for (const KeyColour& colour : kKeyColours) {
    EXPECT_EQ(tk_.control(colour.field).style, static_cast<int>(EditStyle::kMaskedReadOnly));
    EXPECT_EQ(tk_.control(colour.button).style, static_cast<int>(ButtonStyle::kLeftAligned));
    // The first non-space among the first seven characters is at index 6: each key button's
    // caption starts with exactly six spaces.
    EXPECT_EQ(tk_.Text(colour.button).substr(0, 7).find_first_not_of(' '), 6u);
  }
  // The loop relies on the panel's controls having consecutive numbers, from kCrushButton to
  // kRenameFrame.
  for (int control = c::kCrushButton; control <= c::kRenameFrame; ++control) {
    EXPECT_TRUE(tk_.control(control).hidden) << control;
  }
  EXPECT_FALSE(tk_.control(c::kCryptButton).hidden);
  EXPECT_FALSE(tk_.control(c::kDecryptButton).hidden);
  EXPECT_EQ(tk_.control(c::kSameFolderOption).state, 1);
  EXPECT_EQ(tk_.control(c::kHereOption).state, 0);
  // One group, so the two destination options go together.
  EXPECT_EQ(tk_.control(c::kSameFolderOption).group, tk_.control(c::kHereOption).group);
  EXPECT_EQ(tk_.Text(c::kEngineValue), "0");
  EXPECT_EQ(tk_.control(c::kEngineSlider).maximum, 63);
  EXPECT_EQ(tk_.control(c::kJobProgress).maximum, 100);
  EXPECT_EQ(tk_.Text(c::kFileField), "");
  EXPECT_EQ(window_.state().selected_path, "");
  EXPECT_EQ(tk_.control(c::kFileList).pattern, "*.*");
  EXPECT_FALSE(window_.state().rename_mode);
  EXPECT_EQ(window_.state().random_table.cursor(), 0);
  EXPECT_TRUE(tk_.tones().empty());
}

TEST_F(ShellTest, PanesStartWithThreeLinesEach) {
  EXPECT_THAT(FrenchLines(),
              ElementsAre("Corvane - beta0.997", std::string(messages::kCreditLine),
                          "Choisissez un fichier puis cliquez sur 'CRYPT'/'DECRYPT'"));
  EXPECT_THAT(EnglishLines(), ElementsAre("Corvane - beta0.997", std::string(messages::kCreditLine),
                                          "Choose a file and click 'CRYPT'/'DECRYPT'"));
}

class ShellWithArgumentTest : public ShellTest {
 protected:
  // A path argument without quotes.
  ShellWithArgumentTest() : ShellTest("/home/ann/docs/report.pdf") {}
};

TEST_F(ShellWithArgumentTest, StartsOnTheArgument) {
  // The folder keeps its trailing separator and the file is the rest.
  EXPECT_EQ(window_.state().start_dir, "/home/ann/docs/");
  EXPECT_EQ(window_.state().start_file, "report.pdf");
  EXPECT_EQ(window_.state().selected_path, "/home/ann/docs/report.pdf");
  EXPECT_EQ(tk_.Text(c::kFileField), "/home/ann/docs/report.pdf");
  EXPECT_EQ(tk_.Text(c::kFolderTree), "/home/ann/docs/");
  // A file manager does not start the program in the file's folder: the list shows that folder,
  // not the current one, and "*.*" brings it back there.
  EXPECT_EQ(tk_.Text(c::kFileList), "/home/ann/docs/");
  EXPECT_EQ(tk_.control(c::kFileList).pattern, "*.*");
  // The paste moves the list elsewhere first, so the click on All files shows where "*.*" takes it
  // back.
  tk_.set_clipboard(u"/data/photos/cat.png");
  Click(c::kPasteButton);
  ASSERT_EQ(tk_.Text(c::kFileList), "/data/photos/");
  Click(c::kAllFilesButton);
  EXPECT_EQ(tk_.Text(c::kFileList), "/home/ann/docs/");
  EXPECT_EQ(tk_.control(c::kFileList).pattern, "*.*");
}

TEST_F(ShellTest, WithoutArgumentTheListShowsTheCurrentFolder) {
  // The list's text ends in a separator, so one is added when current_path lacks it.
  std::string current = std::filesystem::current_path().string();
  if (!paths::IsSeparator(current.back())) current.push_back(paths::Separator());
  EXPECT_EQ(tk_.Text(c::kFileList), current);
  tk_.set_clipboard(u"/data/photos/cat.png");
  Click(c::kPasteButton);
  Click(c::kAllFilesButton);
  EXPECT_EQ(tk_.Text(c::kFileList), current);
  EXPECT_EQ(tk_.control(c::kFileList).pattern, "*.*");
}

TEST(ArgumentPathTest, DoubleQuotesAreRemovedUnlessTheNameHasThem) {
  TempDir dir;
  struct Case {
    std::string argument, path;
  };
  // An unmatched opening quote is still removed, and every quote inside a quoted argument goes
  // too: "/home/"ann"/" gives /home/ann/, and a lone quote gives an empty path.
  std::vector<Case> cases = {
      {"", ""},
      {"/home/ann/report.pdf", "/home/ann/report.pdf"},
      {"\"/home/ann/my report.pdf\"", "/home/ann/my report.pdf"},
      {"\"/home/ann/my report.pdf", "/home/ann/my report.pdf"},
      {"\"/home/\"ann\"/\"", "/home/ann/"},
      {"\"", ""},
  };
  // Whether the platform allows double quotes in names decides which pair of cases applies.
  if (testing::NamesMayHoldDoubleQuotes()) {
    // An existing file whose name holds double quotes is the file the user meant.
    WriteFileBytes(dir / "say \"hi\".txt", "x");
    cases.push_back({dir / "say \"hi\".txt", dir / "say \"hi\".txt"});
    // Quoted, the same argument loses all its quotes, though the result names no file: a path with
    // quotes is kept only when given bare and naming an existing file.
    cases.push_back({"\"" + (dir / "say \"hi\".txt") + "\"", dir / "say hi.txt"});
  } else {
    // No name holds them (Windows): they are removed, also inside, and what is left names the
    // existing file.
    WriteFileBytes(dir / "say hi.txt", "x");
    cases.push_back({"\"" + (dir / "say hi.txt") + "\"", dir / "say hi.txt"});
    cases.push_back({dir / "say \"hi\".txt", dir / "say hi.txt"});
  }
  for (const Case& k : cases) EXPECT_EQ(ArgumentPath(k.argument), k.path) << k.argument;
}

class ShellWithQuotedArgumentTest : public ShellTest {
 protected:
  ShellWithQuotedArgumentTest() : ShellTest("\"/home/ann/my docs/report.pdf\"") {}
};

TEST_F(ShellWithQuotedArgumentTest, StartsOnThePathWithoutItsQuotes) {
  // The surrounding quotes are dropped before the split, and the folder keeps its space.
  EXPECT_EQ(window_.state().start_dir, "/home/ann/my docs/");
  EXPECT_EQ(window_.state().start_file, "report.pdf");
  EXPECT_EQ(tk_.Text(c::kFileField), "/home/ann/my docs/report.pdf");
  EXPECT_EQ(tk_.Text(c::kFolderTree), "/home/ann/my docs/");
  EXPECT_EQ(tk_.Text(c::kFileList), "/home/ann/my docs/");
}

// --- Messages and tones -----------------------------------------------------------------------

TEST_F(ShellTest, PostNoticeServesTheFrenchPaneFirst) {
  // Only the calls made by PostNotice are compared, counted from the log's length before it.
  const size_t before = tk_.pane_calls().size();
  window_.PostNotice("fr", "en");
  const std::vector<std::string> calls(tk_.pane_calls().begin() + before, tk_.pane_calls().end());
  // Each append is followed by a clear of the same pane, and the French pane's pair comes first.
  EXPECT_THAT(calls, ElementsAre("append:17:fr", "clear:17", "append:18:en", "clear:18"));
}

TEST_F(ShellTest, ErrorBeepIsTwoTones) {
  window_.ErrorBeep();
  EXPECT_EQ(tk_.tones(), kErrorTones);
}

// --- Validation of CRYPT and DECRYPT ----------------------------------------------------------

struct ValidationCase {
  std::u16string password;
  std::string file;
  bool here;  // "Crypter/Décrypter ici :" selected
  // What the destination field holds.
  std::string dest;
  const char* expected;  // the recorded hand-over, or the English message
};

TEST_F(ShellTest, CryptAndDecryptAreValidatedAlike) {
  // Each row is run once for CRYPT and once for DECRYPT, and both must give the same outcome.
  const ValidationCase cases[] = {
      {u"", "/f", false, "", "Please enter a file and a password..."},
      {u"pw", "", false, "", "Please enter a file and a password..."},
      {u"", "/f", true, "/out/", "Please enter a file and a password..."},
      // Past the key preparation limit of both jobs (decryption's is the larger).
      {std::u16string(65537, u'a'), "/f", true, "/out", "Password too long !"},
      {u"   ", "/f", false, "/out", "prepare:"},  // spaces are a password; same folder: dest ""
      {u"pw", "/f", true, "", "Please indicate a path..."},
      {u"pw", "/f", true, "/out", "prepare:/out"},
  };
  // Rows do not reset the window between them, so each row sets every field it depends on.
  for (const ValidationCase& k : cases) {
    for (int button : {c::kCryptButton, c::kDecryptButton}) {
      calls_.clear();
      tk_.UserTypes(c::kPasswordField, k.password);
      tk_.UserTypes(c::kFileField, Utf8ToUtf16(k.file));
      tk_.SetControlState(k.here ? c::kHereOption : c::kSameFolderOption, 1);
      tk_.UserTypes(c::kDestField, Utf8ToUtf16(k.dest));
      const size_t lines = FrenchLines().size();
      Click(button);
      const std::string prefix =
          button == c::kCryptButton ? "prepare-encryption:" : "prepare-decryption:";
      const std::string expected = k.expected;
      // "prepare:" marks a hand-over: "prepare:/out" with CRYPT expects exactly
      // "prepare-encryption:/out", substr(8) dropping the marker's eight characters. "/out" gains
      // no separator because the recorders replace the step that normalises it.
      if (expected.rfind("prepare:", 0) == 0) {
        EXPECT_THAT(calls_, ElementsAre(prefix + expected.substr(8))) << expected;
        EXPECT_EQ(FrenchLines().size(), lines);
      } else {
        EXPECT_TRUE(calls_.empty());
        EXPECT_EQ(LastEnglish(), expected);
        // A refusal writes one line in each pane and hands over nothing.
        EXPECT_EQ(FrenchLines().size(), lines + 1);
      }
    }
  }
  // The last refusal in the table is the missing path, so its French text is the pane's last line.
  EXPECT_EQ(LastFrench(), "Veuillez indiquer un chemin...");
  EXPECT_TRUE(tk_.tones().empty());  // no beep for either message

  // A sum of units past the noise limit is refused for encryption only: a decryption seeks past
  // the noise, and files made with such a password still open.
  tk_.UserTypes(c::kPasswordField, std::u16string(300, u'\uffff'));
  calls_.clear();
  Click(c::kCryptButton);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(LastFrench(), "Mot de passe trop long !");
  Click(c::kDecryptButton);
  // The other fields still hold the table's last row, file /f, the here option and /out, so
  // decryption hands over with /out.
  EXPECT_THAT(calls_, ElementsAre("prepare-decryption:/out"));
}

// --- Paste ------------------------------------------------------------------------------------

TEST_F(ShellTest, PasteTakesShortPrintableTextsOnly) {
  struct Case {
    std::u16string clipboard;
    bool taken;
  };
  // 499 units are taken and 500 refused; a tab or line break refuses the text, while DEL and
  // accented letters do not; an empty clipboard is taken and empties the field and the path.
  const Case cases[] = {
      {u"", true},
      {std::u16string(499, u'a'), true},
      {std::u16string(500, u'a'), false},
      {u"/tmp/a\tb.txt", false},
      {u"/tmp/a\nb.txt", false},
      {u"/tmp/caf\u00e9\u007f.txt", true},  // DEL and accents are ordinary characters
  };
  for (const Case& k : cases) {
    tk_.UserTypes(c::kFileField, u"/before/file.txt");
    // Field and selected path are both reset, so a refused paste must leave each at
    // /before/file.txt.
    window_.state().selected_path = "/before/file.txt";
    tk_.set_clipboard(k.clipboard);
    Click(c::kPasteButton);
    const std::string expected = k.taken ? Utf16ToUtf8(k.clipboard) : "/before/file.txt";
    EXPECT_EQ(tk_.Text(c::kFileField), expected) << k.clipboard.size();
    EXPECT_EQ(window_.state().selected_path, expected);
  }
}

TEST_F(ShellTest, PastedPathMovesTreeAndList) {
  tk_.set_clipboard(u"/data/photos/cat.png");
  Click(c::kPasteButton);
  EXPECT_EQ(tk_.Text(c::kFolderTree), "/data/photos/");
  EXPECT_EQ(tk_.Text(c::kFileList), "/data/photos/");
  // The list is filtered to the pasted file's name; All files brings the pattern back to "*.*".
  EXPECT_EQ(tk_.control(c::kFileList).pattern, "cat.png");
  Click(c::kAllFilesButton);
  EXPECT_EQ(tk_.control(c::kFileList).pattern, "*.*");
}

// --- Drop -------------------------------------------------------------------------------------

// What choosing a file touches: the field, the selected path, the tree and the list.
struct Chosen {
  // Compared as a whole by the defaulted ==, so a drop must leave each of the five exactly as a
  // paste does.
  std::string field, selected, tree, list, pattern;
  friend bool operator==(const Chosen&, const Chosen&) = default;
};

TEST_F(ShellTest, DroppedFileIsChosenExactlyAsItsPastedPath) {
  const std::u16string paths[] = {
      u"/data/photos/cat.png",
      u"/data/caf\u00e9 & co/r\u00e9sum\u00e9.pdf",
      u"relative.txt",
      u"/" + std::u16string(498, u'a'),  // 499 characters
      u"/" + std::u16string(499, u'a'),  // 500: refused
      u"/tmp/line\nbreak.txt",           // a control character: refused
  };
  auto state = [this] {
    return Chosen{tk_.Text(c::kFileField), window_.state().selected_path, tk_.Text(c::kFolderTree),
                  tk_.Text(c::kFileList), tk_.control(c::kFileList).pattern};
  };
  auto reset = [this] {
    tk_.SetControlText(c::kFileField, "/before/file.txt");
    tk_.SetControlText(c::kFolderTree, "/before/");
    tk_.SetControlText(c::kFileList, "/before/*.*");
    window_.state().selected_path = "/before/file.txt";
  };
  reset();
  const Chosen untouched = state();
  // Each path is pasted, then dropped, from the same reset state; the taken rule repeats the paste
  // limits: fewer than 500 units and no line break.
  for (const std::u16string& path : paths) {
    reset();
    tk_.set_clipboard(path);
    Click(c::kPasteButton);
    const Chosen pasted = state();

    reset();
    tk_.QueueDrop(path);
    // Run handles the queued drop and returns 0.
    EXPECT_EQ(window_.Run(), 0);
    const Chosen dropped = state();
    EXPECT_EQ(dropped, pasted) << Utf16ToUtf8(path);
    const bool taken = path.size() < 500 && path.find(u'\n') == std::u16string::npos;
    EXPECT_EQ(dropped.field, taken ? Utf16ToUtf8(path) : untouched.field);
    EXPECT_EQ(dropped.selected, taken ? Utf16ToUtf8(path) : untouched.selected);
  }
  // The last path is refused, so the tree still shows the reset value.
  EXPECT_EQ(tk_.Text(c::kFolderTree), "/before/");
}

TEST_F(ShellTest, DropsFollowTheirOrderAndAreIgnoredWhileThePanelIsShown) {
  tk_.QueueDrop(u"/a/first.txt");
  // A queued event's callback runs before the event is handled: this one checks that the first
  // drop took effect, then shows the panel, so the second drop arrives while the panel is shown.
  tk_.QueueDrop(u"/b/second.txt", [this] {
    EXPECT_EQ(window_.state().selected_path, "/a/first.txt");
    ShowRenamePanel(window_, "second.txt.cv3");
  });
  tk_.QueueClick(c::kCancelButton, [this] {
    EXPECT_EQ(window_.state().selected_path, "/a/first.txt");  // the second drop did nothing
    EXPECT_EQ(tk_.Text(c::kFileField), "/a/first.txt");
  });
  // Cancel has hidden the panel by the time the third drop comes, so that drop is taken.
  tk_.QueueDrop(u"/c/third.txt", [this] { EXPECT_FALSE(window_.state().rename_mode); });
  EXPECT_EQ(window_.Run(), 0);
  EXPECT_EQ(window_.state().selected_path, "/c/third.txt");
  EXPECT_EQ(tk_.Text(c::kFileField), "/c/third.txt");
}

// --- Accessible names -------------------------------------------------------------------------

TEST(AccessibleNameOfTest, DropsPaddingAndTheColon) {
  // Leading spaces and a trailing " :" go; a text of spaces only gives an empty name.
  EXPECT_EQ(AccessibleNameOf("      Red key :"), "Red key");
  EXPECT_EQ(AccessibleNameOf("File :"), "File");
  EXPECT_EQ(AccessibleNameOf("Crypter/D\u00e9crypter ici :"), "Crypter/D\u00e9crypter ici");
  EXPECT_EQ(AccessibleNameOf("Ecraser (crush)"), "Ecraser (crush)");
  EXPECT_EQ(AccessibleNameOf("*.*"), "*.*");
  EXPECT_EQ(AccessibleNameOf("   "), "");
}

TEST_F(ShellTest, EveryControlHasAnAccessibleName) {
  // Every created control needs a non-empty name before the particular names are checked.
  for (int control : tk_.creation_order()) {
    EXPECT_FALSE(tk_.AccessibleName(control).empty()) << control;
  }
  struct Expected {
    int control;
    std::string name;
    std::string description;
  };
  // Hide and Clear buttons share one name each, and their description names the field they act on.
  const Expected expected[] = {
      {c::kCryptButton, "CRYPT", ""},
      {c::kDecryptButton, "DECRYPT", ""},
      {c::kFileField, "File", ""},
      {c::kPasswordField, "Password", ""},
      {c::kRenameField, "Renommer", ""},
      {c::kRedKeyField, "Red key", ""},
      {c::kGreenKeyButton, "Green key", ""},
      {c::kBlueKeyHide, "Hide", "Blue key"},
      {c::kPasswordHide, "Hide", "Password"},
      {c::kRedKeyClear, "Clear", "Red key"},
      {c::kEngineSlider, "Engine", ""},
      {c::kDestField, "Crypter/D\u00e9crypter ici", ""},
  };
  for (const Expected& k : expected) {
    EXPECT_EQ(tk_.AccessibleName(k.control), k.name) << k.control;
    EXPECT_EQ(tk_.AccessibleDescription(k.control), k.description) << k.control;
  }
}

// --- Tree, list, Hide, engine value -----------------------------------------------------------

TEST_F(ShellTest, FolderChangeMovesListPathAndField) {
  // Choosing a folder selects the folder itself: path, list and field all become it.
  tk_.UserSelectsFolder("/srv/music/");
  EXPECT_EQ(window_.state().selected_path, "/srv/music/");
  EXPECT_EQ(tk_.Text(c::kFileList), "/srv/music/");
  EXPECT_EQ(tk_.Text(c::kFileField), "/srv/music/");
}

TEST_F(ShellTest, ListEventTakesTheSelectedEntry) {
  tk_.SetControlText(c::kFileList, "/srv/music/");
  tk_.mutable_control(c::kFileList).items = {"a.ogg", "b.ogg"};
  tk_.UserTypes(c::kFileField, u"typed");
  Click(c::kFileList);  // nothing selected: the path stays, the field shows it
  EXPECT_EQ(window_.state().selected_path, "");
  EXPECT_EQ(tk_.Text(c::kFileField), "");
  // Index 1 selects b.ogg; a right click takes the entry too and opens the file menu.
  tk_.UserSetsState(c::kFileList, 1);
  Click(c::kFileList, ControlEvent::kRightClick);
  EXPECT_EQ(window_.state().selected_path, "/srv/music/b.ogg");
  EXPECT_EQ(tk_.Text(c::kFileField), "/srv/music/b.ogg");
  EXPECT_THAT(tk_.shown_popups(), ElementsAre(c::kFileMenu));
}

// A name that is not UTF-8 (a Latin-1 byte) is chosen in its bytes, and both panes say that the
// field cannot show it as it is; a name that is text says nothing.
TEST_F(ShellTest, AChosenNameThatIsNotTextIsSaidInBothPanes) {
  tk_.SetControlText(c::kFileList, "/srv/old/");
  // A Latin-1 byte name and the same name in UTF-8 are distinct entries.
  tk_.mutable_control(c::kFileList).items = {"caf\xE9.txt", "caf\xC3\xA9.txt"};
  tk_.UserSetsState(c::kFileList, 1);
  Click(c::kFileList);
  // The UTF-8 entry is shown as it is and adds no message: the last English line is still the
  // start-up one.
  EXPECT_EQ(tk_.Text(c::kFileField), "/srv/old/caf\xC3\xA9.txt");
  EXPECT_EQ(EnglishLines().back(), "Choose a file and click 'CRYPT'/'DECRYPT'");
  tk_.UserSetsState(c::kFileList, 0);
  Click(c::kFileList);
  // The Latin-1 entry's bytes are kept in the selected path, and both panes carry the not-text
  // message.
  EXPECT_EQ(window_.state().selected_path, "/srv/old/caf\xE9.txt");
  EXPECT_EQ(FrenchLines().back(), messages::kNameNotText.french);
  EXPECT_EQ(EnglishLines().back(), messages::kNameNotText.english);
}

TEST_F(ShellTest, TreeClickShowsItsFolderInTheList) {
  tk_.mutable_control(c::kFolderTree).text = u"/opt/";
  const std::string before = tk_.Text(c::kFileList);
  // A content change and a right click on the tree leave the list where it was; only a left click
  // moves it.
  Click(c::kFolderTree, ControlEvent::kContentChanged);
  Click(c::kFolderTree, ControlEvent::kRightClick);
  EXPECT_EQ(tk_.Text(c::kFileList), before);
  Click(c::kFolderTree);
  EXPECT_EQ(tk_.Text(c::kFileList), "/opt/");
}

TEST_F(ShellTest, HideTogglesRecreateTheFieldWithItsText) {
  tk_.UserTypes(c::kPasswordField, u"p\u00e4ss w\u00f6rd");
  tk_.UserSetsState(c::kPasswordHide, 0);
  Click(c::kPasswordHide);
  // Releasing Hide recreates the field, a second creation, with the same rectangle and text,
  // non-ASCII letters included.
  EXPECT_EQ(tk_.control(c::kPasswordField).creations, 2);
  EXPECT_EQ(tk_.control(c::kPasswordField).style, static_cast<int>(EditStyle::kPlain));
  EXPECT_EQ(tk_.control(c::kPasswordField).rect, c::kPasswordFieldRect);
  EXPECT_EQ(tk_.GetControlText16(c::kPasswordField), u"p\u00e4ss w\u00f6rd");
  tk_.UserSetsState(c::kPasswordHide, 1);
  Click(c::kPasswordHide);
  EXPECT_EQ(tk_.control(c::kPasswordField).style, static_cast<int>(EditStyle::kMasked));

  const KeyColour& green = kKeyColours[1];
  tk_.mutable_control(green.field).text = u"/keys/green.bin";
  tk_.UserSetsState(green.hide, 0);
  Click(green.hide);
  // A key field shown unmasked is read-only, not plain.
  EXPECT_EQ(tk_.control(green.field).style, static_cast<int>(EditStyle::kReadOnly));
  EXPECT_EQ(tk_.Text(green.field), "/keys/green.bin");
  EXPECT_EQ(tk_.control(green.field).rect, green.field_rect);
}

TEST_F(ShellTest, PasswordClearEmptiesTheField) {
  tk_.UserTypes(c::kPasswordField, u"secret");
  Click(c::kPasswordClear);
  EXPECT_EQ(tk_.Text(c::kPasswordField), "");
}

TEST_F(ShellTest, EngineValueIsRewrittenAfterEveryControlEvent) {
  // The value field is rewritten from the slider after an event on any control: a typed 99 becomes
  // 17, and an event on the file field with rename_mode set still gives 63.
  tk_.UserSetsState(c::kEngineSlider, 17);
  tk_.UserTypes(c::kEngineValue, u"99");
  Click(c::kEngineValue, ControlEvent::kContentChanged);
  EXPECT_EQ(tk_.Text(c::kEngineValue), "17");
  tk_.UserSetsState(c::kEngineSlider, 63);
  window_.state().rename_mode = true;
  Click(c::kFileField, ControlEvent::kContentChanged);
  EXPECT_EQ(tk_.Text(c::kEngineValue), "63");
}

// --- Panel table ------------------------------------------------------------------------------

TEST_F(ShellTest, PanelTableIgnoresTheIdleCommands) {
  // Shows the panel as a job would: the rename field gets the name and the focus, and CRYPT is
  // hidden.
  ShowRenamePanel(window_, "report.pdf.cv3");
  EXPECT_TRUE(window_.state().rename_mode);
  EXPECT_EQ(tk_.Text(c::kRenameField), "report.pdf.cv3");
  EXPECT_EQ(tk_.focused_field(), c::kRenameField);
  EXPECT_TRUE(tk_.control(c::kCryptButton).hidden);
  EXPECT_FALSE(tk_.control(c::kRenameButton).hidden);

  tk_.set_clipboard(u"/x/y");
  tk_.UserTypes(c::kFileField, u"/keep");
  tk_.UserTypes(c::kPasswordField, u"pw");
  // None of these may act while the panel is shown: no dialog, no field change, no hand-over, and
  // the blue key field is not recreated.
  for (int control : {c::kRedKeyButton, c::kGreenKeyClear, c::kDestOpenButton, c::kPasteButton,
                      c::kAllFilesButton, c::kFolderTree, c::kCryptButton, c::kDecryptButton,
                      c::kPasswordClear, c::kBlueKeyHide}) {
    Click(control);
  }
  EXPECT_TRUE(tk_.chooser_calls().empty());
  EXPECT_EQ(tk_.Text(c::kFileField), "/keep");
  EXPECT_EQ(tk_.Text(c::kPasswordField), "pw");
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(tk_.control(c::kBlueKeyField).creations, 1);

  tk_.UserSetsState(c::kPasswordHide, 0);
  Click(c::kPasswordHide);  // Hide still works
  EXPECT_EQ(tk_.control(c::kPasswordField).style, static_cast<int>(EditStyle::kPlain));
}

TEST_F(ShellTest, PanelButtonsFollowTheJobKind) {
  struct Case {
    JobKind kind;
    int button;
    RenameChoice choice;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {JobKind::kEncryption, c::kRenameButton, RenameChoice::kRename, {"prepare-encryption:"}},
      {JobKind::kDecryption, c::kRenameButton, RenameChoice::kRename, {"prepare-decryption:"}},
      {JobKind::kEncryption, c::kCrushButton, RenameChoice::kCrush, {"encryption-job"}},
      {JobKind::kDecryption, c::kCrushButton, RenameChoice::kCrush, {"decryption-job"}},
  };
  // Rename hands back to the job's preparation and Crush to the job itself, and the choice is
  // recorded; the destination is empty since no validation set one.
  for (const Case& k : cases) {
    calls_.clear();
    ShowRenamePanel(window_, "out");
    window_.state().job_kind = k.kind;
    window_.state().rename_choice = RenameChoice::kNone;
    Click(k.button);
    EXPECT_EQ(window_.state().rename_choice, k.choice);
    EXPECT_EQ(calls_, k.calls);
  }
}

TEST_F(ShellTest, CancelRestoresTheIdleWindow) {
  // A progress value set before Cancel must go back to 0.
  tk_.SetControlState(c::kJobProgress, 40);
  ShowRenamePanel(window_, "out");
  window_.state().rename_choice = RenameChoice::kRename;
  Click(c::kCancelButton);
  EXPECT_FALSE(window_.state().rename_mode);
  // Forgotten: a later CRYPT must not reuse the name typed for this one.
  EXPECT_EQ(window_.state().rename_choice, RenameChoice::kNone);
  EXPECT_EQ(tk_.control(c::kJobProgress).state, 0);
  for (int control = c::kCrushButton; control <= c::kRenameFrame; ++control) {
    EXPECT_TRUE(tk_.control(control).hidden);
  }
  EXPECT_FALSE(tk_.control(c::kCryptButton).hidden);
  EXPECT_FALSE(tk_.control(c::kDecryptButton).hidden);
  EXPECT_TRUE(calls_.empty());
}

// --- Key files --------------------------------------------------------------------------------

class KeyFileTest : public ShellTest {
 protected:
  // Adds a folder for key files; the tests use file number 2 for red, 3 for green and 4 for blue.
  std::string MakeFile(const std::string& name, size_t size) {
    const std::string path = dir_ / name;
    WriteFileBytes(path, PatternBytes(size, 7));
    return path;
  }
  bool IsOpen(int number) { return window_.state().files.IsOpenNumber(number); }

  TempDir dir_;
};

// A key whose bytes are all one value is kept (a file made with it needs it), with a line in both
// panes and no tone; a key of varied bytes adds no line.
TEST_F(KeyFileTest, KeyThatAddsNothingIsKeptAndTold) {
  const std::string zeros = dir_ / "zeros.key";
  // 2048 zero bytes: kept as the green key, with a warning in both panes and no tone.
  WriteFileBytes(zeros, std::string(2048, '\0'));
  const std::string varied = MakeFile("varied.key", 2048);
  tk_.AnswerChooser(zeros);
  Click(c::kGreenKeyButton);
  EXPECT_TRUE(IsOpen(3));
  EXPECT_EQ(tk_.Text(c::kGreenKeyField), zeros);
  EXPECT_EQ(LastFrench(),
            "DANGER : Clé verte sans effet ou presque (ses octets sont tous ou presque tous "
            "identiques) !");
  EXPECT_EQ(
      LastEnglish(),
      "DANGER : Green key adds little or nothing (its bytes are all or nearly all the same) !");
  EXPECT_TRUE(tk_.tones().empty());
  const size_t lines = FrenchLines().size();
  // A varied key replaces it: the colour stays open and no line is added.
  tk_.AnswerChooser(varied);
  Click(c::kGreenKeyButton);
  EXPECT_TRUE(IsOpen(3));
  EXPECT_EQ(FrenchLines().size(), lines);
}

TEST_F(KeyFileTest, KeyBelowTheMinimumIsRefused) {
  // 1024 bytes is the smallest key taken: 1023 is refused with a warning and the error tones, 1024
  // is taken with no further tone.
  const std::string small = MakeFile("small.key", 1023);
  const std::string exact = MakeFile("exact.key", 1024);
  tk_.AnswerChooser(small);
  Click(c::kRedKeyButton);
  EXPECT_FALSE(IsOpen(2));
  EXPECT_EQ(tk_.Text(c::kRedKeyField), "");
  EXPECT_EQ(LastFrench(), "DANGER : Clé rouge trop petite !");
  EXPECT_EQ(LastEnglish(), "DANGER : Red key too small !");
  EXPECT_EQ(tk_.tones(), kErrorTones);

  tk_.AnswerChooser(exact);
  Click(c::kRedKeyButton);
  EXPECT_TRUE(IsOpen(2));
  EXPECT_EQ(tk_.Text(c::kRedKeyField), exact);
  EXPECT_EQ(tk_.tones(), kErrorTones);  // no further tone
  EXPECT_EQ(CountKeys(window_.state()), 1);
  ASSERT_EQ(tk_.chooser_calls().size(), 2u);
  // Each colour's chooser title names the colour, and the chooser opens on the recorded start
  // folder with "*.*".
  EXPECT_EQ(tk_.chooser_calls()[0].title, "Choose Red key");
  EXPECT_EQ(tk_.chooser_calls()[0].start_folder, "/home/user/");
  EXPECT_EQ(tk_.chooser_calls()[0].pattern, "*.*");
}

TEST_F(KeyFileTest, EachColourHasItsNumberTitleAndMessages) {
  for (const KeyColour& colour : kKeyColours) {
    // Two chooser calls per colour, a refused small key then a taken one, so calls 2 and 4 are the
    // first green and first blue dialogs.
    tk_.AnswerChooser(MakeFile("small" + std::to_string(colour.file_number), 10));
    Click(colour.button);
    EXPECT_EQ(LastEnglish(), colour.too_small.english);
    tk_.AnswerChooser(MakeFile("good" + std::to_string(colour.file_number), 4096));
    Click(colour.button);
    EXPECT_TRUE(IsOpen(colour.file_number));
  }
  EXPECT_EQ(tk_.chooser_calls()[2].title, "Choose Green key");
  EXPECT_EQ(tk_.chooser_calls()[4].title, "Choose Blue key");
  EXPECT_EQ(CountKeys(window_.state()), 3);
  // A taken key adds no line, so the last French line is blue's refusal.
  EXPECT_EQ(LastFrench(), "DANGER : Clé bleue trop petite !");
}

TEST_F(KeyFileTest, ChoosingAgainAndCancellingLeavesNoKey) {
  tk_.AnswerChooser(MakeFile("red.key", 2048));
  Click(c::kRedKeyButton);
  ASSERT_TRUE(IsOpen(2));
  const size_t lines = FrenchLines().size();
  // An empty answer is a cancel: the held key is closed and the field emptied, with no line and no
  // tone.
  tk_.AnswerChooser("");
  Click(c::kRedKeyButton);
  EXPECT_FALSE(IsOpen(2));
  EXPECT_EQ(tk_.Text(c::kRedKeyField), "");
  EXPECT_EQ(FrenchLines().size(), lines);  // a cancel is silent
  EXPECT_TRUE(tk_.tones().empty());
}

TEST_F(KeyFileTest, KeyThatCannotBeOpenedIsRefusedAloud) {
  const std::string shared = MakeFile("shared.key", 2048);
  // A missing file and a folder cannot be read; a file already held as the red key is in use.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {{dir_ / "missing.key", "DANGER : Blue key can not be read !"},
               {dir_.path(), "DANGER : Blue key can not be read !"},
               {shared, "DANGER : Blue key in use !"}};
  tk_.AnswerChooser(shared);
  Click(c::kRedKeyButton);  // held open (and locked) as the red key
  ASSERT_TRUE(IsOpen(2));
  for (const auto& k : cases) {
    tk_.AnswerChooser(k.path);
    Click(c::kBlueKeyButton);
    EXPECT_FALSE(IsOpen(4)) << k.path;
    EXPECT_EQ(tk_.Text(c::kBlueKeyField), "") << k.path;
    EXPECT_EQ(LastEnglish(), k.message) << k.path;
  }
  // Three refusals of two tones each.
  EXPECT_EQ(tk_.tones().size(), 6u);
  // The refusals leave the red key open.
  EXPECT_TRUE(IsOpen(2));
}

TEST_F(KeyFileTest, ClearForgetsTheKey) {
  tk_.AnswerChooser(MakeFile("green.key", 1024));
  Click(c::kGreenKeyButton);
  ASSERT_TRUE(IsOpen(3));
  Click(c::kGreenKeyClear);
  EXPECT_FALSE(IsOpen(3));
  EXPECT_EQ(tk_.Text(c::kGreenKeyField), "");
  Click(c::kGreenKeyClear);  // clearing an empty colour is harmless
  EXPECT_EQ(CountKeys(window_.state()), 0);
}

// --- Destination ------------------------------------------------------------------------------

TEST_F(ShellTest, DestinationChooserFillsOrEmptiesTheField) {
  // The folder chooser fills the field but does not select the here option.
  tk_.AnswerChooser("/media/usb/");
  Click(c::kDestOpenButton);
  EXPECT_EQ(tk_.Text(c::kDestField), "/media/usb/");
  EXPECT_EQ(tk_.control(c::kSameFolderOption).state, 1);  // the option is the user's choice
  ASSERT_EQ(tk_.chooser_calls().size(), 1u);
  EXPECT_TRUE(tk_.chooser_calls()[0].folder);
  EXPECT_EQ(tk_.chooser_calls()[0].title, "Choisissez un répertoire");
  EXPECT_EQ(tk_.chooser_calls()[0].start_folder, "/home/user/");

  // A cancelled chooser empties the field, and the here option then refuses CRYPT for lack of a
  // path.
  tk_.AnswerChooser("");
  Click(c::kDestOpenButton);
  EXPECT_EQ(tk_.Text(c::kDestField), "");
  tk_.SetControlState(c::kHereOption, 1);
  tk_.UserTypes(c::kPasswordField, u"pw");
  tk_.UserTypes(c::kFileField, u"/f");
  Click(c::kCryptButton);
  EXPECT_EQ(LastEnglish(), "Please indicate a path...");
}

TEST_F(ShellTest, DestinationNormalisation) {
  struct Case {
    bool here;
    std::string field;
    std::string field_after;
    std::string dest_after;
  };
  // The platform's separator is the one added ("/", or "\\" on Windows).
  const std::string added(1, paths::Separator());
  const bool backslash = paths::IsSeparator('\\');
  // With here, a missing separator is added to both field and destination; same folder always
  // gives an empty destination and leaves the field alone. Off Windows a final backslash does not
  // end a folder, so "out\" gains "/".
  const Case cases[] = {
      // Same folder: next to the source whatever the field holds, and the field keeps its text.
      {false, "/srv/out", "/srv/out", ""},
      {false, "/srv/out/", "/srv/out/", ""},
      {true, "/srv/out", "/srv/out" + added, "/srv/out" + added},
      {true, "/srv/out/", "/srv/out/", "/srv/out/"},
      {false, "", "", ""},
      // A backslash ends a folder on Windows; elsewhere it is an ordinary character.
      backslash ? Case{true, "out\\", "out\\", "out\\"} : Case{true, "out\\", "out\\/", "out\\/"},
  };
  // The real preparation replaces the recorder here, so the destination and job kind checked are
  // those it sets.
  window_.actions().prepare_encryption = PrepareEncryption;  // it normalises first
  for (const Case& k : cases) {
    tk_.UserTypes(c::kPasswordField, u"pw");
    tk_.UserTypes(c::kFileField, u"/src/file");
    tk_.SetControlState(k.here ? c::kHereOption : c::kSameFolderOption, 1);
    tk_.UserTypes(c::kDestField, Utf8ToUtf16(k.field));
    Click(c::kCryptButton);
    EXPECT_EQ(tk_.Text(c::kDestField), k.field_after) << k.field;
    EXPECT_EQ(window_.state().dest_dir, k.dest_after) << k.field;
    EXPECT_EQ(window_.state().job_kind, JobKind::kEncryption);
  }
}

// --- "Supprimer" and the loop -----------------------------------------------------------------

TEST_F(KeyFileTest, DeleteRemovesTheSelectedFileInBothModes) {
  const std::string first = MakeFile("first.txt", 10);
  const std::string second = MakeFile("second.txt", 10);
  tk_.SetControlText(c::kFileList, dir_.path() + "/");
  tk_.mutable_control(c::kFileList).items = {"first.txt", "second.txt"};
  tk_.UserSetsState(c::kFileList, 0);
  // The right click selects first.txt and opens the menu; Supprimer then deletes it.
  Click(c::kFileList, ControlEvent::kRightClick);
  HandleMenuItem(window_, c::kDeleteItem);
  EXPECT_FALSE(std::filesystem::exists(first));

  // While the panel is shown a right click opens no menu (the list's highlight would name
  // another file than the one "Supprimer" deletes) and leaves the selected path alone.
  ShowRenamePanel(window_, "x");
  window_.state().selected_path = second;
  tk_.mutable_control(c::kFileList).items = {"second.txt"};
  tk_.UserSetsState(c::kFileList, 0);
  Click(c::kFileList, ControlEvent::kRightClick);
  EXPECT_EQ(window_.state().selected_path, second);
  // Still only the popup from the first right click.
  EXPECT_EQ(tk_.shown_popups().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(second));
  // A menu opened before the panel showed still deletes the selected file.
  HandleMenuItem(window_, c::kDeleteItem);
  EXPECT_FALSE(std::filesystem::exists(second));

  // Folders are never deleted.
  window_.state().selected_path = dir_.path() + "/";
  // A selected path ending in a separator names a folder, which Supprimer leaves in place.
  HandleMenuItem(window_, c::kDeleteItem);
  EXPECT_TRUE(std::filesystem::exists(dir_.path()));
}

TEST_F(ShellTest, LoopDispatchesUntilTheWindowCloses) {
  // Callbacks run before their events: abc is typed and then Clear empties it, the slider is set
  // to 5 and its change rewrites the value field; the click queued after the close never runs.
  tk_.QueueClick(c::kPasswordClear, [this] { tk_.UserTypes(c::kPasswordField, u"abc"); });
  tk_.QueueEvent({EventType::kControl, c::kEngineSlider, ControlEvent::kContentChanged,
                  [this] { tk_.UserSetsState(c::kEngineSlider, 5); }});
  tk_.QueueClose();
  tk_.QueueClick(c::kPasteButton, [] { ADD_FAILURE() << "event after the close request"; });
  EXPECT_EQ(window_.Run(), 0);
  EXPECT_EQ(tk_.Text(c::kPasswordField), "");
  EXPECT_EQ(tk_.Text(c::kEngineValue), "5");
}

}  // namespace
}  // namespace corvane

namespace corvane::testing {

// Adapts the RecordingToolkit to the shared ToolkitContract suite; each helper casts the Toolkit
// back, so it only works on one that Make created.
struct ScriptedMaker {
  static std::unique_ptr<Toolkit> Make() { return std::make_unique<RecordingToolkit>(); }
  static void UserClosesWindow(Toolkit& tk) { static_cast<RecordingToolkit&>(tk).QueueClose(); }
  // The close event's callback types the text first, so the field holds it when the close is
  // handled; the callback keeps its own copy of the text and a reference to the toolkit, which
  // must outlive the queue.
  static void UserTypesThenCloses(Toolkit& tk, int field, std::u16string_view text) {
    auto& scripted = static_cast<RecordingToolkit&>(tk);
    scripted.QueueEvent(
        {EventType::kClose, -1, ControlEvent::kLeftClick,
         [&scripted, field, typed = std::u16string(text)] { scripted.UserTypes(field, typed); }});
  }
  static bool PutNoTextOnClipboard(Toolkit&) { return false; }
  // Selects the line by its index and queues a click on the list; a missing name fails the
  // assertion and queues nothing.
  static void UserPicksListLine(Toolkit& tk, int list, std::string_view name) {
    auto& scripted = static_cast<RecordingToolkit&>(tk);
    const std::vector<std::string>& items = scripted.control(list).items;
    const auto found = std::find(items.begin(), items.end(), name);
    ASSERT_NE(found, items.end()) << "no line " << name;
    scripted.UserSetsState(list, found - items.begin());
    scripted.QueueClick(list);
  }
  // Sets the text at once and queues a content-changed event for the field, with no callback.
  static void UserTypes(Toolkit& tk, int field, std::u16string_view text) {
    auto& scripted = static_cast<RecordingToolkit&>(tk);
    scripted.UserTypes(field, std::u16string(text));
    scripted.QueueEvent({EventType::kControl, field, ControlEvent::kContentChanged, {}});
  }
  // The scripted lists read their folders when the test says so: here, at every round.
  static std::vector<EventType> LetWork(Toolkit& tk) {
    auto& scripted = static_cast<RecordingToolkit&>(tk);
    scripted.ReadListedFolders();
    std::vector<EventType> seen;
    // Drains the queue, returning the type of each event polled, in order.
    for (EventType type = tk.PollEvent(); type != EventType::kNone; type = tk.PollEvent()) {
      seen.push_back(type);
    }
    return seen;
  }
};
// Runs the contract's typed tests on the scripted toolkit.
INSTANTIATE_TYPED_TEST_SUITE_P(Scripted, ToolkitContract, ScriptedMaker);

}  // namespace corvane::testing
