#pragma once
// Block masks made ahead on a second thread. A producer thread fills a ring of batches with
// BlockMaskMaker while the job's thread XORs the data with the batches it has been handed; each
// batch carries the generator's state before its first block, so that a job that ends early can
// still leave the generator exactly where the plain block loop would have left it.
//
// The producer touches nothing of the caller's: it works on its own copy of the generator and
// reads the key files through its own readers. The destructor stops and joins it on every
// path.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/block_masks.h"

namespace corvane {

class MaskPipeline {
 public:
  struct Options {
    int64_t batch_blocks = 32768;  // blocks per batch
    int ring_slots = 4;            // batches in the ring
    // Below this many blocks the masks are made on the caller's thread, batch by batch, as the
    // caller asks for them: a thread would cost more than it saves.
    int64_t thread_min_blocks = 65536;
    // Vector instructions where the processor has them (for tests of the plain forms: false).
    bool vectors = true;
  };

  struct Batch {
    int64_t first_block = 0;
    std::span<const int64_t> masks;  // empty once every block has been handed out
  };

  // Makes the masks of `block_count` blocks of `transform` (block loop started, key streams set
  // up; it must outlive the pipeline), from `generator` as the block loop starts.
  MaskPipeline(const BlockTransform& transform, const RandomGenerator& generator,
               int64_t block_count, const Options& options);
  ~MaskPipeline();  // stops and joins the producer
  MaskPipeline(const MaskPipeline&) = delete;
  MaskPipeline& operator=(const MaskPipeline&) = delete;

  // Hands back the previous batch, if any, and waits for the next one.
  Batch Next();

  // Ends the loop after its first `blocks` blocks (a count from the first block of the current
  // batch to its end, or 0 before the first batch): stops and joins the producer, then leaves
  // what the plain loop leaves after as many blocks: `generator` six steps per block on, the key
  // sources at their read positions, and any failed key read recorded in its source.
  void Finish(int64_t blocks, RandomGenerator& generator);

 private:
  struct Slot {
    std::vector<int64_t> masks;
    int64_t first_block = 0;
    int64_t count = 0;
    RandomGenerator start;  // the generator before first_block
    bool ready = false;     // filled, not yet handed back
  };

  void Produce();
  void FillSlot(Slot& slot, int64_t first_block);
  void Stop();

  const BlockTransform& transform_;
  BlockMaskMaker maker_;
  const int64_t block_count_;
  const int64_t batch_blocks_;
  bool threaded_;
  std::vector<Slot> slots_;
  RandomGenerator initial_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::thread producer_;

  // The caller's side.
  int64_t next_batch_ = 0;
  Slot* current_ = nullptr;
};

}  // namespace corvane
