#pragma once
// Key files that add nothing. A key file's bytes are combined with the blocks 8 at a time: where
// they are zero the block is protected by the password alone, and a file of one repeated value
// adds one fixed group to every block. Such a file (a file of zeros, a sparse file, a few random
// bytes followed by zeros) is accepted as a key, but the user believes a second factor protects
// the file when the password alone opens it; encryption warns about it by the key's colour.
//
// The rule, chosen from measurements on real files (52,661 files of 1 KiB to 64 MiB of this system:
// programs and libraries, Windows DLLs, pictures, PDFs, archives, fonts, tables): a key adds
// nothing when the bytes that differ from its most frequent value number at most 64, or at most
// one in 256 of the file. The real files nearest to it, small DLLs that are 97 % zeros and code
// page tables that are 99 % one value, still differ in 1.2 % of their bytes or more.

#include <array>
#include <cstdint>

#include "jobs/job_host.h"
#include "jobs/messages.h"
#include "runtime/numbered_files.h"

namespace corvane {

// How often each byte value occurs in the bytes counted.
struct ByteCounts {
  std::array<int64_t, 256> of{};
  int64_t total = 0;

  void Add(const uint8_t* bytes, int64_t length) {
    for (int64_t i = 0; i < length; ++i) ++of[bytes[i]];
    total += length;
  }
};

// The rule above, on a key file's counted bytes. No bytes counted: false.
bool KeyAddsNothing(const ByteCounts& counts);

// Reads the key file open under `number` in `files` (the whole file up to 16 MiB, else 16 MiB in
// 256 pieces spread over it), without moving its read position, and applies the rule. A file that
// cannot be read is not judged here (false): the jobs refuse it later with its own message.
bool KeyFileAddsNothing(NumberedFiles& files, int number);

// The warning for a key that adds nothing, by its file number (2 red, 3 green, 4 blue).
const Notice& KeyAddsNothingNotice(int number);

// Posts that warning for each key open in `files` that adds nothing, red first.
void WarnAboutKeysThatAddNothing(NumberedFiles& files, JobHost& host);

}  // namespace corvane
