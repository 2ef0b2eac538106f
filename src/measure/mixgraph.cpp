#include "measure/mixgraph.h"

#include <algorithm>
#include <numeric>

namespace {

// ffmpeg 5.1 names no ten-channel layout, and an unnamed stream cannot be panned
// or measured; spelled by channel names, ebur128 weights the surrounds and leaves
// out the LFE.
const QString kTenChannels = QStringLiteral("FL+FR+FC+LFE+BL+BR+SL+SR+TFL+TFR");

// ffmpeg's channel for each mapping key, in the same order.
const QStringList& keyChannelNames()
{
    static const QStringList names = {
        QStringLiteral("FL"),
        QStringLiteral("FR"),
        QStringLiteral("FC"),
        QStringLiteral("LFE"),
        QStringLiteral("BL"),
        QStringLiteral("BR"),
        QStringLiteral("SL"),
        QStringLiteral("SR"),
        QStringLiteral("TFL"),
        QStringLiteral("TFR"),
    };
    return names;
}

// Position in the file of each standard channel; the file order itself when the
// labels do not name every standard channel.
std::vector<int> standardPositions(const QStringList& labels)
{
    const int n = static_cast<int>(labels.size());
    const QStringList order = standardOrder(n);
    std::vector<int> positions;
    for (const QString& name : order) {
        const int k = static_cast<int>(labels.indexOf(name));
        if (k < 0)
            break;
        positions.push_back(k);
    }
    if (static_cast<int>(positions.size()) != n) {
        positions.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            positions[static_cast<size_t>(i)] = i;
    }
    return positions;
}

// "pan=5.1|c0=c0|c1=c2|...|", the final bar kept.
QString panPart(const QString& layout, const std::vector<int>& sources)
{
    QString text = QStringLiteral("pan=") + layout + QLatin1Char('|');
    for (size_t i = 0; i < sources.size(); ++i)
        text += QStringLiteral("c%1=c%2|").arg(i).arg(sources[i]);
    return text;
}

// Reorders by channel index and names the layout; works on any input layout,
// unknown and unpaired ones included, where pan would refuse.
QString channelmapPart(const std::vector<int>& sources, const QString& layout)
{
    QStringList map;
    for (const int s : sources)
        map << QString::number(s);
    return QStringLiteral("channelmap=map=") + map.join(QLatin1Char('|')) + QStringLiteral(":channel_layout=")
        + layout;
}

// Where each standard channel sits in a single file of n channels: its layout's
// order when the input mapping names one of n channels, else the standard order.
std::vector<int> singleWavPositions(const ClipInfo& entry, const Json& layouts)
{
    const int n = entry.numchan;
    QStringList labels = n > 2 ? layoutLabels(layouts, entry.inputmapping) : QStringList();
    if (labels.size() != n)
        labels = standardOrder(n);
    return standardPositions(labels);
}

MixGraph singleWav(const ClipInfo& entry, const Json& layouts, MixUse use)
{
    MixGraph mix;
    const int n = entry.numchan;
    mix.channels = n;
    mix.layout = ffmpegLayout(n);
    const QString in = QStringLiteral("[0:0]");
    if (mix.layout.isEmpty()) {
        // No layout of ours fits: the file's channels as they are, unsplit.
        mix.graph = in + QStringLiteral("anull");
        return mix;
    }
    const std::vector<int> sources = singleWavPositions(entry, layouts);
    // Even where the order is already right the layout is named: the decoded one
    // comes from the file's speaker mask, and ebur128 weights channels by it.
    // Mono and stereo deliveries take the same path: their samples are those of
    // the copied-and-panned mix, bit for bit, and pan refuses a pair whose mask
    // names other speakers (BL+BR), which failed the delivery.
    if (use == MixUse::Measure || n == 10 || n <= 2) {
        mix.graph = in + channelmapPart(sources, mix.layout);
    } else {
        // The copies are taken after the layout is named by position: pan
        // matches speakers by name and silenced a pair the mask called
        // otherwise (7.1(wide)); where the names agree the samples are the same.
        std::vector<int> identity(static_cast<size_t>(n));
        std::iota(identity.begin(), identity.end(), 0);
        QString copies;
        for (int i = 0; i < n; ++i)
            copies += QStringLiteral("[s%1]").arg(i);
        mix.graph = in + channelmapPart(identity, mix.layout) + QStringLiteral(",asplit=%1").arg(n) + copies
            + QLatin1Char(';') + copies + QStringLiteral("amix=inputs=%1,").arg(n)
            + panPart(mix.layout, sources);
    }
    return mix;
}

MixGraph multiMonoSet(
    const ClipInfo& entry, const Json& mapping, const QStringList& before, const QStringList& after)
{
    MixGraph mix;
    QStringList usedKeys;
    for (const QString& key : mappingKeyOrder()) {
        if (!mapping.is_object())
            break;
        const auto it = mapping.find(key.toStdString());
        if (it == mapping.end() || !it->is_string())
            continue;
        const QString tag = jsonText(*it);
        for (const ClipInfo* member : entry.children) {
            if (member && member->map && *member->map == tag) {
                mix.inputs << before << QStringLiteral("-i") << member->fullpath << after;
                usedKeys << key;
            }
        }
    }
    const int n = static_cast<int>(usedKeys.size());
    mix.channels = n;
    mix.graph = QStringLiteral("amerge=inputs=%1").arg(n);
    if (n == 0)
        return mix; // nothing to merge: ffmpeg refuses the graph and the entry fails
    // amerge gives mono inputs ffmpeg's default layout for their count, which is
    // the standard one for the usual sets; any other set is named by its keys.
    const bool standard = usedKeys == mappingKeyOrder().mid(0, n) && (n == 1 || !ffmpegLayout(n).isEmpty());
    if (standard && n != 10) {
        mix.layout = ffmpegLayout(n);
        return mix;
    }
    QStringList names;
    std::vector<int> identity;
    for (int i = 0; i < n; ++i) {
        names << keyChannelNames().at(mappingKeyOrder().indexOf(usedKeys.at(i)));
        identity.push_back(i);
    }
    mix.layout = names.join(QLatin1Char('+'));
    mix.graph += QLatin1Char(',') + channelmapPart(identity, mix.layout);
    return mix;
}

MixGraph otherMedia(const ClipInfo& entry, const Json& layouts, const QStringList& before,
    const QStringList& after, MixUse use)
{
    MixGraph mix;
    mix.inputs << before << QStringLiteral("-i") << entry.fullpath << after;
    int n = layoutKindChannels(entry.inputmapping);
    QStringList labels = layoutLabels(layouts, entry.inputmapping);
    if (n == 0 || n > 10) {
        n = 2; // the factory video layout
        labels.clear();
    }
    if (labels.size() != n)
        labels = standardOrder(n);

    // Tracks as the merged stream will hold them: a track goes in once per channel
    // while fewer than n labels are written; the channels it brings count from
    // its first copy.
    struct Use {
        QString spec;
        int channels;
        int copies;
    };
    std::vector<Use> uses;
    int written = 0;
    for (const Track& track : entry.tracklist) {
        if (track.channels <= 0) {
            mix.hasVideo = true;
            continue;
        }
        int copies = 0;
        for (int c = 0; c < track.channels && written < n; ++c) {
            ++copies;
            ++written;
        }
        if (copies > 0)
            uses.push_back({track.spec, track.channels, copies});
    }
    int merged = 0;
    for (const Use& u : uses)
        merged += u.channels * u.copies;
    // A stream of several channels written once per channel grows as the square of
    // its channels; past ffmpeg's 64 merged channels each track goes in once. A
    // measurement reads every track once: the copies only cost time.
    if (merged > 64 || use == MixUse::Measure) {
        for (Use& u : uses)
            u.copies = 1;
    }

    // Merged channel of each source channel, counted in track order up to n.
    std::vector<int> sourceToMerged;
    int offset = 0;
    for (const Use& u : uses) {
        for (int c = 0; c < u.channels && static_cast<int>(sourceToMerged.size()) < n; ++c)
            sourceToMerged.push_back(offset + c);
        offset += u.channels * u.copies;
    }
    const int available = static_cast<int>(sourceToMerged.size());
    std::vector<int> positions = standardPositions(labels);
    std::vector<int> sources;
    for (int j = 0; j < std::min(n, available); ++j) {
        const int p = positions[static_cast<size_t>(j)];
        sources.push_back(
            p < available ? sourceToMerged[static_cast<size_t>(p)] : sourceToMerged[static_cast<size_t>(j)]);
    }

    int inputs = 0;
    for (const Use& u : uses) {
        for (int k = 0; k < u.copies; ++k, ++inputs)
            mix.graph += QLatin1Char('[') + u.spec + QLatin1Char(']');
    }
    // One track needs no merge to be measured; no track at all still fails in ffmpeg.
    if (use == MixUse::Render || inputs != 1)
        mix.graph += QStringLiteral("amerge=inputs=%1,").arg(inputs);
    mix.channels = n;
    if (n == 10) {
        mix.layout = kTenChannels;
        mix.graph += channelmapPart(sources, kTenChannels);
    } else {
        mix.layout = ffmpegLayout(n);
        // channelmap needs a source for every channel; pan leaves missing ones silent.
        if (use == MixUse::Measure && static_cast<int>(sources.size()) == n)
            mix.graph += channelmapPart(sources, mix.layout);
        else
            mix.graph += panPart(mix.layout, sources);
    }
    return mix;
}

} // namespace

const QStringList& mappingKeyOrder()
{
    static const QStringList keys = {
        QStringLiteral("L"),
        QStringLiteral("R"),
        QStringLiteral("C"),
        QStringLiteral("LFE"),
        QStringLiteral("Ls"),
        QStringLiteral("Rs"),
        QStringLiteral("Lb"),
        QStringLiteral("Rb"),
        QStringLiteral("Lts"),
        QStringLiteral("Rts"),
    };
    return keys;
}

QStringList standardOrder(int n)
{
    static const QStringList eight = {
        QStringLiteral("L"),
        QStringLiteral("R"),
        QStringLiteral("C"),
        QStringLiteral("LFE"),
        QStringLiteral("Ls"),
        QStringLiteral("Rs"),
        QStringLiteral("Lr"),
        QStringLiteral("Rr"),
    };
    // The ten-channel layouts keep their rear pair as Lsr Rsr.
    static const QStringList ten = {
        QStringLiteral("L"),
        QStringLiteral("R"),
        QStringLiteral("C"),
        QStringLiteral("LFE"),
        QStringLiteral("Ls"),
        QStringLiteral("Rs"),
        QStringLiteral("Lsr"),
        QStringLiteral("Rsr"),
        QStringLiteral("Lts"),
        QStringLiteral("Rts"),
    };
    if (n == 1)
        return {QStringLiteral("L")};
    if (n >= 10)
        return ten;
    return eight.mid(0, std::max(n, 0));
}

QString ffmpegLayout(int n)
{
    switch (n) {
    case 1:
        return QStringLiteral("mono");
    case 2:
        return QStringLiteral("stereo");
    case 6:
        return QStringLiteral("5.1");
    case 8:
        return QStringLiteral("7.1");
    case 10:
        return kTenChannels;
    default:
        return {};
    }
}

int layoutKindChannels(const QString& layoutName)
{
    const QString kind = layoutName.section(QLatin1Char(' '), 0, 0).toLower();
    if (kind == QLatin1String("mono"))
        return 1;
    if (kind == QLatin1String("stereo"))
        return 2;
    if (kind == QLatin1String("5.1"))
        return 6;
    if (kind == QLatin1String("7.1"))
        return 8;
    if (kind == QLatin1String("7.1.2"))
        return 10;
    return 0;
}

QStringList layoutLabels(const Json& polymapdict, const QString& layoutName)
{
    if (!polymapdict.is_object() || layoutName.isEmpty())
        return {};
    auto labelsOf = [](const Json& list) {
        QStringList labels;
        if (list.is_array()) {
            for (const Json& label : list)
                labels << jsonText(label);
        }
        return labels;
    };
    const auto exact = polymapdict.find(layoutName.toStdString());
    if (exact != polymapdict.end())
        return labelsOf(*exact);
    for (auto it = polymapdict.begin(); it != polymapdict.end(); ++it) {
        if (QString::fromStdString(it.key()).compare(layoutName, Qt::CaseInsensitive) == 0)
            return labelsOf(it.value());
    }
    return {};
}

std::vector<int> deliveryOrder(const MixGraph& mix, const Json& layouts, const QString& layoutName)
{
    const int n = mix.channels;
    // Only a stream that really stands in the standard order can be reordered by it.
    if (n < 3 || mix.layout.isEmpty() || mix.layout != ffmpegLayout(n))
        return {};
    const QStringList labels = layoutLabels(layouts, layoutName);
    if (labels.size() != n)
        return {};
    const QStringList standard = standardOrder(n);
    std::vector<int> order;
    std::vector<bool> taken(static_cast<size_t>(n), false);
    for (const QString& label : labels) {
        const int k = static_cast<int>(standard.indexOf(label));
        if (k < 0 || taken[static_cast<size_t>(k)])
            return {};
        taken[static_cast<size_t>(k)] = true;
        order.push_back(k);
    }
    for (int i = 0; i < n; ++i) {
        if (order[static_cast<size_t>(i)] != i)
            return order;
    }
    return {};
}

QString deliveryOrderPart(const MixGraph& mix, const std::vector<int>& order)
{
    return QLatin1Char(',') + channelmapPart(order, mix.layout);
}

QString measuredOrderPart(const MixGraph& mix, const std::vector<int>& order)
{
    if (mix.layout.isEmpty())
        return QStringLiteral("anull");
    std::vector<int> back(static_cast<size_t>(std::max(mix.channels, 0)));
    std::iota(back.begin(), back.end(), 0);
    for (size_t j = 0; j < order.size() && j < back.size(); ++j) {
        if (order[j] >= 0 && static_cast<size_t>(order[j]) < back.size())
            back[static_cast<size_t>(order[j])] = static_cast<int>(j);
    }
    return channelmapPart(back, mix.layout);
}

MixGraph buildMix(const ClipInfo& entry, const PassSettings& settings, const QStringList& before,
    const QStringList& after, MixUse use)
{
    if (!entry.isWav())
        return otherMedia(entry, settings.polymapdict, before, after, use);
    if (!entry.children.empty())
        return multiMonoSet(entry, *settings.mappingsFor(entry).in, before, after);
    MixGraph mix = singleWav(entry, settings.polymapdict, use);
    mix.inputs << before << QStringLiteral("-i") << entry.fullpath << after;
    return mix;
}

MixGraph buildMix(const ClipInfo& entry, const Prefs& prefs, const QStringList& before,
    const QStringList& after, MixUse use)
{
    return buildMix(entry, currentPassSettings(prefs), before, after, use);
}
