/*
 * Runs `count` jobs, either on the calling thread or on worker threads that each take the next
 * index from `next_` under `mutex_`. While the workers run, the calling thread serves the tasks
 * they hand over through `task_`. Run starts the workers and then waits in ServeUntilWorkersEnd
 * until `running_workers_` reaches zero. OnRunThread publishes one task, blocks until
 * `task_done_`, and rethrows the task's exception. The first exception from a job sets `ending_`,
 * and Run rethrows it after every worker has joined.
 */
#include "cli/job_pool.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/console.h"

namespace corvane::cli {

std::vector<std::optional<int>> JobPool::Run(size_t count, size_t workers, const Job& job) {
  std::vector<std::optional<int>> codes(count);
  // One worker per job at most, and at least one: count 3 with workers 8 gives 3, and count 0
  // gives 1, whose Work returns at once.
  workers = std::clamp<size_t>(workers, 1, std::max<size_t>(count, 1));
  std::vector<std::thread> threads;
  if (workers > 1) {
    threads_ = true;  // before any worker may hand a task over
    console::StartThreadsWithoutStopSignals([&] {
      for (size_t worker = 0; worker < workers; ++worker) {
        {
          const std::lock_guard lock(mutex_);
          // Counted before the thread exists, so the thread's own decrement can never come first.
          ++running_workers_;
        }
        try {
          threads.emplace_back([this, worker, count, &job, &codes] {
            Work(worker, count, job, codes);
            const std::lock_guard lock(mutex_);
            --running_workers_;
            changed_.notify_all();
          });
        } catch (const std::system_error&) {
          // No more threads (too little memory for a stack, a limit on threads): the run goes on
          // with those that started.
          const std::lock_guard lock(mutex_);
          --running_workers_;
          break;
        }
      }
    });
    if (threads.empty()) threads_ = false;  // written only while no worker reads it
  }
  if (threads_) {
    // Tasks are served until every worker has ended, and only then joined, so a worker blocked in
    // OnRunThread is never left waiting.
    ServeUntilWorkersEnd();
    for (std::thread& thread : threads) thread.join();
  } else {
    Work(0, count, job, codes);
  }
  if (failure_) std::rethrow_exception(failure_);
  return codes;
}

void JobPool::Work(size_t worker, size_t count, const Job& job,
                   std::vector<std::optional<int>>& codes) {
  for (;;) {
    size_t index = 0;
    {
      const std::lock_guard lock(mutex_);
      // A stop seen by any worker is latched: jobs under way finish, and none starts after it.
      if (!ending_ && console::StopSignalled()) ending_ = true;
      if (ending_ || next_ >= count) return;
      index = next_++;
    }
    try {
      codes[index] = job(worker, index);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      // Only the first exception is kept; later ones are dropped.
      if (!failure_) failure_ = std::current_exception();
      ending_ = true;
      return;
    }
  }
}

void JobPool::ServeUntilWorkersEnd() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return (task_ != nullptr && !task_done_) || running_workers_ == 0; });
    // With no pending task, the wait ended because `running_workers_` reached zero.
    if (task_ == nullptr || task_done_) return;  // every worker has ended
    const std::function<void()>* task = task_;
    // The task runs unlocked, so the other workers keep taking jobs meanwhile.
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*task)();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    task_failure_ = failure;
    task_done_ = true;
    changed_.notify_all();
  }
}

void JobPool::OnRunThread(const std::function<void()>& task) {
  if (!threads_) {
    task();
    return;
  }
  // Serialises handing over, so `task_` holds one task at a time; other jobs wait here in turn.
  const std::lock_guard one(one_task_at_a_time_);
  std::unique_lock lock(mutex_);
  // The pointer stays valid because this caller blocks below until the task has run.
  task_ = &task;
  task_done_ = false;
  changed_.notify_all();
  changed_.wait(lock, [&] { return task_done_; });
  task_ = nullptr;
  if (std::exception_ptr failure = std::exchange(task_failure_, nullptr)) {
    std::rethrow_exception(failure);
  }
}

}  // namespace corvane::cli
