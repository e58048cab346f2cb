// Inline engine code of the .inl kind that includes a header of the jobs.
#include "jobs/job_context.h"
