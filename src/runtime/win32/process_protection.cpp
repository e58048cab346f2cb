#include "runtime/process_protection.h"

namespace corvane {

// Windows writes no core file by itself (Windows Error Reporting keeps a dump only where it was set
// up to), and it has no switch that keeps other processes of the same user out of this one's
// memory: nothing to turn off here.
void ProtectProcessMemory() {}

// No file-size limit signal on Windows: a write that does not fit fails as it is.
void IgnoreFileSizeSignal() {}

}  // namespace corvane
