#pragma once
// How a job runs its block loop. By default the per-block masks are made ahead by MaskPipeline
// (on a second thread for large sources) and the loop only XORs and decides chaff bytes; the
// plain loop over BlockTransform, one block at a time, is the reference that it must match and
// stays selectable for tests.

#include "engine/mask_pipeline.h"

namespace corvane {

struct BlockLoopOptions {
  bool reference = false;  // the plain loop
  MaskPipeline::Options pipeline;
};

}  // namespace corvane
