// An engine source that reaches a jobs header through an include path.
#include <jobs/job_context.h>
