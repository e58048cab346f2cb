#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/numbered_files.h"
#include "temp_folder.h"

namespace corvane {
namespace {

using testing::Bytes;
using testing::DiskSize;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

class PathOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder_ / "empty", {});
    WriteFile(folder_ / "five", {1, 2, 3, 4, 5});
    std::filesystem::create_directory(folder_ / "sub");
    std::filesystem::create_symlink(folder_ / "five", folder_ / "link-to-file");
    std::filesystem::create_directory_symlink(folder_ / "sub", folder_ / "link-to-folder");
    std::filesystem::create_symlink(folder_ / "gone", folder_ / "dangling");
  }

  TempFolder folder_;
};

TEST_F(PathOperationsTest, PathSize) {
  const struct {
    std::string path;
    int64_t size;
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
      {folder_ / "link-to-file", 5},
      {folder_ / "link-to-folder", -2},
      {folder_ / "dangling", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(PathSize(c.path), c.size) << c.path;
}

TEST_F(PathOperationsTest, DeletePathRemovesFilesOnly) {
  const struct {
    std::string name;
    bool deleted;
  } cases[] = {
      {"five", true},     {"link-to-file", true}, {"sub", false}, {"link-to-folder/", false},
      {"missing", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeletePath(folder_ / c.name), c.deleted) << c.name;
  }
  EXPECT_FALSE(DeletePath(""));
  EXPECT_EQ(DiskSize(folder_ / "five"), -1);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "link-to-file"));
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "sub"));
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
  // A symbolic link to the held file is a name of its own.
  EXPECT_TRUE(DeletePath(folder_ / "link-to-file"));
  ASSERT_TRUE(files.CloseNumber(2));
  EXPECT_TRUE(DeletePath(held));
}

}  // namespace
}  // namespace corvane
