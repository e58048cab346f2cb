#pragma once
// How a job runs its block loop. By default the per-block masks are made ahead by MaskPipeline
// (on a second thread for large sources) and the loop only XORs and decides chaff bytes; the
// plain loop over BlockTransform, one block at a time, is the reference that it must match and
// stays selectable for tests.

#include <cstdint>

#include "engine/mask_pipeline.h"
#include "runtime/numbered_files.h"

namespace corvane {

struct BlockLoopOptions {
  bool reference = false;  // the plain loop
  MaskPipeline::Options pipeline;
};

// Starts the write-back of a job's output to the disk as the output grows, without waiting for
// it, so that the disk works while the job does and the sync before the output is kept waits
// only for the last pieces. A hint: nothing depends on it succeeding.
class WriteBackStarter {
 public:
  WriteBackStarter(const NumberedFiles& files, int number) : files_(files), number_(number) {}

  // After a large write: everything written so far is sent on its way.
  void Written() { started_ = files_.StartWriteBack(number_, started_); }

 private:
  const NumberedFiles& files_;
  int number_;
  int64_t started_ = 0;
};

}  // namespace corvane
