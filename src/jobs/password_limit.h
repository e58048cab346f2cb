#pragma once
// The largest password the jobs serve. Key preparation hashes the password once in every round of
// two chains that have as many rounds as the password has UTF-16 units, so its work grows with
// units × UTF-8 bytes (the format fixes this); and every encrypted file begins with as many noise
// bytes as the sum of the password's units, each made from hundreds of draws. Past these limits a
// job would take minutes, or write a header of gigabytes before the first block: the front ends
// refuse such a password before any work, and the jobs refuse it too.
//
// A new file is held to the tight limits. Decryption skips the noise and allows a key preparation
// 64 times longer, so that files made earlier with a long password (a password file of tens of
// kilobytes, say) still open; key preparation can be stopped at any moment meanwhile.
//
// Measured on a 2-core VM: 8192 ASCII characters prepare in about 1 s, 65,536 in about 25 to 60 s;
// a sum of 2^24 makes 16 MiB of noise in about 6 s.

#include <cstdint>

#include "engine/fingerprint.h"

namespace corvane {

inline constexpr int64_t kMaxPasswordWork = int64_t{1} << 26;  // units × bytes: 8192 ASCII
inline constexpr int64_t kMaxPasswordWorkToDecrypt = int64_t{1} << 32;  // 65,536 ASCII
inline constexpr int64_t kMaxPasswordSum = int64_t{1} << 24;  // noise bytes per file: 16 MiB

// Whether key preparation's work (units × UTF-8 bytes) is at most `limit`. Computed on the units,
// without a copy of the password.
inline bool PasswordWorkAtMost(TextView password, int64_t limit) {
  int64_t bytes = 0;
  for (const char16_t unit : password) {
    // A surrogate pair is 4 bytes in UTF-8: 2 for each half.
    bytes += unit < 0x80 ? 1 : unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF) ? 2 : 3;
  }
  const auto units = static_cast<int64_t>(password.size());
  return units == 0 || bytes <= limit / units;
}

// Encryption makes the key and the noise: units × bytes at most kMaxPasswordWork and the sum of
// the units at most kMaxPasswordSum.
inline bool PasswordFitsEncryption(TextView password) {
  int64_t sum = 0;
  for (const char16_t unit : password) sum += unit;
  return sum <= kMaxPasswordSum && PasswordWorkAtMost(password, kMaxPasswordWork);
}

// Decryption (and the password check) seeks past the noise, so files made with a larger sum still
// open, and allows the longer key preparation of files made before these limits existed.
inline bool PasswordFitsDecryption(TextView password) {
  return PasswordWorkAtMost(password, kMaxPasswordWorkToDecrypt);
}

}  // namespace corvane
