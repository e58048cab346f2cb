// Replays every input kept under tests/corpus/ for one fuzz target through that target, so that a
// crash found once by fuzzing stays fixed in every build, fuzzing or not. The decryption target
// also replays the golden files behind their case's byte, the seeds the fuzzer starts from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/golden.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace corvane {
namespace {

void Replay(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(CorpusReplay, EveryKeptInputRunsCleanly) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(CORVANE_CORPUS)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
      inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    Replay(testing::ReadFileBytes(path.string()));
  }
  RecordProperty("inputs", static_cast<int>(inputs.size()));
  std::printf("replayed %zu inputs of %s\n", inputs.size(), CORVANE_CORPUS);
  EXPECT_FALSE(inputs.empty());
}

#ifdef CORVANE_REPLAY_GOLDEN_SEEDS
TEST(CorpusReplay, GoldenSeedsRunCleanly) {
  const auto cases = testing::LoadGoldenCases();
  ASSERT_FALSE(cases.empty());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Replay(std::string(1, static_cast<char>(i)) + testing::ReadFileBytes(cases[i].cv3));
  }
}
#endif

}  // namespace
}  // namespace corvane
