#pragma once
// Keeps what a program holds in memory (a password, key material) out of core dumps and, on
// Linux, out of reach of other processes of the same user. Each platform implements it in its own
// folder; Windows writes no core file by itself and has no such switch, so its version does
// nothing.

namespace corvane {

// Called first thing at start-up by both programs. Best effort: a platform or kernel that offers
// none of it leaves the program as it was.
void ProtectProcessMemory();

// Makes a write past the process's file-size limit (ulimit -f) fail like any other write, with
// its message and nothing left, instead of killing the program with SIGXFSZ. Called at start-up by
// both programs; nothing on a platform without that signal.
void IgnoreFileSizeSignal();

}  // namespace corvane
