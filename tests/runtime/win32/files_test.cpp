// The Windows file layer's own rows: exclusive opens by share mode 0 (EBUSY, a sharing violation
// for other openers, no deletion while held), devices that are no numbered files, names beyond
// ASCII, long paths (with "." and "..", relative) naming what their short form names, device names
// as the system reads them and refused at any length, names too long in a long folder, and what a
// replaced or new output keeps of Windows's own (attributes, creation time, access lists; a
// restored file private; the output never open to others). The numbered files' rows, the path
// rules, PathSize, and the output file's rows that hold on every platform are in the shared tables
// (numbered_files_test.cpp, path_operations_test.cpp, output_file_test.cpp, jobs/naming_test.cpp).
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/numbered_files.h"
#include "runtime/output_file.h"
#include "runtime/win32/wide_text.h"
#include "support/temp_dir.h"
#include "support/win32_files.h"

namespace corvane {
namespace {

using testing::AccessList;
using testing::CurrentUser;
using testing::EntriesAnyLength;
using testing::MakeLongFolder;
using testing::ReadAnyLength;
using testing::SetAccessList;
using testing::TempDir;
using testing::WriteAnyLength;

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

// Makes `folder` the current folder for as long as this lives.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) {
    saved_.resize(::GetCurrentDirectoryW(0, nullptr));
    saved_.resize(::GetCurrentDirectoryW(static_cast<DWORD>(saved_.size()), saved_.data()));
    ::SetCurrentDirectoryW(U8(folder).wstring().c_str());
  }
  ~CurrentFolder() { ::SetCurrentDirectoryW(saved_.c_str()); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::wstring saved_;
};

// What a held file means on Windows (the exclusive opens of every mode are in the shared table):
// a refused open reports EBUSY, another API's open meets a sharing violation, and the file cannot
// be deleted until it is let go.
TEST(Win32Files, ASecondOpenOfAHeldFileFailsWithASharingViolation) {
  TempDir dir;
  const std::string key = dir / "red.key";
  WriteBytes(key, std::string(2000, 'k'));
  NumberedFiles holder;
  ASSERT_TRUE(holder.OpenForReading(2, key));

  NumberedFiles other;
  EXPECT_FALSE(other.OpenForReading(3, key));
  EXPECT_EQ(errno, EBUSY);
  HANDLE handle = ::CreateFileW(U8(key).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeletePath(key));

  holder.CloseNumber(2);
  EXPECT_TRUE(DeletePath(key));
  EXPECT_EQ(PathSize(key), -1);
}

TEST(Win32Files, FoldersAndDevicesAreNoNumberedFiles) {
  TempDir dir;
  std::filesystem::create_directory(U8(dir / "folder"));
  NumberedFiles files;
  EXPECT_FALSE(files.OpenForReading(0, dir / "folder"));
  EXPECT_FALSE(files.OpenForReading(0, "NUL"));
  EXPECT_FALSE(files.IsOpenNumber(0));
}

TEST(Win32Paths, DeviceNamesAsTheSystemReadsThem) {
  const struct {
    std::wstring path;
    bool reserved;
  } rows[] = {
      {L"CON", true},
      {L"C:\\data\\con", true},
      {L"C:\\data\\Nul.txt", true},
      {L"C:/data/aux.tar.gz", true},
      {L"C:\\data\\PRN  ", true},
      {L"C:\\data\\PRN .txt", true},
      {L"C:\\data\\COM1", true},
      {L"C:\\data\\lpt9.log", true},
      {L"C:\\data\\COM\u00b9", true},
      {L"C:NUL", true},
      {L"C:\\data\\CON:", true},
      {L"\\\\server\\share\\nul", true},  // refused on a share as well
      {L"C:\\data\\COM0", false},
      {L"C:\\data\\COM10", false},
      {L"C:\\data\\LPT", false},
      {L"C:\\data\\CONSOLE", false},
      {L"C:\\data\\x.con", false},
      {L"C:\\data\\_nul", false},
      {L"C:\\con\\file", false},  // only the last name counts
  };
  for (const auto& row : rows) {
    EXPECT_EQ(win32::NamesReservedDevice(row.path), row.reserved) << win32::Narrow(row.path);
  }
}

// A long path, from 300 characters, holding "." or "..", or relative to the current folder: each
// reads, measures and writes the file its short form names.
TEST(Win32Files, LongPathsNameWhatTheirShortFormNames) {
  TempDir dir;
  const std::string deep = MakeLongFolder(dir.path(), 300);
  const std::string last = deep.substr(deep.rfind('\\') + 1);
  WriteAnyLength(deep + "\\data", "long way");
  const CurrentFolder current(dir.path());
  const std::string relative = deep.substr(dir.path().size() + 1);
  const struct {
    const char* what;
    std::string folder;  // ends with a separator
  } rows[] = {
      {"holding ..", deep + "\\..\\" + last + "\\"},
      {"holding .", deep + "\\.\\"},
      {"with / and ..", deep + "/../" + last + "/"},
      {"relative, holding ..", relative + "\\..\\" + last + "\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_GE(row.folder.size() + 4, 300u);
    EXPECT_EQ(PathSize(row.folder + "data"), 8);
    NumberedFiles files;
    ASSERT_TRUE(files.OpenForReading(0, row.folder + "data"));
    EXPECT_EQ(files.ReadInt64(0), 0x79617720676e6f6c);  // "long way", little-endian
    files.CloseNumber(0);

    OutputFile output(files, 1);
    ASSERT_EQ(output.Begin(row.folder + "out", OutputFile::Existing::kReplace),
              OutputFile::BeginResult::kReady);
    files.WriteInt8(1, 'w');
    ASSERT_EQ(output.Commit(), OutputFile::CommitResult::kDone);
    EXPECT_TRUE(OutputExists(row.folder + "out"));
    EXPECT_EQ(ReadAnyLength(deep + "\\out"), "w");
    EXPECT_EQ(EntriesAnyLength(deep), (std::vector<std::string>{"data", "out"}));
    EXPECT_TRUE(DeletePath(row.folder + "out"));
  }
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

bool RunningUnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

int64_t CreationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ::GetFileAttributesExW(U8(path).wstring().c_str(), GetFileExInfoStandard, &data);
  return (static_cast<int64_t>(data.ftCreationTime.dwHighDateTime) << 32) |
         data.ftCreationTime.dwLowDateTime;
}

// A replaced file keeps what ReplaceFileW would keep: its attributes (read-only and hidden here),
// its creation time and its own access list. Meanwhile the output, complete or not, is never open
// to anybody else, not even in the last step: a watcher that keeps trying to open it never can.
TEST(Win32OutputFile, AReplacedFileKeepsItsAttributesCreationTimeAndAccess) {
  TempDir dir;
  const std::string target = dir / "kept";
  WriteBytes(target, "old");
  WriteBytes(dir / "new", "");
  // The file's own list, not its folder's: nobody but the system and this user.
  const std::wstring own = L"D:P(A;;FA;;;SY)(A;;FA;;;" + CurrentUser() + L")";
  ASSERT_TRUE(SetAccessList(target, own.c_str()));
  const int64_t created = CreationTime(target);
  ::Sleep(20);
  ASSERT_NE(::SetFileAttributesW(U8(target).wstring().c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            0);
  const std::wstring access = AccessList(target);
  ASSERT_NE(access, L"");
  ASSERT_NE(access, AccessList(dir / "new"));  // not what a new file gets
  std::filesystem::remove(U8(dir / "new"));
  NumberedFiles files;
  {
    OutputFile output(files, 1);
    ASSERT_EQ(output.Begin(target, OutputFile::Existing::kReplace),
              OutputFile::BeginResult::kReady);
    files.WriteInt64(1, 1);
    output.Abort();
    EXPECT_EQ(ReadBytes(target), "old");
  }
  OutputFile output(files, 1);
  ASSERT_EQ(output.Begin(target, OutputFile::Existing::kReplace), OutputFile::BeginResult::kReady);
  files.WriteInt8(1, 'N');
  std::vector<std::string> during = Entries(dir.path());
  during.erase(std::remove(during.begin(), during.end(), "kept"), during.end());
  ASSERT_EQ(during.size(), 1u);
  const std::wstring temp = U8(dir / during[0]).wstring();
  std::atomic<bool> committing{true};
  std::atomic<int> opened{0};
  std::thread watcher([&] {
    while (committing.load()) {
      HANDLE other = ::CreateFileW(temp.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (other != INVALID_HANDLE_VALUE) {
        opened.fetch_add(1);
        ::CloseHandle(other);
      }
    }
  });
  ::Sleep(5);
  EXPECT_EQ(output.Commit(), OutputFile::CommitResult::kDone);
  committing.store(false);
  watcher.join();
  EXPECT_EQ(opened.load(), 0);
  EXPECT_EQ(ReadBytes(target), "N");
  EXPECT_EQ(Attributes(target) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // Wine keeps no creation time of its own (it shows the system's birth time).
  if (!RunningUnderWine()) {
    EXPECT_EQ(CreationTime(target), created);
  }
  EXPECT_EQ(AccessList(target), access);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"kept"});
  ::SetFileAttributesW(U8(target).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A device's name (CON, NUL.txt...) is no file's: refused for reading, writing and as an output,
// in a short folder and in a long one alike, where the "\\?\" prefix would make it a file.
TEST(Win32OutputFile, DeviceNamesAreRefusedAtAnyLength) {
  TempDir dir;
  const std::string deep = MakeLongFolder(dir.path(), 280);
  for (const std::string& folder : {dir.path(), deep}) {
    SCOPED_TRACE(folder.size());
    for (const char* name : {"CON", "nul.txt", "Aux", "com1", "LPT9.log", "PRN.tar.gz", "con "}) {
      SCOPED_TRACE(name);
      const std::string path = folder + "\\" + name;
      NumberedFiles files;
      EXPECT_FALSE(files.OpenForReading(0, path));
      EXPECT_FALSE(files.CreateForWriting(0, path));
      OutputFile output(files, 1);
      EXPECT_EQ(output.Begin(path, OutputFile::Existing::kReplace),
                OutputFile::BeginResult::kCannotCreate);
    }
  }
  EXPECT_EQ(EntriesAnyLength(deep), std::vector<std::string>{});
  EXPECT_EQ(EntriesAnyLength(dir.path()), std::vector<std::string>{"a" + std::string(39, 'a')});
}

// A name longer than the folder allows (255 UTF-16 units) is refused by Begin, with nothing
// created, in a folder whose path is itself long (the "\\?\" form): the temporary name, shortened,
// would not show it, and the job would fail only at its very end. A name at the limit is written.
TEST(Win32OutputFile, ANameLongerThanItsFolderAllowsIsRefusedAtOnceInALongPath) {
  TempDir dir;
  const std::string deep = MakeLongFolder(dir.path(), 280);
  const auto named = [&deep](size_t length) {
    std::string path = deep;
    path.push_back('\\');
    path.append(length, 'n');
    return path;
  };
  NumberedFiles files;
  OutputFile output(files, 0);
  EXPECT_EQ(output.Begin(named(256), OutputFile::Existing::kKeep),
            OutputFile::BeginResult::kNameTooLong);
  EXPECT_FALSE(files.IsOpenNumber(0));
  EXPECT_EQ(output.Begin(named(255), OutputFile::Existing::kKeep), OutputFile::BeginResult::kReady);
  files.WriteInt8(0, 'n');
  EXPECT_EQ(output.Commit(), OutputFile::CommitResult::kDone);
  EXPECT_EQ(ReadAnyLength(named(255)), "n");
  EXPECT_EQ(EntriesAnyLength(deep), std::vector<std::string>{std::string(255, 'n')});
}

// Who may read an output: an encrypted copy gets its folder's permissions like any new file, a
// restored file an access list of its own for its user alone, and a replaced file keeps its list.
TEST(Win32OutputFile, ARestoredFileIsPrivateAndAReplacedOneKeepsItsAccessList) {
  TempDir dir;
  WriteBytes(dir / "source", "source");
  WriteBytes(dir / "plain new file", "");
  const std::wstring inherited = AccessList(dir / "plain new file");
  // What a file whose list lets in its user alone reads as ("D:P(A;;FA;;;S-1-5-21-...)"; Wine,
  // which keeps the list as Unix permissions, shows those).
  WriteBytes(dir / "owner only", "");
  ASSERT_TRUE(SetAccessList(dir / "owner only", (L"D:P(A;;FA;;;" + CurrentUser() + L")").c_str()));
  const std::wstring private_list = AccessList(dir / "owner only");
  ASSERT_NE(inherited, L"");
  ASSERT_NE(inherited, private_list);
  WriteBytes(dir / "replaced", "old");
  const std::wstring own = L"D:P(A;;FA;;;SY)(A;;FA;;;" + CurrentUser() + L")(A;;FR;;;WD)";
  ASSERT_TRUE(SetAccessList(dir / "replaced", own.c_str()));
  const std::wstring replaced_list = AccessList(dir / "replaced");
  const struct {
    const char* name;
    OutputFile::NewFileAccess access;
    std::wstring list;
  } rows[] = {
      {"encrypted", OutputFile::NewFileAccess::kLikeSource, inherited},
      {"restored", OutputFile::NewFileAccess::kOwnerOnly, private_list},
      {"replaced", OutputFile::NewFileAccess::kOwnerOnly, replaced_list},
  };
  NumberedFiles files;
  ASSERT_TRUE(files.OpenForReading(1, dir / "source"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    OutputFile output(files, 0);
    ASSERT_EQ(output.Begin(dir / row.name, OutputFile::Existing::kReplace),
              OutputFile::BeginResult::kReady);
    output.TakeAccessFrom(1, row.access);
    files.WriteInt8(0, 'x');
    ASSERT_EQ(output.Commit(), OutputFile::CommitResult::kDone);
    EXPECT_EQ(ReadBytes(dir / row.name), "x");
    EXPECT_EQ(AccessList(dir / row.name), row.list);
  }
  files.CloseNumber(1);
}

}  // namespace
}  // namespace corvane
