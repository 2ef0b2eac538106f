#pragma once

#include "media/clipinfo.h"

#include <QString>

class Prefs;

// The frame rate the engine uses for an entry's timecodes: the project rate
// (colorsystem) unless it is "0" (same as source), else the clip's own rate, else
// the rate from its file name; "unknown" when there is none.
QString workingRate(const ClipInfo& clip, const Prefs& prefs);
QString workingRate(const ClipInfo& clip, const QString& colorsystem);
