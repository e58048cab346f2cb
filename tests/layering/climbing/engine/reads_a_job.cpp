// An engine source that climbs to a jobs header from its own folder.
#include "../jobs/job_context.h"
