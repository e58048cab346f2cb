#pragma once
// An engine header of the .hpp kind that includes a header of the jobs.
#include "jobs/job_plan.hpp"
