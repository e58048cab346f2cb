// The vector generator must give the scalar generator's words draw for draw, and leave it in the
// same state, from any seed, any starting index and for any count (across the index wrap).
#include <gtest/gtest.h>

#include <vector>

#include "engine/random_generator.h"

namespace corvane {
namespace {

// Compares the index pair and both tables, so a path that writes the right words but leaves
// different state still fails.
void ExpectSameState(const RandomGenerator& a, const RandomGenerator& b) {
  EXPECT_EQ(a.index_i(), b.index_i());
  EXPECT_EQ(a.index_j(), b.index_j());
  EXPECT_EQ(a.table_a(), b.table_a());
  EXPECT_EQ(a.table_b(), b.table_b());
}

using Path = RandomGenerator::VectorPath;

// Every way StepMany can go on this processor.
std::vector<Path> Paths() {
  // Keeps only the paths Supports accepts; the instantiation below then runs each parameterized
  // test once per available path.
  std::vector<Path> paths;
  for (Path path : {Path::kScalar, Path::kAvx2, Path::kAvx512}) {
    if (RandomGenerator::Supports(path)) paths.push_back(path);
  }
  return paths;
}

class FastGenerator : public ::testing::TestWithParam<Path> {};

TEST_P(FastGenerator, StepManyEqualsStepsFromManySeedsAndOffsets) {
  // The counts include zero and values just below, at and just above several sizes, plus long
  // runs.
  const int64_t counts[] = {0,  1,  7,  8,  9,  16, 17,  31,  32,   33,  36,
                            37, 40, 42, 63, 64, 65, 100, 170, 1000, 4099};
  for (int64_t seed : {0LL, 1LL, 12345LL, -1LL, 4294967297LL, 0x80000000LL, 987654321LL}) {
    for (int lead_in = 0; lead_in < 17; ++lead_in) {  // every starting index
      for (int64_t count : counts) {
        RandomGenerator scalar, fast;
        scalar.SeedRandom(seed);
        fast.SeedRandom(seed);
        for (int k = 0; k < lead_in; ++k) {
          scalar.Step();
          fast.Step();
        }
        // words has one extra slot and every slot starts at 7, so a write past count changes the
        // last word and fails the check below.
        std::vector<uint32_t> expected(static_cast<size_t>(count)), words(expected.size() + 1, 7);
        for (auto& w : expected) w = scalar.Step().a;
        fast.StepMany(words.data(), count, GetParam());
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), words.begin()))
            << "seed " << seed << " lead-in " << lead_in << " count " << count;
        EXPECT_EQ(words.back(), 7u) << "wrote past the end";
        ExpectSameState(scalar, fast);
        // The next draws agree too, through both kinds of call.
        EXPECT_EQ(scalar.Random(2147483647), fast.Random(2147483647));
      }
    }
  }
}

TEST_P(FastGenerator, RunsInPiecesEqualOneRun) {
  RandomGenerator whole, pieces;
  whole.SeedRandom(31337);
  pieces.SeedRandom(31337);
  std::vector<uint32_t> a(100000), b(100000);
  whole.StepMany(a.data(), static_cast<int64_t>(a.size()), GetParam());
  size_t done = 0;
  // Piece sizes go 1, 4, 13, 40, 121, 364, 93, 280, … so the call boundaries fall at uneven
  // places. The min on the next line clips the last piece to what remains.
  for (size_t piece = 1; done < b.size(); piece = piece * 3 % 1000 + 1) {
    const size_t n = std::min(piece, b.size() - done);
    pieces.StepMany(b.data() + done, static_cast<int64_t>(n), GetParam());
    done += n;
  }
  EXPECT_EQ(a, b);
  ExpectSameState(whole, pieces);
}

INSTANTIATE_TEST_SUITE_P(Paths, FastGenerator, ::testing::ValuesIn(Paths()));

TEST(FastGeneratorSkip, SkipEqualsDrawsForLongRuns) {
  for (int64_t count : {5LL, 1024LL, 1025LL, 123457LL}) {
    RandomGenerator drawn, skipped;
    drawn.SeedRandom(count);
    skipped.SeedRandom(count);
    // Each Random(100) call is one draw, so Skip(count) must leave the state that count draws
    // leave. Each run is seeded with its own count.
    for (int64_t k = 0; k < count; ++k) drawn.Random(100);
    skipped.Skip(count);
    ExpectSameState(drawn, skipped);
  }
}

TEST(FastGeneratorSkip, UnseededGeneratorSeedsItselfFirst) {
  RandomGenerator g;
  uint32_t words[64];
  // StepMany is called here without a path on a generator never seeded; only seeded() is checked
  // afterwards.
  g.StepMany(words, 64);
  EXPECT_TRUE(g.seeded());
}

}  // namespace
}  // namespace corvane
