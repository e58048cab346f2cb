// The check of restored files made on a file on disk: its first bytes read back and judged
// against its name, as decryptions once did after their end. Prints "plausible" or
// "implausible". tools/content_check_corpus.sh compares this verdict with the warning that a
// decryption gives from the bytes it restores, which must be the same.
//
//   content_check_file FILE
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "jobs/content_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: content_check_file FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  if (!in) {
    std::fprintf(stderr, "content_check_file: cannot read %s\n", argv[1]);
    return 1;
  }
  const auto size = static_cast<int64_t>(in.tellg());
  std::vector<uint8_t> head(
      static_cast<size_t>(std::min<int64_t>(size, corvane::kContentSampleBytes)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  const bool plausible =
      corvane::CheckContent(argv[1], head, size) == corvane::ContentVerdict::kPlausible;
  std::puts(plausible ? "plausible" : "implausible");
  return 0;
}
