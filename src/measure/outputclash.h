#pragma once

#include "joblist/joblist.h"
#include "util/fileidentity.h"

#include <QString>
#include <optional>

struct PassSettings;

// A path as the desktops Tonvale serves compare them: where it leads (links
// resolved), without regard to case where their file systems do.
QString outputPathKey(const QString& path);

// The list's source files, every member of a set included.
FileIdentities sourceIdentities(const JobList& todolist);

// Before a render pass: finds every entry the pass would deliver whose output
// is already claimed, by an earlier entry of the list or by a loaded source
// file, and marks it (ClipInfo::clash); clears the mark of the other entries
// still to do. Builds each entry's render command as the pass will. Returns the
// number of entries marked.
int markOutputClashes(JobList& todolist, const PassSettings& settings);

// Why an output folder cannot take a delivery of this list: it holds one of the
// list's source files, so the deliveries and the report would be written among
// the sources (and a later load would take that folder for an output folder).
// nullopt when it can.
std::optional<QString> outputFolderRefusal(const JobList& todolist, const QString& folder);

// Whether the render walk delivers an entry with this verdict.
bool codeDelivers(const ClipInfo& clip);
