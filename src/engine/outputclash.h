#pragma once

#include "joblist/joblist.h"

class Prefs;

// Before a render pass: finds every entry the pass would deliver whose output
// is already claimed, by an earlier entry of the list or by a loaded source
// file, and marks it (ClipInfo::clash); clears the mark of the other entries
// still to do. Builds each entry's render command with its own working
// mappings, as the pass will; the working mappings are left as they were.
// Returns the number of entries marked.
int markOutputClashes(JobList& todolist, Prefs& prefs);

// Whether the render walk delivers an entry with this verdict.
bool codeDelivers(const ClipInfo& clip);
