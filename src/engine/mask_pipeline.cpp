/*
 * Hands out block masks batch by batch, either made ahead by a producer thread into a ring of
 * slots or made on the caller's thread at each Next call. Produce fills slots in order and Next
 * takes them in the same order. The ready flag, guarded by the mutex, passes each slot back and
 * forth between the two. Finish, after the last Next, joins the producer and rebuilds the
 * generator and key positions from the current slot's saved start.
 */
#include "engine/mask_pipeline.h"

#include <algorithm>
#include <system_error>

namespace corvane {

// Threaded only with at least thread_min_blocks blocks and more than one batch. With the defaults,
// 100000 blocks make four batches on a thread of their own.
MaskPipeline::MaskPipeline(const BlockTransform& transform, const RandomGenerator& generator,
                           int64_t block_count, const Options& options)
    : transform_(transform),
      maker_(transform, generator, options.vectors),
      block_count_(std::max<int64_t>(block_count, 0)),
      batch_blocks_(std::max<int64_t>(options.batch_blocks, 1)),
      threaded_(block_count_ >= options.thread_min_blocks &&
                block_count_ > std::max<int64_t>(options.batch_blocks, 1)),
      slots_(threaded_ ? static_cast<size_t>(std::max(options.ring_slots, 2)) : 1),
      initial_(generator) {
  // A slot never holds more than one batch or the whole job, so a job of 100 blocks gets 100 masks
  // per slot.
  const auto capacity = static_cast<size_t>(std::min(batch_blocks_, block_count_));
  for (Slot& slot : slots_) slot.masks.resize(capacity);
  if (threaded_) {
    try {
      producer_ = std::thread([this] { Produce(); });
    } catch (const std::system_error&) {
      threaded_ = false;  // no thread to be had: the masks are made on the caller's thread
    }
  }
}

MaskPipeline::~MaskPipeline() {
  Stop();
}

// Both Finish and the destructor call this; on the second call the thread is already joined and is
// not joined again.
void MaskPipeline::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (producer_.joinable()) producer_.join();
}

void MaskPipeline::FillSlot(Slot& slot, int64_t first_block) {
  slot.first_block = first_block;
  // The last batch may be short: 100000 blocks in batches of 32768 end with 1696 blocks from block
  // 98304.
  slot.count = std::min(batch_blocks_, block_count_ - first_block);
  // Saved before Fill advances the maker's generator, so Finish can restart from this batch's
  // first block.
  slot.start = maker_.generator();
  maker_.Fill(slot.masks.data(), slot.count);
}

void MaskPipeline::Produce() {
  const int64_t batches = (block_count_ + batch_blocks_ - 1) / batch_blocks_;
  for (int64_t b = 0; b < batches; ++b) {
    Slot& slot = slots_[static_cast<size_t>(b) % slots_.size()];
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || !slot.ready; });
      if (stop_) return;
    }
    // Filled outside the lock, so Next can hand back or take other slots meanwhile.
    FillSlot(slot, b * batch_blocks_);
    {
      std::lock_guard lock(mutex_);
      slot.ready = true;
    }
    changed_.notify_all();
  }
}

MaskPipeline::Batch MaskPipeline::Next() {
  const int64_t first_block = next_batch_ * batch_blocks_;
  if (!threaded_) {
    if (first_block >= block_count_) return {block_count_, {}};
    Slot& slot = slots_[0];
    FillSlot(slot, first_block);
    current_ = &slot;
    ++next_batch_;
    return {first_block, {slot.masks.data(), static_cast<size_t>(slot.count)}};
  }
  // Handing the slot back lets the producer refill it, so the span from the previous call must not
  // be used after this.
  if (current_ != nullptr) {
    {
      std::lock_guard lock(mutex_);
      current_->ready = false;
    }
    changed_.notify_all();
  }
  if (first_block >= block_count_) return {block_count_, {}};
  Slot& slot = slots_[static_cast<size_t>(next_batch_) % slots_.size()];
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slot.ready; });
  }
  current_ = &slot;
  ++next_batch_;
  return {first_block, {slot.masks.data(), static_cast<size_t>(slot.count)}};
}

void MaskPipeline::Finish(int64_t blocks, RandomGenerator& generator) {
  Stop();
  // Six generator steps per block: two in DrawPad and four in DrawMask. With blocks 40000 and the
  // batch at 32768, this skips 43392 steps.
  generator = current_ != nullptr ? current_->start : initial_;
  const int64_t first = current_ != nullptr ? current_->first_block : 0;
  generator.Skip(6 * (blocks - first));
  for (const KeyStream* stream : {&transform_.red(), &transform_.green(), &transform_.blue()}) {
    if (!stream->present()) continue;
    // Each block reads one group from every present key, so each source moves to where that many
    // reads would leave it.
    stream->source()->SeekTo(KeyStream::PositionAfter(stream->start(), stream->quads(), blocks));
  }
  // Runs after the join, so the producer can add no further failures.
  for (KeySource* key : maker_.FailedKeys()) key->NoteReadFailure();
}

}  // namespace corvane
