#include "engine/block_masks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/fault_injection.h"
#include "runtime/numbered_files.h"

namespace corvane {
namespace {

// Bytes of a key file read at once: the first read is small (a short job needs little), each
// next one twice as large, up to a buffer.
constexpr int64_t kKeyBufferBytes = 256 * 1024;
constexpr int64_t kKeyFirstRead = 16 * 1024;

// The largest bound that takes the short form of a draw, (N · A) >> 32 with N = bound + 1.
constexpr int64_t kShortFormMax = 0xFFFFFFFELL;

inline int64_t Draw(uint64_t range, uint32_t word) {
  return static_cast<int64_t>((range * word) >> 32);
}

}  // namespace

KeyGroupReader::KeyGroupReader(int descriptor, int64_t start, int64_t quads)
    : descriptor_(descriptor), quads_(quads), wrap_at_(quads * 8), position_(start) {}

KeyGroupReader::~KeyGroupReader() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

KeyGroupReader::KeyGroupReader(KeyGroupReader&& other) noexcept
    : descriptor_(other.descriptor_),
      quads_(other.quads_),
      wrap_at_(other.wrap_at_),
      position_(other.position_),
      buffer_start_(other.buffer_start_),
      buffer_length_(other.buffer_length_),
      read_size_(other.read_size_),
      buffer_(std::move(other.buffer_)),
      failed_(other.failed_) {
  other.descriptor_ = -1;
}

void KeyGroupReader::Refill(int64_t wanted) {
  if (!buffer_) buffer_.reset(new uint8_t[static_cast<size_t>(kKeyBufferBytes)]);
  // From the next group to just past the last group before the wrap.
  const int64_t want =
      std::min({kKeyBufferBytes, wrap_at_ + 8 - position_, std::max(read_size_, 8 * wanted + 8)});
  read_size_ = std::min(2 * read_size_, kKeyBufferBytes);
  int64_t got = 0;
  while (got < want) {
    ssize_t n;
    if (const int error = fault::Intercept(fault::Call::kRead); error != 0) {
      errno = error;
      n = -1;
    } else {
      n = ::pread(descriptor_, buffer_.get() + got, static_cast<size_t>(want - got),
                  static_cast<off_t>(position_ + got));
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed_ = true;
    if (n <= 0) break;
    got += n;
  }
  std::memset(buffer_.get() + got, 0, static_cast<size_t>(want - got));
  buffer_start_ = position_;
  buffer_length_ = want;
}

void KeyGroupReader::XorInto(int64_t* masks, int64_t count) {
  while (count > 0) {
    if (position_ < buffer_start_ || position_ + 8 > buffer_start_ + buffer_length_) {
      Refill(count);
    }
    // Groups available in the buffer, and groups before the wrap.
    const int64_t in_buffer = (buffer_start_ + buffer_length_ - position_) / 8;
    const int64_t before_wrap = (wrap_at_ - position_ + 7) / 8;
    const int64_t run = std::min({count, in_buffer, before_wrap});
    const uint8_t* groups = buffer_.get() + (position_ - buffer_start_);
    for (int64_t g = 0; g < run; ++g) masks[g] ^= LoadBlock(groups + 8 * g);
    masks += run;
    count -= run;
    position_ += 8 * run;
    if (position_ >= wrap_at_) position_ = 0;
  }
}

BlockMaskMaker::BlockMaskMaker(const BlockTransform& transform, const RandomGenerator& generator,
                               const NumberedFiles& files)
    : transform_(transform),
      generator_(generator),
      words_(static_cast<size_t>(6 * kBlocksPerRound)),
      mix_range_(static_cast<uint64_t>(transform.mix_bound()) + 1),
      joined_range_(static_cast<uint64_t>(transform.joined_bound()) + 1),
      draw_range_(static_cast<uint64_t>(transform.draw_bound()) + 1) {
  for (const KeyStream* stream : {&transform.red(), &transform.green(), &transform.blue()}) {
    if (!stream->present()) continue;
    const int descriptor = ::dup(files.Descriptor(stream->number()));
    keys_.emplace_back(descriptor, stream->start(), stream->quads());
    key_numbers_.push_back(stream->number());
  }
}

bool BlockMaskMaker::Supports(const BlockTransform& transform) {
  return transform.mix_bound() >= 0 && transform.mix_bound() <= kShortFormMax &&
         transform.joined_bound() >= 0 && transform.joined_bound() <= kShortFormMax &&
         transform.draw_bound() >= 0 && transform.draw_bound() <= kShortFormMax;
}

void BlockMaskMaker::Fill(int64_t* masks, int64_t count) {
  const int64_t* mix_pads = transform_.mix_pads().data();
  const int64_t* joined_pads = transform_.joined_pads().data();
  const KeySchedule& keys = transform_.keys();
  int64_t done = 0;
  while (done < count) {
    const int64_t blocks = std::min(kBlocksPerRound, count - done);
    generator_.StepMany(words_.data(), 6 * blocks);
    const uint32_t* w = words_.data();
    for (int64_t k = 0; k < blocks; ++k, w += 6) {
      // The six draws of a block, in their order: Random(Length(MixChain)),
      // Random(Length(JoinedChain)), Random(draw bound), Random(100), Random(2147483647),
      // Random(20).
      const int64_t pad =
          mix_pads[Draw(mix_range_, w[0]) + 1] ^ joined_pads[Draw(joined_range_, w[1]) + 1];
      const auto first = static_cast<uint64_t>(Draw(draw_range_, w[2]));
      const auto mask_long = static_cast<uint64_t>(
          static_cast<int64_t>(keys.mask_long(static_cast<int>(Draw(101, w[3])))));
      uint64_t mask = first + mask_long;
      mask *= static_cast<uint64_t>(Draw(uint64_t{1} << 31, w[4]));
      const int8_t salt = keys.salt_byte(static_cast<int>(Draw(21, w[5]) + 1));
      mask *= static_cast<uint64_t>(static_cast<int64_t>(salt));
      masks[done + k] = pad ^ static_cast<int64_t>(mask);
    }
    for (KeyGroupReader& key : keys_) key.XorInto(masks + done, blocks);
    done += blocks;
  }
}

std::vector<int> BlockMaskMaker::FailedKeyNumbers() const {
  std::vector<int> numbers;
  for (size_t k = 0; k < keys_.size(); ++k) {
    if (keys_[k].failed()) numbers.push_back(key_numbers_[k]);
  }
  return numbers;
}

int64_t EncryptBlocks(const uint8_t* plain, const int64_t* masks, int64_t count, ChaffRule& rule,
                      ChaffWriter& chaff, uint8_t* out) {
  ChaffRule local = rule;  // kept in registers through the loop
  uint8_t* const start = out;
  for (int64_t k = 0; k < count; ++k) {
    const int64_t block = LoadBlock(plain + 8 * k);
    StoreBlock(block ^ masks[k], out);
    out += 8;
    if (local.Next(block)) *out++ = chaff.Next(local.counter());
  }
  rule = local;
  return out - start;
}

int64_t DecryptBlocks(const uint8_t* in, const int64_t* masks, int64_t count, ChaffRule& rule,
                      int64_t& needed, int64_t limit, uint8_t* out, int64_t& in_used) {
  ChaffRule local = rule;
  int64_t need = needed;
  const uint8_t* const start = in;
  int64_t k = 0;
  for (; k < count && need <= limit; ++k) {
    const int64_t block = LoadBlock(in) ^ masks[k];
    StoreBlock(block, out + 8 * k);
    const bool chaff = local.Next(block);
    in += 8 + (chaff ? 1 : 0);
    need += chaff ? 1 : 0;
  }
  rule = local;
  needed = need;
  in_used = in - start;
  return k;
}

ChaffRule::ChaffRule(int64_t divisor, int8_t counter)
    : divisor_(static_cast<uint64_t>(divisor)), counter_(counter) {
  // l = ceil(log2 d); multiplier = floor(2^64 (2^l - d) / d) + 1; quotient shift l - 1.
  int l = 0;
  while ((uint64_t{1} << l) < divisor_) ++l;
  __extension__ using Wide = unsigned __int128;
  const Wide numerator = (static_cast<Wide>((uint64_t{1} << l) - divisor_)) << 64;
  multiplier_ = static_cast<uint64_t>(numerator / divisor_) + 1;
  shift_ = l - 1;
}

}  // namespace corvane
