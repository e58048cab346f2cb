#pragma once
// MD5 message digest (RFC 1321). The context can be copied, so that a chain of fingerprints can
// keep the state of a long common prefix and hash only what follows it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/wipe_memory.h"

namespace corvane {

class Md5 {
 public:
  using Digest = std::array<uint8_t, 16>;

  Md5() = default;
  Md5(const Md5&) = default;
  Md5& operator=(const Md5&) = default;
  // The buffer holds the last bytes fed, a password's among them: wiped with the context.
  ~Md5() { WipeMemory(buffer_.data(), buffer_.size()); }

  void Update(const void* data, size_t length);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digest of everything fed so far; the context itself is left unchanged.
  Digest Final() const;

  static Digest Of(std::string_view bytes) {
    Md5 md5;
    md5.Update(bytes);
    return md5.Final();
  }

 private:
  void Transform(const uint8_t block[64]);

  std::array<uint32_t, 4> state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  uint64_t length_ = 0;  // bytes fed so far
  std::array<uint8_t, 64> buffer_{};
};

// The digest as 32 lowercase hexadecimal digits, high half of each byte first.
void AppendHex(const Md5::Digest& digest, char out[32]);

}  // namespace corvane
