// The numbered files on every platform: the widths and byte order, the buffer and the positions
// around it, free and read-only numbers, exclusive opens within the process, closing and syncing.
// The rows that are one platform's own are in posix/ and win32/.
#include "runtime/numbered_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "numbered_files_fixture.h"

namespace corvane {
namespace {

using testing::Bytes;
using testing::DiskSize;
using testing::NumberedFilesTest;
using testing::Pattern;
using testing::ReadFile;
using testing::WriteFile;

constexpr int kBuffer = NumberedFiles::kBufferSize;

TEST_F(NumberedFilesTest, Int64IsLittleEndianAndReadsBackByteByByte) {
  const std::string path = folder_ / "out";
  ASSERT_TRUE(files_.CreateForWriting(0, path));
  EXPECT_EQ(files_.WriteInt64(0, 0x0102030405060708), 8);
  ASSERT_TRUE(files_.CloseNumber(0));
  EXPECT_EQ(ReadFile(path), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));

  ASSERT_TRUE(files_.OpenForReading(0, path));
  for (int expected = 8; expected >= 1; --expected) EXPECT_EQ(files_.ReadInt8(0), expected);
  files_.SeekTo(0, 0);
  EXPECT_EQ(files_.ReadInt64(0), 0x0102030405060708);
}

TEST_F(NumberedFilesTest, Int8WritesTheLowByteAndReadsSignExtended) {
  struct Case {
    int64_t written;
    uint8_t on_disk;
    int8_t read_back;
  };
  const std::vector<Case> cases = {
      {-1, 0xFF, -1},    {0xFF, 0xFF, -1},     {127, 0x7F, 127},
      {128, 0x80, -128}, {0x1234, 0x34, 0x34}, {-256, 0x00, 0},
  };
  const std::string path = folder_ / "bytes";
  ASSERT_TRUE(files_.CreateForWriting(0, path));
  for (const Case& c : cases) EXPECT_EQ(files_.WriteInt8(0, c.written), 1);
  files_.SeekTo(0, 0);
  for (const Case& c : cases) EXPECT_EQ(files_.ReadInt8(0), c.read_back) << c.written;
  // Past the end of a file open for writing, as of one open for reading, reads give 0.
  EXPECT_EQ(files_.ReadInt64(0), 0);
  ASSERT_TRUE(files_.CloseNumber(0));

  const Bytes disk = ReadFile(path);
  ASSERT_EQ(disk.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(disk[i], cases[i].on_disk) << i;
}

TEST_F(NumberedFilesTest, Int64ExtremesRoundTrip) {
  const std::vector<int64_t> values = {0, -1, INT64_MIN, INT64_MAX, -2, 0x00FF00FF00FF00FF};
  ASSERT_TRUE(files_.CreateForWriting(0, folder_ / "quads"));
  for (int64_t value : values) files_.WriteInt64(0, value);
  files_.SeekTo(0, 0);
  for (int64_t value : values) EXPECT_EQ(files_.ReadInt64(0), value);
}

TEST_F(NumberedFilesTest, ReadInt64AtTheEndKeepsZeroHighBytes) {
  OpenWith(0, "eleven", {1, 2, 3, 4, 5, 6, 7, 8, 0xF1, 0xF2, 0xF3});
  EXPECT_EQ(files_.ReadInt64(0), 0x0807060504030201);
  // The three bytes left land in the low bytes, unsigned: no sign extension from 0xF3.
  EXPECT_EQ(files_.ReadInt64(0), 0x00F3F2F1);
  EXPECT_EQ(files_.PositionOf(0), 11);
  EXPECT_EQ(files_.ReadInt64(0), 0);
  EXPECT_EQ(files_.ReadInt8(0), 0);
  EXPECT_EQ(files_.PositionOf(0), 11);
  EXPECT_FALSE(files_.HasFailed(0));  // the end of the file is no error
}

TEST_F(NumberedFilesTest, PositionHidesTheReadAhead) {
  const Bytes content = Pattern(10000);
  OpenWith(0, "ten-thousand", content);
  for (int i = 0; i < 5; ++i) files_.ReadInt8(0);
  EXPECT_EQ(files_.PositionOf(0), 5);
  files_.SeekTo(0, 8);
  EXPECT_EQ(files_.PositionOf(0), 8);
  int64_t expected = 0;
  for (int i = 15; i >= 8; --i) expected = (expected << 8) | content[static_cast<std::size_t>(i)];
  EXPECT_EQ(files_.ReadInt64(0), expected);
  EXPECT_EQ(files_.PositionOf(0), 16);
  EXPECT_EQ(files_.LengthOf(0), 10000);

  // Across a refill: 4100 bytes read, the second buffer holds 4 handed-out bytes.
  files_.SeekTo(0, 0);
  Bytes first(4100);
  EXPECT_EQ(files_.ReadBlock(0, first.data(), 4100), 4100);
  EXPECT_EQ(files_.PositionOf(0), 4100);
  EXPECT_EQ(files_.ReadInt8(0), static_cast<int8_t>(content[4100]));
}

// Reading or writing in pieces of any size gives the same bytes as the whole file, whether the
// pieces fit the buffer, fill it exactly, or bypass it.
class PieceSizeTest : public NumberedFilesTest, public ::testing::WithParamInterface<int> {};

TEST_P(PieceSizeTest, ReadBlockInPiecesEqualsTheFile) {
  const Bytes content = Pattern(3 * kBuffer + 123);
  OpenWith(0, "source", content);
  const int piece = GetParam();
  Bytes read_back;
  Bytes chunk(static_cast<std::size_t>(piece));
  for (;;) {
    const int64_t got = files_.ReadBlock(0, chunk.data(), piece);
    read_back.insert(read_back.end(), chunk.begin(), chunk.begin() + got);
    if (got < piece) break;
  }
  EXPECT_EQ(read_back, content);
  EXPECT_EQ(files_.PositionOf(0), static_cast<int64_t>(content.size()));
}

TEST_P(PieceSizeTest, WriteBlockInPiecesEqualsTheData) {
  const Bytes content = Pattern(3 * kBuffer + 123);
  const std::string path = folder_ / "output";
  ASSERT_TRUE(files_.CreateForWriting(0, path));
  const auto piece = static_cast<std::size_t>(GetParam());
  for (std::size_t at = 0; at < content.size(); at += piece) {
    const auto length = static_cast<int64_t>(std::min(piece, content.size() - at));
    EXPECT_EQ(files_.WriteBlock(0, content.data() + at, length), length);
  }
  EXPECT_EQ(files_.PositionOf(0), static_cast<int64_t>(content.size()));
  ASSERT_TRUE(files_.CloseNumber(0));
  EXPECT_EQ(ReadFile(path), content);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PieceSizeTest,
                         ::testing::Values(1, 3, 8, kBuffer - 1, kBuffer, kBuffer + 1, 10000));

// Pending bytes reach the disk when the next write would fill the buffer exactly or overflow it;
// 4096 bytes or more go straight to the file after the pending ones.
TEST_F(NumberedFilesTest, PendingBytesAreWrittenOutWhenTheNextWriteWouldFillTheBuffer) {
  struct Case {
    const char* name;
    std::vector<int> writes;  // 1: WriteInt8, 8: WriteInt64, else WriteBlock of that many bytes
    int64_t on_disk;          // size seen from outside before the file is closed
  };
  const std::vector<Case> cases = {
      {"4095 single bytes stay pending", std::vector<int>(4095, 1), 0},
      {"the 4096th byte writes out 4095", std::vector<int>(4096, 1), 4095},
      {"511 quads stay pending", std::vector<int>(511, 8), 0},
      {"the 512th quad writes out 4088", std::vector<int>(512, 8), 4088},
      {"a 4095-byte block is buffered", {4095}, 0},
      {"a 4096-byte block bypasses the buffer", {4096}, 4096},
      {"pending bytes go before a bypassing block", {1, 4096}, 4097},
      {"a block that would fill the buffer writes out first", {1, 4095}, 1},
      {"a block that leaves one byte free is buffered", {1, 4094}, 0},
      {"a large block goes straight to the file", {10000}, 10000},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ / ("case" + std::to_string(index++));
    ASSERT_TRUE(files_.CreateForWriting(0, path));
    Bytes expected;
    for (int size : c.writes) {
      const Bytes data = Pattern(static_cast<std::size_t>(size) + expected.size());
      const Bytes piece(data.end() - size, data.end());
      if (size == 1) {
        files_.WriteInt8(0, piece[0]);
      } else if (size == 8) {
        int64_t value = 0;
        for (int i = 7; i >= 0; --i) value = (value << 8) | piece[static_cast<std::size_t>(i)];
        files_.WriteInt64(0, value);
      } else {
        files_.WriteBlock(0, piece.data(), size);
      }
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(DiskSize(path), c.on_disk);
    EXPECT_EQ(files_.PositionOf(0), static_cast<int64_t>(expected.size()));
    ASSERT_TRUE(files_.CloseNumber(0));
    EXPECT_EQ(ReadFile(path), expected);
  }
}

TEST_F(NumberedFilesTest, CreateEmptiesAndLengthCountsPendingBytes) {
  const std::string path = folder_ / "existing";
  WriteFile(path, Pattern(100));
  ASSERT_TRUE(files_.CreateForWriting(1, path));
  EXPECT_EQ(DiskSize(path), 0);
  EXPECT_EQ(files_.LengthOf(1), 0);
  for (int i = 0; i < 9; ++i) files_.WriteInt8(1, i);
  EXPECT_EQ(DiskSize(path), 0);
  EXPECT_EQ(files_.LengthOf(1), 9);
  EXPECT_EQ(DiskSize(path), 9);
  // Writing goes on where it was after the length was taken.
  files_.WriteInt8(1, 9);
  EXPECT_EQ(files_.PositionOf(1), 10);
  ASSERT_TRUE(files_.CloseNumber(1));
  EXPECT_EQ(ReadFile(path), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(NumberedFilesTest, ReadAfterWriteStartsAfterTheWrittenBytes) {
  const std::string path = folder_ / "mixed";
  const Bytes content = Pattern(20);
  ASSERT_TRUE(files_.CreateForWriting(0, path));
  files_.WriteBlock(0, content.data(), 20);
  files_.SeekTo(0, 5);
  files_.WriteInt8(0, 0xA5);
  files_.WriteInt8(0, 0xA6);
  files_.WriteInt8(0, 0xA7);
  EXPECT_EQ(files_.ReadInt8(0), static_cast<int8_t>(content[8]));
  EXPECT_EQ(files_.PositionOf(0), 9);
  ASSERT_TRUE(files_.CloseNumber(0));

  Bytes expected = content;
  expected[5] = 0xA5;
  expected[6] = 0xA6;
  expected[7] = 0xA7;
  EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(NumberedFilesTest, WriteAfterReadLandsAtTheLogicalPosition) {
  const std::string path = folder_ / "mixed";
  const Bytes content = Pattern(10000);
  ASSERT_TRUE(files_.CreateForWriting(0, path));
  files_.WriteBlock(0, content.data(), static_cast<int64_t>(content.size()));
  files_.SeekTo(0, 0);
  for (int i = 0; i < 5; ++i) files_.ReadInt8(0);  // 4096 bytes of read-ahead, 4091 unread
  files_.WriteInt8(0, 0xAA);
  EXPECT_EQ(files_.PositionOf(0), 6);
  EXPECT_EQ(files_.ReadInt8(0), static_cast<int8_t>(content[6]));

  Bytes skip(4100 - 7);  // into the second buffer
  files_.ReadBlock(0, skip.data(), static_cast<int64_t>(skip.size()));
  files_.WriteInt64(0, -1);
  EXPECT_EQ(files_.PositionOf(0), 4108);
  EXPECT_EQ(files_.LengthOf(0), 10000);
  ASSERT_TRUE(files_.CloseNumber(0));

  Bytes expected = content;
  expected[5] = 0xAA;
  for (std::size_t i = 4100; i < 4108; ++i) expected[i] = 0xFF;
  EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(NumberedFilesTest, FreeNumbersGiveNeutralResults) {
  // Never opened, past the initial table, far past it, negative, and opened then closed.
  ASSERT_TRUE(files_.CreateForWriting(3, folder_ / "closed"));
  ASSERT_TRUE(files_.CloseNumber(3));
  for (int number : {0, 3, 16, 1000, -1}) {
    SCOPED_TRACE(number);
    uint8_t byte = 0x5A;
    EXPECT_FALSE(files_.IsOpenNumber(number));
    EXPECT_EQ(files_.ReadInt8(number), 0);
    EXPECT_EQ(files_.ReadInt64(number), 0);
    EXPECT_EQ(files_.ReadBlock(number, &byte, 1), 0);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(files_.WriteInt8(number, 1), 0);
    EXPECT_EQ(files_.WriteInt64(number, 1), 0);
    EXPECT_EQ(files_.WriteBlock(number, &byte, 1), 0);
    files_.SeekTo(number, 4);
    EXPECT_EQ(files_.PositionOf(number), -1);
    EXPECT_EQ(files_.LengthOf(number), -1);
    EXPECT_FALSE(files_.HasFailed(number));
    EXPECT_EQ(files_.Handle(number), -1);
    EXPECT_FALSE(files_.SyncNumber(number));
    EXPECT_TRUE(files_.CloseNumber(number));
  }
  EXPECT_FALSE(files_.OpenForReading(-1, folder_ / "closed"));
  EXPECT_FALSE(files_.CreateForWriting(-1, folder_ / "closed"));
}

TEST_F(NumberedFilesTest, ReadOnlyFilesRefuseWrites) {
  const Bytes content = Pattern(50);
  const std::string path = OpenWith(2, "key", content);
  files_.ReadInt8(2);
  uint8_t byte = 1;
  EXPECT_EQ(files_.WriteInt8(2, 1), 0);
  EXPECT_EQ(files_.WriteInt64(2, 1), 0);
  EXPECT_EQ(files_.WriteBlock(2, &byte, 1), 0);
  EXPECT_EQ(files_.PositionOf(2), 1);
  EXPECT_EQ(files_.ReadInt8(2), static_cast<int8_t>(content[1]));
  EXPECT_TRUE(files_.CloseNumber(2));
  EXPECT_EQ(ReadFile(path), content);
}

TEST_F(NumberedFilesTest, NumbersPastTheInitialTableWork) {
  const std::vector<int> numbers = {0, 4, 15, 16, 40, 100};
  for (int number : numbers) OpenWith(number, "file" + std::to_string(number), {uint8_t(number)});
  for (int number : numbers) {
    EXPECT_TRUE(files_.IsOpenNumber(number));
    EXPECT_EQ(files_.ReadInt8(number), number);
  }
  EXPECT_FALSE(files_.IsOpenNumber(99));
  EXPECT_FALSE(files_.IsOpenNumber(101));
}

TEST_F(NumberedFilesTest, OpeningABoundNumberClosesItsFileFirst) {
  const std::string first = folder_ / "first";
  const std::string second = folder_ / "second";
  WriteFile(second, {42});
  ASSERT_TRUE(files_.CreateForWriting(0, first));
  files_.WriteBlock(0, "abc", 3);
  ASSERT_TRUE(files_.OpenForReading(0, second));
  EXPECT_EQ(ReadFile(first), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(files_.ReadInt8(0), 42);
  // The first file is no longer held: it can be opened again, also under the same number.
  EXPECT_TRUE(files_.OpenForReading(1, first));
  EXPECT_TRUE(files_.OpenForReading(0, second));
  EXPECT_TRUE(files_.CreateForWriting(0, second));
  EXPECT_EQ(files_.LengthOf(0), 0);
}

TEST_F(NumberedFilesTest, AFailedOpenLeavesTheNumberFree) {
  const std::string written = folder_ / "written";
  const struct {
    const char* name;
    std::function<bool()> open;
  } cases[] = {
      {"read a missing file", [&] { return files_.OpenForReading(0, folder_ / "missing"); }},
      {"create over a folder", [&] { return files_.CreateForWriting(0, folder_.path()); }},
      {"create in a missing folder", [&] { return files_.CreateForWriting(0, folder_ / "no/f"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(files_.CreateForWriting(0, written));
    files_.WriteBlock(0, "xyz", 3);
    EXPECT_FALSE(c.open());
    EXPECT_FALSE(files_.IsOpenNumber(0));
    EXPECT_EQ(ReadFile(written), (Bytes{'x', 'y', 'z'}));  // closed with its pending bytes
  }
}

// No file can be opened twice at once, whatever the two modes, from the same table of numbers or
// from another one; a refused create empties nothing.
TEST_F(NumberedFilesTest, OpensAreExclusiveWithinTheProcess) {
  enum Mode { kRead, kCreate };
  const std::string path = folder_ / "shared";
  auto open = [&](NumberedFiles& files, Mode mode, int number) {
    return mode == kRead ? files.OpenForReading(number, path)
                         : files.CreateForWriting(number, path);
  };
  NumberedFiles other;
  for (NumberedFiles* second_files : {&files_, &other}) {
    for (Mode first : {kRead, kCreate}) {
      for (Mode second : {kRead, kCreate}) {
        SCOPED_TRACE(::testing::Message()
                     << (second_files == &files_ ? "same table" : "another table") << ", first "
                     << first << " second " << second);
        WriteFile(path, {1, 2, 3});
        ASSERT_TRUE(open(files_, first, 0));
        const int64_t held_length = files_.LengthOf(0);
        EXPECT_FALSE(open(*second_files, second, 1));
        EXPECT_FALSE(second_files->IsOpenNumber(1));
        EXPECT_EQ(DiskSize(path), held_length);
        EXPECT_EQ(files_.LengthOf(0), held_length);
        ASSERT_TRUE(files_.CloseNumber(0));
        EXPECT_TRUE(open(*second_files, second, 1));
        ASSERT_TRUE(second_files->CloseNumber(1));
      }
    }
  }
}

// A file shared for reading with tables used on other threads (the key files of jobs run side by
// side): each table reads at its own positions while the others read too, the original's position
// stays where it was, and the file stays locked by the original once the copies are closed.
TEST_F(NumberedFilesTest, ReadersSharingAFileKeepTheirOwnPositions) {
  const Bytes content = Pattern(3 * kBuffer + 123);
  const std::string path = OpenWith(2, "key", content);
  files_.SeekTo(2, 77);
  ASSERT_EQ(files_.ReadInt8(2), static_cast<int8_t>(content[77]));
  constexpr int kReaders = 4;
  std::vector<NumberedFiles> tables(kReaders);
  for (NumberedFiles& table : tables) ASSERT_TRUE(table.ShareForReading(2, files_));
  std::vector<int> mismatches(kReaders, 0);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      NumberedFiles& table = tables[static_cast<std::size_t>(r)];
      // Each reader walks the file from its own start, seeking back now and then.
      for (int pass = 0; pass < 50; ++pass) {
        const std::size_t start =
            static_cast<std::size_t>(r * 997 + pass * 131) % (content.size() - 600);
        table.SeekTo(2, static_cast<int64_t>(start));
        for (std::size_t i = start; i < start + 600; ++i) {
          if (table.ReadInt8(2) != static_cast<int8_t>(content[i])) {
            ++mismatches[static_cast<std::size_t>(r)];
          }
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (int r = 0; r < kReaders; ++r) EXPECT_EQ(mismatches[static_cast<std::size_t>(r)], 0) << r;
  EXPECT_EQ(files_.PositionOf(2), 78);
  EXPECT_EQ(files_.ReadInt8(2), static_cast<int8_t>(content[78]));
  for (NumberedFiles& table : tables) {
    EXPECT_TRUE(table.Unchanged(2));
    EXPECT_FALSE(table.HasFailed(2));
    EXPECT_EQ(table.WriteInt8(2, 1), 0);  // read only
    EXPECT_TRUE(table.CloseNumber(2));
  }
  NumberedFiles other;
  EXPECT_FALSE(other.OpenForReading(0, path));
  // Nothing to share: a free number, or the table itself.
  EXPECT_FALSE(other.ShareForReading(3, files_));
  EXPECT_FALSE(other.IsOpenNumber(3));
  EXPECT_FALSE(files_.ShareForReading(2, files_));
  EXPECT_TRUE(files_.IsOpenNumber(2));
}

TEST_F(NumberedFilesTest, DestructionClosesWithPendingBytes) {
  const std::string path = folder_ / "left-open";
  {
    NumberedFiles scoped;
    ASSERT_TRUE(scoped.CreateForWriting(4, path));
    scoped.WriteBlock(4, "pending", 7);
  }
  EXPECT_EQ(DiskSize(path), 7);
  EXPECT_TRUE(files_.OpenForReading(0, path));
}

TEST_F(NumberedFilesTest, SyncWritesPendingBytes) {
  const std::string path = folder_ / "synced";
  ASSERT_TRUE(files_.CreateForWriting(0, path));
  files_.WriteBlock(0, "data", 4);
  EXPECT_TRUE(files_.SyncNumber(0));
  EXPECT_EQ(DiskSize(path), 4);
  EXPECT_TRUE(files_.CloseNumber(0));
}

}  // namespace
}  // namespace corvane
