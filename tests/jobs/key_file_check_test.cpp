// Key files that add nothing: a file of zeros, a sparse file, a few random bytes followed by zeros
// or a file of one repeated value is warned about; a random file, and no real file of the test
// data (the corpus, the reference files and their keys), is.
#include "jobs/key_file_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "jobs/key_numbers.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

bool Judged(const std::string& path) {
  NumberedFiles files;
  EXPECT_TRUE(files.OpenForReading(kRedKeyNumber, path)) << path;
  return KeyFileAddsNothing(files, kRedKeyNumber);
}

TEST(KeyFileCheck, KeysThatAddNothingAreTold) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    bool adds_nothing;
  } rows[] = {
      {"zeros", std::string(1024, '\0'), true},
      {"one value", std::string(4096, '\xFF'), true},
      {"16 random bytes then zeros", RandomBytes(16, 1) + std::string(1008, '\0'), true},
      {"64 random bytes in 1 MiB of zeros",
       std::string(500000, '\0') + RandomBytes(64, 2) + std::string(548512, '\0'), true},
      {"one byte in 256 differs",
       [] {
         std::string bytes(8192, 'a');
         for (size_t i = 0; i < bytes.size(); i += 256) bytes[i] = 'b';
         return bytes;
       }(),
       true},
      // Just past the rule: 65 bytes that differ, and one byte in 128 (and more than 64).
      {"65 non-zero bytes then zeros",
       [] {
         std::string bytes(16000, '\0');
         for (size_t i = 0; i < 65; ++i) bytes[i] = static_cast<char>(i + 1);
         return bytes;
       }(),
       false},
      {"one byte in 128 differs",
       [] {
         std::string bytes(16384, 'a');
         for (size_t i = 0; i < bytes.size(); i += 128) bytes[i] = 'b';
         return bytes;
       }(),
       false},
      {"random", RandomBytes(1024, 4), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(dir / "key", row.bytes);
    EXPECT_EQ(Judged(dir / "key"), row.adds_nothing);
  }
  // A sparse file of 1 MiB, and one of 40 MiB that is read in pieces.
  for (const std::uintmax_t size : {std::uintmax_t{1} << 20, std::uintmax_t{40} << 20}) {
    SCOPED_TRACE(size);
    WriteFileBytes(dir / "sparse", "");
    std::filesystem::resize_file(dir / "sparse", size);
    EXPECT_TRUE(Judged(dir / "sparse"));
  }
}

TEST(KeyFileCheck, RealFilesAreNeverTold) {
  int judged = 0;
  for (const std::string& root : {std::string(CORVANE_CORPUS_DIR), testing::GoldenDir()}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      // Files under 1024 bytes are refused as keys before this rule.
      if (!entry.is_regular_file() || entry.file_size() < 1024) continue;
      SCOPED_TRACE(entry.path().string());
      EXPECT_FALSE(Judged(entry.path().string()));
      ++judged;
    }
  }
  EXPECT_GT(judged, 0);
}

TEST(KeyFileCheck, WarningNamesTheColour) {
  EXPECT_EQ(KeyAddsNothingNotice(kRedKeyNumber).english,
            "DANGER : Red key adds little or nothing (its bytes are all or nearly all the same) !");
  EXPECT_EQ(KeyAddsNothingNotice(kGreenKeyNumber).french,
            "DANGER : Clé verte sans effet ou presque (ses octets sont tous ou presque tous "
            "identiques) !");
  EXPECT_EQ(
      KeyAddsNothingNotice(kBlueKeyNumber).english,
      "DANGER : Blue key adds little or nothing (its bytes are all or nearly all the same) !");
}

}  // namespace
}  // namespace corvane
