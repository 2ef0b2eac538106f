#pragma once

#include "joblist/joblist.h"

#include <QString>

// Dialogue stems: which stem of a master carries its dialogue, and the
// master's dialogue-gated loudness once both are measured.

// True when a word of the name (split at anything not a letter or digit)
// equals one of the markers (split at commas and blanks), case-blind:
// Show_DX and show-dial.L are dialogue, DXD and Dialogue are not.
bool isDialogueName(const QString& name, const QString& markers);

// The first dialogue stem grouped under the master at `master` in job order;
// nullptr when there is none.
const ClipInfo* dialogueStemOf(const JobList& todolist, int master);

// After `measured` (a master or a dialogue stem) was measured: its master's
// dialogue fields from both series, cleared while one of them is missing.
void settleDialogue(JobList& todolist, const ClipInfo& measured);

// The report's line for a master with a dialogue stem ("\nDialogue: ..."
// with the stem's own loudness and the difference); empty without one.
QString dialogueReportLine(const ClipInfo& clip);

// "-27.1 LUFS over 41 % (Show_DX)", or "no dialogue stem" for a master with
// none; empty for anything else or before it is measured.
QString dialogueText(const ClipInfo& clip);
