// How output names are made, as each platform reads paths, and what counts as an existing output or
// the same file.
#include "jobs/naming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/system_facts.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

// The names a case expects; a refusal has no out path.
struct Names {
  const char* out_path;
  const char* out_name;
  const char* source_dir;
};
constexpr Names kRefused{nullptr, nullptr, nullptr};

// One case, with the names as POSIX reads its paths ("/" alone separates, a backslash is a
// file-name character, a path is absolute from "/") and, where Windows reads them otherwise ("\"
// and "/" separate, "\" is written, a path is absolute from a drive's root or a share), the names
// there.
struct NamingCase {
  const char* source;
  const char* dest_dir;
  std::optional<std::string_view> typed_name;
  Names expected;
  std::optional<Names> on_windows = std::nullopt;
};

void CheckNaming(const NamingCase& c, const std::optional<OutputNames>& names) {
  SCOPED_TRACE(std::string("source \"") + c.source + "\", dest \"" + c.dest_dir + "\", typed \"" +
               std::string(c.typed_name.value_or("<none>")) + "\"");
  const bool windows = testing::ThisSystem() == testing::System::kWindows;
  const Names& expected = windows && c.on_windows ? *c.on_windows : c.expected;
  if (expected.out_path == nullptr) {
    EXPECT_FALSE(names.has_value()) << "named " << names->out_path;
    return;
  }
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->out_path, expected.out_path);
  EXPECT_EQ(names->out_name, expected.out_name);
  EXPECT_EQ(names->source_dir, expected.source_dir);
}

TEST(EncryptionNamesTest, AppendsTheExtensionToTheWholeName) {
  const NamingCase cases[] = {
      // source, dest, typed name -> out path, out name, source dir [, on Windows]
      {"/docs/report.pdf", "", std::nullopt, {"/docs/report.pdf.cv3", "report.pdf.cv3", "/docs"}},
      {"/docs/report.pdf",
       "/out/",
       std::nullopt,
       {"/out/report.pdf.cv3", "report.pdf.cv3", "/docs"}},
      // A destination without its trailing separator gets the platform's own.
      {"/docs/report.pdf",
       "/out",
       std::nullopt,
       {"/out/report.pdf.cv3", "report.pdf.cv3", "/docs"},
       Names{"/out\\report.pdf.cv3", "report.pdf.cv3", "/docs"}},
      {"/home/u/my.docs/report",
       "",
       std::nullopt,
       {"/home/u/my.docs/report.cv3", "report.cv3", "/home/u/my.docs"}},
      {"/report.pdf", "", std::nullopt, {"/report.pdf.cv3", "report.pdf.cv3", ""}},
      {"report.pdf", "", std::nullopt, {"report.pdf.cv3", "report.pdf.cv3", ""}},
      // A backslash is a file-name character on POSIX, a separator on Windows.
      {"/docs/a\\b.pdf",
       "",
       std::nullopt,
       {"/docs/a\\b.pdf.cv3", "a\\b.pdf.cv3", "/docs"},
       Names{"/docs/a\\b.pdf.cv3", "b.pdf.cv3", "/docs/a"}},
      {"C:\\Users\\Zo\xc3\xab\\Documents\\report.pdf",
       "",
       std::nullopt,
       {"C:\\Users\\Zo\xc3\xab\\Documents\\report.pdf.cv3",
        "C:\\Users\\Zo\xc3\xab\\Documents\\report.pdf.cv3", ""},
       Names{"C:\\Users\\Zo\xc3\xab\\Documents\\report.pdf.cv3", "report.pdf.cv3",
             "C:\\Users\\Zo\xc3\xab\\Documents"}},
      {"/docs/.profile", "", std::nullopt, {"/docs/.profile.cv3", ".profile.cv3", "/docs"}},
      // A path that names a folder gives the name ".cv3" alone: refused.
      {"/docs/", "", std::nullopt, kRefused},
      {"/", "/out/", std::nullopt, kRefused},
      {"", "", std::nullopt, kRefused},
  };
  for (const NamingCase& c : cases)
    CheckNaming(c, EncryptionNames(c.source, c.dest_dir, c.typed_name));
}

TEST(EncryptionNamesTest, ARenameTakesTheTypedNameAsTyped) {
  const NamingCase cases[] = {
      // The default out name stays what the panel offers again. "/docs" is no absolute folder on
      // Windows (it has no drive): there a typed name has nowhere to go.
      {"/docs/report.pdf", "", "copy.cv3", {"/docs/copy.cv3", "report.pdf.cv3", "/docs"}, kRefused},
      {"/docs/report.pdf", "", "copy", {"/docs/copy", "report.pdf.cv3", "/docs"}, kRefused},
      {"/docs/report.pdf", "/out/", "copy", {"/out/copy", "report.pdf.cv3", "/docs"}, kRefused},
      {"/docs/report.pdf", "", "sub/copy", {"/docs/sub/copy", "report.pdf.cv3", "/docs"}, kRefused},
      {"/report.pdf", "", "copy", {"/copy", "report.pdf.cv3", ""}, kRefused},
      // Drive-rooted: a folder on Windows, one relative file name on POSIX.
      {"C:\\docs\\report.pdf", "", "copy", kRefused,
       Names{"C:\\docs\\copy", "report.pdf.cv3", "C:\\docs"}},
      {"C:\\docs\\report.pdf", "D:\\out", "copy", kRefused,
       Names{"D:\\out\\copy", "report.pdf.cv3", "C:\\docs"}},
      // Refusals: no folder to put the name in, a relative result, no file named.
      {"report.pdf", "", "copy", kRefused},
      {"docs/report.pdf", "", "copy", kRefused},
      {"/docs/report.pdf", "out/", "copy", kRefused},
      {"/docs/report.pdf", "", "", kRefused},
      {"/docs/report.pdf", "/out/", "sub/", kRefused},
      // The refusal of a folder source comes first.
      {"/docs/", "", "copy", kRefused},
  };
  for (const NamingCase& c : cases)
    CheckNaming(c, EncryptionNames(c.source, c.dest_dir, c.typed_name));
}

TEST(DecryptionNamesTest, RemovesTheLastExtensionOfTheFileName) {
  const NamingCase cases[] = {
      {"/docs/report.pdf.cv3", "", std::nullopt, {"/docs/report.pdf", "report.pdf", "/docs"}},
      {"/docs/report.pdf.cv3", "/out/", std::nullopt, {"/out/report.pdf", "report.pdf", "/docs"}},
      {"/docs/archive.bin", "", std::nullopt, {"/docs/archive", "archive", "/docs"}},
      {"/docs/report.", "", std::nullopt, {"/docs/report", "report", "/docs"}},
      {"/docs/.secret.cv3", "", std::nullopt, {"/docs/.secret", ".secret", "/docs"}},
      {"/docs/x\\y.pdf.cv3",
       "",
       std::nullopt,
       {"/docs/x\\y.pdf", "x\\y.pdf", "/docs"},
       Names{"/docs/x\\y.pdf", "y.pdf", "/docs/x"}},
      {"/report.pdf.cv3", "", std::nullopt, {"/report.pdf", "report.pdf", ""}},
      {"report.pdf.cv3", "", std::nullopt, {"report.pdf", "report.pdf", ""}},
      // Drive-rooted sources and destinations, "\" written to join them on Windows.
      {"C:/data/report.pdf.cv3",
       "D:\\out",
       std::nullopt,
       {"D:\\out/report.pdf", "report.pdf", "C:/data"},
       Names{"D:\\out\\report.pdf", "report.pdf", "C:/data"}},
      {"C:/data/report.pdf.cv3",
       "D:\\out\\",
       std::nullopt,
       {"D:\\out\\/report.pdf", "report.pdf", "C:/data"},
       Names{"D:\\out\\report.pdf", "report.pdf", "C:/data"}},
      // A dot in a folder name is no extension; a name without one gets ".temp" beside the source.
      {"/home/u/my.docs/report",
       "",
       std::nullopt,
       {"/home/u/my.docs/report.temp", "report.temp", "/home/u/my.docs"}},
      {"/home/u/my.docs/report",
       "/out/",
       std::nullopt,
       {"/out/report.temp", "report.temp", "/home/u/my.docs"}},
      {"/docs/report", "", std::nullopt, {"/docs/report.temp", "report.temp", "/docs"}},
      {"C:\\data\\noext",
       "",
       std::nullopt,
       {"C:\\data\\noext.temp", "C:\\data\\noext.temp", ""},
       Names{"C:\\data\\noext.temp", "noext.temp", "C:\\data"}},
      // A name that is only a leading dot and a word has nothing before its dot to restore.
      {"/docs/.cv3", "", std::nullopt, {"/docs/.cv3.temp", ".cv3.temp", "/docs"}},
      {"/docs/.profile", "/out/", std::nullopt, {"/out/.profile.temp", ".profile.temp", "/docs"}},
      // No file named.
      {"/docs/", "", std::nullopt, kRefused},
      {"", "", std::nullopt, kRefused},
      // Renamed; "/docs" has no drive, so it is no absolute folder on Windows.
      {"/docs/report.pdf.cv3", "", "copy.pdf", {"/docs/copy.pdf", "report.pdf", "/docs"}, kRefused},
      {"/docs/report.pdf.cv3", "/out/", "copy", {"/out/copy", "report.pdf", "/docs"}, kRefused},
      {"/my.docs/report", "", "copy", {"/my.docs/copy", "report.temp", "/my.docs"}, kRefused},
      {"\\\\server\\share\\r.cv3", "", "other", kRefused,
       Names{"\\\\server\\share\\other", "r", "\\\\server\\share"}},
      {"report.pdf.cv3", "", "copy", kRefused},
      {"/docs/report.pdf.cv3", "", "", kRefused},
      // Relative to a drive's current folder, or a typed name that ends with a separator.
      {"C:r.cv3", "", "other", kRefused},
      {"C:\\r.cv3", "", "sub\\", kRefused},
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

// A scratch folder holding two files, a hard link to one of them and a folder, removed afterwards.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(Path("file")) << "content";
    std::ofstream(Path("other")) << "content";
    std::filesystem::create_directory(Path("folder"));
    std::filesystem::create_hard_link(Path("file"), Path("hard"));
  }

  std::string Path(const std::string& name) const { return dir_ / name; }

  testing::TempDir dir_;
};

TEST_F(FileSystemTest, OutputExistsForAnythingAtThePath) {
  EXPECT_TRUE(OutputExists(Path("file")));
  EXPECT_TRUE(OutputExists(Path("folder")));
  EXPECT_FALSE(OutputExists(Path("missing")));
  EXPECT_FALSE(OutputExists(Path("missing/file")));
  EXPECT_FALSE(OutputExists(""));
}

TEST_F(FileSystemTest, SameFileComparesFilesNotNames) {
  EXPECT_TRUE(SameFile(Path("file"), Path("file")));
  EXPECT_TRUE(SameFile(Path("hard"), Path("file")));
  EXPECT_TRUE(SameFile(Path("folder/../file"), Path("file")));
  EXPECT_FALSE(SameFile(Path("file"), Path("other")));
  EXPECT_FALSE(SameFile(Path("file"), Path("missing")));
  EXPECT_FALSE(SameFile(Path("missing"), Path("missing")));
}

// A link is an output that exists, even dangling; SameFile follows it.
TEST_F(FileSystemTest, LinksExistAndAreFollowed) {
  if (testing::ThisSystem() != testing::System::kPosix) GTEST_SKIP() << testing::kLinks;
  std::filesystem::create_symlink(Path("file"), Path("link"));
  std::filesystem::create_symlink(Path("missing"), Path("dangling"));
  EXPECT_TRUE(OutputExists(Path("link")));
  EXPECT_TRUE(OutputExists(Path("dangling")));
  EXPECT_TRUE(SameFile(Path("file"), Path("link")));
  EXPECT_FALSE(SameFile(Path("dangling"), Path("dangling")));
}

}  // namespace
}  // namespace corvane
