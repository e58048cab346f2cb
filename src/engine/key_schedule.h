#pragma once
// The job key schedule: turns the password and a 64-bit job seed into the key material that the
// block transform consumes, and hides the job seed and the source length in the file header.
// Both sides run it with exactly the same generator draws in the same order; one draw more or
// less on either side makes every later block wrong.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/fingerprint.h"
#include "engine/random_generator.h"
#include "engine/secret.h"

namespace corvane {

class NumberedFiles;

// Asked now and then by the steps whose time grows with the password (a long password takes
// seconds to prepare): true stops the step early, its results are then unusable. An empty query
// never stops.
using StopQuery = std::function<bool()>;

// What key preparation makes from the password alone, without a draw: the password, its length
// and sum of code units, the password chain and the seed mask. Every job with the same password
// makes the same, so a caller that runs many jobs can make it once and hand it to each of them
// (KeySchedule::UsePasswordMaterial, CheckHeader) instead of hashing the chain again for each
// file, a cost that grows with the square of the password's length. Jobs only read it: one made
// beforehand can serve jobs on several threads at once.
class PasswordMaterial {
 public:
  // False when `stop` ended it early; it is then unusable.
  bool Prepare(TextView password, const StopQuery& stop = {});

  TextView password() const { return password_.view(); }
  int64_t password_length() const { return static_cast<int64_t>(password_.size()); }
  int64_t password_sum() const { return password_sum_; }
  const std::string& password_chain() const { return password_chain_; }
  int64_t seed_mask() const { return seed_mask_; }

 private:
  friend class KeySchedule;

  SecretText password_;
  SecretBytes password_utf8_;
  int64_t password_sum_ = 0;
  std::string password_chain_;
  int64_t seed_mask_ = 0;
};

class KeySchedule {
 public:
  static constexpr int kSaltCount = 21;
  static constexpr int kMaskLongCount = 100;
  static constexpr int64_t kSaltChainLength = 32 * kSaltCount;  // 672 hexadecimal digits

  // Password material: sum of code units, the password chain and the seed mask. No draws.
  // False when `stop` ended it early.
  bool PreparePassword(TextView password, const StopQuery& stop = {});
  // The same from material made beforehand (a copy: the job wipes its own password when the job
  // key is expanded, not the shared one).
  void UsePasswordMaterial(const PasswordMaterial& material);
  // Pivot byte and filler count from the noise bytes at the start of the file (entry 1 first).
  // No draws.
  void ReadNoiseValues(std::span<const int8_t> noise_bytes);
  // Reseeds `generator` with the job seed and derives salt, mix value, mix words and mask longs,
  // then moves the generator on past the password-dependent draw count. The password itself is
  // needed no more and is wiped: only material derived from it stays. False when `stop` ended it
  // early.
  bool ExpandJobKey(int64_t job_seed, RandomGenerator& generator, const StopQuery& stop = {});
  // The two header masks, each drawn at the moment it is called (count first).
  int64_t NextCountMask(RandomGenerator& generator);
  int64_t NextTailMask(RandomGenerator& generator);
  // The joined words that the second half of each block pad comes from. No draws.
  void BuildJoinedWords();

  int64_t password_length() const { return password_length_; }
  int64_t password_sum() const { return material_.password_sum(); }
  const std::string& password_chain() const { return material_.password_chain(); }
  // Byte k (1-based) of the password chain: the number written by its digits 2k-1 and 2k.
  uint8_t PasswordChainByte(int64_t k) const;
  int64_t password_chain_byte_count() const {
    return static_cast<int64_t>(material_.password_chain_.size()) / 2;
  }
  int64_t seed_mask() const { return material_.seed_mask(); }
  int8_t pivot_byte() const { return pivot_byte_; }
  int64_t filler_count() const { return filler_count_; }
  int64_t job_seed() const { return job_seed_; }
  int8_t salt_byte(int index) const { return salt_bytes_[index]; }  // 1..21
  const std::string& salt_chain() const { return salt_chain_; }
  int64_t mix_value() const { return mix_value_; }
  const std::string& mix_chain() const { return mix_chain_; }
  const std::vector<int16_t>& mix_words() const { return mix_words_; }
  int32_t mask_long(int index) const { return mask_longs_[index]; }  // 0..100
  int64_t draw_count() const { return draw_count_; }
  const std::string& joined_chain() const { return joined_chain_; }
  const std::vector<int16_t>& joined_words() const { return joined_words_; }

  // Words of a chain: odd entries hold the signed bytes written by the chain's digit pairs, the
  // first ten pairs are copied again past the end so that an 8-entry window starting anywhere in
  // 1..L+1 stays inside the table.
  static std::vector<int16_t> BuildWords(const std::string& chain);

 private:
  PasswordMaterial material_;
  int64_t password_length_ = 0;  // kept when the password is wiped
  int8_t pivot_byte_ = 0;
  int64_t filler_count_ = 1;
  int64_t job_seed_ = 0;
  std::array<int8_t, kSaltCount + 1> salt_bytes_{};
  std::string salt_chain_;
  int64_t mix_value_ = 0;
  std::string mix_chain_;
  std::vector<int16_t> mix_words_;
  std::array<int32_t, kMaskLongCount + 1> mask_longs_{};
  int64_t draw_count_ = 0;
  std::string joined_chain_;
  std::vector<int16_t> joined_words_;
};

// The header of an encrypted file, read and checked against a password.
struct HeaderCheck {
  bool accepted = false;
  bool stopped = false;       // the stop query ended the check early (not accepted then)
  int64_t quad_count = 0;     // whole 8-byte blocks of the source
  int64_t tail_count = 0;     // bytes after the last whole block, 0..7
  int64_t header_length = 0;  // bytes read: noise, filler and the three fields
};

// Reads the header of the file open under `number` from its first byte, rebuilding the key
// material into `keys`. Accepted only when the tail count is 0..7 and the block count is not
// negative, its 8-fold does not wrap, and it is at most 20 times the file length. When accepted
// the file is positioned at the first body block and the joined words are built.
HeaderCheck CheckHeader(NumberedFiles& files, int number, TextView password,
                        RandomGenerator& generator, KeySchedule& keys, const StopQuery& stop = {});
// The same with the password's material made beforehand.
HeaderCheck CheckHeader(NumberedFiles& files, int number, const PasswordMaterial& password,
                        RandomGenerator& generator, KeySchedule& keys, const StopQuery& stop = {});

// The plausibility rule alone, on values already unmasked.
bool HeaderIsPlausible(int64_t quad_count, int64_t tail_count, int64_t file_length);

}  // namespace corvane
