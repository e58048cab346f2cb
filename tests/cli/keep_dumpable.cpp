// Test-only preload library: makes prctl(PR_SET_DUMPABLE, 0) do nothing, so that a test can take a
// core dump of a running corvane-cli and look for its password in it. Every other prctl call goes
// through unchanged.
#include <stdarg.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int prctl(int option, ...) {
  va_list args;
  va_start(args, option);
  const unsigned long a2 = va_arg(args, unsigned long);
  const unsigned long a3 = va_arg(args, unsigned long);
  const unsigned long a4 = va_arg(args, unsigned long);
  const unsigned long a5 = va_arg(args, unsigned long);
  va_end(args);
  if (option == PR_SET_DUMPABLE) return 0;
  return static_cast<int>(::syscall(SYS_prctl, option, a2, a3, a4, a5));
}
