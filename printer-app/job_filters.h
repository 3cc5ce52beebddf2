#pragma once
// JPEG and PNG jobs: the picture is decoded row by row, fitted to the job's
// paper (print-scaling, orientation-requested) and printed as one page with
// the job's copies made by the printer.

#include <pappl/pappl.h>

namespace zylapp {

void registerJobFilters(pappl_system_t *system);
bool refuseRawFile(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device);

}  // namespace zylapp
