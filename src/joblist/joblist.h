#pragma once

#include "media/clipinfo.h"

#include <memory>
#include <vector>

// The job list: the records own themselves here; everything else points into it.
using JobList = std::vector<std::unique_ptr<ClipInfo>>;

// Position of a record in the job list, -1 when it is not there.
int indexOf(const JobList& todolist, const ClipInfo* clip);

// A deep copy whose group members point into the copy.
JobList cloneJobList(const JobList& todolist);
