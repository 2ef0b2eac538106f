#pragma once

#include "joblist/joblist.h"

struct PassSettings;

// Before a render pass: finds every entry the pass would deliver whose output
// is already claimed, by an earlier entry of the list or by a loaded source
// file, and marks it (ClipInfo::clash); clears the mark of the other entries
// still to do. Builds each entry's render command as the pass will. Returns the
// number of entries marked.
int markOutputClashes(JobList& todolist, const PassSettings& settings);

// Whether the render walk delivers an entry with this verdict.
bool codeDelivers(const ClipInfo& clip);
