// What a damaged .cv3 file gives, as docs/security.md states it: the format has no integrity
// check. A flipped bit in a block flips the same bit of the restored file, silently; a flipped
// bit in the clear tail flips that byte's bit; the trailer is never read, so damage to it, a cut
// inside it or bytes appended change nothing; a cut into the body is refused as truncated and
// leaves nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/decryption_job.h"
#include "support/fake_job_host.h"
#include "support/golden.h"
#include "support/golden_rig.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The bits in which two texts of the same length differ; -1 when the lengths differ.
int DifferentBits(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return -1;
  int bits = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (unsigned x = static_cast<uint8_t>(a[i] ^ b[i]); x != 0; x &= x - 1) ++bits;
  }
  return bits;
}

TEST(DamagedFile, OutcomesOfFlipsCutsAndAppends) {
  // case5: three key files, 512 blocks, one chaff byte, a tail of 3 bytes, and a trailer.
  const testing::GoldenCase c = testing::LoadGoldenCases()[4];
  ASSERT_EQ(c.name, "case5");
  const std::string whole = ReadFileBytes(c.cv3);
  const std::string source = ReadFileBytes(c.source);
  const auto body = static_cast<size_t>(c.h + 24);
  const auto tail = static_cast<size_t>(c.h + 24 + 8 * c.quads + c.chaff);
  const size_t trailer = tail + static_cast<size_t>(c.tail);
  ASSERT_LT(trailer, whole.size());
  const auto flip = [&](size_t at, int bit) {
    std::string damaged = whole;
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
    return damaged;
  };
  const struct {
    const char* what;
    std::string file;
    JobStatus status;
    int different_bits;  // of the restored file against the source; -1: nothing restored
  } rows[] = {
      {"a bit flipped in the first block", flip(body, 0), JobStatus::kCompleted, 1},
      {"a bit flipped in a block further on", flip(body + 8 * 100 + 3, 6), JobStatus::kCompleted,
       1},
      {"a bit flipped in the clear tail", flip(tail + 1, 2), JobStatus::kCompleted, 1},
      {"a bit flipped in the trailer", flip(whole.size() - 5, 4), JobStatus::kCompleted, 0},
      {"the trailer cut off", whole.substr(0, trailer), JobStatus::kCompleted, 0},
      {"cut in the trailer", whole.substr(0, trailer + (whole.size() - trailer) / 2),
       JobStatus::kCompleted, 0},
      {"cut one byte into the tail", whole.substr(0, trailer - 1), JobStatus::kTruncated, -1},
      {"cut into the body", whole.substr(0, body + 8 * 200), JobStatus::kTruncated, -1},
      {"bytes appended", whole + std::string(1000, '\x5A'), JobStatus::kCompleted, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    WriteFileBytes(dir / "damaged.cv3", row.file);
    testing::JobRig rig;
    ASSERT_TRUE(testing::SetUpAsGolden(rig, c));
    DecryptionJob job;
    JobStatus status = job.Prepare(rig.context, dir / "damaged.cv3");
    if (status == JobStatus::kCompleted)
      status = job.Run(rig.context, testing::NewFile(dir / "out"), 0, 0);
    EXPECT_EQ(status, row.status);
    if (row.different_bits < 0) {
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"damaged.cv3"});
    } else {
      EXPECT_EQ(DifferentBits(ReadFileBytes(dir / "out"), source), row.different_bits);
      // Nothing tells the user: the only lines are the job's usual ones.
      EXPECT_FALSE(rig.host.Posted("Incomplete or damaged encrypted file !"));
    }
  }
}

}  // namespace
}  // namespace corvane
