#include "jobs/naming.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace corvane {
namespace {

struct NamingCase {
  const char* source;
  const char* dest_dir;
  std::optional<std::string_view> typed_name;
  // Expected, or nullptr for a refusal.
  const char* out_path;
  const char* out_name;
  const char* source_dir;
};

void CheckNaming(const NamingCase& c, const std::optional<OutputNames>& names) {
  SCOPED_TRACE(std::string("source \"") + c.source + "\", dest \"" + c.dest_dir + "\", typed \"" +
               std::string(c.typed_name.value_or("<none>")) + "\"");
  if (c.out_path == nullptr) {
    EXPECT_FALSE(names.has_value()) << "named " << names->out_path;
    return;
  }
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->out_path, c.out_path);
  EXPECT_EQ(names->out_name, c.out_name);
  EXPECT_EQ(names->source_dir, c.source_dir);
}

TEST(EncryptionNamesTest, AppendsTheExtensionToTheWholeName) {
  const NamingCase cases[] = {
      // source, dest, typed name -> out path, out name, source dir
      {"/docs/report.pdf", "", std::nullopt, "/docs/report.pdf.cv3", "report.pdf.cv3", "/docs"},
      {"/docs/report.pdf", "/out/", std::nullopt, "/out/report.pdf.cv3", "report.pdf.cv3", "/docs"},
      {"/docs/report.pdf", "/out", std::nullopt, "/out/report.pdf.cv3", "report.pdf.cv3", "/docs"},
      {"/home/u/my.docs/report", "", std::nullopt, "/home/u/my.docs/report.cv3", "report.cv3",
       "/home/u/my.docs"},
      {"/report.pdf", "", std::nullopt, "/report.pdf.cv3", "report.pdf.cv3", ""},
      {"report.pdf", "", std::nullopt, "report.pdf.cv3", "report.pdf.cv3", ""},
      {"/docs/a\\b.pdf", "", std::nullopt, "/docs/a\\b.pdf.cv3", "a\\b.pdf.cv3", "/docs"},
      {"/docs/.profile", "", std::nullopt, "/docs/.profile.cv3", ".profile.cv3", "/docs"},
      // A path that names a folder gives the name ".cv3" alone: refused.
      {"/docs/", "", std::nullopt, nullptr, nullptr, nullptr},
      {"/", "/out/", std::nullopt, nullptr, nullptr, nullptr},
      {"", "", std::nullopt, nullptr, nullptr, nullptr},
  };
  for (const NamingCase& c : cases)
    CheckNaming(c, EncryptionNames(c.source, c.dest_dir, c.typed_name));
}

TEST(EncryptionNamesTest, ARenameTakesTheTypedNameAsTyped) {
  const NamingCase cases[] = {
      // The default out name stays what the panel offers again.
      {"/docs/report.pdf", "", "copy.cv3", "/docs/copy.cv3", "report.pdf.cv3", "/docs"},
      {"/docs/report.pdf", "", "copy", "/docs/copy", "report.pdf.cv3", "/docs"},
      {"/docs/report.pdf", "/out/", "copy", "/out/copy", "report.pdf.cv3", "/docs"},
      {"/docs/report.pdf", "", "sub/copy", "/docs/sub/copy", "report.pdf.cv3", "/docs"},
      {"/report.pdf", "", "copy", "/copy", "report.pdf.cv3", ""},
      // Refusals: no folder to put the name in, a relative result, no file named.
      {"report.pdf", "", "copy", nullptr, nullptr, nullptr},
      {"docs/report.pdf", "", "copy", nullptr, nullptr, nullptr},
      {"/docs/report.pdf", "out/", "copy", nullptr, nullptr, nullptr},
      {"/docs/report.pdf", "", "", nullptr, nullptr, nullptr},
      {"/docs/report.pdf", "/out/", "sub/", nullptr, nullptr, nullptr},
      // The refusal of a folder source comes first.
      {"/docs/", "", "copy", nullptr, nullptr, nullptr},
  };
  for (const NamingCase& c : cases)
    CheckNaming(c, EncryptionNames(c.source, c.dest_dir, c.typed_name));
}

TEST(DecryptionNamesTest, RemovesTheLastExtensionOfTheFileName) {
  const NamingCase cases[] = {
      {"/docs/report.pdf.cv3", "", std::nullopt, "/docs/report.pdf", "report.pdf", "/docs"},
      {"/docs/report.pdf.cv3", "/out/", std::nullopt, "/out/report.pdf", "report.pdf", "/docs"},
      {"/docs/archive.bin", "", std::nullopt, "/docs/archive", "archive", "/docs"},
      {"/docs/report.", "", std::nullopt, "/docs/report", "report", "/docs"},
      {"/docs/.secret.cv3", "", std::nullopt, "/docs/.secret", ".secret", "/docs"},
      {"/docs/x\\y.pdf.cv3", "", std::nullopt, "/docs/x\\y.pdf", "x\\y.pdf", "/docs"},
      {"/report.pdf.cv3", "", std::nullopt, "/report.pdf", "report.pdf", ""},
      {"report.pdf.cv3", "", std::nullopt, "report.pdf", "report.pdf", ""},
      // A dot in a folder name is no extension; a name without one gets ".temp" beside the source.
      {"/home/u/my.docs/report", "", std::nullopt, "/home/u/my.docs/report.temp", "report.temp",
       "/home/u/my.docs"},
      {"/home/u/my.docs/report", "/out/", std::nullopt, "/out/report.temp", "report.temp",
       "/home/u/my.docs"},
      {"/docs/report", "", std::nullopt, "/docs/report.temp", "report.temp", "/docs"},
      // A name that is only a leading dot and a word has nothing before its dot to restore.
      {"/docs/.cv3", "", std::nullopt, "/docs/.cv3.temp", ".cv3.temp", "/docs"},
      {"/docs/.profile", "/out/", std::nullopt, "/out/.profile.temp", ".profile.temp", "/docs"},
      // No file named.
      {"/docs/", "", std::nullopt, nullptr, nullptr, nullptr},
      {"", "", std::nullopt, nullptr, nullptr, nullptr},
      // Renamed.
      {"/docs/report.pdf.cv3", "", "copy.pdf", "/docs/copy.pdf", "report.pdf", "/docs"},
      {"/docs/report.pdf.cv3", "/out/", "copy", "/out/copy", "report.pdf", "/docs"},
      {"/my.docs/report", "", "copy", "/my.docs/copy", "report.temp", "/my.docs"},
      {"report.pdf.cv3", "", "copy", nullptr, nullptr, nullptr},
      {"/docs/report.pdf.cv3", "", "", nullptr, nullptr, nullptr},
  };
  for (const NamingCase& c : cases)
    CheckNaming(c, DecryptionNames(c.source, c.dest_dir, c.typed_name));
}

TEST(DecryptionNamesTest, KeepsTheSourceName) {
  const std::optional<OutputNames> names =
      DecryptionNames("/docs/report.pdf.cv3", "", std::nullopt);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->source_name, "report.pdf.cv3");
  EXPECT_EQ(names->source_path, "/docs/report.pdf.cv3");
}

// A scratch folder holding a file, a folder and links, removed afterwards.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "naming_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(Path("file")) << "content";
    std::ofstream(Path("other")) << "content";
    std::filesystem::create_directory(Path("folder"));
    std::filesystem::create_symlink(Path("file"), Path("link"));
    std::filesystem::create_symlink(Path("missing"), Path("dangling"));
    std::filesystem::create_hard_link(Path("file"), Path("hard"));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(FileSystemTest, OutputExistsForAnythingAtThePath) {
  EXPECT_TRUE(OutputExists(Path("file")));
  EXPECT_TRUE(OutputExists(Path("folder")));
  EXPECT_TRUE(OutputExists(Path("link")));
  EXPECT_TRUE(OutputExists(Path("dangling")));
  EXPECT_FALSE(OutputExists(Path("missing")));
  EXPECT_FALSE(OutputExists(Path("missing/file")));
  EXPECT_FALSE(OutputExists(""));
}

TEST_F(FileSystemTest, SameFileFollowsLinks) {
  EXPECT_TRUE(SameFile(Path("file"), Path("file")));
  EXPECT_TRUE(SameFile(Path("file"), Path("link")));
  EXPECT_TRUE(SameFile(Path("hard"), Path("file")));
  EXPECT_TRUE(SameFile(Path("folder/../file"), Path("file")));
  EXPECT_FALSE(SameFile(Path("file"), Path("other")));
  EXPECT_FALSE(SameFile(Path("file"), Path("missing")));
  EXPECT_FALSE(SameFile(Path("missing"), Path("missing")));
  EXPECT_FALSE(SameFile(Path("dangling"), Path("dangling")));
}

}  // namespace
}  // namespace corvane
