// corvane-cli check with key files, an engine setting or --find-engine: the first 64 KiB are
// restored in memory and judged by the restored-file check, nothing is ever written; the right
// keys and setting exit 0, a wrong setting or a missing key 5; --find-engine names the setting
// used (and not its neighbours) on standard output. And a key file that adds nothing is warned
// about, by colour, when encrypting only. Run on both platforms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_system.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace cli = testing::cli;
using testing::TempDir;
using testing::WriteFileBytes;

// A text table: a name of a type the restored-file check judges.
std::string Table(size_t size) {
  // The header row counts toward the size, and whole rows are appended until the size is reached
  // or passed, so the table is at least `size` bytes and may run past it by part of one row;
  // Table(3001) ends a few bytes over 3001.
  std::string table = "name;size;date\n";
  for (int i = 0; table.size() < size; ++i) {
    table += "file" + std::to_string(i) + ";" + std::to_string(i * 37) + ";2024-01-01\n";
  }
  return table;
}

// A PNG header followed by bytes that no check could tell from a right decryption's.
std::string Picture(size_t size) {
  // The length is given explicitly because the literal holds NUL bytes; built from the literal
  // alone, the string would stop at the first one.
  std::string bytes("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  // Callers pass sizes of at least 16: the subtraction is unsigned, so a smaller size would wrap
  // around.
  return bytes + testing::PatternBytes(size - bytes.size(), 11);
}

// Each test gets a fresh folder in which SetUp has written a password file, one key file and four
// encrypted files; RunCheck then runs `check` on them with the password already given.
class Check : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "pw", "password");
    // The same 4096-byte key is used for every file made with `red`, so one path serves all rows
    // that need it.
    WriteFileBytes(dir_ / "red.key", testing::PatternBytes(4096, 5));
    // Larger than the sample (with chaff bytes in it), and smaller than it (the tail restored).
    Encrypt("table.csv", Table(200000), "17", true);
    // Made with setting 40 instead of 17, so that one `--engine 17` run can pass one file and fail
    // another.
    Encrypt("small.csv", Table(3001), "40", true);
    Encrypt("photo.png", Picture(150000), "5", true);
    // No key and setting 0: the file for rows where the right run gives neither `--red` nor a
    // setting other than 0.
    Encrypt("plain.csv", Table(70000), "0", false);
  }

  void Encrypt(const std::string& name, const std::string& bytes, const std::string& engine,
               bool red) {
    // The source stays beside its .cv3, where the key warning test encrypts table.csv again.
    WriteFileBytes(dir_ / name, bytes);
    std::vector<std::string> args = {"encrypt", "--password-file", dir_ / "pw", "--engine", engine};
    if (red) args.insert(args.end(), {"--red", dir_ / "red.key"});
    // --force lets an existing output be replaced instead of refused with exit 4.
    args.insert(args.end(), {"--force", dir_ / name});
    const cli::Outcome made = cli::RunCli({args});
    // An ASSERT in this helper returns only from Encrypt, but the failure is still recorded
    // against the test.
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  // The default "C" locale gives English messages, and standard output is captured so tests can
  // require it empty, or exactly the found setting.
  cli::Outcome RunCheck(std::vector<std::string> options, const std::string& lang = "C") {
    std::vector<std::string> args = {"check", "--password-file", dir_ / "pw"};
    args.insert(args.end(), options.begin(), options.end());
    cli::Run run{args};
    run.lang = lang;
    run.output = cli::Output::kCaptured;
    return cli::RunCli(run);
  }

  TempDir dir_;
};

TEST_F(Check, RestoredStartIsJudgedAndNothingIsWritten) {
  const std::string red = dir_ / "red.key";
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string file;
    int exit_code;
    std::string line;
  } rows[] = {
      {"right key and setting",
       {"--red", red, "--engine", "17"},
       "table.csv.cv3",
       0,
       "table.csv.cv3: password correct, the restored start looks like a .csv file"},
      {"a file shorter than the sample",
       {"--red", red, "--engine", "40"},
       "small.csv.cv3",
       0,
       "small.csv.cv3: password correct, the restored start looks like a .csv file"},
      {"a signature type",
       {"--red", red, "--engine", "5"},
       "photo.png.cv3",
       0,
       "photo.png.cv3: password correct, the restored start looks like a .png file"},
      {"setting 0 given, no key",
       {"--engine", "0"},
       "plain.csv.cv3",
       0,
       "password correct, the restored start looks like a .csv file"},
      {"the setting next to the right one",
       {"--red", red, "--engine", "18"},
       "table.csv.cv3",
       5,
       "table.csv.cv3: Warning: the restored file does not look like a .csv file! Other key "
       "files or engine setting?"},
      {"the key missing", {"--engine", "17"}, "table.csv.cv3", 5, "does not look like a .csv"},
      {"a key too many", {"--red", red}, "plain.csv.cv3", 5, "does not look like a .csv"},
      {"the key missing, a signature type",
       {"--engine", "5"},
       "photo.png.cv3",
       5,
       "does not look like a .png"},
      {"the password alone, as before", {}, "table.csv.cv3", 0, "table.csv.cv3: password correct"},
  };
  // Only entry names are compared: a file created or removed by any row shows up, and it shows
  // that `check` wrote nothing.
  const std::vector<std::string> before = dir_.Entries();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Copied because `row` is const and the file path is appended per row.
    std::vector<std::string> options = row.options;
    options.push_back(dir_ / row.file);
    const cli::Outcome result = RunCheck(options);
    EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
    // A substring search, so the short rows such as "does not look like a .csv" match inside the
    // full warning line.
    EXPECT_NE(result.err.find(row.line), std::string::npos) << result.err;
    // A plain check reports only on standard error; standard output must stay empty in every row.
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(dir_.Entries(), before);
}

TEST_F(Check, SeveralFilesAreEachJudgedOnTheirOwn) {
  const cli::Outcome result = RunCheck({"--red", dir_ / "red.key", "--engine", "17",
                                        dir_ / "table.csv.cv3", dir_ / "small.csv.cv3"});
  // The first file passes and the second fails, yet the whole run ends with 5: one failing file
  // decides the exit code.
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_NE(result.err.find("table.csv.cv3: password correct, the restored start looks like"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("small.csv.cv3: Warning: the restored file does not look like"),
            std::string::npos)
      << result.err;
}

TEST_F(Check, FindEngineNamesTheSettingUsed) {
  const std::string red = dir_ / "red.key";
  const struct {
    std::string file;
    std::vector<std::string> keys;
    // Compared with the whole of standard output, so a neighbouring setting printed as well would
    // fail the row.
    std::string out;  // after the file's path
  } rows[] = {
      {"table.csv.cv3",
       {"--red", red},
       ": --engine 17: the restored start looks like a .csv file\n"},
      {"small.csv.cv3",
       {"--red", red},
       ": --engine 40: the restored start looks like a .csv file\n"},
      {"photo.png.cv3",
       {"--red", red},
       ": --engine 5: the restored start looks like a .png file\n"},
      {"plain.csv.cv3", {}, ": --engine 0: the restored start looks like a .csv file\n"},
  };
  const std::vector<std::string> before = dir_.Entries();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    std::vector<std::string> options = row.keys;
    // `--find-engine` takes the place of `--engine`; each row gives only its key files.
    options.insert(options.end(), {"--find-engine", dir_ / row.file});
    const cli::Outcome result = RunCheck(options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The path printed is the one given on the command line, followed by the row's text.
    EXPECT_EQ(result.out, dir_ / row.file + row.out);
  }
  EXPECT_EQ(dir_.Entries(), before);
}

TEST_F(Check, FindEngineSaysWhenNothingFits) {
  // Without the key no setting restores the table: said on standard error, in either language.
  const cli::Outcome english = RunCheck({"--find-engine", dir_ / "table.csv.cv3"});
  // No setting fits without the key: exit 5 with nothing on standard output, the message going to
  // standard error.
  EXPECT_EQ(english.exit_code, 5);
  EXPECT_EQ(english.out, "");
  EXPECT_NE(english.err.find("table.csv.cv3: password correct, but no engine setting gives a "
                             "restored start that looks right (other key files?)"),
            std::string::npos)
      << english.err;
}

TEST_F(Check, SpeaksTheLanguageOfTheLocale) {
  if (cli::ThisSystem() != cli::System::kPosix) {
    GTEST_SKIP() << "Windows programs follow the user's interface language, not LANG";
  }
  // Passed as LANG; the English message checked before must not appear in its place.
  const cli::Outcome nothing = RunCheck({"--find-engine", dir_ / "table.csv.cv3"}, "fr_FR.UTF-8");
  EXPECT_EQ(nothing.exit_code, 5);
  EXPECT_NE(nothing.err.find("table.csv.cv3: mot de passe correct, mais aucun réglage du moteur "
                             "ne donne un début restauré vraisemblable (clés différentes ?)"),
            std::string::npos)
      << nothing.err;
  const cli::Outcome found =
      RunCheck({"--red", dir_ / "red.key", "--find-engine", dir_ / "table.csv.cv3"}, "fr_FR.UTF-8");
  // The found setting goes to standard output in French too, in the same shape as the English
  // line.
  EXPECT_EQ(found.out, dir_ / "table.csv.cv3" +
                           ": --engine 17: le début restauré ressemble à un fichier .csv\n");
  const cli::Outcome looks = RunCheck(
      {"--red", dir_ / "red.key", "--engine", "17", dir_ / "table.csv.cv3"}, "fr_FR.UTF-8");
  EXPECT_NE(looks.err.find("table.csv.cv3: mot de passe correct, le début restauré ressemble à un "
                           "fichier .csv"),
            std::string::npos)
      << looks.err;
}

TEST_F(Check, WrongPasswordIsRefusedFirst) {
  // The files were encrypted with "password" in SetUp; replacing the file's contents makes every
  // run here give a wrong password.
  WriteFileBytes(dir_ / "pw", "other");
  const cli::Outcome result =
      RunCheck({"--red", dir_ / "red.key", "--find-engine", dir_ / "table.csv.cv3"});
  // Exit 3 with empty standard output: the password is refused before any engine setting is tried,
  // even though the right key is given.
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "");
}

TEST_F(Check, KeyThatAddsNothingIsToldWhenEncryptingOnly) {
  // A key of 1024 identical bytes, the case the warning is about.
  WriteFileBytes(dir_ / "zeros.key", std::string(1024, '\0'));
  const std::string warning =
      "DANGER : Blue key adds little or nothing (its bytes are all or nearly all the same) !";
  const cli::Outcome made =
      cli::RunCli({{"encrypt", "--password-file", dir_ / "pw", "--red", dir_ / "red.key", "--blue",
                    dir_ / "zeros.key", "--force", dir_ / "table.csv"}});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  EXPECT_NE(made.err.find(warning), std::string::npos) << made.err;
  // The red key is a varied pattern, so no warning may name it.
  EXPECT_EQ(made.err.find("Red key"), std::string::npos) << made.err;
  const cli::Outcome restored =
      cli::RunCli({{"decrypt", "--password-file", dir_ / "pw", "--red", dir_ / "red.key", "--blue",
                    dir_ / "zeros.key", "--output", dir_ / "back.csv", dir_ / "table.csv.cv3"}});
  EXPECT_EQ(restored.exit_code, 0) << restored.err;
  // Decrypting with the same key must not repeat the warning: it is given when encrypting only.
  EXPECT_EQ(restored.err.find("Blue key"), std::string::npos) << restored.err;
  // EXPECT_TRUE with == keeps a failure from printing both 200000-byte contents.
  EXPECT_TRUE(testing::ReadFileBytes(dir_ / "back.csv") ==
              testing::ReadFileBytes(dir_ / "table.csv"));
}

}  // namespace
}  // namespace corvane
