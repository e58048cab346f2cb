// Every golden file decrypts exactly through the engine alone (the key files given to it as bytes
// in memory), and every value the manifest gives
// for debugging (seed, counts, chaff bytes, header offset) comes out as listed. The chaff bytes
// are checked against the writer's rule, which proves the writer's chaff as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fingerprint.h"
#include "engine/key_schedule.h"
#include "engine/transform.h"
#include "runtime/numbered_files.h"
#include "support/golden.h"
#include "support/memory_key_source.h"

namespace corvane {
namespace {

using testing::GoldenCase;

class GoldenEngine : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenEngine, DecryptsExactly) {
  const GoldenCase& c = GetParam();
  Text password;
  ASSERT_TRUE(FromUtf8(testing::ReadFileBytes(c.pw), password));
  // The chaff bytes repeat the noise at the start of the file. Read before the file is opened
  // below: on Windows that open lets nobody else read it.
  const std::string encrypted = testing::ReadFileBytes(c.cv3);
  NumberedFiles files;
  ASSERT_TRUE(files.OpenForReading(0, c.cv3));
  testing::MemoryKeySource red(testing::ReadFileBytes(c.red));
  testing::MemoryKeySource green(testing::ReadFileBytes(c.green));
  testing::MemoryKeySource blue(testing::ReadFileBytes(c.blue));
  const KeySources key_sources{c.red.empty() ? nullptr : &red, c.green.empty() ? nullptr : &green,
                               c.blue.empty() ? nullptr : &blue};

  RandomGenerator generator;
  KeySchedule keys;
  const HeaderCheck header = CheckHeader(files, 0, password, generator, keys);
  ASSERT_TRUE(header.accepted);
  EXPECT_EQ(keys.job_seed(), c.job_seed);
  EXPECT_EQ(header.quad_count, c.quads);
  EXPECT_EQ(header.tail_count, c.tail);
  EXPECT_EQ(keys.password_sum() + keys.filler_count(), c.h);
  EXPECT_EQ(files.PositionOf(0), c.h + 24);

  BlockTransform transform(keys, generator);
  transform.SetUpKeyStreams(key_sources, Length(password), c.engine);
  transform.StartBlockLoop(c.engine);
  std::string output;
  int64_t chaff_count = 0;
  int64_t chaff_cursor = 1;
  for (int64_t k = 0; k < header.quad_count; ++k) {
    const auto d = transform.DecryptBlock(files.ReadInt64(0));
    for (int b = 0; b < 8; ++b) output.push_back(static_cast<char>(d.plain >> (8 * b)));
    if (d.skip_chaff) {
      ++chaff_count;
      ++chaff_cursor;
      if (chaff_cursor > keys.password_sum()) chaff_cursor = 1;
      const auto expected = static_cast<int8_t>(
          encrypted.at(static_cast<size_t>(chaff_cursor - 1)) + transform.chaff_counter());
      EXPECT_EQ(files.ReadInt8(0), expected) << "chaff after block " << k;
    }
  }
  for (int64_t t = 0; t < header.tail_count; ++t) {
    output.push_back(static_cast<char>(files.ReadInt8(0)));
  }
  EXPECT_EQ(chaff_count, c.chaff);
  const std::string source = testing::ReadFileBytes(c.source);
  ASSERT_EQ(output.size(), source.size());
  EXPECT_TRUE(output == source) << "plaintext differs";
}

TEST_P(GoldenEngine, WrongPasswordIsRejected) {
  const GoldenCase& c = GetParam();
  Text password;
  ASSERT_TRUE(FromUtf8(testing::ReadFileBytes(c.pw), password));
  NumberedFiles files;
  ASSERT_TRUE(files.OpenForReading(0, c.cv3));
  RandomGenerator generator;
  KeySchedule keys;
  EXPECT_FALSE(CheckHeader(files, 0, password + u"x", generator, keys).accepted);
}

INSTANTIATE_TEST_SUITE_P(Manifest, GoldenEngine, ::testing::ValuesIn(testing::LoadGoldenCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace corvane
