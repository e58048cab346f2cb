// The numbered files' rows that are POSIX's own: FIFOs and devices, flock across a fork, the
// descriptor, and write failures provoked by a file-size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../numbered_files_fixture.h"
#include "runtime/numbered_files.h"
#include "runtime/posix/descriptor.h"

namespace corvane {
namespace {

using testing::Bytes;
using testing::DiskSize;
using testing::NumberedFilesTest;
using testing::Pattern;
using testing::ReadFile;
using testing::WriteFile;

constexpr int kBuffer = NumberedFiles::kBufferSize;

// Runs `body` in a forked child and returns its exit code (or -1 if it did not exit normally).
// The child leaves with _exit: nothing of the parent's state is closed or flushed twice.
int RunInChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(NumberedFilesTest, OnlyRegularFilesOpen) {
  const std::string fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // None of these may block: a FIFO without a writer or reader is refused at once.
  for (const std::string& path : {folder_.path(), fifo, std::string("/dev/null"), std::string()}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(files_.OpenForReading(0, path));
    EXPECT_FALSE(files_.CreateForWriting(1, path));
    EXPECT_FALSE(files_.IsOpenNumber(0));
    EXPECT_FALSE(files_.IsOpenNumber(1));
  }
  struct stat info {};
  ASSERT_EQ(::stat(folder_.path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_FALSE(files_.OpenForReading(0, folder_ / "missing"));
  EXPECT_EQ(DiskSize(folder_ / "missing"), -1);
}

TEST_F(NumberedFilesTest, OpensAreExclusiveAcrossProcesses) {
  const std::string path = folder_ / "held";
  WriteFile(path, {1, 2, 3});
  auto try_in_child = [&] {
    return RunInChild([&] {
      NumberedFiles other;
      const int read = other.OpenForReading(0, path) ? 1 : 0;
      other.CloseNumber(0);
      return read | (other.CreateForWriting(0, path) ? 2 : 0);
    });
  };
  ASSERT_TRUE(files_.OpenForReading(0, path));
  EXPECT_EQ(try_in_child(), 0);
  EXPECT_EQ(DiskSize(path), 3);
  ASSERT_TRUE(files_.CloseNumber(0));
  EXPECT_EQ(try_in_child(), 3);
}

TEST_F(NumberedFilesTest, DescriptorIsTheOpenFile) {
  const std::string path = OpenWith(0, "identity", {1});
  struct stat by_path {};
  struct stat by_descriptor {};
  ASSERT_EQ(::stat(path.c_str(), &by_path), 0);
  ASSERT_EQ(::fstat(Descriptor(files_, 0), &by_descriptor), 0);
  EXPECT_EQ(by_path.st_ino, by_descriptor.st_ino);
  EXPECT_EQ(by_path.st_dev, by_descriptor.st_dev);
}

// Write failures provoked for real: a child process with a file-size limit (SIGXFSZ ignored, so
// that write(2) fails with EFBIG, after a short write where the limit cuts a transfer).
TEST_F(NumberedFilesTest, FailedWriteOutsAreReportedNotLost) {
  constexpr rlim_t kLimit = 1000;
  enum Observed { kFailedBeforeClose = 1, kCloseSucceeded = 2, kSyncSucceeded = 4 };
  struct Case {
    const char* name;
    std::function<void(NumberedFiles&)> write;
    bool sync;
    int expected;
  };
  const Bytes data = Pattern(8192);
  const std::vector<Case> cases = {
      {"under the limit", [&](NumberedFiles& f) { f.WriteBlock(0, data.data(), 900); }, true,
       kCloseSucceeded | kSyncSucceeded},
      {"pending bytes cut short at close",
       [&](NumberedFiles& f) {
         for (int i = 0; i < 2000; ++i) f.WriteInt8(0, data[static_cast<std::size_t>(i)]);
       },
       false, 0},
      {"bypassing block", [&](NumberedFiles& f) { f.WriteBlock(0, data.data(), 8192); }, false,
       kFailedBeforeClose},
      {"write-out for the length",
       [&](NumberedFiles& f) {
         f.WriteBlock(0, data.data(), 3000);
         f.LengthOf(0);
       },
       false, kFailedBeforeClose},
      {"write-out for a sync", [&](NumberedFiles& f) { f.WriteBlock(0, data.data(), 3000); }, true,
       kFailedBeforeClose},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ / ("limited" + std::to_string(index++));
    const int observed = RunInChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = kLimit;
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 255;
      NumberedFiles files;
      if (!files.CreateForWriting(0, path)) return 254;
      c.write(files);
      int result = 0;
      if (c.sync && files.SyncNumber(0)) result |= kSyncSucceeded;
      if (files.HasFailed(0)) result |= kFailedBeforeClose;
      if (files.CloseNumber(0)) result |= kCloseSucceeded;
      return result;
    });
    EXPECT_EQ(observed, c.expected);
    EXPECT_LE(DiskSize(path), static_cast<int64_t>(kLimit));
  }
}

}  // namespace
}  // namespace corvane
