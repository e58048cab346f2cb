// The block transform: pad windows, key stream starts, chaff decisions and draw order.
#include "engine/transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

// The expected words are what adding each sign-extended entry shifted left by 8·t gives, with
// borrows carried upward. For example, -3 plus 90 shifted by 16 is 0x59FFFD, so the 90 shows up as
// 0x59.
TEST(Transform, PadWindowsSignExtendEachEntry) {
  std::vector<int16_t> mix(40, 0);
  const int16_t mix_values[] = {-3, 0, 90, 0, -128, 0, 1, 0};
  std::vector<int16_t> joined(40, 0);
  const int16_t joined_values[] = {0, 127, 0, -1, 0, 16, 0, -100};
  for (int t = 0; t < 8; ++t) {
    mix[5 + t] = mix_values[t];
    joined[9 + t] = joined_values[t];
  }
  EXPECT_EQ(static_cast<uint64_t>(BlockTransform::Window(mix, 5)), 0x0000FF800059FFFDull);
  EXPECT_EQ(static_cast<uint64_t>(BlockTransform::Window(joined, 9)), 0x9C000FFFFF007F00ull);
  // The two windows are combined by XOR, so this value is simply the XOR of the two words above.
  EXPECT_EQ(
      static_cast<uint64_t>(BlockTransform::Window(mix, 5) ^ BlockTransform::Window(joined, 9)),
      0x9C00F07FFF5980FDull);
}

TEST(Transform, KeyStreamStarts) {
  // The low 16 bits of the job seed, read as signed and negated when negative.
  auto starts = BlockTransform::ComputeKeyStarts(1234, 8, 20);
  // With seed word 1234, length 8 and level 20, red is 8·41818 + 20·30720·1234 = 334544 +
  // 758169600 = 758504144. This is the same form the 0x8000 case below spells out.
  EXPECT_EQ(starts.red, 758504144);
  EXPECT_EQ(starts.green, 740002088);
  EXPECT_EQ(starts.blue, 420164800);
  EXPECT_EQ(starts.red % 128, 80);
  // Adding 0x10000 leaves the low 16 bits alone, so the starts do not change.
  EXPECT_EQ(BlockTransform::ComputeKeyStarts(0x10000 + 1234, 8, 20).red, 758504144);
  EXPECT_EQ(BlockTransform::ComputeKeyStarts(-1234, 8, 20).seed_word, 1234);
  // 0x8000 stays -32768: the products are negative before the absolute value.
  starts = BlockTransform::ComputeKeyStarts(0x8000, 3, 63);
  EXPECT_EQ(starts.seed_word, -32768);
  EXPECT_EQ(starts.red, std::llabs(3 * 41818 + 63LL * 30720 * -32768));
  // Engine level 0: the starts depend on the password length alone.
  starts = BlockTransform::ComputeKeyStarts(999, 5, 0);
  EXPECT_EQ(starts.red, 5 * 41818);
  EXPECT_EQ(starts.green, 5 * 42811);
  EXPECT_EQ(starts.blue, 5 * 44750);
}

class TransformFixture : public ::testing::Test {
 protected:
  // The key schedule steps run in their required order, and noise_ is sized to password_sum.
  // generator_ ends up past every draw of the expansion and both masks, which is where a block
  // loop starts.
  void Prepare(const char16_t* password, int64_t seed) {
    keys_.PreparePassword(password);
    noise_.assign(static_cast<size_t>(keys_.password_sum()), 0);
    for (size_t i = 0; i < noise_.size(); ++i) noise_[i] = static_cast<int8_t>(i * 37 + 11);
    keys_.ReadNoiseValues(noise_);
    keys_.ExpandJobKey(seed, generator_);
    keys_.NextCountMask(generator_);
    keys_.NextTailMask(generator_);
    keys_.BuildJoinedWords();
  }
  KeySchedule keys_;
  RandomGenerator generator_;
  std::vector<int8_t> noise_;
};

// Each level encrypts 2000 mixed-sign blocks, then rewinds generator_ to the saved copy so that
// the inverse draws the same masks. The inverse is given no chaff source because decryption only
// reports skip_chaff.
TEST_F(TransformFixture, DecryptRetracesEncryptAndChaff) {
  for (int level : {0, 17, 63}) {
    Prepare(u"pw", 99 + level);
    const RandomGenerator start = generator_;
    BlockTransform forward(keys_, generator_);
    forward.StartBlockLoop(level);
    forward.SetChaffSource(noise_);
    std::vector<int64_t> plain, cipher;
    std::vector<bool> chaff;
    for (int k = 0; k < 2000; ++k) {
      plain.push_back((k % 3 == 0) ? -k * 7919 : k * 104729 + (k % 11));
      const auto e = forward.EncryptBlock(plain.back());
      cipher.push_back(e.cipher);
      chaff.push_back(e.has_chaff);
    }
    generator_ = start;
    BlockTransform inverse(keys_, generator_);
    inverse.StartBlockLoop(level);
    int chaff_count = 0;
    for (int k = 0; k < 2000; ++k) {
      const auto d = inverse.DecryptBlock(cipher[k]);
      ASSERT_EQ(d.plain, plain[k]) << "level " << level << " block " << k;
      ASSERT_EQ(d.skip_chaff, chaff[k]);
      chaff_count += d.skip_chaff;
    }
    // This check shows the data really fired the chaff rule, so the skip_chaff comparison above
    // was not trivially all false.
    EXPECT_GT(chaff_count, 0) << level;
  }
}

// Six draws per block whatever the data means that 100 blocks at level 40 move the generator
// exactly 600 draws.
TEST_F(TransformFixture, SixDrawsPerBlockWhateverTheData) {
  Prepare(u"abc", 5);
  RandomGenerator replay = generator_;
  BlockTransform transform(keys_, generator_);
  transform.StartBlockLoop(40);
  for (int k = 0; k < 100; ++k) transform.EncryptBlock(k * 1000003);
  replay.Skip(600);
  EXPECT_EQ(generator_.Random(2147483647), replay.Random(2147483647));
}

TEST_F(TransformFixture, ChaffRule) {
  Prepare(u"ab", 11);
  BlockTransform transform(keys_, generator_);
  // Level 17: shift 0, divisor 128, the first comparison is with 1.
  transform.StartBlockLoop(17);
  transform.SetChaffSource(noise_);
  auto e = transform.EncryptBlock(129);  // 129 rem 128 = 1
  EXPECT_TRUE(e.has_chaff);
  // The cursor moves from 1 to 2 before the byte is taken, and the byte is noise_[cursor - 1] plus
  // the counter, here noise_[1] + 1.
  EXPECT_EQ(transform.chaff_cursor(), 2);
  EXPECT_EQ(e.chaff_byte, static_cast<uint8_t>(noise_[1] + 1));
  e = transform.EncryptBlock(1);  // counter now 2
  EXPECT_FALSE(e.has_chaff);
  // -300 rem 128 is -44: a negative block only matches a counter of 0 or below.
  EXPECT_EQ(-300 % 128, -44);
  // The counter is incremented before the comparison, so -45 becomes -44 and matches.
  transform.set_chaff_counter(-45);
  EXPECT_TRUE(transform.EncryptBlock(-300).has_chaff);
  // The cursor wraps to 1 past the password sum; the counter wraps from 127 to -128.
  transform.set_chaff_counter(126);
  transform.set_chaff_cursor(keys_.password_sum());
  e = transform.EncryptBlock(127);
  EXPECT_TRUE(e.has_chaff);
  EXPECT_EQ(transform.chaff_cursor(), 1);
  EXPECT_EQ(e.chaff_byte, static_cast<uint8_t>(noise_[0] + 127));
  transform.EncryptBlock(0);
  EXPECT_EQ(transform.chaff_counter(), -128);
}

}  // namespace
}  // namespace corvane
