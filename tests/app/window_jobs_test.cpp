// CRYPT and DECRYPT in the window, on the scripted toolkit: the preparations, the existing-file
// panel with its three choices, the jobs with their progress, taskbar, tones and report, Escape,
// and the refusals. Every output is checked against the source; every failure leaves the folder
// as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/support/platform.h"
#include "app/window_jobs_fixture.h"
#include "engine/fingerprint.h"
#include "jobs/progress_report.h"
#include "runtime/numbered_files.h"
#include "runtime/paths.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace c = controls;
namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
using Tone = RecordingToolkit::Tone;

TEST_F(WindowJobsTest, CryptThenDecryptRestoresTheFile) {
  // A PDF header: after a decryption the window checks that the file looks like its name.
  const std::string source = "%PDF-1.7\n" + testing::PatternBytes(20000 - 9, 7);
  WriteFileBytes(dir_ / "report.pdf", source);
  TypeFile(dir_ / "report.pdf");
  TypePassword(u"mot de passe é");
  Click(c::kCryptButton);

  ASSERT_TRUE(std::filesystem::exists(dir_ / "report.pdf.cv3"));
  const std::vector<std::string> english = English();
  ASSERT_GE(english.size(), 7u);
  EXPECT_EQ(english[3], "(Estimated waiting time at 0 second)");
  EXPECT_EQ(english[4], "Encryption in progress (ESC to stop) : please wait...");
  EXPECT_EQ(english[5], "Encryption completed (0 second)");
  EXPECT_EQ(english[6], "Created file : " + (dir_ / "report.pdf.cv3"));
  EXPECT_EQ(French()[5], "Cryptage terminé (0 seconde)");
  EXPECT_EQ(French()[6], "Fichier créé : " + (dir_ / "report.pdf.cv3"));
  EXPECT_EQ(TakeTones(), kEndTones);
  EXPECT_EQ(tk_.delays(), std::vector<int>{8});
  // The bar was re-created with the job's range and set back to 0 by the idle window.
  EXPECT_EQ(tk_.control(c::kJobProgress).maximum, 20000 / 8 - 1);
  EXPECT_EQ(tk_.control(c::kJobProgress).state, 0);
  EXPECT_EQ(tk_.taskbar_calls().back(), (std::pair<std::string, int64_t>{"state", 0}));
  EXPECT_FALSE(window_state().rename_mode);

  // The command-line tool reads the window's file.
  EXPECT_EQ(CliDecrypt(dir_ / "report.pdf.cv3", dir_ / "by-cli", "mot de passe é"), 0);
  EXPECT_TRUE(ReadFileBytes(dir_ / "by-cli") == source);

  std::filesystem::rename(dir_ / "report.pdf", dir_ / "original.pdf");
  TypeFile(dir_ / "report.pdf.cv3");
  Click(c::kDecryptButton);
  EXPECT_TRUE(ReadFileBytes(dir_ / "report.pdf") == source);
  EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "report.pdf"));
  EXPECT_EQ(English()[English().size() - 2], "Decryption completed (0 second)");
  EXPECT_EQ(TakeTones(), kEndTones);
}

TEST_F(WindowJobsTest, WrongEngineSettingWarnsInBothPanes) {
  std::string text;
  while (text.size() < 5000) text += "Une ligne de texte, puis une autre.\n";
  WriteFileBytes(dir_ / "notes.txt", text);
  tk_.UserSetsState(c::kEngineSlider, 40);
  TypeFile(dir_ / "notes.txt");
  TypePassword(u"secret");
  Click(c::kCryptButton);
  ASSERT_EQ(LastEnglish(), "Created file : " + (dir_ / "notes.txt.cv3"));
  TakeTones();

  std::filesystem::rename(dir_ / "notes.txt", dir_ / "original.txt");
  tk_.UserSetsState(c::kEngineSlider, 41);
  TypeFile(dir_ / "notes.txt.cv3");
  Click(c::kDecryptButton);
  EXPECT_EQ(English()[English().size() - 2], "Created file : " + (dir_ / "notes.txt"));
  EXPECT_EQ(LastEnglish(),
            "Warning: the restored file does not look like a .txt file! Other key files or engine "
            "setting?");
  EXPECT_EQ(French().back(),
            "Attention : le fichier restauré ne ressemble pas à un fichier .txt ! Clés ou réglage "
            "du moteur différents ?");
  std::vector<Tone> tones = kEndTones;
  tones.insert(tones.end(), kErrorTones.begin(), kErrorTones.end());
  EXPECT_EQ(TakeTones(), tones);
  // The file is kept: the user decides.
  EXPECT_EQ(ReadFileBytes(dir_ / "notes.txt").size(), text.size());
}

TEST_F(WindowJobsTest, WrongEngineWarningShowsWhileTheBarStillMoves) {
  std::string text;
  while (text.size() < (1 << 20)) text += "Une ligne de texte, puis une autre.\n";
  WriteFileBytes(dir_ / "long.txt", text);
  tk_.UserSetsState(c::kEngineSlider, 40);
  TypeFile(dir_ / "long.txt");
  TypePassword(u"secret");
  Click(c::kCryptButton);
  ASSERT_EQ(LastEnglish(), "Created file : " + (dir_ / "long.txt.cv3"));
  TakeTones();
  std::filesystem::rename(dir_ / "long.txt", dir_ / "original.txt");

  const std::string english =
      "Warning: the restored file does not look like a .txt file! Other key files or engine "
      "setting?";
  const std::string french =
      "Attention : le fichier restauré ne ressemble pas à un fichier .txt ! Clés ou réglage du "
      "moteur différents ?";
  auto shown = [&](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // Every move of the bar during the job, and whether the warning was in both panes then.
  std::vector<std::pair<int64_t, bool>> moves;
  tk_.on_set_state = [&](int control, int64_t state) {
    if (control != c::kJobProgress) return;
    moves.emplace_back(state, shown(English(), english) && shown(French(), french));
  };
  tk_.UserSetsState(c::kEngineSlider, 41);
  TypeFile(dir_ / "long.txt.cv3");
  // A slow window: every refresh of the job comes a drawing pace after the one before.
  tk_.set_clock_step_ms(ProgressReporter::kDrawIntervalMs);
  Click(c::kDecryptButton);
  tk_.set_clock_step_ms(0);
  tk_.on_set_state = nullptr;

  // The first move with the warning shown came early, and the bar went on after it.
  const auto first = std::find_if(moves.begin(), moves.end(), [](auto& m) { return m.second; });
  ASSERT_NE(first, moves.end());
  const int64_t last_block = static_cast<int64_t>(text.size() / 8) - 1;
  EXPECT_LT(first->first, last_block / 10);
  EXPECT_TRUE(std::any_of(first, moves.end(), [&](auto& m) { return m.first > first->first; }));
  // The report at the end, as after any decryption: completion lines, the warning, the tones.
  EXPECT_EQ(English()[English().size() - 2], "Created file : " + (dir_ / "long.txt"));
  EXPECT_EQ(LastEnglish(), english);
  EXPECT_EQ(French().back(), french);
  std::vector<Tone> tones = kEndTones;
  tones.insert(tones.end(), kErrorTones.begin(), kErrorTones.end());
  EXPECT_EQ(TakeTones(), tones);
  EXPECT_EQ(ReadFileBytes(dir_ / "long.txt").size(), text.size());
}

TEST_F(WindowJobsTest, KeyFilesAndEngineLevel) {
  const std::string source = testing::PatternBytes(9001, 8);
  WriteFileBytes(dir_ / "data.bin", source);
  WriteFileBytes(dir_ / "red.key", testing::PatternBytes(1024, 1));
  WriteFileBytes(dir_ / "blue.key", testing::PatternBytes(3001, 2));
  ChooseKey(c::kRedKeyButton, dir_ / "red.key");
  ChooseKey(c::kBlueKeyButton, dir_ / "blue.key");
  tk_.UserSetsState(c::kEngineSlider, 40);
  TypeFile(dir_ / "data.bin");
  TypePassword(u"secret");
  Click(c::kCryptButton);
  ASSERT_EQ(LastEnglish(), "Created file : " + (dir_ / "data.bin.cv3"));
  EXPECT_EQ(tk_.Text(c::kEngineValue), "40");

  // The key files are held open by the window: the tool must read them after it lets go.
  Click(c::kRedKeyClear);
  Click(c::kBlueKeyClear);
  EXPECT_EQ(CliDecrypt(dir_ / "data.bin.cv3", dir_ / "back", "secret",
                       {"--engine", "40", "--red", dir_ / "red.key", "--blue", dir_ / "blue.key"}),
            0);
  EXPECT_TRUE(ReadFileBytes(dir_ / "back") == source);
  // Without the keys the output has the right length and the wrong content.
  std::filesystem::remove(dir_ / "back");
  EXPECT_EQ(CliDecrypt(dir_ / "data.bin.cv3", dir_ / "back", "secret", {"--engine", "40"}), 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "back").size(), source.size());
  EXPECT_FALSE(ReadFileBytes(dir_ / "back") == source);
}

TEST_F(WindowJobsTest, WrongPasswordTwoTonesBothMessagesNoOutput) {
  WriteFileBytes(dir_ / "note.txt", "hello");
  TypeFile(dir_ / "note.txt");
  TypePassword(u"right");
  Click(c::kCryptButton);
  std::filesystem::remove(dir_ / "note.txt");
  TakeTones();
  TypeFile(dir_ / "note.txt.cv3");
  TypePassword(u"wrong");
  Click(c::kDecryptButton);
  EXPECT_EQ(TakeTones(), kErrorTones);
  EXPECT_EQ(French().back(), "Fichier non crypté ou mot de passe incorrect !");
  EXPECT_EQ(LastEnglish(), "Unencrypted file or incorrect password !");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"note.txt.cv3"});
}

// A file named "-" is a file like any other, also typed as a path relative to the current folder:
// its encrypted form is "-.cv3" beside it, which decrypts back to a file named "-", and the report
// names that file so that it cannot be taken for the standard output.
TEST_F(WindowJobsTest, AFileNamedDashIsAFile) {
  struct InFolder {
    explicit InFolder(const std::string& folder) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before); }
    fs::path before = fs::current_path();
  };
  const std::string source = testing::PatternBytes(2000, 6);
  WriteFileBytes(dir_ / "-", source);
  const InFolder in_folder(dir_.path());
  TypeFile("-");
  TypePassword(u"pw");
  Click(c::kCryptButton);
  EXPECT_EQ(LastEnglish(), "Created file : -.cv3");
  fs::rename(dir_ / "-", dir_ / "original");

  TypeFile("-.cv3");
  Click(c::kDecryptButton);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(LastEnglish(), std::string("Created file : .") + paths::Separator() + "-");
  EXPECT_TRUE(ReadFileBytes(dir_ / "-") == source);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"-", "-.cv3", "original"}));
}

TEST_F(WindowJobsTest, ExistingOutputPanelCancelCrushAndRename) {
  const std::string source = testing::PatternBytes(3000, 3);
  WriteFileBytes(dir_ / "a.txt", source);
  WriteFileBytes(dir_ / "a.txt.cv3", "older file");
  WriteFileBytes(dir_ / "taken.cv3", "also taken");
  TypeFile(dir_ / "a.txt");
  TypePassword(u"pw");

  Click(c::kCryptButton);
  EXPECT_EQ(LastEnglish(), "The file exists...");
  EXPECT_EQ(French().back(), "Le fichier existe...");
  ASSERT_TRUE(PanelShown());
  EXPECT_EQ(tk_.Text(c::kRenameField), "a.txt.cv3");

  // Cancel: nothing written, the idle window back with the bar at 0.
  Click(c::kCancelButton);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(ReadFileBytes(dir_ / "a.txt.cv3"), "older file");
  EXPECT_EQ(tk_.control(c::kJobProgress).state, 0);

  // Rename to a name that exists too: the message again and the default name back in the field.
  Click(c::kCryptButton);
  tk_.UserTypes(c::kRenameField, u"taken.cv3");
  Click(c::kRenameButton);
  EXPECT_EQ(LastEnglish(), "The file exists...");
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(tk_.Text(c::kRenameField), "a.txt.cv3");

  // Rename without an extension: the typed name as it is.
  tk_.UserTypes(c::kRenameField, u"copy");
  Click(c::kRenameButton);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "copy"));
  EXPECT_EQ(CliDecrypt(dir_ / "copy", dir_ / "copy.out", "pw"), 0);
  EXPECT_TRUE(ReadFileBytes(dir_ / "copy.out") == source);

  // Crush: the existing file is replaced by the new output.
  Click(c::kCryptButton);
  ASSERT_TRUE(PanelShown());
  Click(c::kCrushButton);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "a.txt.cv3"));
  EXPECT_EQ(CliDecrypt(dir_ / "a.txt.cv3", dir_ / "crushed.out", "pw"), 0);
  EXPECT_TRUE(ReadFileBytes(dir_ / "crushed.out") == source);
  EXPECT_EQ(ReadFileBytes(dir_ / "taken.cv3"), "also taken");
}

TEST_F(WindowJobsTest, DecryptionPanelCrushAndRename) {
  const std::string source = testing::PatternBytes(500, 4);
  WriteFileBytes(dir_ / "b.dat", source);
  TypeFile(dir_ / "b.dat");
  TypePassword(u"pw");
  Click(c::kCryptButton);
  WriteFileBytes(dir_ / "b.dat", "existing plain file");

  TypeFile(dir_ / "b.dat.cv3");
  Click(c::kDecryptButton);
  ASSERT_TRUE(PanelShown());
  EXPECT_EQ(tk_.Text(c::kRenameField), "b.dat");
  tk_.UserTypes(c::kRenameField, u"restored.dat");
  Click(c::kRenameButton);
  EXPECT_TRUE(ReadFileBytes(dir_ / "restored.dat") == source);

  Click(c::kDecryptButton);
  ASSERT_TRUE(PanelShown());
  Click(c::kCrushButton);
  EXPECT_TRUE(ReadFileBytes(dir_ / "b.dat") == source);
  EXPECT_FALSE(PanelShown());
}

// f.dat encrypted, a file in the way of its decryption, DECRYPT pressed: the panel offers another
// name while the window holds the encrypted file.
class RenameOntoTheEncryptedFileTest : public WindowJobsTest {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "f.dat", source_);
    TypeFile(dir_ / "f.dat");
    TypePassword(u"pw");
    Click(c::kCryptButton);
    encrypted_ = ReadFileBytes(dir_ / "f.dat.cv3");
    WriteFileBytes(dir_ / "f.dat", "in the way");
  }

  // Each name, typed on the panel, names the encrypted file: refused, the panel stays. A crush
  // after the refusals replaces the output offered, never the encrypted file.
  void ExpectRefused(const std::vector<std::u16string>& names) {
    TypeFile(dir_ / "f.dat.cv3");
    Click(c::kDecryptButton);
    ASSERT_TRUE(PanelShown());
    for (const std::u16string& name : names) {
      SCOPED_TRACE(Utf16ToUtf8(name));
      tk_.UserTypes(c::kRenameField, name);
      Click(c::kRenameButton);
      EXPECT_EQ(LastEnglish(), "Creating the impossible file...");
      EXPECT_EQ(French().back(), "Création du fichier impossible...");
      EXPECT_TRUE(PanelShown());
      // Its size only: the window holds it, and Windows lets nobody else read it meanwhile.
      EXPECT_EQ(fs::file_size(dir_ / "f.dat.cv3"), encrypted_.size());
    }
    Click(c::kCrushButton);
    EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "f.dat"));
    EXPECT_TRUE(ReadFileBytes(dir_ / "f.dat") == source_);
    EXPECT_TRUE(ReadFileBytes(dir_ / "f.dat.cv3") == encrypted_);
  }

  const std::string source_ = testing::PatternBytes(700, 9);
  std::string encrypted_;
};

TEST_F(RenameOntoTheEncryptedFileTest, ItsOwnNameAndAnotherNameOfItAreRefused) {
  fs::create_hard_link(dir_ / "f.dat.cv3", dir_ / "hard.cv3");
  ExpectRefused({u"f.dat.cv3", u"hard.cv3"});
}

TEST_F(RenameOntoTheEncryptedFileTest, ALinkToItIsRefused) {
  if (!testing::MakeSymbolicLink("f.dat.cv3", dir_ / "link.cv3")) {
    // Wine 8 reports success without making the link; Windows lets only an administrator or a
    // machine in developer mode make one.
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  ExpectRefused({u"link.cv3"});
}

TEST_F(WindowJobsTest, SameFolderOptionIgnoresTheDestinationField) {
  const std::string source = testing::PatternBytes(300, 10);
  std::filesystem::create_directory(dir_ / "src");
  std::filesystem::create_directory(dir_ / "elsewhere");
  WriteFileBytes(dir_ / "src/g.bin", source);
  // A folder typed into the field, with and without its "/", while the same folder is chosen.
  for (const std::string& typed : {dir_ / "elsewhere", dir_ / "elsewhere/"}) {
    SCOPED_TRACE(typed);
    tk_.UserTypes(c::kDestField, TextOf(typed));
    ASSERT_EQ(tk_.control(c::kSameFolderOption).state, 1);
    TypeFile(dir_ / "src/g.bin");
    TypePassword(u"pw");
    Click(c::kCryptButton);
    EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "src/g.bin.cv3"));
    std::filesystem::rename(dir_ / "src/g.bin", dir_ / "g.orig");
    TypeFile(dir_ / "src/g.bin.cv3");
    Click(c::kDecryptButton);
    EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "src/g.bin"));
    EXPECT_TRUE(ReadFileBytes(dir_ / "src/g.bin") == source);
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "elsewhere"));
    EXPECT_EQ(tk_.Text(c::kDestField), typed);  // the field keeps its text
    std::filesystem::remove(dir_ / "src/g.bin.cv3");
    std::filesystem::remove(dir_ / "g.orig");
  }
}

TEST_F(WindowJobsTest, EscapeAtTheFirstRefreshLeavesNothingAndKeepsTheCrushedFile) {
  WriteFileBytes(dir_ / "c.bin", testing::PatternBytes(100, 5));  // 12 blocks
  TypeFile(dir_ / "c.bin");
  TypePassword(u"pw");
  tk_.set_escape_down(true);
  Click(c::kCryptButton);
  EXPECT_EQ(LastEnglish(), "Stopped by the user !");
  EXPECT_EQ(French().back(), "Stoppé par l'utilisateur !");
  EXPECT_TRUE(TakeTones().empty());
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"c.bin"});
  EXPECT_FALSE(PanelShown());

  WriteFileBytes(dir_ / "c.bin.cv3", "keep me");
  Click(c::kCryptButton);
  ASSERT_TRUE(PanelShown());
  Click(c::kCrushButton);
  EXPECT_EQ(LastEnglish(), "Stopped by the user !");
  EXPECT_EQ(ReadFileBytes(dir_ / "c.bin.cv3"), "keep me");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"c.bin", "c.bin.cv3"}));
  // The taskbar keeps its last state after a stop.
  EXPECT_EQ(tk_.taskbar_calls().back().first, "value");
}

TEST_F(WindowJobsTest, ClicksDuringAJobAreDiscarded) {
  WriteFileBytes(dir_ / "d.bin", testing::PatternBytes(4000, 6));
  TypeFile(dir_ / "d.bin");
  TypePassword(u"pw");
  // Events that arrive while the job runs: drained at its refreshes and thrown away.
  tk_.QueueClick(c::kDecryptButton);
  tk_.QueueClick(c::kPasswordClear);
  tk_.QueueClose();
  Click(c::kCryptButton);
  EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "d.bin.cv3"));
  EXPECT_EQ(tk_.Text(c::kPasswordField), "pw");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"d.bin", "d.bin.cv3"}));
  EXPECT_EQ(tk_.PollEvent(), EventType::kNone);
}

TEST_F(WindowJobsTest, RefusalsPostTheirMessages) {
  WriteFileBytes(dir_ / "e.txt", "precious");
  {
    SCOPED_TRACE("a folder path names no file");
    TypeFile(dir_.path() + "/");
    TypePassword(u"pw");
    Click(c::kCryptButton);
    EXPECT_EQ(LastEnglish(), "Creating the impossible file...");
  }
  {
    SCOPED_TRACE("renaming onto the source itself");
    WriteFileBytes(dir_ / "e.txt.cv3", "existing");
    TypeFile(dir_ / "e.txt");
    Click(c::kCryptButton);
    ASSERT_TRUE(PanelShown());
    tk_.UserTypes(c::kRenameField, u"e.txt");
    Click(c::kRenameButton);
    EXPECT_EQ(LastEnglish(), "Creating the impossible file...");
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(ReadFileBytes(dir_ / "e.txt"), "precious");
    Click(c::kCancelButton);
  }
  {
    SCOPED_TRACE("missing source");
    TypeFile(dir_ / "missing");
    Click(c::kCryptButton);
    EXPECT_EQ(LastEnglish(), "Can not read the file...");
    EXPECT_EQ(French().back(), "Impossible de lire le fichier... ");
    TypeFile(dir_ / "missing.cv3");
    Click(c::kDecryptButton);
    EXPECT_EQ(French().back(), "Lecture du fichier impossible...");
  }
  {
    SCOPED_TRACE("a folder path (a click on a folder in the tree), decrypt");
    TypeFile(dir_.path() + "/");
    Click(c::kDecryptButton);
    EXPECT_EQ(French().back(), "Lecture du fichier impossible...");
    EXPECT_EQ(LastEnglish(), "Can not read the file...");
  }
  {
    SCOPED_TRACE("validation");
    TypePassword(u"");
    Click(c::kCryptButton);
    EXPECT_EQ(LastEnglish(), "Please enter a file and a password...");
    TypePassword(u"pw");
    tk_.UserSetsState(c::kSameFolderOption, 0);
    tk_.UserSetsState(c::kHereOption, 1);
    tk_.UserTypes(c::kDestField, u"");
    Click(c::kDecryptButton);
    EXPECT_EQ(LastEnglish(), "Please indicate a path...");
  }
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"e.txt", "e.txt.cv3"}));
}

TEST_F(WindowJobsTest, GoldenFileThroughTheWindow) {
  const testing::GoldenCase golden = testing::LoadGoldenCases()[6];  // two keys, engine 50
  ASSERT_EQ(golden.name, "case7");
  std::filesystem::copy_file(golden.cv3, dir_ / "case7.cv3");
  Text password;
  ASSERT_TRUE(FromUtf8(ReadFileBytes(golden.pw), password));
  ChooseKey(c::kGreenKeyButton, golden.green);
  ChooseKey(c::kBlueKeyButton, golden.blue);
  tk_.UserSetsState(c::kEngineSlider, golden.engine);
  TypeFile(dir_ / "case7.cv3");
  TypePassword(password);
  Click(c::kDecryptButton);
  EXPECT_TRUE(ReadFileBytes(dir_ / "case7") == ReadFileBytes(golden.source));
}

// Bad input through the window: each row gives its message and leaves the folder as it was (plus
// the expected output where there is one).
TEST_F(WindowJobsTest, BadInputRows) {
  WriteFileBytes(dir_ / "src.bin", testing::PatternBytes(3000, 13));
  TypePassword(u"pw");
  {
    SCOPED_TRACE("a key file that is the source");
    ChooseKey(c::kRedKeyButton, dir_ / "src.bin");
    TypeFile(dir_ / "src.bin");
    Click(c::kCryptButton);
    EXPECT_EQ(LastEnglish(), "File in use...");
    Click(c::kRedKeyClear);
  }
  {
    SCOPED_TRACE("a source held by another program");
    NumberedFiles other;
    ASSERT_TRUE(other.OpenForReading(0, dir_ / "src.bin"));
    Click(c::kCryptButton);
    EXPECT_EQ(LastEnglish(), "File in use...");
  }
  {
    SCOPED_TRACE("a destination folder that does not exist");
    tk_.UserSetsState(c::kSameFolderOption, 0);
    tk_.UserSetsState(c::kHereOption, 1);
    tk_.UserTypes(c::kDestField, TextOf(dir_ / "no-such-folder"));
    Click(c::kCryptButton);
    EXPECT_EQ(LastEnglish(), "Creating the impossible file...");
    tk_.UserSetsState(c::kHereOption, 0);
    tk_.UserSetsState(c::kSameFolderOption, 1);
    tk_.UserTypes(c::kDestField, u"");
  }
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"src.bin"});
  {
    SCOPED_TRACE("an empty file, and a password with a lone surrogate");
    WriteFileBytes(dir_ / "empty", "");
    TypeFile(dir_ / "empty");
    TypePassword(Text({u'a', char16_t(0xD800), u'b'}));
    Click(c::kCryptButton);
    ASSERT_EQ(LastEnglish(), "Created file : " + (dir_ / "empty.cv3"));
    std::filesystem::remove(dir_ / "empty");
    TypeFile(dir_ / "empty.cv3");
    Click(c::kDecryptButton);
    EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "empty"));
    EXPECT_EQ(ReadFileBytes(dir_ / "empty"), "");
    TypePassword(u"pw");
  }
  {
    SCOPED_TRACE("a truncated encrypted file");
    TypeFile(dir_ / "src.bin");
    Click(c::kCryptButton);
    const std::string whole = ReadFileBytes(dir_ / "src.bin.cv3");
    // The header is at most 231 noise + 513 filler + 24 bytes: 1000 bytes cut the body short.
    WriteFileBytes(dir_ / "cut.cv3", whole.substr(0, 1000));
    TypeFile(dir_ / "cut.cv3");
    Click(c::kDecryptButton);
    EXPECT_EQ(LastEnglish(), "Incomplete or damaged encrypted file !");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "cut"));
  }
}
}  // namespace
}  // namespace corvane
