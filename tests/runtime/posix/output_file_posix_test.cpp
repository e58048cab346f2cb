// The output file's rows that are POSIX's own: FIFOs, sockets and symbolic links at the path, a
// link planted over the temporary name, file systems without unnamed files or hard links, a kill
// before the final rename, sticky shared folders, access lists, and the standard output on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "../output_file_fixture.h"
#include "runtime/fault_injection.h"
#include "runtime/numbered_files.h"
#include "runtime/output_file.h"
#include "runtime/posix/descriptor.h"
#include "support/system_facts.h"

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
using Existing = OutputFile::Existing;
using Commit = OutputFile::CommitResult;

constexpr int kNumber = testing::kOutputNumber;

mode_t DiskMode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(OutputFile, ReplacesOnlyRegularFilesAndLinksToThem) {
  TempFolder folder;
  NumberedFiles files;
  WriteFile(folder / "target", {4, 5, 6});
  fs::create_symlink("target", folder / "link");
  ASSERT_TRUE(testing::MakeFifo(folder / "fifo"));
  ASSERT_TRUE(testing::MakeSocket(folder / "socket"));
  fs::create_directory(folder / "folder");
  fs::create_symlink("fifo", folder / "link-to-fifo");
  fs::create_symlink("folder", folder / "link-to-folder");
  fs::create_symlink("nowhere", folder / "dangling");
  const std::vector<std::string> before = Entries(folder.path());

  for (const char* refused : {"fifo", "socket", "link-to-fifo", "link-to-folder", "dangling"}) {
    SCOPED_TRACE(refused);
    OutputFile output(files, kNumber);
    EXPECT_EQ(output.Begin(folder / refused, Existing::kReplace), Begin::kCannotCreate);
    EXPECT_FALSE(files.IsOpenNumber(kNumber));
  }
  EXPECT_EQ(Entries(folder.path()), before);

  // Through the link: the link stays a link, its target holds the output.
  const Bytes bytes = Pattern(5000);
  EXPECT_EQ(WriteThrough(files, folder / "link", bytes, Existing::kReplace), Commit::kDone);
  EXPECT_TRUE(fs::is_symlink(folder / "link"));
  EXPECT_EQ(ReadFile(folder / "target"), bytes);
  EXPECT_EQ(Entries(folder.path()), before);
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
    ASSERT_EQ(output.Begin(folder / "out", replacing ? Existing::kReplace : Existing::kKeep),
              Begin::kReady);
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
    ASSERT_EQ(output.Begin(folder / "out", replacing ? Existing::kReplace : Existing::kKeep),
              Begin::kReady);
    const Bytes bytes = Pattern(10000);
    files.WriteBlock(kNumber, bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(output.Commit(), Commit::kDone);
    fault::Reset();
    EXPECT_EQ(ReadFile(folder / "out"), bytes);
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"out"});
  }
#endif
}

// Killed between the link of its temporary name and the rename over the file it replaces, a job
// leaves that name behind: readable by its owner only, whatever the replaced file's mode.
TEST(OutputFile, ANameLeftByAKillBeforeTheFinalRenameIsOwnerOnly) {
#ifndef CORVANE_FAULT_INJECTION
  GTEST_SKIP() << "needs the file layer's test seam to stop at the final rename";
#else
  TempFolder folder;
  WriteFile(folder / "out", {'o'});
  ::chmod((folder / "out").c_str(), 0644);
  const pid_t child = ::fork();
  if (child == 0) {
    NumberedFiles files;
    fault::Reset();
    // The link is the first call of its kind, the rename the second.
    fault::BeforeNth(fault::Call::kRename, 2, [] { ::raise(SIGKILL); });
    OutputFile output(files, kNumber);
    if (output.Begin(folder / "out", Existing::kReplace) != Begin::kReady) ::_exit(1);
    const Bytes bytes = Pattern(10000);
    files.WriteBlock(kNumber, bytes.data(), static_cast<int64_t>(bytes.size()));
    output.Commit();
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(ReadFile(folder / "out"), Bytes{'o'});
  const std::vector<std::string> names = Entries(folder.path());
  ASSERT_EQ(names.size(), 2u);
  const std::string left = names[0];  // ".out.xxxxxx.part" sorts before "out"
  EXPECT_NE(left.find(".part"), std::string::npos) << left;
  struct stat info {};
  ASSERT_EQ(::stat((folder / left).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(folder / left), Pattern(10000));
#endif
}

// In a sticky folder that others may write (/tmp), the kernel's own rules hold whatever its
// settings say: a file that belongs neither to the user nor to the folder's owner is not
// replaced, and such a link is not followed. Files of other users need root.
TEST(OutputFile, InASharedStickyFolderOnlyTrustedFilesAndLinksAreUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make files that belong to another user";
  constexpr uid_t kOther = 65534;
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner;
    bool link;  // the entry is a link to a file outside, of the test's user
    uid_t entry_owner;
    Begin expected;
  };
  const std::vector<Case> cases = {
      {"another user's file, folder open to all", 01777, 0, false, kOther, Begin::kCannotCreate},
      {"another user's file, folder open to its group", 01770, 0, false, kOther,
       Begin::kCannotCreate},
      {"another user's link, folder open to all", 01777, 0, true, kOther, Begin::kCannotCreate},
      {"the user's own file", 01777, kOther, false, 0, Begin::kReady},
      {"the folder owner's file", 01777, kOther, false, kOther, Begin::kReady},
      {"the folder owner's link", 01777, kOther, true, kOther, Begin::kReady},
      {"another user's file, folder not sticky", 0777, 0, false, kOther, Begin::kReady},
      {"another user's file, sticky folder only its owner writes", 01755, 0, false, kOther,
       Begin::kReady},
      // The kernel's rule for links looks at folders open to all only.
      {"another user's link, folder open to its group", 01770, 0, true, kOther, Begin::kReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder top;
    const std::string shared = top / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    WriteFile(top / "elsewhere", {'e'});
    ::chmod((top / "elsewhere").c_str(), 0600);
    const std::string entry = shared + "/out";
    if (c.link) {
      fs::create_symlink(top / "elsewhere", entry);
      ASSERT_EQ(::lchown(entry.c_str(), c.entry_owner, c.entry_owner), 0);
    } else {
      WriteFile(entry, {'o'});
      ASSERT_EQ(::chown(entry.c_str(), c.entry_owner, c.entry_owner), 0);
      ::chmod(entry.c_str(), 0666);
    }
    NumberedFiles files;
    OutputFile output(files, kNumber);
    ASSERT_EQ(output.Begin(entry, Existing::kReplace), c.expected);
    const std::string written = c.link ? top / "elsewhere" : entry;
    if (c.expected == Begin::kReady) {
      files.WriteInt8(kNumber, 'n');
      ASSERT_EQ(output.Commit(), Commit::kDone);
      EXPECT_EQ(ReadFile(written), Bytes{'n'});
    } else {
      EXPECT_EQ(ReadFile(written), Bytes{c.link ? uint8_t{'e'} : uint8_t{'o'}});
      EXPECT_EQ(Entries(shared), std::vector<std::string>{"out"});
    }
  }
}

// POSIX access lists as the kernel stores them (system.posix_acl_access and _default): a version,
// then entries of tag, permission and id, little-endian.
std::string AclBytes(std::initializer_list<std::array<uint32_t, 3>> entries) {
  std::string bytes = {2, 0, 0, 0};
  for (const auto& [tag, perm, id] : entries) {
    for (const uint32_t value : {tag | perm << 16, id}) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    }
  }
  return bytes;
}

std::string AclOf(const std::string& path, const char* name = "system.posix_acl_access") {
  char buffer[512];
  const ssize_t n = ::getxattr(path.c_str(), name, buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

constexpr uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFF;

// A replaced file keeps its access list: a user it shuts out stays shut out, one it lets in stays
// let in; and while the output is written, the list gives nobody but its owner access. A list
// inherited from the folder's default is not given to a file that had none.
TEST(OutputFile, AReplacedFileKeepsItsAccessList) {
  TempFolder folder;
  WriteFile(folder / "listed", {'l'});
  ::chmod((folder / "listed").c_str(), 0644);
  const std::string acl = AclBytes({{kUserObj, 6, kNoId},
                                    {kUser, 0, 65534},
                                    {kUser, 4, 12345},
                                    {kGroupObj, 4, kNoId},
                                    {kMask, 4, kNoId},
                                    {kOther, 4, kNoId}});
  if (::setxattr((folder / "listed").c_str(), "system.posix_acl_access", acl.data(), acl.size(),
                 0) != 0) {
    GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
  }
  const std::string before = AclOf(folder / "listed");
  ASSERT_FALSE(before.empty());
  NumberedFiles files;
  {
    OutputFile output(files, kNumber);
    ASSERT_EQ(output.Begin(folder / "listed", Existing::kReplace), Begin::kReady);
    struct stat info {};
    ASSERT_EQ(::fstat(Descriptor(files, kNumber), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "others had access while it was written";
    files.WriteInt8(kNumber, 'n');
    ASSERT_EQ(output.Commit(), Commit::kDone);
  }
  EXPECT_EQ(AclOf(folder / "listed"), before);
  EXPECT_EQ(DiskMode(folder / "listed"), 0644u);
  EXPECT_EQ(ReadFile(folder / "listed"), Bytes{'n'});

  // A folder whose default list lets user 65534 in; the file in it had no list of its own.
  fs::create_directory(folder / "inherits");
  WriteFile(folder / "inherits/plain", {'p'});
  ::chmod((folder / "inherits/plain").c_str(), 0640);
  const std::string inherited = AclBytes({{kUserObj, 7, kNoId},
                                          {kUser, 7, 65534},
                                          {kGroupObj, 5, kNoId},
                                          {kMask, 7, kNoId},
                                          {kOther, 5, kNoId}});
  ASSERT_EQ(::setxattr((folder / "inherits").c_str(), "system.posix_acl_default", inherited.data(),
                       inherited.size(), 0),
            0);
  EXPECT_EQ(WriteThrough(files, folder / "inherits/plain", {'n'}, Existing::kReplace),
            Commit::kDone);
  EXPECT_EQ(AclOf(folder / "inherits/plain"), "");
  EXPECT_EQ(DiskMode(folder / "inherits/plain"), 0640u);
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
