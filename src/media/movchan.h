#pragma once

#include "util/result.h"

#include <QString>

// Marks the sound tracks of a QuickTime movie as holding their channels in
// plain order: each "chan" atom written with a speaker bitmap gets the layout
// tag "discrete in order" for `channels` channels and no bitmap, so no reader
// re-sorts channels that stand in another order than the bitmap's. The atom
// keeps its size; nothing else in the file changes. A movie without such an
// atom is left alone.
Status markChannelsInOrder(const QString& path, int channels);
