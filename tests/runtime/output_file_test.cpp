// The output file on every platform: what it may replace and what it refuses, no name of it until
// it is complete (on Windows a temporary name that nobody can open), a file that appeared meanwhile
// kept, names that are too long and held targets refused at once. The rows that are one platform's
// own are in posix/ and win32/.
#include "runtime/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output_file_fixture.h"
#include "runtime/numbered_files.h"
#include "support/system_facts.h"
#include "temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Entries;
using testing::Pattern;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;
using testing::WriteThrough;
using Begin = OutputFile::BeginResult;
using Commit = OutputFile::CommitResult;
using Existing = OutputFile::Existing;

constexpr int kNumber = testing::kOutputNumber;

bool OnWindows() {
  return testing::ThisSystem() == testing::System::kWindows;
}

TEST(OutputFile, ReplacesARegularFileAndRefusesFolders) {
  TempFolder folder;
  NumberedFiles files;
  WriteFile(folder / "file", {1, 2, 3});
  fs::create_directory(folder / "folder");
  const std::vector<std::string> before = Entries(folder.path());

  const struct {
    const char* name;
    Begin begin;
    std::optional<Begin> on_windows = std::nullopt;
  } rows[] = {
      {"folder", Begin::kCannotCreate},
      {"folder/", Begin::kCannotCreate},
      {"missing-folder/out", Begin::kCannotCreate},
      // A path that ends with a separator names no file; a backslash is a file-name character on
      // POSIX.
      {"x\\", Begin::kReady, Begin::kCannotCreate},
      {"missing-folder\\out", Begin::kReady, Begin::kCannotCreate},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    OutputFile output(files, kNumber);
    const Begin expected = OnWindows() && row.on_windows ? *row.on_windows : row.begin;
    EXPECT_EQ(output.Begin(folder / row.name, Existing::kReplace), expected);
    EXPECT_EQ(files.IsOpenNumber(kNumber), expected == Begin::kReady);
  }  // an output begun and destroyed leaves nothing
  EXPECT_EQ(Entries(folder.path()), before);

  const Bytes bytes = Pattern(5000);
  EXPECT_EQ(WriteThrough(files, folder / "file", bytes, Existing::kReplace), Commit::kDone);
  EXPECT_EQ(ReadFile(folder / "file"), bytes);
  EXPECT_EQ(Entries(folder.path()), before);
}

// Without the user's consent nothing already at the path is replaced, whatever it is.
TEST(OutputFile, WithoutConsentWhatIsAtThePathIsKept) {
  TempFolder folder;
  NumberedFiles files;
  WriteFile(folder / "file", {1, 2, 3});
  fs::create_directory(folder / "folder");
  const std::vector<std::string> before = Entries(folder.path());
  for (const char* name : {"file", "folder"}) {
    SCOPED_TRACE(name);
    OutputFile output(files, kNumber);
    EXPECT_EQ(output.Begin(folder / name, Existing::kKeep), Begin::kExists);
    EXPECT_FALSE(files.IsOpenNumber(kNumber));
  }
  EXPECT_EQ(Entries(folder.path()), before);
  EXPECT_EQ(ReadFile(folder / "file"), (Bytes{1, 2, 3}));
}

TEST(OutputFile, NothingIsNamedUntilTheOutputIsComplete) {
  TempFolder folder;
  NumberedFiles files;
  WriteFile(folder / "old", {9});
  {
    OutputFile output(files, kNumber);
    ASSERT_EQ(output.Begin(folder / "new", Existing::kKeep), Begin::kReady);
    const Bytes bytes = Pattern(70000);
    files.WriteBlock(kNumber, bytes.data(), static_cast<int64_t>(bytes.size()));
    // Written, not yet put in place: nothing at its path, and no name of it in the folder that
    // anybody could open, link over or find after a crash. Linux writes an unnamed file; Windows
    // a temporary one beside the output ("." + its name + "..."), held so that nobody opens it by
    // that name.
    EXPECT_EQ(PathSize(folder / "new"), -1);
    std::vector<std::string> during = Entries(folder.path());
    std::erase(during, "old");
    if (OnWindows()) {
      ASSERT_EQ(during.size(), 1u);
      EXPECT_EQ(during[0].rfind(".new.", 0), 0u) << during[0];
      NumberedFiles other;
      EXPECT_FALSE(other.OpenForReading(0, folder / during[0]));
    } else {
      EXPECT_EQ(during, std::vector<std::string>{});
      // Only its owner may read it.
      EXPECT_EQ(testing::ModeOfOpenFile(files, kNumber) & 0077, 0u);
    }
    ASSERT_EQ(output.Commit(), Commit::kDone);
    EXPECT_FALSE(files.IsOpenNumber(kNumber));
    EXPECT_EQ(ReadFile(folder / "new"), bytes);
  }
  {
    OutputFile output(files, kNumber);
    ASSERT_EQ(output.Begin(folder / "old", Existing::kReplace), Begin::kReady);
    files.WriteInt8(kNumber, 7);
    output.Abort();
    EXPECT_FALSE(files.IsOpenNumber(kNumber));
  }
  {
    OutputFile output(files, kNumber);
    ASSERT_EQ(output.Begin(folder / "another", Existing::kKeep), Begin::kReady);
    files.WriteInt8(kNumber, 7);
  }  // destroyed while active: as Abort, a stop
  EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(ReadFile(folder / "old"), Bytes{9});
}

TEST(OutputFile, AFileThatAppearsMeanwhileIsNotReplaced) {
  TempFolder folder;
  NumberedFiles files;
  OutputFile output(files, kNumber);
  ASSERT_EQ(output.Begin(folder / "out", Existing::kKeep), Begin::kReady);
  files.WriteInt8(kNumber, 1);
  WriteFile(folder / "out", {2});
  EXPECT_EQ(output.Commit(), Commit::kTargetAppeared);
  EXPECT_EQ(ReadFile(folder / "out"), Bytes{2});
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"out"});
}

TEST(OutputFile, LongNamesAndHeldTargetsAreRefusedAtOnce) {
  TempFolder folder;
  NumberedFiles files;
  {
    OutputFile output(files, kNumber);
    EXPECT_EQ(output.Begin(folder / std::string(256, 'n'), Existing::kKeep), Begin::kNameTooLong);
    // A folder name too long for any folder: POSIX says so (ENAMETOOLONG); Windows finds no such
    // folder, as for any missing one.
    EXPECT_EQ(output.Begin(folder / (std::string(256, 'n') + "/out"), Existing::kKeep),
              OnWindows() ? Begin::kCannotCreate : Begin::kNameTooLong);
  }
  // The longest name the file system takes still works: the temporary names are shortened.
  const std::string longest = std::string(255, 'l');
  EXPECT_EQ(WriteThrough(files, folder / longest, {1, 2}, Existing::kKeep), Commit::kDone);
  EXPECT_EQ(ReadFile(folder / longest), (Bytes{1, 2}));

  NumberedFiles other;
  ASSERT_TRUE(other.OpenForReading(0, folder / longest));
  OutputFile output(files, kNumber);
  EXPECT_EQ(output.Begin(folder / longest, Existing::kReplace), Begin::kInUse);
  other.CloseNumber(0);
  EXPECT_EQ(ReadFile(folder / longest), (Bytes{1, 2}));
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{longest});
}

}  // namespace
}  // namespace corvane
