#pragma once

#include "media/clipinfo.h"

#include <memory>
#include <unordered_set>
#include <vector>

// The job list: the records own themselves here; everything else points into it.
using JobList = std::vector<std::unique_ptr<ClipInfo>>;

// Position of a record in the job list, -1 when it is not there.
int indexOf(const JobList& todolist, const ClipInfo* clip);

// A deep copy whose group members point into the copy.
JobList cloneJobList(const JobList& todolist);

// Leaves the entries `keep` holds, in list order, with their stem masters found
// again in the shorter list. `keep` holds a set's members with it and a stem's
// master with the stem; a master left out leaves its stem without one.
void keepOnly(JobList& todolist, const std::unordered_set<const ClipInfo*>& keep);
