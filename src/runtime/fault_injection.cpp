/*
 * Keeps one process-wide record, under one mutex, of each call kind's count since Reset and of its
 * armed failure and action. Intercept counts a call and, when the count reaches an armed number,
 * runs the action and returns the error.
 */
#include "runtime/fault_injection.h"

#ifdef CORVANE_FAULT_INJECTION

#include <array>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

namespace corvane::fault {
namespace {

// One slot per Call kind; this holds only while kFlush stays the enum's last member.
constexpr std::size_t kKinds = static_cast<std::size_t>(Call::kFlush) + 1;

struct Seam {
  std::mutex mutex;
  std::array<int64_t, kKinds> counts{};
  // A call number counted from 1; 0 disarms the kind, as FailNth and BeforeNth store for n <= 0.
  std::array<int64_t, kKinds> fail_at{};
  std::array<int, kKinds> errors{};
  std::array<int64_t, kKinds> act_at{};
  std::array<std::function<void()>, kKinds> actions{};
};

// The seam's state lives for the whole test program; tests reset it between cases.
Seam& TheSeam() {
  static Seam seam;
  return seam;
}

int UsualError(Call call) {
  switch (call) {
    case Call::kWriteOut:
      return ENOSPC;
    case Call::kOpen:
      return EACCES;
    default:
      return EIO;
  }
}

std::size_t Index(Call call) {
  return static_cast<std::size_t>(call);
}

}  // namespace

void FailNth(Call call, int64_t n, int error) {
  Seam& seam = TheSeam();
  std::lock_guard lock(seam.mutex);
  seam.fail_at[Index(call)] = n > 0 ? n : 0;
  seam.errors[Index(call)] = error != 0 ? error : UsualError(call);
}

void BeforeNth(Call call, int64_t n, std::function<void()> action) {
  Seam& seam = TheSeam();
  std::lock_guard lock(seam.mutex);
  seam.act_at[Index(call)] = n > 0 ? n : 0;
  seam.actions[Index(call)] = std::move(action);
}

void Reset() {
  Seam& seam = TheSeam();
  std::lock_guard lock(seam.mutex);
  seam.counts.fill(0);
  seam.fail_at.fill(0);
  seam.errors.fill(0);
  seam.act_at.fill(0);
  seam.actions.fill({});
}

int64_t Count(Call call) {
  Seam& seam = TheSeam();
  std::lock_guard lock(seam.mutex);
  return seam.counts[Index(call)];
}

int Intercept(Call call) {
  Seam& seam = TheSeam();
  std::function<void()> action;
  int error = 0;
  {
    std::lock_guard lock(seam.mutex);
    const std::size_t i = Index(call);
    ++seam.counts[i];
    // The action is copied under the lock, so a concurrent Reset or BeforeNth cannot change it
    // while it runs.
    if (seam.act_at[i] != 0 && seam.counts[i] == seam.act_at[i]) action = seam.actions[i];
    // For example, FailNth(kSync, 2) fails only the second sync; the third and later ones pass,
    // since the count has gone past 2.
    error = seam.fail_at[i] != 0 && seam.counts[i] == seam.fail_at[i] ? seam.errors[i] : 0;
  }
  if (action) action();  // outside the lock: it may call into the file layer
  return error;
}

}  // namespace corvane::fault

#endif  // CORVANE_FAULT_INJECTION
