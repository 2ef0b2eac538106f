/*
 * Picks the first usable frame rate, the project's before the clip's; the overload with
 * preferences only looks up the project rate.
 */
#include "measure/workingrate.h"

#include "settings/prefs.h"

QString workingRate(const ClipInfo& clip, const QString& colorsystem)
{
    const QString unknown = QStringLiteral("unknown");
    if (!colorsystem.isEmpty() && colorsystem != QLatin1String("0"))
        return colorsystem;
    // "unknown" counts as missing, so the file name still gets its turn.
    if (!clip.fps.isEmpty() && clip.fps != unknown)
        return clip.fps;
    if (!clip.fnfps.isEmpty() && clip.fnfps != unknown)
        return clip.fnfps;
    return unknown;
}

QString workingRate(const ClipInfo& clip, const Prefs& prefs)
{
    return workingRate(clip, prefs.text(QStringLiteral("colorsystem")));
}
