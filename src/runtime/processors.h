#pragma once
// How many processors this process may run on: those of its affinity where the system has one
// (a program started with `taskset -c 0` has one), else those online. At least 1.

namespace corvane {

int UsableProcessors();

}  // namespace corvane
