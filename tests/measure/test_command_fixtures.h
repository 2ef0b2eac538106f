#pragma once

// Records and settings for the command-builder tests, built the way intake and
// grouping leave them.

#include "media/clipinfo.h"
#include "settings/prefs.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace cmdtest {

// ffmpeg 5.1 has no ten-channel layout name: the engine spells it by channels.
inline const QString kTenLayout = QStringLiteral("FL+FR+FC+LFE+BL+BR+SL+SR+TFL+TFR");
inline const QString kPt = QStringLiteral("7.1.2 PT (L C R Ls Rs Lsr Rsr LFE Lts Rts)");

inline Json mapping(int channels)
{
    Json m = Json::object();
    const char* keys[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Lb", "Rb", "Lts", "Rts"};
    const char* tags[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Rsl", "Rss", "Lts", "Rts"};
    for (int i = 0; i < channels; ++i)
        m[keys[i]] = tags[i];
    return m;
}

inline QString mappingName(int channels)
{
    switch (channels) {
    case 2:
        return QStringLiteral("2.0");
    case 6:
        return QStringLiteral("5.1");
    case 8:
        return QStringLiteral("7.1");
    default:
        return QStringLiteral("7.1.2");
    }
}

// Factory settings loaded from a private data folder (first start).
inline std::unique_ptr<Prefs> makePrefs(const QString& dataFolder)
{
    auto prefs = std::make_unique<Prefs>(QString::fromLatin1(Prefs::kVersion), dataFolder);
    prefs->loadprefs();
    prefs->setText(QStringLiteral("lastloc"), QStringLiteral("/out"));
    prefs->setText(QStringLiteral("lastinputloc"), QStringLiteral("/src"));
    return prefs;
}

// The factory mapping files for these channel counts as the working mappings.
inline bool setMappings(Prefs& prefs, int inChannels, int outChannels)
{
    return prefs.loadInputMapping(mappingName(inChannels)).ok()
        && prefs.loadOutputMapping(mappingName(outChannels)).ok();
}

// A single WAV file as the reader leaves it.
inline ClipInfo wavClip(const QString& path, int channels, double length, const QString& layout = QString(),
    qint64 start = 0, int samrate = 48000)
{
    ClipInfo c;
    fillIdentity(c, path);
    c.numchan = channels;
    c.samrate = samrate;
    c.length = length;
    c.dur = length;
    c.tracklist = {{QStringLiteral("0:0"), channels}};
    c.tc = start;
    c.fps = QStringLiteral("25");
    if (!layout.isEmpty()) {
        c.inputmapping = layout;
        c.outputmapping = {mappingName(channels), layout};
    }
    return c;
}

// A multi-mono set: members own the records, the first is the entry.
struct MonoSet {
    std::vector<std::unique_ptr<ClipInfo>> members;
    ClipInfo& entry() { return *members.front(); }
};

inline MonoSet monoSet(const QString& folder, const QString& group, const QStringList& tags, double length)
{
    MonoSet set;
    for (const QString& tag : tags) {
        auto c = std::make_unique<ClipInfo>(wavClip(
            QDir(folder).filePath(group + QLatin1Char('.') + tag + QStringLiteral(".wav")), 1, length));
        set.members.push_back(std::move(c));
    }
    ClipInfo& e = *set.members.front();
    for (auto& m : set.members)
        e.children.push_back(m.get());
    for (size_t i = 1; i < set.members.size(); ++i)
        set.members[i]->display = false;
    const int n = static_cast<int>(tags.size());
    e.inputmapping = mappingName(n);
    e.outputmapping = {mappingName(n), mappingName(n)};
    return set;
}

// A probed file: tracks as ("0:i", channels), 0 channels for video.
inline ClipInfo mediaClip(const QString& path, const std::vector<Track>& tracks, double length,
    const QString& layout = QStringLiteral("Stereo (L R)"),
    const QString& start = QStringLiteral("00:00:00:00"))
{
    ClipInfo c;
    fillIdentity(c, path);
    c.tracklist = tracks;
    for (const Track& t : tracks)
        c.numchan += t.channels;
    c.length = length;
    c.dur = length;
    c.tc = start;
    c.fps = QStringLiteral("25");
    c.inputmapping = layout;
    c.outputmapping = {layout.section(QLatin1Char(' '), 0, 0), layout};
    return c;
}

inline QStringList audioOptions(const QString& codec, qint64 timeReference)
{
    return {QStringLiteral("-acodec"), codec, QStringLiteral("-ar"), QStringLiteral("48000"),
        QStringLiteral("-rf64"), QStringLiteral("auto"), QStringLiteral("-write_bext"), QStringLiteral("1"),
        QStringLiteral("-metadata"), QStringLiteral("originator=Tonvale"), QStringLiteral("-metadata"),
        QStringLiteral("time_reference=%1").arg(timeReference)};
}

} // namespace cmdtest
