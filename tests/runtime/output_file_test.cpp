// The output file: what it may replace, its names while it is written (none, where the file system
// allows it), a link planted over its temporary name, names that are too long, a held target, and
// the standard output form.
#include "runtime/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/fault_injection.h"
#include "runtime/numbered_files.h"
#include "runtime/posix/descriptor.h"
#include "temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Pattern;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;
using Begin = OutputFile::BeginResult;
using Commit = OutputFile::CommitResult;

constexpr int kNumber = 1;

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Writes `bytes` through a fresh output at `path` and commits it.
Commit WriteThrough(NumberedFiles& files, const std::string& path, const Bytes& bytes) {
  OutputFile output(files, kNumber);
  if (output.Begin(path) != Begin::kReady) return Commit::kWriteFailed;
  files.WriteBlock(kNumber, bytes.data(), static_cast<int64_t>(bytes.size()));
  return output.Commit();
}

void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(OutputFile, ReplacesOnlyRegularFilesAndLinksToThem) {
  TempFolder folder;
  NumberedFiles files;
  WriteFile(folder / "file", {1, 2, 3});
  WriteFile(folder / "target", {4, 5, 6});
  fs::create_symlink("target", folder / "link");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
  MakeSocket(folder / "socket");
  fs::create_directory(folder / "folder");
  fs::create_symlink("fifo", folder / "link-to-fifo");
  fs::create_symlink("folder", folder / "link-to-folder");
  fs::create_symlink("nowhere", folder / "dangling");
  const std::vector<std::string> before = Entries(folder.path());

  for (const char* refused : {"fifo", "socket", "folder", "link-to-fifo", "link-to-folder",
                              "dangling", "folder/", "missing-folder/out"}) {
    SCOPED_TRACE(refused);
    OutputFile output(files, kNumber);
    EXPECT_EQ(output.Begin(folder / refused), Begin::kCannotCreate);
    EXPECT_FALSE(files.IsOpenNumber(kNumber));
  }
  EXPECT_EQ(Entries(folder.path()), before);

  const Bytes bytes = Pattern(5000);
  EXPECT_EQ(WriteThrough(files, folder / "file", bytes), Commit::kDone);
  EXPECT_EQ(ReadFile(folder / "file"), bytes);
  // Through the link: the link stays a link, its target holds the output.
  EXPECT_EQ(WriteThrough(files, folder / "link", bytes), Commit::kDone);
  EXPECT_TRUE(fs::is_symlink(folder / "link"));
  EXPECT_EQ(ReadFile(folder / "target"), bytes);
  EXPECT_EQ(Entries(folder.path()), before);
}

TEST(OutputFile, NothingIsNamedUntilTheOutputIsComplete) {
  TempFolder folder;
  NumberedFiles files;
  WriteFile(folder / "old", {9});
  {
    OutputFile output(files, kNumber);
    ASSERT_EQ(output.Begin(folder / "new"), Begin::kReady);
    const Bytes bytes = Pattern(70000);
    files.WriteBlock(kNumber, bytes.data(), static_cast<int64_t>(bytes.size()));
    // Written, not yet put in place: no name of it in the folder that anybody could open, link
    // over or find after a crash, and only its owner may read it.
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"old"});
    struct stat info {};
    ASSERT_EQ(::fstat(Descriptor(files, kNumber), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
    ASSERT_EQ(output.Commit(), Commit::kDone);
    EXPECT_EQ(ReadFile(folder / "new"), bytes);
  }
  {
    OutputFile output(files, kNumber);
    ASSERT_EQ(output.Begin(folder / "old"), Begin::kReady);
    files.WriteInt8(kNumber, 7);
    output.Abort();
    EXPECT_FALSE(files.IsOpenNumber(kNumber));
  }
  {
    OutputFile output(files, kNumber);
    ASSERT_EQ(output.Begin(folder / "another"), Begin::kReady);
    files.WriteInt8(kNumber, 7);
  }  // destroyed while active: as Abort
  EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(ReadFile(folder / "old"), Bytes{9});
}

TEST(OutputFile, AFileThatAppearsMeanwhileIsNotReplaced) {
  TempFolder folder;
  NumberedFiles files;
  OutputFile output(files, kNumber);
  ASSERT_EQ(output.Begin(folder / "out"), Begin::kReady);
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
    EXPECT_EQ(output.Begin(folder / std::string(256, 'n')), Begin::kNameTooLong);
    EXPECT_EQ(output.Begin(folder / (std::string(256, 'n') + "/out")), Begin::kNameTooLong);
  }
  // The longest name the file system takes still works: the temporary names are shortened.
  const std::string longest = std::string(255, 'l');
  EXPECT_EQ(WriteThrough(files, folder / longest, {1, 2}), Commit::kDone);
  EXPECT_EQ(ReadFile(folder / longest), (Bytes{1, 2}));

  NumberedFiles other;
  ASSERT_TRUE(other.OpenForReading(0, folder / longest));
  OutputFile output(files, kNumber);
  EXPECT_EQ(output.Begin(folder / longest), Begin::kInUse);
  other.CloseNumber(0);
  EXPECT_EQ(ReadFile(folder / longest), (Bytes{1, 2}));
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{longest});
}

// Where the file system refuses unnamed files the output has a temporary name while it is
// written. Somebody who may write the folder (root decrypting into another user's folder) renames
// a link to another file over that name: nothing is ever written through it, and the other file
// is untouched.
TEST(OutputFile, ALinkPlantedOverTheTemporaryNameRedirectsNothing) {
#ifndef CORVANE_FAULT_INJECTION
  GTEST_SKIP() << "needs the file layer's test seam to refuse unnamed files";
#else
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing" : "new");
    TempFolder folder;
    TempFolder elsewhere;
    WriteFile(elsewhere / "victim", {'v'});
    if (replacing) WriteFile(folder / "out", {'o'});
    NumberedFiles files;
    fault::Reset();
    fault::FailNth(fault::Call::kTempFile, 1, EOPNOTSUPP);
    OutputFile output(files, kNumber);
    ASSERT_EQ(output.Begin(folder / "out"), Begin::kReady);
    fault::Reset();
    std::string temp;
    for (const std::string& name : Entries(folder.path())) {
      if (name.find(".part") != std::string::npos) temp = name;
    }
    ASSERT_FALSE(temp.empty()) << "no temporary name";
    fs::create_symlink(elsewhere / "victim", folder / "planted");
    fs::rename(folder / "planted", folder / temp);

    const Bytes bytes = Pattern(10000);
    files.WriteBlock(kNumber, bytes.data(), static_cast<int64_t>(bytes.size()));
    // The output lost its only name to the rename: it cannot be put in place any more, and the
    // job says so. Nothing was written through the link, and the path is as it was.
    EXPECT_EQ(output.Commit(), Commit::kWriteFailed);
    EXPECT_EQ(ReadFile(elsewhere / "victim"), Bytes{'v'});
    if (replacing) {
      EXPECT_EQ(ReadFile(folder / "out"), Bytes{'o'});
      EXPECT_FALSE(fs::is_symlink(folder / "out"));
    }
    // The planted link is not the output's: it is left to whoever planted it.
    std::vector<std::string> expected = {temp};
    if (replacing) expected.push_back("out");  // after the temporary name, which starts with "."
    EXPECT_EQ(Entries(folder.path()), expected);
    EXPECT_TRUE(fs::is_symlink(folder / temp));
  }
#endif
}

// A file system without hard links (FAT, exFAT) refuses unnamed files and linkat: the output's
// temporary name is renamed into place instead, new or replacing.
TEST(OutputFile, WithoutHardLinksTheTemporaryNameIsRenamed) {
#ifndef CORVANE_FAULT_INJECTION
  GTEST_SKIP() << "needs the file layer's test seam to refuse unnamed files and links";
#else
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing" : "new");
    TempFolder folder;
    if (replacing) WriteFile(folder / "out", {'o'});
    NumberedFiles files;
    fault::Reset();
    fault::FailNth(fault::Call::kTempFile, 1, EOPNOTSUPP);
    fault::FailNth(fault::Call::kRename, 1, EPERM);  // the link
    OutputFile output(files, kNumber);
    ASSERT_EQ(output.Begin(folder / "out"), Begin::kReady);
    const Bytes bytes = Pattern(10000);
    files.WriteBlock(kNumber, bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(output.Commit(), Commit::kDone);
    fault::Reset();
    EXPECT_EQ(ReadFile(folder / "out"), bytes);
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"out"});
  }
#endif
}

// The standard output form: bytes straight to the descriptor, nothing in any folder; a reader
// that went away is a failed write.
class StandardOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(pipe_), 0);
    saved_ = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved_, 0);
    std::fflush(stdout);
    ASSERT_EQ(::dup2(pipe_[1], STDOUT_FILENO), STDOUT_FILENO);
    ::close(pipe_[1]);
    previous_ = ::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    if (pipe_[0] >= 0) ::close(pipe_[0]);
    ::signal(SIGPIPE, previous_);
  }
  Bytes ReadPipe() {
    ::dup2(saved_, STDOUT_FILENO);  // the only writer left goes: the reader sees the end
    Bytes bytes;
    uint8_t buffer[4096];
    for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;) {
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }

  int pipe_[2] = {-1, -1};
  int saved_ = -1;
  sighandler_t previous_ = SIG_DFL;
};

TEST_F(StandardOutputTest, WritesStraightToTheStandardOutput) {
  NumberedFiles files;
  OutputFile output(files, kNumber);
  ASSERT_TRUE(output.BeginStandardOutput());
  const Bytes bytes = Pattern(30000);  // less than a pipe holds
  files.WriteBlock(kNumber, bytes.data(), 100);
  files.WriteInt64(kNumber, 0x0807060504030201);
  files.WriteBlock(kNumber, bytes.data() + 108, static_cast<int64_t>(bytes.size()) - 108);
  EXPECT_EQ(output.Commit(), Commit::kDone);
  EXPECT_FALSE(files.IsOpenNumber(kNumber));
  Bytes expected = bytes;
  for (int i = 0; i < 8; ++i) expected[100 + i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(ReadPipe(), expected);
  // The process's own standard output stays open.
  EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1);
}

TEST_F(StandardOutputTest, AClosedPipeIsAFailedWrite) {
  ::close(pipe_[0]);
  pipe_[0] = -1;
  NumberedFiles files;
  OutputFile output(files, kNumber);
  ASSERT_TRUE(output.BeginStandardOutput());
  const Bytes bytes = Pattern(10000);
  files.WriteBlock(kNumber, bytes.data(), static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(files.HasFailed(kNumber));
  EXPECT_EQ(output.Commit(), Commit::kWriteFailed);
}

}  // namespace
}  // namespace corvane
