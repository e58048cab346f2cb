/*
 * Judges whether an open key file is almost all one byte value. KeyFileAddsNothing counts byte
 * values through a positioned reader, over the whole file or over spread samples. KeyAddsNothing
 * applies the threshold to those counts, and WarnAboutKeysThatAddNothing posts the colour's notice
 * for each open key that meets it.
 */
#include "jobs/key_file_check.h"

#include <algorithm>
#include <vector>

#include "jobs/key_numbers.h"
#include "runtime/positioned_reader.h"

namespace corvane {

bool KeyAddsNothing(const ByteCounts& counts) {
  if (counts.total == 0) return false;
  // The count of the most frequent value is the filler, and every other byte counts as differing.
  // For example, 10,000 bytes with 9,970 zeros leave 30 others, which is at most 64, so the key
  // adds nothing; 1,000,000 bytes with 3,000 others also add nothing, since 3,000 × 256 = 768,000
  // ≤ 1,000,000.
  const int64_t filler = *std::max_element(counts.of.begin(), counts.of.end());
  const int64_t other = counts.total - filler;
  constexpr int64_t kFewBytes = 64;
  constexpr int64_t kSmallShare = 256;  // one byte in 256
  return other <= kFewBytes || other * kSmallShare <= counts.total;
}

bool KeyFileAddsNothing(NumberedFiles& files, int number) {
  constexpr int64_t kWholeUpTo = 16 << 20;
  constexpr int64_t kPieces = 256;
  constexpr int64_t kPieceBytes = kWholeUpTo / kPieces;
  const int64_t length = files.LengthOf(number);
  if (length <= 0) return false;
  PositionedReader reader = files.ReaderOf(number);
  // The buffer holds at most one 64 KiB piece, and less for a smaller file.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(length, kPieceBytes)));
  ByteCounts counts;
  // Reads `size` bytes from `position`; false when the file cannot give them.
  const auto count = [&](int64_t position, int64_t size) {
    while (size > 0) {
      const int64_t want = std::min(size, static_cast<int64_t>(buffer.size()));
      const int64_t got = reader.ReadAt(position, buffer.data(), want);
      // A failed or empty read abandons the judgement, and the caller then returns false.
      if (got <= 0) return false;
      counts.Add(buffer.data(), got);
      position += got;
      size -= got;
    }
    return true;
  };
  if (length <= kWholeUpTo) {
    if (!count(0, length)) return false;
  } else {
    for (int64_t piece = 0; piece < kPieces; ++piece) {
      // Pieces start evenly from 0 onwards, and integer division keeps the last piece's end at or
      // before the file's end.
      const int64_t position = (length - kPieceBytes) / (kPieces - 1) * piece;
      if (!count(position, kPieceBytes)) return false;
    }
  }
  return KeyAddsNothing(counts);
}

const Notice& KeyAddsNothingNotice(int number) {
  if (number == kGreenKeyNumber) return messages::kGreenKeyAddsNothing;
  if (number == kBlueKeyNumber) return messages::kBlueKeyAddsNothing;
  return messages::kRedKeyAddsNothing;
}

void WarnAboutKeysThatAddNothing(NumberedFiles& files, JobHost& host) {
  for (const int number : {kRedKeyNumber, kGreenKeyNumber, kBlueKeyNumber}) {
    if (files.IsOpenNumber(number) && KeyFileAddsNothing(files, number)) {
      const Notice& notice = KeyAddsNothingNotice(number);
      host.PostNotice(notice.french, notice.english);
    }
  }
}

}  // namespace corvane
