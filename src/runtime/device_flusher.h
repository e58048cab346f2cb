#pragma once
// Flushes an output to the storage device on a thread of its own while a job goes on writing it.
// The bytes a job writes reach the system's cache and, after the write-back, the device; but the
// device (a virtual disk in particular) may keep them in a cache of its own until it is told to
// flush. Left to the sync before the output is kept, that flush of the whole file came after the
// job's work instead of during it. The file layer asks for a flush each time `kStep` more bytes
// have been written, one flush at a time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane {

class DeviceFlusher {
 public:
  static constexpr int64_t kStep = int64_t{64} << 20;

  // `flush` flushes the file's written data to the device and says whether it succeeded; it runs
  // on the flusher's thread while the owner goes on writing through the same file.
  explicit DeviceFlusher(std::function<bool()> flush);
  DeviceFlusher(const DeviceFlusher&) = delete;
  DeviceFlusher& operator=(const DeviceFlusher&) = delete;
  ~DeviceFlusher();

  // The bytes up to `position` have been written.
  void Written(int64_t position);

  // Waits for a flush under way, if any, and ends the thread; returns false when a flush failed.
  // The system reports a write error to one sync only, so the final sync may not see it again.
  bool Stop();

 private:
  void Run();

  const std::function<bool()> flush_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int64_t written_ = 0;
  int64_t flushed_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  std::thread thread_;  // last: it starts once the members it uses are made
};

}  // namespace corvane
