#pragma once
// Test seam of the numbered-file layer: makes one chosen system call of a kind fail as if the
// operating system had refused it, and counts the calls of every kind so that a test can sweep the
// failing call over all of them.
//
// The seam exists only in builds configured with CORVANE_FAULT_INJECTION. Elsewhere Intercept (and
// so Refused) is a constant that the compiler removes, and no other symbol is declared.

#include <cerrno>
#include <cstdint>
#ifdef CORVANE_FAULT_INJECTION
#include <functional>
#endif

namespace corvane::fault {

// The kinds of system call that the file layer makes.
enum class Call {
  kRead,      // read(2) of a refill or a direct read
  kWriteOut,  // write(2) of pending bytes or a direct write
  kClose,     // close(2); the descriptor is released even when the call is made to fail
  kRename,    // rename(2), renameat2(2), link(2) and linkat(2) that name an output
  kDelete,    // unlink(2)
  kSync,      // fsync(2)
  kOpen,      // open(2) of OpenForReading and CreateForWriting, and of a named temporary output
  kTempFile,  // open(2) of an unnamed output (O_TMPFILE); EOPNOTSUPP makes it use a named one
  kFlush,     // the flush of a large output to the device while it is written, on a thread
};

#ifdef CORVANE_FAULT_INJECTION

// Makes the n-th call of the kind, counted from 1 since the last Reset, fail with `error` (0: the
// kind's usual error: EIO, ENOSPC for writes, EACCES for opens). n <= 0 disarms the kind.
void FailNth(Call call, int64_t n, int error = 0);
// Runs `action` just before the n-th call of the kind (counted as FailNth counts), for a test that
// must act at that very moment: kill the process between two calls, say.
void BeforeNth(Call call, int64_t n, std::function<void()> action);
// Disarms every kind and sets every count back to 0.
void Reset();
// Calls of the kind made since the last Reset, failed ones included.
int64_t Count(Call call);
// Counts one call of the kind; returns the errno value it must fail with, or 0 to let it through.
int Intercept(Call call);

#else

constexpr int Intercept(Call /*call*/) {
  return 0;
}

#endif

// Asks the seam whether this call must fail; sets errno when it must. Always false (and removed
// by the compiler) in builds without the seam.
inline bool Refused(Call call) {
  if (const int error = Intercept(call); error != 0) {
    errno = error;
    return true;
  }
  return false;
}

}  // namespace corvane::fault
