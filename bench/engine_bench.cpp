// Engine benchmarks: generator draws, MD5 throughput, key preparation by password length and the
// block transform with and without key files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/key_schedule.h"
#include "engine/md5.h"
#include "engine/random_generator.h"
#include "engine/transform.h"
#include "runtime/numbered_files.h"

namespace corvane {
namespace {

void BM_GeneratorDraws(benchmark::State& state) {
  RandomGenerator generator;
  generator.SeedRandom(12345);
  for (auto _ : state) {
    for (int k = 0; k < 1024; ++k) benchmark::DoNotOptimize(generator.Random(2147483647));
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_GeneratorDraws);

void BM_GeneratorStepMany(benchmark::State& state) {
  RandomGenerator generator;
  generator.SeedRandom(12345);
  std::vector<uint32_t> words(3072);
  for (auto _ : state) {
    generator.StepMany(words.data(), static_cast<int64_t>(words.size()));
    benchmark::DoNotOptimize(words.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}
BENCHMARK(BM_GeneratorStepMany);

void BM_Md5(benchmark::State& state) {
  const std::string data(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(Md5::Of(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Md5)->Arg(64)->Arg(1 << 20);

Text PasswordOf(int64_t length) {
  Text password;
  for (int64_t i = 0; i < length; ++i) password.push_back(static_cast<char16_t>(u'a' + i % 26));
  return password;
}

// Everything a job does with the password before its first block.
void BM_KeyPreparation(benchmark::State& state) {
  const Text password = PasswordOf(state.range(0));
  RandomGenerator generator;
  for (auto _ : state) {
    KeySchedule keys;
    keys.PreparePassword(password);
    std::vector<int8_t> noise(static_cast<size_t>(keys.password_sum()), 17);
    keys.ReadNoiseValues(noise);
    keys.ExpandJobKey(0x1234567, generator);
    benchmark::DoNotOptimize(keys.NextCountMask(generator));
    benchmark::DoNotOptimize(keys.NextTailMask(generator));
    keys.BuildJoinedWords();
    benchmark::DoNotOptimize(keys.joined_words().data());
  }
  state.SetLabel(std::to_string(state.range(0)) + " characters");
}
BENCHMARK(BM_KeyPreparation)->Arg(8)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Key files of 1 MiB in a temporary folder, open under numbers 2, 3 and 4.
class KeyFiles {
 public:
  explicit KeyFiles(int count) {
    char pattern[] = "/tmp/corvane-bench-XXXXXX";
    folder_ = mkdtemp(pattern);
    for (int i = 0; i < count; ++i) {
      const std::string path = folder_ + "/key" + std::to_string(i);
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::vector<unsigned char> bytes(1 << 20);
      for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<unsigned char>(b * 131 + i);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
      files.OpenForReading(kRedKeyNumber + i, path);
      paths_.push_back(path);
    }
  }
  ~KeyFiles() {
    for (int n = 0; n < 5; ++n) files.CloseNumber(n);
    for (const auto& p : paths_) ::unlink(p.c_str());
    ::rmdir(folder_.c_str());
  }
  NumberedFiles files;

 private:
  std::string folder_;
  std::vector<std::string> paths_;
};

void BM_BlockTransformScalar(benchmark::State& state) {
  KeyFiles key_files(static_cast<int>(state.range(0)));
  RandomGenerator generator;
  KeySchedule keys;
  keys.PreparePassword(u"benchmark");
  std::vector<int8_t> noise(static_cast<size_t>(keys.password_sum()), 5);
  keys.ReadNoiseValues(noise);
  keys.ExpandJobKey(42, generator);
  keys.NextCountMask(generator);
  keys.NextTailMask(generator);
  keys.BuildJoinedWords();
  BlockTransform transform(keys, generator);
  transform.StartBlockLoop(17);
  transform.SetChaffSource(noise);
  transform.SetUpKeyStreams(key_files.files, 9, 17);
  constexpr int kBlocks = 1 << 16;
  std::vector<int64_t> blocks(kBlocks);
  for (int k = 0; k < kBlocks; ++k) blocks[k] = k * 0x9E3779B97F4A7C15LL;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int k = 0; k < kBlocks; ++k) {
      const auto e = transform.EncryptBlock(blocks[k]);
      sum ^= e.cipher + e.has_chaff;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kBlocks * 8);
  state.SetLabel(std::to_string(state.range(0)) + " key files");
}
BENCHMARK(BM_BlockTransformScalar)->Arg(0)->Arg(3);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
