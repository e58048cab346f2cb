// The block loops with masks made ahead against the plain loop over BlockTransform: the same bytes
// out, the same generator state and key-file positions after, the same calls on the front end (the
// refresh cadence), whatever the engine level, the key files, the source size around chunk, batch
// and ring boundaries, a stop at a refresh or a short encrypted file.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "engine/block_masks.h"
#include "engine/mask_pipeline.h"
#include "engine/transform.h"
#include "jobs/decryption_job.h"
#include "jobs/encryption_job.h"
#include "jobs/key_numbers.h"
#include "support/fake_job_host.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::FakeJobHost;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// ChaffRule::Remainder must equal the C++ remainder, which truncates toward zero, for every engine
// level's divisor. This covers extremes such as INT64_MIN and random values shifted down to every
// magnitude.
TEST(ChaffRule, RemainderTakesTheSignOfTheDividendForEveryDivisor) {
  std::mt19937_64 random(5);
  std::vector<int64_t> values = {0, 1, -1, 127, -128, INT64_MAX, INT64_MIN, INT64_MIN + 1};
  for (int i = 0; i < 2000; ++i) {
    values.push_back(static_cast<int64_t>(random()));
    values.push_back(static_cast<int64_t>(random() >> (i % 64)));
  }
  for (int level = 0; level <= kEngineLevelMax; ++level) {
    // Level 17 gives 128, level 0 gives 145, and each level above 17 lowers the divisor by one.
    const int64_t divisor = 128 - (level - 17);
    const ChaffRule rule(divisor, 0);
    std::vector<int64_t> checked = values;
    // INT64_MAX / divisor - 1 is the largest multiple whose neighbours up to +2, and their
    // negations, still fit in int64_t.
    for (int64_t m : {int64_t{1}, int64_t{7}, INT64_MAX / divisor - 1}) {
      for (int64_t d = -2; d <= 2; ++d) {  // around multiples, up to the largest
        checked.push_back(m * divisor + d);
        checked.push_back(-(m * divisor + d));
      }
    }
    for (int64_t v : checked) ASSERT_EQ(rule.Remainder(v), v % divisor) << v << " % " << divisor;
  }
}

// The kernels test the chaff rule 8 blocks at a time where the processor allows it: they must
// give what the one-by-one rule gives, for every divisor and counter, chaff bytes in any lane,
// counts that are not whole groups, and the length check falling inside a group.
TEST(ChaffKernels, VectorsGiveTheOneByOneResult) {
  if (!ChaffVectorsAvailable()) GTEST_SKIP() << "no AVX-512 on this processor";
  std::mt19937_64 random(9);
  for (int level = 0; level <= kEngineLevelMax; ++level) {
    const int64_t divisor = 128 - (level - 17);
    // Starting counters of -128 and 127 make the counter wrap within the 203 blocks.
    for (int start : {-128, -3, 0, 60, 127}) {
      // Blocks that fire the rule now and then, in every lane: multiples of the divisor plus the
      // counter, of both signs, among random ones.
      const int64_t count = 203;
      std::vector<int64_t> plain(static_cast<size_t>(count)), masks(plain.size());
      int8_t counter = static_cast<int8_t>(start);
      // The local counter is incremented before each block, as the rule does. Picks 0 to 2 then
      // build blocks whose remainder can equal that block's counter, and 203 is not a multiple of
      // 8, so the last vector group is partial.
      for (auto& block : plain) {
        counter = static_cast<int8_t>(counter + 1);
        const auto pick = random() % 6;
        // Shifting right by 8 keeps the multiple far from INT64_MAX, so adding the counter cannot
        // overflow. Dividing and multiplying back rounds the value down to a multiple of the
        // divisor.
        const auto multiple = static_cast<int64_t>(random() >> 8) / divisor * divisor;
        block = pick == 0   ? multiple + counter
                : pick == 1 ? -multiple + counter
                : pick == 2 ? counter
                            : static_cast<int64_t>(random());
      }
      for (auto& mask : masks) mask = static_cast<int64_t>(random());
      std::vector<uint8_t> plain_bytes(plain.size() * 8);
      for (size_t k = 0; k < plain.size(); ++k) StoreBlock(plain[k], plain_bytes.data() + 8 * k);
      const std::vector<int8_t> source = {0, 5, -7, 100};

      // Both paths get equal copies of the rule and the writer (a four-value source with its
      // cursor at 2), so any difference comes from the kernel alone.
      ChaffRule one_rule(divisor, static_cast<int8_t>(start)), wide_rule = one_rule;
      ChaffWriter one_chaff{source, 2}, wide_chaff = one_chaff;
      // Each block yields at most one chaff byte, so 9 bytes per block is always enough room.
      std::vector<uint8_t> one_out(plain.size() * 9), wide_out(one_out.size());
      const int64_t one_length = EncryptBlocks(plain_bytes.data(), masks.data(), count, one_rule,
                                               one_chaff, one_out.data(), false);
      const int64_t wide_length = EncryptBlocks(plain_bytes.data(), masks.data(), count, wide_rule,
                                                wide_chaff, wide_out.data(), true);
      ASSERT_EQ(one_length, wide_length) << "divisor " << divisor << " start " << start;
      // There must be at least one chaff byte, or the chaff lanes would go untested.
      ASSERT_GT(one_length, 8 * count);
      EXPECT_EQ(one_out, wide_out);
      EXPECT_EQ(one_rule.counter(), wide_rule.counter());
      EXPECT_EQ(one_chaff.cursor, wide_chaff.cursor);

      // Back, with the length check stopping at various chaff bytes.
      const int64_t chaff_bytes = one_length - 8 * count;
      // room bounds the chaff bytes the decryption may account for. It is tried at none, half, one
      // short and all, so the stop lands at different lanes.
      for (int64_t room : {int64_t{0}, chaff_bytes / 2, chaff_bytes - 1, chaff_bytes}) {
        ChaffRule one_back(divisor, static_cast<int8_t>(start)), wide_back = one_back;
        std::vector<uint8_t> one_plain(plain_bytes.size()), wide_plain(plain_bytes.size());
        int64_t one_needed = 0, wide_needed = 0, one_used = 0, wide_used = 0;
        std::vector<uint8_t> in(one_out.begin(), one_out.begin() + one_length);
        in.resize(in.size() + 80);
        const int64_t one_done = DecryptBlocks(in.data(), masks.data(), count, one_back, one_needed,
                                               room, one_plain.data(), one_used, false);
        const int64_t wide_done =
            DecryptBlocks(in.data(), masks.data(), count, wide_back, wide_needed, room,
                          wide_plain.data(), wide_used, true);
        ASSERT_EQ(one_done, wide_done) << "divisor " << divisor << " room " << room;
        EXPECT_EQ(one_needed, wide_needed);
        EXPECT_EQ(one_used, wide_used);
        EXPECT_EQ(one_back.counter(), wide_back.counter());
        EXPECT_EQ(one_plain, wide_plain);
        // Only with room for every chaff byte must the whole plaintext come back.
        if (room == chaff_bytes) {
          EXPECT_EQ(one_plain, plain_bytes);
        }
      }
    }
  }
}

// Key material and open key files for the block-level comparisons.
class MaskFixture : public ::testing::Test {
 protected:
  // Same schedule order as the transform fixture. Each key file gets pattern bytes seeded by seed
  // + k and is opened at kRedKeyNumber + k, so an empty size list opens no key files.
  void Prepare(const char16_t* password, int64_t seed, const std::vector<size_t>& key_sizes) {
    keys_.PreparePassword(password);
    noise_.assign(static_cast<size_t>(keys_.password_sum()), 0);
    for (size_t i = 0; i < noise_.size(); ++i) noise_[i] = static_cast<int8_t>(i * 37 + 11);
    keys_.ReadNoiseValues(noise_);
    keys_.ExpandJobKey(seed, generator_);
    keys_.NextCountMask(generator_);
    keys_.NextTailMask(generator_);
    keys_.BuildJoinedWords();
    for (size_t k = 0; k < key_sizes.size(); ++k) {
      const std::string path = dir_ / ("key" + std::to_string(k));
      WriteFileBytes(path, testing::PatternBytes(key_sizes[k], static_cast<unsigned>(seed + k)));
      ASSERT_TRUE(files_.OpenForReading(kRedKeyNumber + static_cast<int>(k), path));
    }
  }

  // Read positions of all three key numbers, used to prove both loops consumed the same key bytes.
  std::vector<int64_t> KeyPositions() const {
    std::vector<int64_t> positions;
    for (int n = kRedKeyNumber; n <= kBlueKeyNumber; ++n) positions.push_back(files_.PositionOf(n));
    return positions;
  }

  TempDir dir_;
  NumberedFiles files_;
  KeySchedule keys_;
  RandomGenerator generator_;
  std::vector<int8_t> noise_;
};

void ExpectSameGenerator(const RandomGenerator& a, const RandomGenerator& b) {
  EXPECT_EQ(a.index_i(), b.index_i());
  EXPECT_EQ(a.table_a(), b.table_a());
  EXPECT_EQ(a.table_b(), b.table_b());
}

// Plaintext blocks: pseudo-random ones, with stretches that match the chaff counter so that chaff
// bytes come often and fall at every kind of boundary.
std::vector<int64_t> PlainBlocks(int64_t count, int level, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<int64_t> blocks(static_cast<size_t>(count));
  int8_t counter = static_cast<int8_t>(level - 17);
  for (int64_t k = 0; k < count; ++k) {
    counter = static_cast<int8_t>(counter + 1);
    // A positive counter is required: counter plus a positive multiple of the divisor has
    // remainder counter only when counter is positive.
    const bool match = (k / 50) % 3 == 1 && counter > 0 && random() % 2 == 0;
    blocks[static_cast<size_t>(k)] =
        match ? counter + (128 - (level - 17)) * static_cast<int64_t>(random() % 1000)
              : static_cast<int64_t>(random());
  }
  return blocks;
}

struct MaskCase {
  int level;
  std::vector<size_t> key_sizes;
  int64_t blocks;
  MaskPipeline::Options options;
};

TEST_F(MaskFixture, BatchesGiveTheReferenceBytesStateAndPositions) {
  const MaskPipeline::Options threaded{7, 3, 0};            // a small ring, on a thread
  const MaskPipeline::Options inline_ring{64, 2, 1 << 30};  // on the caller's thread
  const MaskPipeline::Options standard;
  const MaskPipeline::Options plain_forms{7, 3, 0, false};  // no vector instructions
  // Key sizes that are not powers of two, and block counts that are not multiples of the batch
  // size, put the ends of batches and key-file reads at odd places.
  const std::vector<MaskCase> cases = {
      {0, {}, 1000, threaded},
      {17, {1024}, 1000, threaded},
      {63, {1024, 1031}, 999, inline_ring},
      {5, {1031, 1024, 4099}, 1001, threaded},
      {63, {1024, 1024, 1024}, 21, threaded},
      {17, {600000, 1030, 2055}, 80001, standard},
      {40, {(5 << 20) + 3, 1024}, 700000, standard},  // reads past one buffer, then wraps
      {0, {1024, 1024, 1024}, 70000, standard},
      {17, {}, 1003, plain_forms},
      {63, {1031, 1024, 4099}, 5001, plain_forms},
  };
  int64_t seed = 11;
  for (const MaskCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " keys " +
                 std::to_string(c.key_sizes.size()) + " blocks " + std::to_string(c.blocks));
    // Numbers 0 to 4 are closed so that each case's Prepare reopens its key files without
    // leftovers from the previous case.
    for (int n = 0; n < 5; ++n) files_.CloseNumber(n);
    Prepare(u"batch password", seed++, c.key_sizes);
    // Both transforms read the same open key files. The position check after the fast run passes
    // only if setting up the key streams places each file at the same starts again.
    const NumberedKeys key_files(files_);
    const std::vector<int64_t> plain = PlainBlocks(c.blocks, c.level, static_cast<unsigned>(seed));
    RandomGenerator reference_generator = generator_;
    RandomGenerator fast_generator = generator_;

    // The reference: one block at a time.
    BlockTransform reference(keys_, reference_generator);
    reference.StartBlockLoop(c.level);
    reference.SetChaffSource(noise_);
    // 14 is the length of "batch password" in units.
    reference.SetUpKeyStreams(key_files.sources(), 14, c.level);
    std::string expected;
    std::vector<int64_t> expected_plain;
    for (int64_t block : plain) {
      // Reference bytes are each cipher block as StoreBlock writes it, followed by its chaff byte
      // when there is one.
      const auto e = reference.EncryptBlock(block);
      uint8_t bytes[8];
      StoreBlock(e.cipher, bytes);
      expected.append(reinterpret_cast<const char*>(bytes), 8);
      if (e.has_chaff) expected.push_back(static_cast<char>(e.chaff_byte));
    }
    const std::vector<int64_t> expected_positions = KeyPositions();

    // Batches, consumed in pieces of changing sizes.
    BlockTransform fast(keys_, fast_generator);
    fast.StartBlockLoop(c.level);
    fast.SetChaffSource(noise_);
    fast.SetUpKeyStreams(key_files.sources(), 14, c.level);
    // The pipeline makes masks ahead for c.blocks blocks and hands them out in batches starting at
    // first_block. An empty batch ends the loop.
    MaskPipeline masks(fast, fast_generator, c.blocks, c.options);
    // The rule and the writer start from the transform's state after StartBlockLoop and
    // SetChaffSource, so the kernels continue exactly where the reference began.
    ChaffRule rule(fast.selector_divisor(), fast.chaff_counter());
    ChaffWriter chaff{fast.chaff_source(), fast.chaff_cursor()};
    std::vector<uint8_t> plain_bytes(plain.size() * 8);
    for (size_t k = 0; k < plain.size(); ++k) StoreBlock(plain[k], plain_bytes.data() + 8 * k);
    std::vector<uint8_t> out(plain.size() * 9);
    int64_t out_length = 0;
    // The piece size runs 1, 6, 31, 59, 5… and stays within 1..97. It splits batches at changing
    // points, which tests that rule and writer state carries over between calls.
    int64_t piece = 1;
    for (MaskPipeline::Batch b = masks.Next(); !b.masks.empty(); b = masks.Next()) {
      for (size_t at = 0; at < b.masks.size();) {
        const auto n = std::min<size_t>(static_cast<size_t>(piece), b.masks.size() - at);
        out_length +=
            EncryptBlocks(plain_bytes.data() + 8 * (b.first_block + static_cast<int64_t>(at)),
                          b.masks.data() + at, static_cast<int64_t>(n), rule, chaff,
                          out.data() + out_length, c.options.vectors);
        at += n;
        piece = piece * 5 % 97 + 1;
      }
    }
    // Finish must leave the generator where the block-by-block reference left it, whatever the
    // pipeline drew ahead.
    masks.Finish(c.blocks, fast_generator);
    ASSERT_EQ(out_length, static_cast<int64_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin(),
                           [](char e, uint8_t o) { return static_cast<uint8_t>(e) == o; }));
    ExpectSameGenerator(reference_generator, fast_generator);
    EXPECT_EQ(KeyPositions(), expected_positions);

    // And back: the decryption kernel on the cipher bytes gives the plaintext and skips the chaff.
    RandomGenerator back_generator = generator_;
    BlockTransform back(keys_, back_generator);
    back.StartBlockLoop(c.level);
    back.SetUpKeyStreams(key_files.sources(), 14, c.level);
    // No chaff source is set: decryption only skips chaff bytes.
    MaskPipeline back_masks(back, back_generator, c.blocks, c.options);
    ChaffRule back_rule(back.selector_divisor(), back.chaff_counter());
    std::vector<uint8_t> cipher(expected.begin(), expected.end());
    cipher.resize(cipher.size() + 9);
    std::vector<uint8_t> restored(plain_bytes.size());
    int64_t in_at = 0;
    int64_t needed = 0;
    for (MaskPipeline::Batch b = back_masks.Next(); !b.masks.empty(); b = back_masks.Next()) {
      int64_t used = 0;
      const auto n = static_cast<int64_t>(b.masks.size());
      // A room of INT64_MAX removes the length stop, so each batch must finish all its blocks.
      // used moves the input offset, and needed keeps adding chaff bytes across batches.
      ASSERT_EQ(
          DecryptBlocks(cipher.data() + in_at, b.masks.data(), n, back_rule, needed, INT64_MAX,
                        restored.data() + 8 * b.first_block, used, c.options.vectors),
          n);
      in_at += used;
    }
    back_masks.Finish(c.blocks, back_generator);
    EXPECT_EQ(in_at, static_cast<int64_t>(expected.size()));
    // needed ends as the total chaff count: the cipher length minus 8 bytes per block.
    EXPECT_EQ(needed, static_cast<int64_t>(expected.size()) - 8 * c.blocks);
    EXPECT_EQ(restored, plain_bytes);
    ExpectSameGenerator(reference_generator, back_generator);
    EXPECT_EQ(KeyPositions(), expected_positions);
  }
}

TEST_F(MaskFixture, DecryptionKernelStopsBeforeTheBlockWhoseBytesAreMissing) {
  Prepare(u"pw", 3, {});
  BlockTransform transform(keys_, generator_);
  transform.StartBlockLoop(17);
  // Counter 1, 2, 3...: plaintext blocks equal to the counter are each followed by chaff.
  std::vector<int64_t> masks(10, 0);
  std::vector<uint8_t> in(200, 0);
  size_t at = 0;
  for (int64_t k = 0; k < 10; ++k) {
    StoreBlock(k + 1, in.data() + at);
    at += 9;
  }
  ChaffRule rule(transform.selector_divisor(), transform.chaff_counter());
  std::vector<uint8_t> out(80);
  int64_t needed = 100;
  int64_t used = 0;
  // Room for 3 chaff bytes: blocks 0..3 run, then the check before block 4 fails.
  EXPECT_EQ(DecryptBlocks(in.data(), masks.data(), 10, rule, needed, 103, out.data(), used), 4);
  EXPECT_EQ(needed, 104);
  EXPECT_EQ(used, 36);
}

// A deterministic program state for comparing whole jobs.
struct Rig {
  // A fixed seed and fixed table entries make two runs of the same case start from identical
  // states.
  explicit Rig(int level) {
    generator.SeedRandom(424242);
    for (int i = 0; i < RandomTable::kSize; ++i) table.set_entry(i, 1000003LL * i + 17);
    host.engine_level = level;
    host.password = u"a fast loop must match";
  }
  NumberedFiles files;
  RandomGenerator generator;
  RandomTable table;
  FakeJobHost host;
  // context holds references to the members above, which are declared first so that they exist
  // when it is built.
  JobContext context{files, generator, table, host};
};

// Every recorded host call is compared, so the fast loops must refresh the front end at the same
// points as the plain loop.
void ExpectSameHostCalls(const FakeJobHost& a, const FakeJobHost& b) {
  EXPECT_EQ(a.english_lines, b.english_lines);
  EXPECT_EQ(a.french_lines, b.french_lines);
  EXPECT_EQ(a.taskbar_states, b.taskbar_states);
  EXPECT_EQ(a.taskbar_values, b.taskbar_values);
  EXPECT_EQ(a.snapshots, b.snapshots);
  EXPECT_EQ(a.drains, b.drains);
  EXPECT_EQ(a.progress_value, b.progress_value);
  EXPECT_EQ(a.progress_maximum, b.progress_maximum);
  EXPECT_EQ(a.shown_levels, b.shown_levels);
  EXPECT_EQ(a.beeps, b.beeps);
}

struct JobCase {
  int64_t size;
  int level;
  int keys;  // 0..3 key files
  BlockLoopOptions fast;
};

std::string CaseName(const JobCase& c) {
  return "size " + std::to_string(c.size) + " level " + std::to_string(c.level) + " keys " +
         std::to_string(c.keys) + " batch " + std::to_string(c.fast.pipeline.batch_blocks);
}

// A source with stretches of blocks that fire the chaff rule, so that chaff bytes fall on chunk,
// batch and read boundaries.
std::string SourceBytes(int64_t size, int level, unsigned seed) {
  // size / 8 + 1 blocks cover a partial last block. Bytes are taken from each block lowest byte
  // first.
  const std::vector<int64_t> blocks = PlainBlocks(size / 8 + 1, level, seed);
  std::string bytes(static_cast<size_t>(size), '\0');
  for (int64_t i = 0; i < size; ++i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(
        static_cast<uint64_t>(blocks[static_cast<size_t>(i / 8)]) >> (8 * (i % 8)));
  }
  return bytes;
}

class JobLoops : public ::testing::Test {
 protected:
  // Key files are written once per directory and reused by later runs, so all runs of a case read
  // the same bytes.
  void OpenKeys(Rig& rig, int count) {
    const size_t sizes[] = {1024, 1031, 70001};
    for (int k = 0; k < count; ++k) {
      const std::string path = dir_ / ("key" + std::to_string(k));
      if (ReadFileBytes(path).empty()) {
        WriteFileBytes(path, testing::PatternBytes(sizes[k], 90 + static_cast<unsigned>(k)));
      }
      ASSERT_TRUE(rig.files.OpenForReading(kRedKeyNumber + k, path));
    }
  }

  struct Run {
    JobStatus status;
    std::string output;
    RandomGenerator generator;
    std::vector<int64_t> key_positions;
    FakeJobHost host;
    std::vector<std::string> entries;
  };

  // escape_at goes to the host's escape_at_snapshot. The stop test passes 1, 2, 5 or 27, and the
  // other runs pass 0.
  Run Encrypt(const JobCase& c, const BlockLoopOptions& loop, int escape_at = 0) {
    Rig rig(c.level);
    OpenKeys(rig, c.keys);
    rig.host.source_path = dir_ / "plain";
    rig.host.escape_at_snapshot = escape_at;
    const std::string out = dir_ / "out.cv3";
    // The directory entries are listed while out.cv3 may still exist, so the list shows whether
    // the job left its output.
    Run run{RunEncryptionJob(rig.context,
                             {testing::NewFile(out), 0, [] { return 0x5A5Au; }, nullptr}, loop),
            "",
            rig.generator,
            {},
            rig.host,
            dir_.Entries()};
    run.output = ReadFileBytes(out);
    for (int n = kRedKeyNumber; n <= kBlueKeyNumber; ++n) {
      run.key_positions.push_back(rig.files.PositionOf(n));
    }
    // Removing the output keeps the next run's entry list comparable.
    std::remove(out.c_str());
    return run;
  }

  Run Decrypt(const JobCase& c, const BlockLoopOptions& loop, int escape_at = 0) {
    Rig rig(c.level);
    OpenKeys(rig, c.keys);
    rig.host.escape_at_snapshot = escape_at;
    DecryptionJob job;
    job.set_block_loop(loop);
    const std::string out = dir_ / "back";
    // Run happens only when Prepare completes; otherwise Prepare's status is the run's status.
    JobStatus status = job.Prepare(rig.context, dir_ / "sealed.cv3");
    if (status == JobStatus::kCompleted) status = job.Run(rig.context, testing::NewFile(out), 0, 0);
    Run run{status, ReadFileBytes(out), rig.generator, {}, rig.host, dir_.Entries()};
    for (int n = kRedKeyNumber; n <= kBlueKeyNumber; ++n) {
      run.key_positions.push_back(rig.files.PositionOf(n));
    }
    std::remove(out.c_str());
    return run;
  }

  static void ExpectSameRun(const Run& reference, const Run& fast) {
    EXPECT_EQ(reference.status, fast.status);
    EXPECT_EQ(reference.output.size(), fast.output.size());
    EXPECT_TRUE(reference.output == fast.output) << "different bytes";
    ExpectSameGenerator(reference.generator, fast.generator);
    EXPECT_EQ(reference.key_positions, fast.key_positions);
    ExpectSameHostCalls(reference.host, fast.host);
    EXPECT_EQ(reference.entries, fast.entries);
  }

  TempDir dir_;
};

// Runs with the first field set are the reference that every other loop setting is held to.
const BlockLoopOptions kReference{true, {}};

// The first field cleared, with the given batch size, slot count and vector choice, and 0 in the
// third field, as in the threaded cases above.
BlockLoopOptions Ring(int64_t batch, int slots, bool vectors = true) {
  return {false, {batch, slots, 0, vectors}};
}

TEST_F(JobLoops, BothDirectionsMatchThePlainLoop) {
  constexpr int64_t kChunk = 1 << 20;  // the encryption job's read size
  const BlockLoopOptions standard;
  // The sizes sit around one block, a ring filled exactly, the 1 << 20 read size and the
  // decryption's output piece.
  const std::vector<JobCase> cases = {
      {0, 0, 0, standard},
      {7, 17, 1, standard},
      {8, 63, 2, standard},
      {9, 0, 3, Ring(1, 2)},
      {17, 17, 0, Ring(2, 3)},
      {8 * 29 + 3, 63, 1, Ring(5, 2)},
      {8 * 30, 0, 2, Ring(5, 3)},
      {8 * 31 + 7, 17, 3, Ring(30, 4)},
      {8 * 15 * 3, 63, 3, Ring(15, 3)},  // exactly fills the ring three times over
      {8 * 15 * 3 + 8, 5, 0, Ring(15, 3)},
      {8 * 2000 + 3, 63, 3, Ring(100, 3, false)},
      {4099, 40, 1, Ring(64, 2)},
      {300007, 17, 2, Ring(1000, 3)},
      {255 * 4096 + 8, 5, 1, standard},  // one block past the decryption's output piece
      {kChunk - 1, 0, 0, standard},
      {kChunk, 63, 3, standard},
      {kChunk + 7, 17, 1, Ring(32768, 2)},
      {kChunk + 8, 0, 2, Ring(4096, 4)},
      {2 * kChunk + 13, 63, 3, standard},
  };
  unsigned seed = 1;
  for (const JobCase& c : cases) {
    SCOPED_TRACE(CaseName(c));
    WriteFileBytes(dir_ / "plain", SourceBytes(c.size, c.level, seed++));
    const Run reference = Encrypt(c, kReference);
    ASSERT_EQ(reference.status, JobStatus::kCompleted);
    const Run fast = Encrypt(c, c.fast);
    ExpectSameRun(reference, fast);

    // Both decryptions read the file sealed by the reference encryption, so they differ only in
    // the loop.
    WriteFileBytes(dir_ / "sealed.cv3", reference.output);
    const Run reference_back = Decrypt(c, kReference);
    ASSERT_EQ(reference_back.status, JobStatus::kCompleted);
    EXPECT_TRUE(reference_back.output == ReadFileBytes(dir_ / "plain"));
    const Run fast_back = Decrypt(c, c.fast);
    ExpectSameRun(reference_back, fast_back);
    std::remove((dir_ / "sealed.cv3").c_str());
  }
}

TEST_F(JobLoops, AStopAtARefreshEndsBothLoopsAlikeAndLeavesNothing) {
  // 300 blocks: a refresh every 11 blocks.
  for (const BlockLoopOptions& fast : {BlockLoopOptions{}, Ring(7, 2), Ring(11, 3)}) {
    for (int escape_at : {1, 2, 5, 27}) {
      const JobCase c{8 * 300 + 5, 33, 3, fast};
      SCOPED_TRACE(CaseName(c) + " escape at refresh " + std::to_string(escape_at));
      WriteFileBytes(dir_ / "plain", SourceBytes(c.size, c.level, 77));
      const Run reference = Encrypt(c, kReference, escape_at);
      EXPECT_EQ(reference.status, JobStatus::kStopped);
      // Only the key files and the source remain, so the stopped job left no output file behind.
      EXPECT_EQ(reference.entries, (std::vector<std::string>{"key0", "key1", "key2", "plain"}));
      ExpectSameRun(reference, Encrypt(c, fast, escape_at));

      // This encryption runs without a stop, giving a complete file to stop the decryptions on.
      const Run sealed = Encrypt(c, kReference);
      WriteFileBytes(dir_ / "sealed.cv3", sealed.output);
      const Run reference_back = Decrypt(c, kReference, escape_at);
      EXPECT_EQ(reference_back.status, JobStatus::kStopped);
      ExpectSameRun(reference_back, Decrypt(c, fast, escape_at));
      std::remove((dir_ / "sealed.cv3").c_str());
    }
  }
}

TEST_F(JobLoops, AShortEncryptedFileFailsAtTheSameBlock) {
  const JobCase c{8 * 5000, 17, 1, Ring(64, 3)};
  WriteFileBytes(dir_ / "plain", SourceBytes(c.size, c.level, 5));
  const Run sealed = Encrypt(c, kReference);
  // The header promises 8 × 5000 bytes of blocks; the chaff bytes come on top. Cut the file so
  // that only some of them are there: the loop finds it out as the chaff bytes add up.
  WriteFileBytes(dir_ / "sealed.cv3", sealed.output);
  NumberedFiles files;
  ASSERT_TRUE(files.OpenForReading(0, dir_ / "sealed.cv3"));
  RandomGenerator generator;
  KeySchedule keys;
  const HeaderCheck header = CheckHeader(files, 0, Rig(c.level).host.password, generator, keys);
  // File 0 is closed before the encrypted file is rewritten in the loop below.
  files.CloseNumber(0);
  ASSERT_TRUE(header.accepted);
  // body is the header plus 8 bytes per block. Each cut keeps 1, 17 or 300 of the chaff bytes that
  // follow, so the decryption runs short only as chaff accumulates.
  const auto body = static_cast<size_t>(header.header_length + 8 * header.quad_count);
  for (size_t cut : {body + 1, body + 17, body + 300}) {
    SCOPED_TRACE("cut to " + std::to_string(cut - body) + " chaff bytes");
    WriteFileBytes(dir_ / "sealed.cv3", sealed.output.substr(0, cut));
    const Run reference = Decrypt(c, kReference);
    EXPECT_EQ(reference.status, JobStatus::kTruncated);
    ExpectSameRun(reference, Decrypt(c, c.fast));
    // The default options are a third loop setting that must give the same truncated result.
    ExpectSameRun(reference, Decrypt(c, BlockLoopOptions{}));
  }
}

}  // namespace
}  // namespace corvane
