// Failures of every system call of the file layer, made on demand through the test seam; built
// only into programs configured with the seam.
#ifdef CORVANE_FAULT_INJECTION

#include "runtime/fault_injection.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "runtime/numbered_files.h"
#include "support/deadline.h"
#include "temp_folder.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using fault::Call;
using testing::Bytes;
using testing::DiskSize;
using testing::Pattern;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override { fault::Reset(); }
  void TearDown() override { fault::Reset(); }

  // Writes a file through every write path (buffered quads and bytes, write-out for the length and
  // for a read, a bypassing block); returns what CloseNumber reported and whether a failure was
  // visible before the close.
  struct Outcome {
    bool failed_before_close;
    bool closed;
  };
  Outcome WriteEverything(const std::string& path) {
    NumberedFiles files;
    EXPECT_TRUE(files.CreateForWriting(0, path));
    for (int i = 0; i < 1000; ++i) files.WriteInt64(0, i);
    files.LengthOf(0);
    files.WriteInt8(0, 1);
    files.SeekTo(0, 100);
    files.ReadInt8(0);
    files.WriteBlock(0, data_.data(), static_cast<int64_t>(data_.size()));
    for (int i = 0; i < 10; ++i) files.WriteInt8(0, i);
    const bool failed = files.HasFailed(0);
    return {failed, files.CloseNumber(0)};
  }

  TempFolder folder_;
  const Bytes data_ = Pattern(5000);
};

TEST_F(FaultInjectionTest, EveryFailedWriteOutIsReportedByClose) {
  ASSERT_TRUE(WriteEverything(folder_ / "clean").closed);
  const int64_t calls = fault::Count(Call::kWriteOut);
  ASSERT_GE(calls, 4);
  for (int64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    fault::Reset();
    fault::FailNth(Call::kWriteOut, n);
    const Outcome outcome = WriteEverything(folder_ / ("fail" + std::to_string(n)));
    EXPECT_FALSE(outcome.closed);
    EXPECT_EQ(fault::Count(Call::kWriteOut), calls);  // a failed write-out is not retried
    // Only the last write-out (at the close) fails after HasFailed was asked.
    EXPECT_EQ(outcome.failed_before_close, n < calls);
  }
}

TEST_F(FaultInjectionTest, AFailedCloseIsReportedAndStillReleasesTheFile) {
  const std::string path = folder_ / "closing";
  NumberedFiles files;
  ASSERT_TRUE(files.CreateForWriting(0, path));
  files.WriteBlock(0, "abc", 3);
  fault::FailNth(Call::kClose, 1);
  EXPECT_FALSE(files.CloseNumber(0));
  EXPECT_FALSE(files.IsOpenNumber(0));
  EXPECT_EQ(ReadFile(path), (Bytes{'a', 'b', 'c'}));
  EXPECT_TRUE(files.OpenForReading(0, path));  // the lock went with the descriptor
  EXPECT_TRUE(files.CloseNumber(0));
}

TEST_F(FaultInjectionTest, AFailedSyncStaysFailed) {
  NumberedFiles files;
  ASSERT_TRUE(files.CreateForWriting(0, folder_ / "synced"));
  files.WriteBlock(0, "abc", 3);
  fault::FailNth(Call::kSync, 1);
  EXPECT_FALSE(files.SyncNumber(0));
  EXPECT_TRUE(files.HasFailed(0));
  EXPECT_FALSE(files.SyncNumber(0));  // the fsync passes now, the earlier loss stays
  EXPECT_FALSE(files.CloseNumber(0));
}

// A large output is flushed to the device while it is written; the kernel reports a failed flush
// once only, so the final sync may succeed afterwards: the failure must still fail the file.
TEST_F(FaultInjectionTest, AFailedFlushDuringTheWritesFailsTheFinalSync) {
  NumberedFiles files;
  ASSERT_TRUE(files.CreateForWriting(0, folder_ / "large"));
  fault::FailNth(Call::kFlush, 1);
  const Bytes piece = Pattern(1 << 20);
  int64_t started = 0;
  for (int i = 0; i < 66; ++i) {
    files.WriteBlock(0, piece.data(), static_cast<int64_t>(piece.size()));
    started = files.StartWriteBack(0, started);
  }
  // The flush runs on its own thread: let it come (a sync that comes first makes it needless).
  ASSERT_TRUE(testing::Waited(
      testing::PollUntil(10s, [] { return fault::Count(Call::kFlush) != 0; }), "the flush", 10s));
  ASSERT_EQ(fault::Count(Call::kFlush), 1);
  EXPECT_FALSE(files.SyncNumber(0));
  EXPECT_TRUE(files.HasFailed(0));
  EXPECT_FALSE(files.CloseNumber(0));
}

TEST_F(FaultInjectionTest, EveryFailedReadIsRememberedButDoesNotFailTheClose) {
  const Bytes content = Pattern(3 * NumberedFiles::kBufferSize + 5);
  const std::string path = folder_ / "source";
  WriteFile(path, content);
  // Reads by bytes, then by blocks up to the end; returns whether a failure was remembered.
  auto read_everything = [&](int64_t* end_position) {
    NumberedFiles files;
    EXPECT_TRUE(files.OpenForReading(0, path));
    for (int i = 0; i < 100; ++i) files.ReadInt8(0);
    Bytes chunk(5000);
    while (files.ReadBlock(0, chunk.data(), 5000) > 0) {
    }
    *end_position = files.PositionOf(0);
    const bool failed = files.HasFailed(0);
    EXPECT_TRUE(files.CloseNumber(0));
    return failed;
  };
  int64_t end_position = 0;
  ASSERT_FALSE(read_everything(&end_position));
  ASSERT_EQ(end_position, static_cast<int64_t>(content.size()));
  const int64_t calls = fault::Count(Call::kRead);
  ASSERT_GE(calls, 3);
  for (int64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    fault::Reset();
    fault::FailNth(Call::kRead, n);
    // Also the last call, which only finds the end of the file, counts as a failed read.
    EXPECT_TRUE(read_everything(&end_position));
  }
}

TEST_F(FaultInjectionTest, CreateFallsBackToWriteOnlyOnAnExistingFile) {
  const std::string path = folder_ / "existing";
  WriteFile(path, Pattern(100));
  NumberedFiles files;
  fault::FailNth(Call::kOpen, 1);  // the read-write open is refused
  ASSERT_TRUE(files.CreateForWriting(0, path));
  EXPECT_EQ(fault::Count(Call::kOpen), 2);
  EXPECT_EQ(DiskSize(path), 0);
  EXPECT_FALSE(files.OpenForReading(1, path));  // still exclusive
  files.WriteBlock(0, "abc", 3);
  EXPECT_EQ(files.LengthOf(0), 3);
  EXPECT_TRUE(files.CloseNumber(0));
  EXPECT_EQ(ReadFile(path), (Bytes{'a', 'b', 'c'}));

  // The fallback never creates a file.
  fault::Reset();
  fault::FailNth(Call::kOpen, 1);
  EXPECT_FALSE(files.CreateForWriting(0, folder_ / "new"));
  EXPECT_EQ(DiskSize(folder_ / "new"), -1);
  EXPECT_FALSE(files.IsOpenNumber(0));
}

TEST_F(FaultInjectionTest, ARefusedOpenForReadingLeavesTheNumberFree) {
  const std::string path = folder_ / "source";
  WriteFile(path, {1});
  NumberedFiles files;
  fault::FailNth(Call::kOpen, 1);
  EXPECT_FALSE(files.OpenForReading(0, path));
  EXPECT_FALSE(files.IsOpenNumber(0));
  EXPECT_EQ(files.LastOpenFailure(), OpenFailure::kOther);
  // Out of descriptors is a cause of its own, not the file's fault.
  for (const int error : {EMFILE, ENFILE}) {
    fault::Reset();
    fault::FailNth(Call::kOpen, 1, error);
    EXPECT_FALSE(files.OpenForReading(0, path));
    EXPECT_EQ(files.LastOpenFailure(), OpenFailure::kNoDescriptors);
  }
  fault::Reset();
  EXPECT_TRUE(files.OpenForReading(0, path));
}

TEST_F(FaultInjectionTest, RenameFailuresLeaveBothNames) {
  const std::string from = folder_ / "from";
  const std::string to = folder_ / "to";
  WriteFile(from, {'n'});
  for (bool replace : {true, false}) {
    fault::Reset();
    fault::FailNth(Call::kRename, 1);
    EXPECT_FALSE(RenamePath(from, to, replace));
    EXPECT_EQ(DiskSize(from), 1);
    EXPECT_EQ(DiskSize(to), -1);
  }
}

// Where the file system cannot refuse a replacement atomically, a link and an unlink stand in.
TEST_F(FaultInjectionTest, RenameWithoutReplacingFallsBackToLinkAndUnlink) {
  const std::string from = folder_ / "from";
  const std::string to = folder_ / "to";
  WriteFile(from, {'n'});
  fault::FailNth(Call::kRename, 1, EINVAL);
  EXPECT_TRUE(RenamePath(from, to, false));
  EXPECT_EQ(fault::Count(Call::kRename), 2);
  EXPECT_EQ(ReadFile(to), (Bytes{'n'}));
  EXPECT_EQ(DiskSize(from), -1);

  // An existing target is kept.
  WriteFile(from, {'m'});
  fault::Reset();
  fault::FailNth(Call::kRename, 1, EINVAL);
  EXPECT_FALSE(RenamePath(from, to, false));
  EXPECT_EQ(ReadFile(to), (Bytes{'n'}));
  EXPECT_EQ(ReadFile(from), (Bytes{'m'}));

  // When the old name cannot be removed, the new one is taken back.
  std::filesystem::remove(to);
  fault::Reset();
  fault::FailNth(Call::kRename, 1, EINVAL);
  fault::FailNth(Call::kDelete, 1);
  EXPECT_FALSE(RenamePath(from, to, false));
  EXPECT_EQ(DiskSize(to), -1);
  EXPECT_EQ(ReadFile(from), (Bytes{'m'}));
}

TEST_F(FaultInjectionTest, AFailedDeleteKeepsTheFile) {
  const std::string path = folder_ / "kept";
  WriteFile(path, {1});
  fault::FailNth(Call::kDelete, 1);
  EXPECT_FALSE(DeletePath(path));
  EXPECT_EQ(DiskSize(path), 1);
  EXPECT_TRUE(DeletePath(path));
  EXPECT_EQ(fault::Count(Call::kDelete), 2);
}

}  // namespace
}  // namespace corvane

#endif  // CORVANE_FAULT_INJECTION
