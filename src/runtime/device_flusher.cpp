/*
 * Written records the position and wakes the thread, which flushes whenever kStep bytes have
 * gathered since the last flush; Stop ends and joins it and reports any failed flush.
 */
#include "runtime/device_flusher.h"

#include <utility>

namespace corvane {

DeviceFlusher::DeviceFlusher(std::function<bool()> flush)
    : flush_(std::move(flush)), thread_([this] { Run(); }) {}

DeviceFlusher::~DeviceFlusher() {
  Stop();
}

void DeviceFlusher::Written(int64_t position) {
  {
    const std::lock_guard lock(mutex_);
    written_ = position;
  }
  wake_.notify_one();
}

bool DeviceFlusher::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  return !failed_;
}

void DeviceFlusher::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || written_ - flushed_ >= kStep; });
    if (stopping_) return;
    const int64_t target = written_;
    lock.unlock();
    const bool flushed = flush_();
    lock.lock();
    if (!flushed) failed_ = true;
    // The position taken before the flush is recorded, so bytes written during the flush count
    // toward the next step.
    flushed_ = target;
  }
}

}  // namespace corvane
