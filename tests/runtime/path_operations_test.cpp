// The platform's path rules and the path operations of the file layer, on every platform: each
// row says what POSIX reads and, where Windows reads the same path otherwise ("\" separates too,
// a drive or a share starts an absolute path), what Windows reads. Rows with symbolic links are
// POSIX's own and skip elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/folder_files.h"
#include "runtime/numbered_files.h"
#include "runtime/paths.h"
#include "support/system_facts.h"
#include "temp_folder.h"

namespace corvane {
namespace {

using testing::Bytes;
using testing::DiskSize;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

bool OnWindows() {
  return testing::ThisSystem() == testing::System::kWindows;
}

// `path` with every "/" written as "\".
std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST(PathRules, SeparatorsDrivesAndNetworkPaths) {
  EXPECT_EQ(paths::Separator(), OnWindows() ? '\\' : '/');
  EXPECT_TRUE(paths::IsSeparator('/'));
  EXPECT_EQ(paths::IsSeparator('\\'), OnWindows());
  struct Reading {
    bool absolute;
    size_t name_start;
  };
  const struct {
    std::string path;
    Reading posix;
    std::optional<Reading> windows = std::nullopt;
  } rows[] = {
      {"/docs/a", {true, 6}, Reading{false, 6}},  // no drive: relative to the current drive
      {"/", {true, 1}, Reading{false, 1}},
      {"//server/share/x", {true, 15}},
      {"C:\\Users\\a.txt", {false, 0}, Reading{true, 9}},
      {"C:/Users/a.txt", {false, 9}, Reading{true, 9}},
      {"C:\\a", {false, 0}, Reading{true, 3}},
      {"C:a.txt", {false, 0}, Reading{false, 2}},  // the drive's current folder
      {"\\\\server\\share\\x", {false, 0}, Reading{true, 15}},
      {"\\Users\\a", {false, 0}, Reading{false, 7}},
      {"dir/sub\\a", {false, 4}, Reading{false, 8}},
      {"a.txt", {false, 0}},
      {"", {false, 0}},
  };
  for (const auto& row : rows) {
    const Reading expected = OnWindows() && row.windows ? *row.windows : row.posix;
    EXPECT_EQ(paths::IsAbsolute(row.path), expected.absolute) << row.path;
    EXPECT_EQ(paths::NameStart(row.path), expected.name_start) << row.path;
  }
}

class PathOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder_ / "empty", {});
    WriteFile(folder_ / "five", {1, 2, 3, 4, 5});
    std::filesystem::create_directory(folder_ / "sub");
  }

  // The links of the POSIX rows.
  void MakeLinks() {
    std::filesystem::create_symlink(folder_ / "five", folder_ / "link-to-file");
    std::filesystem::create_directory_symlink(folder_ / "sub", folder_ / "link-to-folder");
    std::filesystem::create_symlink(folder_ / "gone", folder_ / "dangling");
  }

  TempFolder folder_;
};

// -1 for nothing there, -2 for a folder (or a drive, a share), the size of a file.
TEST_F(PathOperationsTest, PathSize) {
  const std::string missing_drive = testing::MissingDrive();
  ASSERT_FALSE(missing_drive.empty());
  const std::string backslashed = Backslashed(folder_.path());
  const struct {
    std::string path;
    int64_t size;
    std::optional<int64_t> on_windows = std::nullopt;
  } cases[] = {
      {"", -1},
      {folder_ / "missing", -1},
      {folder_ / "sub", -2},
      {folder_ / "sub/", -2},
      {folder_ / "sub//", -2},
      {"/", -2},
      {"///", -2},
      {folder_ / "empty", 0},
      {folder_ / "five", 5},
      {folder_ / "five/", 5},  // trailing separators are dropped before the lookup
      // A backslash is a file-name character on POSIX: these name nothing there.
      {backslashed, -1, -2},
      {backslashed + "\\", -1, -2},
      {backslashed + "/", -1, -2},
      {folder_.path() + "\\five", -1, 5},
      {backslashed + "\\five", -1, 5},
      {backslashed + "\\five\\", -1, 5},
      // Drives on Windows, relative names on POSIX.
      {"C:", -1, -2},
      {"C:\\", -1, -2},
      {"c:/", -1, -2},
      {missing_drive, -1},
      {missing_drive + "\\", -1},
      {"\\\\no-such-server-here\\share", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathSize(c.path), OnWindows() && c.on_windows ? *c.on_windows : c.size) << c.path;
  }
}

TEST_F(PathOperationsTest, PathSizeFollowsLinks) {
  if (OnWindows()) GTEST_SKIP() << testing::kLinks;
  MakeLinks();
  EXPECT_EQ(PathSize(folder_ / "link-to-file"), 5);
  EXPECT_EQ(PathSize(folder_ / "link-to-folder"), -2);
  EXPECT_EQ(PathSize(folder_ / "dangling"), -1);
}

TEST_F(PathOperationsTest, DeletePathRemovesFilesOnly) {
  const struct {
    std::string name;
    bool deleted;
  } cases[] = {
      {"five", true},
      {"sub", false},
      {"missing", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeletePath(folder_ / c.name), c.deleted) << c.name;
  }
  EXPECT_FALSE(DeletePath(""));
  EXPECT_EQ(DiskSize(folder_ / "five"), -1);
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "sub"));
}

// A link is a file of its own to delete, even one to a folder followed by a separator; the folder
// stays.
TEST_F(PathOperationsTest, DeletePathRemovesLinksNotWhatTheyName) {
  if (OnWindows()) GTEST_SKIP() << testing::kLinks;
  MakeLinks();
  EXPECT_TRUE(DeletePath(folder_ / "link-to-file"));
  EXPECT_FALSE(DeletePath(folder_ / "link-to-folder/"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "link-to-file"));
  EXPECT_EQ(DiskSize(folder_ / "five"), 5);
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link-to-folder"));
}

TEST_F(PathOperationsTest, RenamePathReplacesOnlyWhenAsked) {
  const struct {
    const char* name;
    bool replace;
    bool target_exists;
    bool renamed;
  } cases[] = {
      {"replace an existing target", true, true, true},
      {"replace, no target", true, false, true},
      {"keep an existing target", false, true, false},
      {"keep, no target", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string from = folder_ / "from";
    const std::string to = folder_ / "to";
    WriteFile(from, {'n', 'e', 'w'});
    std::filesystem::remove(to);
    if (c.target_exists) WriteFile(to, {'o', 'l', 'd'});
    EXPECT_EQ(RenamePath(from, to, c.replace), c.renamed);
    if (c.renamed) {
      EXPECT_EQ(ReadFile(to), (Bytes{'n', 'e', 'w'}));
      EXPECT_FALSE(std::filesystem::exists(from));
    } else {
      EXPECT_EQ(ReadFile(to), (Bytes{'o', 'l', 'd'}));
      EXPECT_EQ(ReadFile(from), (Bytes{'n', 'e', 'w'}));
    }
  }
  EXPECT_FALSE(RenamePath(folder_ / "missing", folder_ / "elsewhere", true));
  EXPECT_FALSE(RenamePath(folder_ / "missing", folder_ / "elsewhere", false));
}

// A file held open under a number keeps its name, as the exclusive open promises: it cannot be
// deleted until it is closed.
TEST_F(PathOperationsTest, FilesHeldOpenCannotBeDeleted) {
  const std::string held = folder_ / "five";
  NumberedFiles files;
  ASSERT_TRUE(files.OpenForReading(2, held));
  EXPECT_FALSE(DeletePath(held));
  EXPECT_EQ(DiskSize(held), 5);
  EXPECT_EQ(files.ReadInt8(2), 1);
  ASSERT_TRUE(files.CloseNumber(2));
  EXPECT_TRUE(DeletePath(held));
}

// A symbolic link to a held file is a name of its own: it can be deleted meanwhile.
TEST_F(PathOperationsTest, ALinkToAHeldFileCanBeDeleted) {
  if (OnWindows()) GTEST_SKIP() << testing::kLinks;
  MakeLinks();
  NumberedFiles files;
  ASSERT_TRUE(files.OpenForReading(2, folder_ / "five"));
  EXPECT_TRUE(DeletePath(folder_ / "link-to-file"));
  EXPECT_EQ(DiskSize(folder_ / "five"), 5);
}

// The files of a folder in their bytes, with their sizes and times; folders are left out, and what
// cannot be read as a folder gives nothing.
TEST_F(PathOperationsTest, ListFolderFilesGivesTheFilesOnly) {
  // Named from UTF-16 on Windows: a narrow name would go through the code page there.
  std::ofstream(std::filesystem::path(folder_.path()) /
                std::filesystem::path(u8"r\u00E9sum\u00E9.txt"))
      << 'r';
  const std::optional<std::vector<FolderFile>> files = ListFolderFiles(folder_.path());
  ASSERT_TRUE(files.has_value());
  std::map<std::string, int64_t> sizes;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  for (const FolderFile& file : *files) {
    sizes[file.name] = file.size;
    EXPECT_FALSE(file.hidden) << file.name;
    EXPECT_LT(std::abs(file.modified_ms - now), 24 * 3600 * 1000) << file.name;
  }
  EXPECT_EQ(sizes, (std::map<std::string, int64_t>{
                       {"empty", 0}, {"five", 5}, {"r\xC3\xA9sum\xC3\xA9.txt", 1}}));
  EXPECT_EQ(ListFolderFiles(folder_ / "sub"), std::vector<FolderFile>{});
  EXPECT_EQ(ListFolderFiles(folder_ / "missing"), std::nullopt);
  EXPECT_EQ(ListFolderFiles(folder_ / "five"), std::nullopt);
}

TEST_F(PathOperationsTest, ListFolderFilesTakesAnyNameAndFollowsLinksToFiles) {
  if (OnWindows()) {
    GTEST_SKIP() << testing::kLinks << "; Windows names files in UTF-16, so every name is text";
  }
  MakeLinks();
  WriteFile(folder_ / "latin\xE9.txt", {1, 2});  // a Latin-1 byte: not UTF-8
  WriteFile(folder_ / ".hidden", {1});
  const std::optional<std::vector<FolderFile>> files = ListFolderFiles(folder_.path());
  ASSERT_TRUE(files.has_value());
  std::map<std::string, std::pair<int64_t, bool>> seen;
  for (const FolderFile& file : *files) seen[file.name] = {file.size, file.hidden};
  // The link to a folder and the one to nothing are left out.
  EXPECT_EQ(seen, (std::map<std::string, std::pair<int64_t, bool>>{
                      {".hidden", {1, true}},
                      {"empty", {0, false}},
                      {"five", {5, false}},
                      {"latin\xE9.txt", {2, false}},
                      {"link-to-file", {5, false}},
                  }));
}

}  // namespace
}  // namespace corvane
