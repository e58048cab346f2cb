// Known-answer vectors of the generator: its sequence is part of the file format.
#include "engine/random_generator.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

// Seeds a fresh generator and takes `count` draws at one bound, so a vector fixes both the values
// and their order in the single stream.
std::vector<int64_t> Draws(int64_t seed, int64_t max, int count) {
  RandomGenerator g;
  g.SeedRandom(seed);
  std::vector<int64_t> out;
  for (int k = 0; k < count; ++k) out.push_back(g.Random(max));
  return out;
}

// Seed 1 pins the state right after seeding: both indices, entries 0 and 16 of each table, then
// the raw a and b words of the next three steps.
TEST(RandomGenerator, SeedingFillsTablesAndWarmsUp) {
  RandomGenerator g;
  g.SeedRandom(1);
  EXPECT_EQ(g.index_i(), 3);
  EXPECT_EQ(g.index_j(), 13);
  EXPECT_EQ(g.table_a()[0], 0xF620B0F7u);
  EXPECT_EQ(g.table_b()[0], 0x12CEB592u);
  EXPECT_EQ(g.table_a()[16], 0x380F82B1u);
  EXPECT_EQ(g.table_b()[16], 0xA76D30E0u);
  const RandomGenerator::StepResult expected[] = {
      {0xB8C1309Fu, 0x3104B06Bu}, {0x2E59857Au, 0xA12CC5CAu}, {0x9B9E595Fu, 0x976403F2u}};
  for (const auto& e : expected) {
    const auto s = g.Step();
    EXPECT_EQ(s.a, e.a);
    EXPECT_EQ(s.b, e.b);
  }
}

struct DrawCase {
  int64_t seed;
  int64_t max;
  std::vector<int64_t> expected;
};

class RandomDraws : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RandomDraws, MatchKnownSequence) {
  const DrawCase& c = GetParam();
  EXPECT_EQ(Draws(c.seed, c.max, static_cast<int>(c.expected.size())), c.expected);
}

// 4294967297 is 2^32 + 1, so its low 32 bits are 1 and its first draw at bound 255 must be 184,
// the first value of the seed-1 vector above.
INSTANTIATE_TEST_SUITE_P(
    Vectors, RandomDraws,
    ::testing::Values(
        DrawCase{1, 2147483647, {1549834319, 388809405, 1305423023, 1961501601, 769854}},
        DrawCase{1, 255, {184, 46, 155, 233, 0, 30, 129, 74}},
        DrawCase{1, 100, {72, 18, 61, 92, 0, 12, 51, 29}},
        DrawCase{0, 255, {139, 200, 169, 96, 60, 159, 163, 107}},
        DrawCase{12345, 2147483647, {599430850, 1525901252, 1422587746, 732768503}},
        // Only the low 32 bits of the seed count.
        DrawCase{4294967297, 255, {184}}));

// The bound does not change how far a draw moves the stream: after three draws at 255, the fourth
// at 2147483647 is 1961501601, the fourth value of the seed-1 vector at that bound.
TEST(RandomGenerator, MixedBoundsShareOneStream) {
  RandomGenerator g;
  g.SeedRandom(1);
  EXPECT_EQ(g.Random(255), 184);
  EXPECT_EQ(g.Random(255), 46);
  EXPECT_EQ(g.Random(255), 155);
  EXPECT_EQ(g.Random(2147483647), 1961501601);
}

// 3099668639 is 0xB8C1309F, the a word of the first step listed above. The 63-bit draw's high half
// is the second step's a word shifted right by one, and its low half is that step's b word shifted
// right by one.
TEST(RandomGenerator, WideBoundsUseBothWords) {
  RandomGenerator g;
  g.SeedRandom(1);
  EXPECT_EQ(g.Random(4294967295), 3099668639);  // the raw A word itself
  EXPECT_EQ(g.Random(9223372036854775807), static_cast<int64_t>(0x172CC2BD509662E5));
}

// A bound of 0 still uses up one step: the draw after it is 46, the second seed-1 value at 255.
TEST(RandomGenerator, ZeroBoundStillAdvances) {
  RandomGenerator g;
  g.SeedRandom(1);
  EXPECT_EQ(g.Random(0), 0);
  EXPECT_EQ(g.Random(255), 46);
}

// The bounds here change with k and include 0, so Skip(1000) must move the stream exactly as 1000
// draws of any bound do.
TEST(RandomGenerator, SkipEqualsDraws) {
  RandomGenerator a, b;
  a.SeedRandom(77);
  b.SeedRandom(77);
  for (int k = 0; k < 1000; ++k) a.Random(k);
  b.Skip(1000);
  EXPECT_EQ(a.Random(2147483647), b.Random(2147483647));
}

// No seed is given, so the value is unknown and only its range 0..10 is checked.
TEST(RandomGenerator, SeedsItselfOnFirstDraw) {
  RandomGenerator g;
  EXPECT_FALSE(g.seeded());
  const int64_t v = g.Random(10);
  EXPECT_TRUE(g.seeded());
  EXPECT_GE(v, 0);
  EXPECT_LE(v, 10);
}

}  // namespace
}  // namespace corvane
