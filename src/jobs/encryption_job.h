#pragma once
// The encryption job: writes the encrypted form of the file named by the front end's file field
// to an output path, block by block, with progress, a stop on Escape and a completion report.
// The source is streamed, so memory use does not grow with its size.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jobs/block_loop.h"
#include "jobs/job_context.h"

namespace corvane {

struct EncryptionRequest {
  // Where the encrypted file goes: a file (the standard output is refused, kCannotCreate).
  OutputTarget target;
  int64_t estimated_seconds = 0;  // the estimate made when the job was prepared
  // Test seams: the tick source mixed into noise bytes, and fixed noise bytes for the start of the
  // file (as many as the password's code-unit sum) instead of drawn ones.
  std::function<uint32_t()> ticks;
  const std::vector<int8_t>* fixed_noise = nullptr;
};

// `block_loop` is a test seam: the plain block loop, or other batch sizes.
JobStatus RunEncryptionJob(JobContext& context, const EncryptionRequest& request,
                           const BlockLoopOptions& block_loop = {});

}  // namespace corvane
