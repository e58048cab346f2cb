#pragma once
// How a job runs its block loop. By default the per-block masks are made ahead by MaskPipeline
// (on a second thread for large sources) and the loop only XORs and decides chaff bytes; the
// plain loop over BlockTransform, one block at a time, is the reference that it must match and
// stays selectable for tests.

#include <cstdint>

#include "engine/mask_pipeline.h"

namespace corvane {

struct BlockLoopOptions {
  bool reference = false;  // the plain loop
  MaskPipeline::Options pipeline;
};

// A ProgressReporter with this refresh interval refreshes at every block r with
// (r + 1) mod (interval + 1) = 0 and its calls for the other blocks are quiet (they only count).
// Returns how many blocks from `block` on come before the next refreshing block after it: the
// fast loops work in runs that start at a refresh and end before the next.
inline int64_t BlocksBeforeNextRefresh(int64_t block, int64_t interval) {
  const int64_t period = interval + 1;
  return ((block + 1) / period + 1) * period - 1 - block;
}

}  // namespace corvane
