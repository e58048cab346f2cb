// The walk of --recursive: which files of a tree each command takes, in which order, what it
// skips and counts, and which arguments it leaves as they are. One table for both platforms; the
// rows that need symbolic links, FIFOs or sockets are POSIX's own and say why they skip elsewhere.
#include "cli/source_tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/folder_listing.h"
#include "runtime/paths.h"
#include "support/system_facts.h"
#include "support/temp_dir.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFileBytes;

// A name below the tree's root, written with "/", in the platform's own form.
std::string Native(std::string name) {
  for (char& c : name) {
    if (c == '/') c = paths::Separator();
  }
  return name;
}

struct Row {
  const char* name;
  // Makes the tree in `root` and returns the arguments, relative to it (`root` itself is "").
  std::function<std::vector<std::string>(const std::string& root)> setup;
  TreeFiles wanted;
  std::vector<std::string> files;  // below the root, in the order expected
  Skipped skipped = {};
  const char* posix_only = nullptr;  // why the row cannot run elsewhere
};

void Touch(const std::string& root, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const fs::path path = fs::path(root) / name;
    fs::create_directories(path.parent_path());
    if (name.back() != '/') WriteFileBytes(path.string(), name);
  }
}

// A tree with files at three levels, .cv3 files in either case and an empty folder. "a" sorts
// before "a.txt", whose own files come after all of "a"'s.
std::vector<std::string> MixedTree(const std::string& root) {
  Touch(root, {"b.txt", "a.txt", "a/y", "a/x", "a/deep/z", "a/deep/z.cv3", "C.CV3", "d.cv3",
               "empty/", ".hidden"});
  return {""};
}

Row PosixOnly(const char* reason, Row row) {
  row.posix_only = reason;
  return row;
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"encrypt takes every file but the .cv3 ones, sorted by name per folder",
       MixedTree,
       TreeFiles::kToEncrypt,
       {".hidden", "a/deep/z", "a/x", "a/y", "a.txt", "b.txt"},
       {.encrypted = 3}},
      {"decrypt and check take the .cv3 files only, in any case",
       MixedTree,
       TreeFiles::kEncrypted,
       {"C.CV3", "a/deep/z.cv3", "d.cv3"}},
      {"arguments that are no folder stay as given, in their place",
       [](const std::string& root) {
         Touch(root, {"one", "dir/two", "dir/three.cv3"});
         return std::vector<std::string>{"one", "dir", "missing", "one.cv3"};
       },
       TreeFiles::kToEncrypt,
       {"one", "dir/two", "missing", "one.cv3"},
       {.encrypted = 1}},
      {"a folder's argument ending with a separator gets no second one",
       [](const std::string& root) {
         Touch(root, {"dir/file"});
         return std::vector<std::string>{Native("dir/")};
       },
       TreeFiles::kToEncrypt,
       {"dir/file"}},
      {"an empty tree gives nothing",
       [](const std::string& root) {
         Touch(root, {"dir/sub/"});
         return std::vector<std::string>{"dir"};
       },
       TreeFiles::kEncrypted,
       {}},
      PosixOnly(testing::kLinks,
                {"links inside the tree are neither followed nor taken, at any depth",
                 [](const std::string& root) {
                   Touch(root, {"outside/secret", "outside/secret.cv3", "tree/a/file",
                                "tree/a/b/file.cv3"});
                   fs::create_directory_symlink("../../outside", root + "/tree/a/to-folder");
                   fs::create_symlink("../outside/secret", root + "/tree/to-file");
                   fs::create_symlink("../../../outside/secret.cv3", root + "/tree/a/b/to.cv3");
                   fs::create_symlink("nowhere", root + "/tree/dangling");
                   return std::vector<std::string>{"tree"};
                 },
                 TreeFiles::kEncrypted,
                 {"tree/a/b/file.cv3"},
                 {.links = 4}}),
      PosixOnly(testing::kLinks, {"a link named on the command line is followed, as any argument",
                                  [](const std::string& root) {
                                    Touch(root, {"real/file", "real/inner/"});
                                    fs::create_directory_symlink("real", root + "/named");
                                    fs::create_directory_symlink("..", root + "/real/inner/up");
                                    return std::vector<std::string>{"named"};
                                  },
                                  TreeFiles::kToEncrypt,
                                  {"named/file"},
                                  {.links = 1}}),
      PosixOnly(testing::kSpecialFiles,
                {"FIFOs and sockets are counted, never taken",
                 [](const std::string& root) {
                   Touch(root, {"tree/file", "tree/sub/"});
                   EXPECT_TRUE(testing::MakeFifo(root + "/tree/fifo"));
                   EXPECT_TRUE(testing::MakeFifo(root + "/tree/sub/fifo.cv3"));
                   EXPECT_TRUE(testing::MakeSocket(root + "/tree/sub/socket"));
                   return std::vector<std::string>{"tree"};
                 },
                 TreeFiles::kToEncrypt,
                 {"tree/file"},
                 {.fifos = 2, .sockets = 1}}),
  };
  return rows;
}

class Walk : public ::testing::TestWithParam<size_t> {};

TEST_P(Walk, TakesTheFilesOfTheTreeInOrderAndCountsTheRest) {
  const Row& row = Rows()[GetParam()];
  SCOPED_TRACE(row.name);
  if (row.posix_only != nullptr && testing::ThisSystem() != testing::System::kPosix) {
    GTEST_SKIP() << row.posix_only;
  }
  TempDir dir;
  // The arguments and the expected paths are made from the root as the user would write it.
  const std::string root = Native(dir.path());
  std::vector<std::string> arguments;
  for (const std::string& argument : row.setup(root)) {
    arguments.push_back(argument.empty() ? root : paths::Join(root, argument));
  }
  std::vector<std::string> expected;
  for (const std::string& file : row.files) expected.push_back(paths::Join(root, Native(file)));

  const SourceList found = ExpandFolders(arguments, row.wanted);
  EXPECT_EQ(found.files, expected);
  EXPECT_EQ(found.skipped, row.skipped);
  EXPECT_TRUE(found.unreadable_folders.empty()) << found.unreadable_folders.front();
}

INSTANTIATE_TEST_SUITE_P(Rows, Walk, ::testing::Range<size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char c : std::string(Rows()[info.param].name)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// A subfolder listed as a folder and replaced by a link before the walk goes down into it is not
// entered: the link leads out of the tree.
TEST(OpenFolder, OpensNoSubfolderThroughALink) {
  if (testing::ThisSystem() != testing::System::kPosix) GTEST_SKIP() << testing::kLinks;
  TempDir dir;
  Touch(dir.path(), {"tree/sub/inside", "outside/secret"});
  OpenFolder tree;
  ASSERT_TRUE(OpenFolder::Open(dir / "tree", tree));
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(tree.List(entries));
  EXPECT_EQ(entries, (std::vector<FolderEntry>{{"sub", EntryKind::kFolder}}));
  fs::rename(dir / "tree/sub", dir / "moved");
  fs::create_directory_symlink("../outside", dir / "tree/sub");
  OpenFolder sub;
  EXPECT_FALSE(tree.OpenChild("sub", sub));
  EXPECT_FALSE(sub.List(entries));
}

TEST(SkippedLines, SayEachKindMetOnceWithItsCountInEitherLanguage) {
  EXPECT_TRUE(SkippedLines({}, false).empty());
  const Skipped skipped{.links = 1, .fifos = 2, .sockets = 0, .devices = 3, .encrypted = 12};
  EXPECT_EQ(SkippedLines(skipped, false),
            (std::vector<std::string>{"1 symbolic link skipped (links are not followed)",
                                      "2 FIFOs skipped", "3 device files skipped",
                                      "12 .cv3 files left as they are (already encrypted)"}));
  EXPECT_EQ(SkippedLines(skipped, true),
            (std::vector<std::string>{"1 lien symbolique ignoré (les liens ne sont pas suivis)",
                                      "2 tubes nommés (FIFO) ignorés",
                                      "3 fichiers de périphérique ignorés",
                                      "12 fichiers .cv3 laissés tels quels (déjà chiffrés)"}));
}

}  // namespace
}  // namespace corvane::cli
