// Engine benchmarks: generator draws, MD5 throughput, key preparation by password length, the
// writer's noise, and the block transform with and without key files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/block_masks.h"
#include "engine/file_format.h"
#include "engine/key_schedule.h"
#include "engine/md5.h"
#include "engine/random_generator.h"
#include "engine/transform.h"
#include "jobs/key_numbers.h"
#include "jobs/random_table.h"
#include "runtime/numbered_files.h"
#include "runtime/platform_clock.h"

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

// Everything a job does with the password before its first block; with arg 1, the password's
// material is made once beforehand and taken by each job, as jobs that share it do.
void BM_KeyPreparation(benchmark::State& state) {
  const Text password = PasswordOf(state.range(0));
  const bool shared = state.range(1) == 1;
  PasswordMaterial material;
  material.Prepare(password);
  RandomGenerator generator;
  for (auto _ : state) {
    KeySchedule keys;
    if (shared) {
      keys.UsePasswordMaterial(material);
    } else {
      keys.PreparePassword(password);
    }
    std::vector<int8_t> noise(static_cast<size_t>(keys.password_sum()), 17);
    keys.ReadNoiseValues(noise);
    keys.ExpandJobKey(0x1234567, generator);
    benchmark::DoNotOptimize(keys.NextCountMask(generator));
    benchmark::DoNotOptimize(keys.NextTailMask(generator));
    keys.BuildJoinedWords();
    benchmark::DoNotOptimize(keys.joined_words().data());
  }
  state.SetLabel(std::to_string(state.range(0)) + " characters" +
                 (shared ? ", shared material" : ""));
}
BENCHMARK(BM_KeyPreparation)->ArgsProduct({{8, 100, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);

// The seed table, built once per run of jobs (1001 seeds of 101 to 301 rounds of seven draws).
void BM_RandomTableBuild(benchmark::State& state) {
  RandomGenerator generator;
  generator.SeedRandom(5);
  for (auto _ : state) benchmark::DoNotOptimize(RandomTable::Build(generator));
}
BENCHMARK(BM_RandomTableBuild)->Unit(benchmark::kMillisecond);

// The writer's noise, 16 KiB (an average trailer): the recipe one byte at a time (arg 0), in
// batches with the rounds folded 16 at a time (arg 1, AVX-512 where the processor has it), and in
// batches with the plain fold (arg 2), with the tick count of the platform.
void BM_Noise(benchmark::State& state) {
  KeySchedule keys;
  keys.PreparePassword(u"noise benchmark");
  RandomGenerator generator;
  generator.SeedRandom(99);
  NoiseMaker maker(keys, generator, TickCount32, state.range(0) == 1);
  std::vector<int8_t> bytes(16384);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      for (auto& byte : bytes) byte = maker.Next();
    } else {
      maker.Fill(bytes);
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetLabel(state.range(0) == 0   ? "one at a time"
                 : state.range(0) == 1 ? "batches, vector fold"
                                       : "batches, plain fold");
}
BENCHMARK(BM_Noise)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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
    keys = std::make_unique<NumberedKeys>(files);
  }
  ~KeyFiles() {
    for (int n = 0; n < 5; ++n) files.CloseNumber(n);
    for (const auto& p : paths_) ::unlink(p.c_str());
    ::rmdir(folder_.c_str());
  }
  NumberedFiles files;
  std::unique_ptr<NumberedKeys> keys;

 private:
  std::string folder_;
  std::vector<std::string> paths_;
};

// Key material of a 9-character password, ready for its first block.
struct PreparedKeys {
  PreparedKeys() {
    keys.PreparePassword(u"benchmark");
    noise.assign(static_cast<size_t>(keys.password_sum()), 5);
    keys.ReadNoiseValues(noise);
    keys.ExpandJobKey(42, generator);
    keys.NextCountMask(generator);
    keys.NextTailMask(generator);
    keys.BuildJoinedWords();
  }
  RandomGenerator generator;
  KeySchedule keys;
  std::vector<int8_t> noise;
};

constexpr int64_t kBenchBlocks = 1 << 16;

std::vector<uint8_t> PlainBytes() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kBenchBlocks * 8));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  return bytes;
}

// The reference transform, one block at a time (BlockTransform::EncryptBlock).
void BM_BlockTransformReference(benchmark::State& state) {
  KeyFiles key_files(static_cast<int>(state.range(0)));
  PreparedKeys prepared;
  BlockTransform transform(prepared.keys, prepared.generator);
  transform.StartBlockLoop(17);
  transform.SetChaffSource(prepared.noise);
  transform.SetUpKeyStreams(key_files.keys->sources(), 9, 17);
  const std::vector<uint8_t> plain = PlainBytes();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int64_t k = 0; k < kBenchBlocks; ++k) {
      const auto e = transform.EncryptBlock(LoadBlock(plain.data() + 8 * k));
      sum ^= e.cipher + e.has_chaff;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kBenchBlocks * 8);
  state.SetLabel(std::to_string(state.range(0)) + " key files");
}
BENCHMARK(BM_BlockTransformReference)->Arg(0)->Arg(3);

// The batch form on one core: masks made with BlockMaskMaker, then XOR and chaff
// (EncryptBlocks), in turn on the same thread.
void BM_BlockTransformBatch(benchmark::State& state) {
  KeyFiles key_files(static_cast<int>(state.range(0)));
  PreparedKeys prepared;
  BlockTransform transform(prepared.keys, prepared.generator);
  transform.StartBlockLoop(17);
  transform.SetChaffSource(prepared.noise);
  transform.SetUpKeyStreams(key_files.keys->sources(), 9, 17);
  BlockMaskMaker maker(transform, prepared.generator);
  ChaffRule rule(transform.selector_divisor(), transform.chaff_counter());
  ChaffWriter chaff{transform.chaff_source(), 1};
  const std::vector<uint8_t> plain = PlainBytes();
  std::vector<int64_t> masks(static_cast<size_t>(kBenchBlocks));
  std::vector<uint8_t> out(plain.size() * 9 / 8 + 8);
  for (auto _ : state) {
    maker.Fill(masks.data(), kBenchBlocks);
    benchmark::DoNotOptimize(
        EncryptBlocks(plain.data(), masks.data(), kBenchBlocks, rule, chaff, out.data()));
  }
  state.SetBytesProcessed(state.iterations() * kBenchBlocks * 8);
  state.SetLabel(std::to_string(state.range(0)) + " key files, one core");
}
BENCHMARK(BM_BlockTransformBatch)->Arg(0)->Arg(3);

// The parts of the batch form alone: the masks, and the XOR with the chaff rule.
void BM_BlockMasks(benchmark::State& state) {
  KeyFiles key_files(static_cast<int>(state.range(0)));
  PreparedKeys prepared;
  BlockTransform transform(prepared.keys, prepared.generator);
  transform.StartBlockLoop(17);
  transform.SetUpKeyStreams(key_files.keys->sources(), 9, 17);
  BlockMaskMaker maker(transform, prepared.generator);
  std::vector<int64_t> masks(static_cast<size_t>(kBenchBlocks));
  for (auto _ : state) {
    maker.Fill(masks.data(), kBenchBlocks);
    benchmark::DoNotOptimize(masks.data());
  }
  state.SetBytesProcessed(state.iterations() * kBenchBlocks * 8);
  state.SetLabel(std::to_string(state.range(0)) + " key files");
}
BENCHMARK(BM_BlockMasks)->Arg(0)->Arg(3);

void BM_EncryptBlocksKernel(benchmark::State& state) {
  PreparedKeys prepared;
  BlockTransform transform(prepared.keys, prepared.generator);
  transform.StartBlockLoop(17);
  transform.SetChaffSource(prepared.noise);
  ChaffRule rule(transform.selector_divisor(), transform.chaff_counter());
  ChaffWriter chaff{transform.chaff_source(), 1};
  const std::vector<uint8_t> plain = PlainBytes();
  std::vector<int64_t> masks(static_cast<size_t>(kBenchBlocks), 0x5555);
  std::vector<uint8_t> out(plain.size() * 9 / 8 + 8);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        EncryptBlocks(plain.data(), masks.data(), kBenchBlocks, rule, chaff, out.data()));
  }
  state.SetBytesProcessed(state.iterations() * kBenchBlocks * 8);
}
BENCHMARK(BM_EncryptBlocksKernel);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
