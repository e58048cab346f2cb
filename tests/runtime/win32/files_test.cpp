// The Windows file layer: exclusive opens by share mode 0, creation that empties a file only once
// it is held, PathSize with drives and network paths, deletion refused while a file is held, the
// platform's path rules, names beyond ASCII, and the output file's promises (nothing left on a
// stop or a failure, an existing file replaced only when the new one is complete, its read-only
// attribute kept).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jobs/naming.h"
#include "runtime/numbered_files.h"
#include "runtime/output_file.h"
#include "runtime/paths.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

std::filesystem::path U8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(U8(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(U8(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(U8(folder))) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

DWORD Attributes(const std::string& path) {
  return ::GetFileAttributesW(U8(path).wstring().c_str());
}

TEST(Win32Files, ASecondOpenOfAHeldFileFailsWithASharingViolation) {
  TempDir dir;
  const std::string key = dir / "red.key";
  WriteBytes(key, std::string(2000, 'k'));
  NumberedFiles holder;
  ASSERT_TRUE(holder.OpenForReading(2, key));

  NumberedFiles other;
  EXPECT_FALSE(other.OpenForReading(3, key));
  EXPECT_EQ(errno, EBUSY);
  EXPECT_FALSE(other.CreateForWriting(0, key));
  EXPECT_FALSE(other.IsOpenNumber(0));
  // Another API's open is refused as well, and the refused create emptied nothing.
  HANDLE handle = ::CreateFileW(U8(key).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeletePath(key));
  EXPECT_EQ(holder.LengthOf(2), 2000);

  holder.CloseNumber(2);
  EXPECT_TRUE(other.OpenForReading(3, key));
  other.CloseNumber(3);
  EXPECT_TRUE(DeletePath(key));
  EXPECT_EQ(PathSize(key), -1);
}

TEST(Win32Files, CreationEmptiesAFileOnceItIsHeldAndWritesLittleEndian) {
  TempDir dir;
  const std::string path = dir / "out";
  WriteBytes(path, "previous content");
  NumberedFiles files;
  ASSERT_TRUE(files.CreateForWriting(0, path));
  EXPECT_EQ(files.LengthOf(0), 0);
  EXPECT_EQ(files.WriteInt64(0, 0x0102030405060708), 8);
  EXPECT_EQ(files.WriteInt8(0, -1), 1);
  EXPECT_EQ(files.LengthOf(0), 9);
  files.SeekTo(0, 0);
  EXPECT_EQ(files.ReadInt8(0), 8);
  EXPECT_EQ(files.PositionOf(0), 1);
  files.SeekTo(0, 8);
  EXPECT_EQ(files.ReadInt8(0), -1);
  EXPECT_EQ(files.ReadInt64(0), 0);  // past the end
  EXPECT_TRUE(files.CloseNumber(0));
  EXPECT_EQ(ReadBytes(path), std::string("\x08\x07\x06\x05\x04\x03\x02\x01\xff", 9));
}

TEST(Win32Files, FoldersAndDevicesAreNoNumberedFiles) {
  TempDir dir;
  std::filesystem::create_directory(U8(dir / "folder"));
  NumberedFiles files;
  EXPECT_FALSE(files.OpenForReading(0, dir / "folder"));
  EXPECT_FALSE(files.CreateForWriting(0, dir / "folder"));
  EXPECT_FALSE(files.OpenForReading(0, "NUL"));
  EXPECT_FALSE(files.IsOpenNumber(0));
  EXPECT_FALSE(DeletePath(dir / "folder"));
  EXPECT_EQ(PathSize(dir / "folder"), -2);
}

// A drive letter that names no drive here.
std::string MissingDrive() {
  const DWORD drives = ::GetLogicalDrives();
  for (int letter = 'Z'; letter >= 'D'; --letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) return std::string(1, static_cast<char>(letter));
  }
  return "";
}

TEST(Win32Files, PathSizeReadsDrivesFoldersAndFiles) {
  TempDir dir;
  WriteBytes(dir / "five", "12345");
  WriteBytes(dir / "empty", "");
  const std::string windows_dir = dir.path();  // with "\" separators
  const std::string missing = MissingDrive();
  ASSERT_FALSE(missing.empty());
  const struct {
    std::string path;
    int64_t size;
  } rows[] = {
      {"", -1},
      {dir / "five", 5},
      {dir / "empty", 0},
      {dir / "missing", -1},
      {windows_dir, -2},
      {windows_dir + "\\", -2},
      {windows_dir + "/", -2},
      {windows_dir + "\\five", 5},
      {windows_dir + "\\five\\", 5},  // trailing separators are removed first
      {"C:", -2},
      {"C:\\", -2},
      {"c:/", -2},
      {missing + ":", -1},
      {missing + ":\\", -1},
      {"\\\\no-such-server-here\\share", -1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(PathSize(row.path), row.size) << row.path;
  }
}

TEST(Win32Paths, SeparatorsDrivesAndNetworkPaths) {
  EXPECT_EQ(paths::Separator(), '\\');
  const struct {
    std::string path;
    bool absolute;
    size_t name_start;
  } rows[] = {
      {"C:\\Users\\a.txt", true, 9},
      {"C:/Users/a.txt", true, 9},
      {"C:\\a", true, 3},
      {"C:a.txt", false, 2},
      {"\\\\server\\share\\x", true, 15},
      {"//server/share/x", true, 15},
      {"\\Users\\a", false, 7},
      {"a.txt", false, 0},
      {"dir/sub\\a", false, 8},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(paths::IsAbsolute(row.path), row.absolute) << row.path;
    EXPECT_EQ(paths::NameStart(row.path), row.name_start) << row.path;
  }
}

TEST(Win32Paths, OutputNamesUseTheWindowsSeparators) {
  const std::string zoe = "C:\\Users\\Zo\xc3\xab\\Documents";
  auto enc = EncryptionNames(zoe + "\\report.pdf", "", std::nullopt);
  ASSERT_TRUE(enc);
  EXPECT_EQ(enc->out_path, zoe + "\\report.pdf.cv3");
  EXPECT_EQ(enc->source_dir, zoe);

  auto dec = DecryptionNames("C:/data/report.pdf.cv3", "D:\\out", std::nullopt);
  ASSERT_TRUE(dec);
  EXPECT_EQ(dec->out_path, "D:\\out\\report.pdf");
  dec = DecryptionNames("C:/data/report.pdf.cv3", "D:\\out\\", std::nullopt);
  EXPECT_EQ(dec->out_path, "D:\\out\\report.pdf");

  auto renamed = DecryptionNames("\\\\server\\share\\r.cv3", "", std::string_view("other"));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->out_path, "\\\\server\\share\\other");
  // No folder to put a typed name in, or one relative to a drive's current folder: refused.
  EXPECT_FALSE(DecryptionNames("r.cv3", "", std::string_view("other")));
  EXPECT_FALSE(DecryptionNames("C:r.cv3", "", std::string_view("other")));
  EXPECT_FALSE(DecryptionNames("C:\\r.cv3", "", std::string_view("sub\\")));
  // No extension: ".temp" beside the source, never in the current folder.
  dec = DecryptionNames("C:\\data\\noext", "", std::nullopt);
  EXPECT_EQ(dec->out_path, "C:\\data\\noext.temp");
}

TEST(Win32Files, NamesWithAccentsAndCjkInAFolderWithSpaces) {
  TempDir dir;
  const std::string folder = dir / "Zo\xc3\xab documents";
  std::filesystem::create_directory(U8(folder));
  const std::string path = folder + "\\\xe6\x97\xa5\xe6\x9c\xac \xe5\xa0\xb1\xe5\x91\x8a.txt";
  NumberedFiles files;
  ASSERT_TRUE(files.CreateForWriting(1, path));
  files.WriteInt64(1, 42);
  ASSERT_TRUE(files.CloseNumber(1));
  EXPECT_EQ(PathSize(path), 8);
  // The name on disk is the UTF-16 of the UTF-8 name.
  EXPECT_NE(::GetFileAttributesW(L"\x65e5\x672c \x5831\x544a.txt"), 0u);
  EXPECT_EQ(Entries(folder),
            std::vector<std::string>{"\xe6\x97\xa5\xe6\x9c\xac \xe5\xa0\xb1\xe5\x91\x8a.txt"});
  ASSERT_TRUE(files.OpenForReading(0, path));
  EXPECT_EQ(files.ReadInt64(0), 42);
  files.CloseNumber(0);
  EXPECT_TRUE(DeletePath(path));
}

TEST(Win32OutputFile, ANewFileAppearsOnlyAtCommitAndAStopLeavesNothing) {
  TempDir dir;
  const std::string target = dir / "out.cv3";
  NumberedFiles files;
  {
    OutputFile output(files, 0);
    ASSERT_EQ(output.Begin(target), OutputFile::BeginResult::kReady);
    files.WriteInt64(0, 7);
    // The temporary file is beside the target, held: nobody opens it by its name.
    const std::vector<std::string> during = Entries(dir.path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".out.cv3.", 0), 0u);
    NumberedFiles other;
    EXPECT_FALSE(other.OpenForReading(0, dir / during[0]));
    EXPECT_EQ(PathSize(target), -1);
  }  // destroyed without a commit: a stop
  EXPECT_TRUE(Entries(dir.path()).empty());

  OutputFile output(files, 0);
  ASSERT_EQ(output.Begin(target), OutputFile::BeginResult::kReady);
  files.WriteInt64(0, 7);
  EXPECT_EQ(output.Commit(), OutputFile::CommitResult::kDone);
  EXPECT_FALSE(files.IsOpenNumber(0));
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.cv3"});
  EXPECT_EQ(PathSize(target), 8);
}

TEST(Win32OutputFile, AReplacedFileKeepsItsReadOnlyAttribute) {
  TempDir dir;
  const std::string target = dir / "kept";
  WriteBytes(target, "old");
  ASSERT_NE(::SetFileAttributesW(U8(target).wstring().c_str(), FILE_ATTRIBUTE_READONLY), 0);
  NumberedFiles files;
  {
    OutputFile output(files, 1);
    ASSERT_EQ(output.Begin(target), OutputFile::BeginResult::kReady);
    files.WriteInt64(1, 1);
    output.Abort();
    EXPECT_EQ(ReadBytes(target), "old");
  }
  OutputFile output(files, 1);
  ASSERT_EQ(output.Begin(target), OutputFile::BeginResult::kReady);
  files.WriteInt8(1, 'N');
  EXPECT_EQ(output.Commit(), OutputFile::CommitResult::kDone);
  EXPECT_EQ(ReadBytes(target), "N");
  EXPECT_NE(Attributes(target) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"kept"});
  ::SetFileAttributesW(U8(target).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32OutputFile, RefusesHeldFilesFoldersAndAFileThatAppeared) {
  TempDir dir;
  NumberedFiles files;
  {
    SCOPED_TRACE("held by another holder");
    WriteBytes(dir / "held", "held elsewhere");
    NumberedFiles other;
    ASSERT_TRUE(other.OpenForReading(0, dir / "held"));
    OutputFile output(files, 0);
    EXPECT_EQ(output.Begin(dir / "held"), OutputFile::BeginResult::kInUse);
    other.CloseNumber(0);
    EXPECT_EQ(ReadBytes(dir / "held"), "held elsewhere");
  }
  {
    SCOPED_TRACE("a folder, or a path ending with a separator");
    std::filesystem::create_directory(U8(dir / "folder"));
    OutputFile output(files, 0);
    EXPECT_EQ(output.Begin(dir / "folder"), OutputFile::BeginResult::kCannotCreate);
    EXPECT_EQ(output.Begin(dir / "x\\"), OutputFile::BeginResult::kCannotCreate);
    EXPECT_EQ(output.Begin(dir / "no such folder\\x"), OutputFile::BeginResult::kCannotCreate);
  }
  {
    SCOPED_TRACE("a file appeared at the target during the job");
    OutputFile output(files, 0);
    ASSERT_EQ(output.Begin(dir / "late"), OutputFile::BeginResult::kReady);
    files.WriteInt64(0, 5);
    WriteBytes(dir / "late", "somebody else's");
    EXPECT_EQ(output.Commit(), OutputFile::CommitResult::kTargetAppeared);
    EXPECT_EQ(ReadBytes(dir / "late"), "somebody else's");
  }
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"folder", "held", "late"}));
}

}  // namespace
}  // namespace corvane
