#pragma once

#include "media/clipinfo.h"
#include "pass/passsettings.h"
#include "settings/prefs.h"

#include <QString>
#include <QStringList>
#include <vector>

// The first part of every filter graph: all sources brought into one stream
// whose channels stand in the standard order, labelled for what follows.
struct MixGraph {
    QStringList inputs; // the input arguments ("-ss" .. "-i" path "-t" .. per input)
    QString graph; // the mix, without the trailing "[mix]"
    int channels = 0; // channels of the mixed stream
    QString layout; // ffmpeg layout of the mixed stream; "" when it has none we can name
    bool hasVideo = false;
};

// Channel keys of mappings and multi-mono outputs, in delivery order.
const QStringList& mappingKeyOrder();
// The standard order of an interleaved stream of n channels (n up to 10).
QStringList standardOrder(int n);
// ffmpeg's name for the standard layout of n channels; "" when there is none.
QString ffmpegLayout(int n);
// Channel count of a layout kind, from the first word of its name ("5.1 FILM (...)": 6); 0 unknown.
int layoutKindChannels(const QString& layoutName);
// The labels of a named layout of the layout table, in file order (name matched
// exactly, then ignoring case); empty when the table does not have it.
QStringList layoutLabels(const Json& polymapdict, const QString& layoutName);

// The channels of an interleaved delivery in the order of the output layout it is
// named after: for each file channel, the channel of the standard-order mix it
// takes. Empty when the file keeps the standard order: the layout is the
// standard one, or it does not name the mix's channels one for one.
std::vector<int> deliveryOrder(const MixGraph& mix, const Json& layouts, const QString& layoutName);
// ",channelmap=..." that puts a standard-order stream into that order.
QString deliveryOrderPart(const MixGraph& mix, const std::vector<int>& order);
// The channels of a delivery back in the mixed stream's order and layout, for
// measuring it as the mix was measured: the inverse of `order` (empty: the
// standard order), or a pass-through when the mix has no layout to name.
QString measuredOrderPart(const MixGraph& mix, const std::vector<int>& order);

// What a mix feeds. A render keeps the graph its deliveries were proven with
// (the stream copied once per channel, then panned); a measurement reads each
// source once and reorders it with one channelmap, for the same numbers.
enum class MixUse { Render, Measure };

// The mix of an entry. Each input is written as before, "-i", path, after: an
// analysis passes ("-ss", ss) and ("-t", dur), a render nothing.
// The layouts and the entry's input mapping come from the pass's settings.
MixGraph buildMix(const ClipInfo& entry, const PassSettings& settings, const QStringList& before,
    const QStringList& after, MixUse use);
// With the settings as they stand now (tests, benchmarks).
MixGraph buildMix(const ClipInfo& entry, const Prefs& prefs, const QStringList& before,
    const QStringList& after, MixUse use);
