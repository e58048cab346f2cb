#pragma once
// Runs the jobs of one corvane-cli call: one after the other on the calling thread, or side by
// side on worker threads, each taking the next job as it ends one. What a job must do on the
// terminal (a question about an existing output) it hands to the calling thread, which does one
// such task at a time while the other jobs go on: that thread alone takes the stop signals, so a
// stop ends a question at once.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane::cli {

class JobPool {
 public:
  // Job `index` on worker `worker` (0..workers-1); returns its exit status.
  using Job = std::function<int(size_t worker, size_t index)>;

  JobPool() = default;
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Runs jobs 0..count-1 on `workers` threads (on the calling thread alone when it is 1, or when
  // no thread can be started), until all have run or a stop signal came: from then on no job
  // starts. Returns each job's exit status, none for a job that never started. An exception that
  // ends a job ends the run: the jobs under way end, none starts, and it is thrown here again.
  std::vector<std::optional<int>> Run(size_t count, size_t workers, const Job& job);

  // From a job: runs `task` on the thread that called Run, after the tasks of other jobs before
  // it, and returns once it has run (an exception it throws is thrown here again).
  void OnRunThread(const std::function<void()>& task);

 private:
  void Work(size_t worker, size_t count, const Job& job, std::vector<std::optional<int>>& codes);
  void ServeUntilWorkersEnd();

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;                              // the next job to start
  bool ending_ = false;                          // no job starts any more
  bool threads_ = false;                         // the jobs run on worker threads
  size_t running_workers_ = 0;                   // worker threads that have not ended
  std::exception_ptr failure_;                   // the first exception that ended a job
  std::mutex one_task_at_a_time_;                // held by the job whose task is handed over
  const std::function<void()>* task_ = nullptr;  // the task handed over, until it has run
  bool task_done_ = false;
  std::exception_ptr task_failure_;
};

}  // namespace corvane::cli
