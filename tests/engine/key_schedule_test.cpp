// The key schedule: chain lengths, derived values, draw counts and the header plausibility rule.
#include "engine/key_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace {

// The generator state after ExpandJobKey must be exactly `21 + 1 + 300 + 2 * DrawCount` draws past
// the seeding: one draw more or less anywhere shifts every block.
int64_t DrawsOfExpansion(const KeySchedule& keys) {
  return 21 + 1 + 300 + 2 * keys.draw_count();
}

TEST(KeySchedule, OneCharacterPassword) {
  KeySchedule keys;
  keys.PreparePassword(u"x");
  EXPECT_EQ(keys.password_sum(), 'x');
  EXPECT_EQ(keys.password_chain().size(), 320u);
  const std::vector<int8_t> noise(static_cast<size_t>(keys.password_sum()), 5);
  keys.ReadNoiseValues(noise);
  EXPECT_EQ(keys.pivot_byte(), 0);
  EXPECT_EQ(keys.filler_count(), 21);
  RandomGenerator g;
  keys.ExpandJobKey(42, g);
  EXPECT_EQ(keys.mix_chain().size(), 704u);
  EXPECT_EQ(keys.salt_chain().size(), 672u);
  EXPECT_EQ(keys.mix_words().size(), 704u + 21u);
  EXPECT_EQ(keys.mask_long(0), 0);
}

TEST(KeySchedule, EmptyPassword) {
  KeySchedule keys;
  keys.PreparePassword(u"");
  EXPECT_EQ(keys.password_sum(), 0);
  EXPECT_EQ(keys.password_chain().size(), 288u);
  keys.ReadNoiseValues({});
  EXPECT_EQ(keys.pivot_byte(), 0);
  EXPECT_EQ(keys.filler_count(), 1);
  RandomGenerator g;
  keys.ExpandJobKey(7, g);
  EXPECT_EQ(keys.draw_count(), keys.mix_value());
}

// A chain as the format states it: each round hashes the whole chain built so far followed by a
// suffix, so its cost grows with the square of the rounds. The key schedule keeps the digest state
// of the part already hashed instead; both must give the same digits.
std::string QuadraticChain(TextView start, int64_t rounds,
                           const std::function<Text(int64_t)>& suffix) {
  Text chain = Md5Hex(start);
  for (int64_t i = 1; i <= rounds; ++i) chain = Join(chain, Md5Hex(Join(chain, suffix(i))));
  return ToUtf8(chain);
}

TEST(KeySchedule, ChainsEqualTheirWholeChainReference) {
  Text long_password;
  for (int i = 0; i < 1500; ++i) long_password.push_back(i % 7 == 0 ? u'\u00e9' : u'a' + i % 26);
  const std::vector<Text> passwords = {
      u"",
      u"x",
      u"p\u00e9",                    // two UTF-8 bytes for one unit
      u"\ufffd\ufffd\uffff",         // three bytes each, the highest units
      Text({0xD83D, 0xDE00, u'!'}),  // a surrogate pair: four bytes
      Text({u'a', 0xD800, u'b'}),    // a lone surrogate: hashed as U+FFFD
      long_password,
  };
  int64_t seed = 3;
  for (const Text& pw : passwords) {
    SCOPED_TRACE("password of " + std::to_string(pw.size()) + " units");
    const auto n = static_cast<int64_t>(pw.size());
    KeySchedule keys;
    keys.PreparePassword(pw);
    EXPECT_EQ(keys.password_chain(), QuadraticChain(pw, n + 8, [&](int64_t) { return pw; }));
    EXPECT_EQ(keys.password_chain().size(), static_cast<size_t>(32 * (n + 9)));
    // Seed mask: digits 3..18 XOR digits 20..35.
    const std::string& chain = keys.password_chain();
    const uint64_t first = std::stoull(chain.substr(2, 16), nullptr, 16);
    const uint64_t second = std::stoull(chain.substr(19, 16), nullptr, 16);
    EXPECT_EQ(static_cast<uint64_t>(keys.seed_mask()), first ^ second);

    std::vector<int8_t> noise(static_cast<size_t>(keys.password_sum()));
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<int8_t>(i * 37 + 5);
    keys.ReadNoiseValues(noise);
    RandomGenerator generator;
    keys.ExpandJobKey(++seed, generator);
    const int64_t pivot = keys.pivot_byte();

    // Salt bytes and the mix value drawn by hand from the same seed.
    RandomGenerator replay;
    replay.SeedRandom(seed);
    for (int i = 1; i <= KeySchedule::kSaltCount; ++i) {
      EXPECT_EQ(keys.salt_byte(i), static_cast<int8_t>(replay.Random(255)));
    }
    const std::string salt_chain = QuadraticChain(
        Join(pw, UnitText(keys.salt_byte(KeySchedule::kSaltCount))), 20,
        [&](int64_t i) { return UnitText(keys.salt_byte(static_cast<int>(i)) + pivot); });
    EXPECT_EQ(keys.salt_chain(), salt_chain);
    int64_t mix = replay.Random(100);
    for (size_t i = 1; i <= salt_chain.size(); ++i) {
      mix ^= static_cast<int64_t>(i) * static_cast<unsigned char>(salt_chain[i - 1]);
    }
    EXPECT_EQ(keys.mix_value(), mix);
    EXPECT_EQ(keys.mix_chain(),
              QuadraticChain(Join(Join(pw, DecimalText(mix)), DecimalText(pivot)), n + 20,
                             [&](int64_t i) { return Join(pw, DecimalText(i)); }));
  }
}

TEST(KeySchedule, NoiseValues) {
  KeySchedule keys;
  keys.PreparePassword(Text({u'a', char16_t(3)}));  // second unit 3 picks noise entry 3
  std::vector<int8_t> noise(static_cast<size_t>(keys.password_sum()), 0);
  noise[0] = -128;
  noise[1] = -128;
  noise[2] = -128;
  noise[3] = -128;
  keys.ReadNoiseValues(noise);
  EXPECT_EQ(keys.filler_count(), 513);
  EXPECT_EQ(keys.pivot_byte(), -128);
  // A password sum below 4: missing entries count as 0.
  keys.PreparePassword(Text({char16_t(1), char16_t(2)}));
  keys.ReadNoiseValues(std::vector<int8_t>{-3, 7, 99});  // only entries 1..3 exist
  EXPECT_EQ(keys.filler_count(), 1 + 3 + 7 + 99);
  EXPECT_EQ(keys.pivot_byte(), 7);
}

TEST(KeySchedule, WordsCarryOddPairsAndAWrapAroundCopy) {
  std::string chain(64, '0');
  chain[0] = 'f';
  chain[1] = 'f';  // pair at 1: -1
  chain[2] = '7';
  chain[3] = 'f';  // pair at 3: 127
  chain[62] = '8';
  chain[63] = '0';  // pair at 63: -128
  const auto words = KeySchedule::BuildWords(chain);
  ASSERT_EQ(words.size(), 64u + 21u);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[1], -1);
  EXPECT_EQ(words[2], 0);  // even entries stay 0
  EXPECT_EQ(words[3], 127);
  EXPECT_EQ(words[63], -128);
  EXPECT_EQ(words[64 + 1], -1);  // copy of the first ten pairs
  EXPECT_EQ(words[64 + 3], 127);
  EXPECT_EQ(words[64 + 20], 0);
}

TEST(KeySchedule, ExpansionMakesExactlyItsDraws) {
  for (const char16_t* password : {u"", u"a", u"secret", u"pass phrase with spaces é"}) {
    KeySchedule keys;
    keys.PreparePassword(password);
    keys.ReadNoiseValues(std::vector<int8_t>(static_cast<size_t>(keys.password_sum()), 1));
    RandomGenerator g;
    keys.ExpandJobKey(123456789, g);
    RandomGenerator replay;
    replay.SeedRandom(123456789);
    replay.Skip(DrawsOfExpansion(keys));
    EXPECT_EQ(g.Random(2147483647), replay.Random(2147483647)) << ToUtf8(password);
    // 13 draws for the count mask and 16 for the tail mask.
    keys.NextCountMask(g);
    keys.NextTailMask(g);
    replay.Skip(13 - 1 + 16 + 1);
    EXPECT_EQ(g.Random(2147483647), replay.Random(2147483647)) << ToUtf8(password);
  }
}

TEST(KeySchedule, SameInputsSameMaterial) {
  KeySchedule a, b;
  RandomGenerator ga, gb;
  for (KeySchedule* k : {&a, &b}) {
    k->PreparePassword(u"secret");
    k->ReadNoiseValues(std::vector<int8_t>(static_cast<size_t>(k->password_sum()), -7));
  }
  a.ExpandJobKey(-42, ga);
  b.ExpandJobKey(-42, gb);
  EXPECT_EQ(a.NextCountMask(ga), b.NextCountMask(gb));
  EXPECT_EQ(a.NextTailMask(ga), b.NextTailMask(gb));
  EXPECT_EQ(a.mix_chain(), b.mix_chain());
}

TEST(HeaderCheck, PlausibilityRule) {
  struct Case {
    int64_t quads, tail, length;
    bool accepted;
  };
  const int64_t max = std::numeric_limits<int64_t>::max();
  const Case cases[] = {
      {0, 0, 1000, true},
      {0, 7, 1000, true},
      {0, 8, 1000, false},
      {0, -1, 1000, false},
      {2500, 0, 1000, true},   // 8 * 2500 = 20 * 1000
      {2501, 0, 1000, false},  // more than 20 times the length
      {-1, 0, 1000, false},
      {int64_t{1} << 61, 0, 1000, false},  // 8-fold wraps to 0
      {int64_t{1} << 60, 0, 1000, false},  // 8-fold wraps negative
      {max / 8 + 1, 0, max, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeaderIsPlausible(c.quads, c.tail, c.length), c.accepted)
        << c.quads << " " << c.tail << " " << c.length;
  }
}

}  // namespace
}  // namespace corvane
