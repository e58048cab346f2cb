#include "runtime/process_protection.h"

#include <sys/resource.h>

#include <csignal>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace corvane {

void ProtectProcessMemory() {
  // No core file, whatever the shell's limit: a dump would hold the key material of a job.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
#ifdef __linux__
  // Not dumpable: no core dump either through a pipe handler (systemd-coredump, apport, which
  // ignore the limit), and no ptrace attach or /proc/PID/mem read by other processes of the same
  // user.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void IgnoreFileSizeSignal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace corvane
