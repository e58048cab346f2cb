// The writer's noise made in batches against the recipe one byte at a time: the same bytes, the
// same generator state and chain cursor after, for any split into pieces; the tick count read
// once per group of bytes and mixed in as it was read; the noise entries past those kept in
// memory made again exactly as they were written; and a job whose chaff bytes reach past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "engine/file_format.h"
#include "jobs/decryption_job.h"
#include "jobs/encryption_job.h"
#include "support/fake_job_host.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

void ExpectSameGenerator(const RandomGenerator& a, const RandomGenerator& b) {
  EXPECT_EQ(a.index_i(), b.index_i());
  EXPECT_EQ(a.table_a(), b.table_a());
  EXPECT_EQ(a.table_b(), b.table_b());
}

struct NoiseCase {
  std::u16string password;  // a short one makes the chain cursor start again often
  int64_t seed;
  int64_t count;
  int64_t cursor;               // where the chain cursor starts
  std::vector<int64_t> pieces;  // Fill calls, cycled
};

TEST(NoiseMaker, BatchesMakeTheSameBytesAsTheRecipe) {
  const std::vector<NoiseCase> cases = {
      {u"x", 1, 1, 1, {1}},
      {u"x", 2, 1000, 1, {1000}},      // chain of 160 bytes: a new cursor every 160 bytes
      {u"x", 3, 700, 158, {1, 2, 3}},  // a new cursor at the second byte
      {u"noise password", 4, 3000, 1, {7, 4096}},
      {u"\u00e9t\u00e9 \uffff", 5, 2500, 300, {2500}},
      {u"mot de passe", 6, 40000, 1, {4096}},  // trailer-sized, many batches of words
  };
  // Both folds: 16 rounds at a time with AVX-512 (where the processor has it), and the plain one.
  for (const bool vectors : {true, false})
    for (const NoiseCase& c : cases) {
      SCOPED_TRACE("seed " + std::to_string(c.seed) + " count " + std::to_string(c.count) +
                   (vectors ? " vectors" : " plain"));
      KeySchedule keys;
      keys.PreparePassword(c.password);
      RandomGenerator reference_generator;
      reference_generator.SeedRandom(c.seed);
      RandomGenerator batch_generator = reference_generator;
      const auto ticks = [] { return 0x5A5Au; };

      NoiseMaker reference(keys, reference_generator, ticks);
      reference.SetCursor(c.cursor);
      std::vector<int8_t> expected(static_cast<size_t>(c.count));
      for (auto& byte : expected) byte = reference.Next();

      NoiseMaker batch(keys, batch_generator, ticks, vectors);
      batch.SetCursor(c.cursor);
      std::vector<int8_t> made(expected.size());
      size_t at = 0;
      for (size_t p = 0; at < made.size(); ++p) {
        const auto n =
            std::min(static_cast<size_t>(c.pieces[p % c.pieces.size()]), made.size() - at);
        batch.Fill(std::span<int8_t>(made).subspan(at, n));
        at += n;
      }
      EXPECT_TRUE(made == expected);
      EXPECT_EQ(batch.cursor(), reference.cursor());
      ExpectSameGenerator(batch_generator, reference_generator);
      // Draws made after the noise continue the same stream.
      EXPECT_EQ(batch_generator.Random(255), reference_generator.Random(255));
    }
}

TEST(NoiseMaker, TheTickCountIsReadOncePerGroupAndMixedInAsRead) {
  KeySchedule keys;
  keys.PreparePassword(u"ticks");
  RandomGenerator g0;
  g0.SeedRandom(77);
  RandomGenerator g1 = g0;
  NoiseMaker quiet(keys, g0, [] { return 0u; });
  std::vector<int8_t> without(1000);
  quiet.Fill(without);

  uint32_t reads = 0;
  NoiseMaker ticking(keys, g1, [&reads] { return 0x1200u + (++reads / 3); });
  std::vector<int8_t> with(without.size());
  ticking.Fill(std::span<int8_t>(with).first(10));
  ticking.Fill(std::span<int8_t>(with).subspan(10));
  const auto groups =
      (with.size() + NoiseMaker::kBytesPerTickRead - 1) / NoiseMaker::kBytesPerTickRead;
  EXPECT_LE(reads, groups + 1);  // the first group is split between the two calls
  // Each byte differs from the tickless one by the low byte of the count read for its group.
  const auto& log = ticking.tick_log();
  ASSERT_FALSE(log.empty());
  for (size_t i = 0; i < with.size(); ++i) {
    auto entry = std::upper_bound(log.begin(), log.end(), static_cast<int64_t>(i),
                                  [](int64_t k, const auto& e) { return k < e.first; });
    ASSERT_NE(entry, log.begin());
    EXPECT_EQ(static_cast<uint8_t>(with[i] ^ without[i]), std::prev(entry)->second) << i;
  }
}

TEST(StartNoise, EntriesPastTheKeptOnesAreMadeAgainAsTheyWereWritten) {
  KeySchedule keys;
  keys.PreparePassword(u"start noise");
  RandomGenerator generator;
  generator.SeedRandom(5);
  uint32_t clock = 0;
  const int64_t count = StartNoise::kKeptEntries + 9000;
  // A clock that moves during the noise, so that the replay must take the logged ticks.
  StartNoise noise(
      keys, generator, [&clock] { return clock += 7; }, count);
  std::vector<int8_t> written;
  std::vector<int8_t> piece(4096);
  while (noise.made() < count) {
    const auto n = static_cast<size_t>(std::min<int64_t>(4096, count - noise.made()));
    noise.Make(std::span<int8_t>(piece).first(n));
    written.insert(written.end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(n));
  }
  ASSERT_EQ(static_cast<int64_t>(noise.kept().size()), StartNoise::kKeptEntries);
  EXPECT_TRUE(std::equal(noise.kept().begin(), noise.kept().end(), written.begin()));
  // The chaff cursor's order: past the kept entries to the end, back to the first, and past them
  // again (the replay starts over).
  for (int pass = 0; pass < 2; ++pass) {
    for (int64_t k = StartNoise::kKeptEntries + 1; k <= count; ++k) {
      ASSERT_EQ(noise.Entry(k), written[static_cast<size_t>(k - 1)]) << k;
    }
    EXPECT_EQ(noise.Entry(1), written[0]);
  }
}

// A password whose noise is longer than the kept entries, and a source whose blocks all carry a
// chaff byte (each block equals the chaff counter), so that the chaff cursor goes past them.
TEST(StartNoise, AJobWhoseChaffReachesPastTheKeptEntriesRoundTrips) {
  testing::TempDir dir;
  testing::JobRig rig;
  rig.table = RandomTable::Build(rig.generator);
  rig.host.password = u"\u4e00\u4e00\u4e00\u4e00";  // PasswordSum 79872
  rig.host.engine_level = 17;                       // counter starts at 0, divisor 128
  std::string source;
  const int64_t blocks = StartNoise::kKeptEntries + 5000;
  for (int64_t k = 0; k < blocks; ++k) {
    const auto counter = static_cast<int64_t>(static_cast<int8_t>(k + 1));
    for (int b = 0; b < 8; ++b)
      source.push_back(static_cast<char>(static_cast<uint64_t>(counter) >> (8 * b)));
  }
  testing::WriteFileBytes(dir / "plain", source);
  rig.host.source_path = dir / "plain";
  ASSERT_EQ(RunEncryptionJob(rig.context, {testing::NewFile(dir / "plain.cv3"), 0, {}, nullptr}),
            JobStatus::kCompleted);
  const int64_t length = static_cast<int64_t>(testing::ReadFileBytes(dir / "plain.cv3").size());
  EXPECT_GT(length, 79872 + 9 * blocks * 255 / 256);  // nearly every block has its chaff byte
  DecryptionJob job;
  ASSERT_EQ(job.Prepare(rig.context, dir / "plain.cv3"), JobStatus::kCompleted);
  ASSERT_EQ(job.Run(rig.context, testing::NewFile(dir / "back"), 0, 0), JobStatus::kCompleted);
  EXPECT_TRUE(testing::ReadFileBytes(dir / "back") == source);
}

}  // namespace
}  // namespace corvane
