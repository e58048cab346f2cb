// Not compiled: the layering check's own test (tests/CMakeLists.txt) runs the check on this folder,
// where an engine source includes a header of the jobs, a layer above the engine.
#include "engine/transform.h"
#include "jobs/job_context.h"
