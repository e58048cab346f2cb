/*
 * Encrypts or decrypts one 64-bit block by XORing it with a pad from two precomputed word tables,
 * a mask built from generator draws and key values, and one 8-byte group from each present key
 * file. SetUpKeyStreams and StartBlockLoop set the state that each block then uses. Every block
 * draws from the shared generator in a fixed order, so an encrypting run and a decrypting run stay
 * in step only block for block. A chaff test after each block compares the plain value with a
 * counter carried from block to block.
 */
#include "engine/transform.h"

#include <cstdlib>

namespace corvane {

KeyStream::KeyStream(KeySource& source, int64_t start) {
  length_ = source.Length();
  quads_ = length_ / 8;
  if (quads_ <= 0) return;  // an empty key file has no group to give: treated as absent
  source_ = &source;
  // The start is reduced below the group count and then used as a byte position. A 100-byte file
  // has 12 groups and wraps at byte 96, so a start of 30 reads from byte 6.
  start_ = start % quads_;
  wrap_at_ = quads_ * 8;
  position_ = start_;
  source.SeekTo(start_);
}

int64_t KeyStream::Next() {
  // A read that meets the end of the file stops there, but it can do so only past the wrap
  // point (the wrap point is at or before the end), so counting 8 per group gives the same
  // decision as asking the file.
  const int64_t quad = source_->ReadInt64();
  position_ += 8;
  if (position_ >= wrap_at_) {
    // After a wrap, every read begins at a multiple of 8.
    position_ = 0;
    source_->SeekTo(0);
  }
  return quad;
}

int64_t KeyStream::PositionAfter(int64_t start, int64_t quads, int64_t reads) {
  const int64_t wrap_at = quads * 8;
  // With 12 groups and start 6, the reads at 6, 14 … 94 make 12 before the wrap. So 5 reads leave
  // position 46, and 15 reads leave position 24. This mirrors Next without reading anything.
  const int64_t before_wrap = (wrap_at - start + 7) / 8;  // groups read before the first wrap
  if (reads < before_wrap) return start + 8 * reads;
  return 8 * ((reads - before_wrap) % quads);
}

BlockTransform::BlockTransform(const KeySchedule& keys, RandomGenerator& generator)
    : keys_(keys), generator_(generator) {
  mix_bound_ = static_cast<int64_t>(keys.mix_chain().size());
  joined_bound_ = static_cast<int64_t>(keys.joined_chain().size());
  // DrawPad picks indexes 1..bound + 1, so entry 0 stays unused. Window reads eight words from
  // each index, so the word arrays must reach index bound + 8.
  mix_pads_.resize(static_cast<size_t>(mix_bound_ + 2));
  for (int64_t a = 1; a <= mix_bound_ + 1; ++a) mix_pads_[a] = Window(keys.mix_words(), a);
  joined_pads_.resize(static_cast<size_t>(joined_bound_ + 2));
  for (int64_t b = 1; b <= joined_bound_ + 1; ++b) {
    joined_pads_[b] = Window(keys.joined_words(), b);
  }
  chaff_source_.assign(1, 0);
  chaff_ = ChaffWriter{chaff_source_, 1};
}

int64_t BlockTransform::Window(const std::vector<int16_t>& words, int64_t offset) {
  uint64_t sum = 0;
  for (int t = 0; t < 8; ++t) {
    // Each word is added sign-extended at its byte offset, not cut to one byte, so neighbouring
    // words carry into each other. A first word of -1 with the rest 0 gives -1.
    const auto entry = static_cast<uint64_t>(static_cast<int64_t>(words[offset + t]));
    sum += entry << (8 * t);
  }
  return static_cast<int64_t>(sum);
}

BlockTransform::KeyStarts BlockTransform::ComputeKeyStarts(int64_t job_seed,
                                                           int64_t password_length,
                                                           int engine_level) {
  KeyStarts starts{};
  int16_t seed_word = static_cast<int16_t>(static_cast<uint16_t>(job_seed));
  // The low 16 bits are read as signed and then made positive, so job seed 0x1FFFF gives -1 and
  // then 1. Only -32768 has no positive counterpart and stays as it is.
  if (seed_word < 0) seed_word = static_cast<int16_t>(static_cast<uint16_t>(-seed_word));
  starts.seed_word = seed_word;
  const int64_t n = password_length;
  const int64_t level = engine_level;
  // With length 8, level 17 and seed word 1, red is 8·41818 + 17·30720 = 856784. KeyStream then
  // reduces it by the group count.
  starts.red = std::llabs(n * 41818 + level * 30720 * seed_word);
  starts.green = std::llabs(n * 42811 + level * 29970 * seed_word);
  starts.blue = std::llabs(n * 44750 + level * 17010 * seed_word);
  return starts;
}

void BlockTransform::SetUpKeyStreams(const KeySources& keys, int64_t password_length,
                                     int engine_level) {
  const KeyStarts starts = ComputeKeyStarts(keys_.job_seed(), password_length, engine_level);
  red_ = keys.red != nullptr ? KeyStream(*keys.red, starts.red) : KeyStream();
  green_ = keys.green != nullptr ? KeyStream(*keys.green, starts.green) : KeyStream();
  blue_ = keys.blue != nullptr ? KeyStream(*keys.blue, starts.blue) : KeyStream();
}

void BlockTransform::StartBlockLoop(int engine_level) {
  engine_shift_ = static_cast<int8_t>(engine_level - 17);
  chaff_counter_ = engine_shift_;
  selector_divisor_ = 128 - engine_shift_;
  // At level 17, the shift is 0, the divisor is 128 and the draw bound is 32768·65536 − 1 =
  // 2147483647.
  draw_bound_ = (static_cast<int64_t>(engine_shift_) + 32768) * 65536 - 1;
}

void BlockTransform::SetChaffSource(std::span<const int8_t> noise_bytes, int64_t count,
                                    FarNoise* far_noise) {
  // The noise follows one leading zero byte, the same layout the constructor sets up with no
  // noise.
  chaff_source_.assign(1, 0);
  chaff_source_.insert(chaff_source_.end(), noise_bytes.begin(), noise_bytes.end());
  chaff_ = ChaffWriter{chaff_source_, 1, count, far_noise};
}

int64_t BlockTransform::DrawPad() {
  const int64_t a = generator_.Random(mix_bound_) + 1;
  const int64_t b = generator_.Random(joined_bound_) + 1;
  return mix_pads_[a] ^ joined_pads_[b];
}

int64_t BlockTransform::DrawMask() {
  // DrawMask takes four draws in a fixed order, which with DrawPad's two makes six steps per
  // block. mask_long gets an index in 0..100 and salt_byte one in 1..21. The products are
  // unsigned, so overflow wraps.
  const int64_t first = generator_.Random(draw_bound_);
  const int64_t mask_long = keys_.mask_long(static_cast<int>(generator_.Random(100)));
  uint64_t mask = static_cast<uint64_t>(first) + static_cast<uint64_t>(mask_long);
  mask *= static_cast<uint64_t>(generator_.Random(2147483647));
  const int64_t salt = keys_.salt_byte(static_cast<int>(generator_.Random(20) + 1));
  mask *= static_cast<uint64_t>(salt);
  return static_cast<int64_t>(mask);
}

int64_t BlockTransform::KeyQuads() {
  int64_t quads = 0;
  // An absent key adds nothing and does not advance. Each present key advances one group per
  // block.
  if (red_.present()) quads ^= red_.Next();
  if (green_.present()) quads ^= green_.Next();
  if (blue_.present()) quads ^= blue_.Next();
  return quads;
}

bool BlockTransform::ChaffFollows(int64_t plain) {
  // The selector takes the sign of plain, and the counter wraps as an 8-bit value. At level 17,
  // with the counter just moved to 5, plain 133 makes chaff follow.
  const int64_t selector = plain % selector_divisor_;
  chaff_counter_ = static_cast<int8_t>(chaff_counter_ + 1);
  return selector == chaff_counter_;
}

BlockTransform::Encrypted BlockTransform::EncryptBlock(int64_t plain) {
  Encrypted out{};
  const int64_t pad = DrawPad();
  const int64_t mask = DrawMask();
  // The pad is drawn before the mask, in the same order that DecryptBlock repeats.
  out.cipher = plain ^ pad ^ mask ^ KeyQuads();
  out.has_chaff = ChaffFollows(plain);
  if (out.has_chaff) out.chaff_byte = chaff_.Next(chaff_counter_);
  return out;
}

BlockTransform::Decrypted BlockTransform::DecryptBlock(int64_t cipher) {
  Decrypted out{};
  const int64_t pad = DrawPad();
  const int64_t mask = DrawMask();
  out.plain = cipher ^ pad ^ mask ^ KeyQuads();
  // The test uses the recovered plain, so it matches the encrypting run's decision; no chaff byte
  // is drawn here.
  out.skip_chaff = ChaffFollows(out.plain);
  return out;
}

}  // namespace corvane
