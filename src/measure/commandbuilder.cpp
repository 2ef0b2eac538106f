#include "measure/commandbuilder.h"

#include "measure/mixgraph.h"
#include "measure/outputclash.h"
#include "measure/workingrate.h"
#include "settings/outputformat.h"
#include "settings/prefs.h"
#include "settings/presetsummary.h"
#include "timecode/timecode.h"
#include "util/numtext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

QString fnInOf(const ClipInfo& entry)
{
    if (!entry.children.empty() && entry.groupname)
        return QDir(entry.folder).filePath(*entry.groupname);
    return entry.fullpath;
}

// A broadcast-wave start in 48 kHz samples: a WAV start counts samples at the
// source's own rate, so it is rescaled; a timecode is read at the working rate.
qint64 timeReference(const ClipInfo& entry, const PassSettings& s)
{
    qint64 samples = 1;
    if (const auto* start = std::get_if<qint64>(&entry.tc)) {
        samples = *start;
        if (entry.samrate > 0 && entry.samrate != 48000 && samples > 0) {
            const long double scaled = static_cast<long double>(samples) * 48000 / entry.samrate;
            samples = scaled < 9e18L ? std::llround(scaled) : samples;
        }
    } else {
        const auto tc
            = Timecode::tryText(workingRate(entry, s.colorsystem), std::get<QString>(entry.tc), 48000);
        samples = tc ? tc->sam() : 1;
    }
    // Outside data: worked out wide, so no start or latency can overflow.
    long double result = samples;
    if (s.latency && std::isfinite(*s.latency))
        result -= std::trunc(static_cast<long double>(*s.latency));
    if (result < 1)
        return 1;
    return result > 9e18L ? qint64(9e18) : static_cast<qint64>(result);
}

// Where the outputs go, from the input name: the output folder joined with the
// input's name, or with its path below the input folder when sub-folders are
// kept. A path that leaves the input folder keeps only its name.
QString outputBase(const QString& fnIn, const PassSettings& s)
{
    const QString& lastloc = s.outputFolder;
    QString rel = QFileInfo(fnIn).fileName();
    if (s.retainSub) {
        const QString& lastinput = s.inputFolder;
        const QString candidate = QDir::cleanPath(QDir(lastinput).relativeFilePath(fnIn));
        if (!lastinput.isEmpty() && !QDir::isAbsolutePath(candidate) && candidate != QLatin1String("..")
            && !candidate.startsWith(QLatin1String("../")))
            rel = candidate;
    }
    return QDir::cleanPath(QDir(lastloc).filePath(rel));
}

// The output keys of a split into n channels: the first n keys in delivery order,
// as long as the output mapping names each; empty when it does not.
QStringList splitKeys(const Json& mapping, int n)
{
    QStringList keys;
    for (const QString& key : mappingKeyOrder()) {
        if (static_cast<int>(keys.size()) == n)
            break;
        if (!mapping.is_object() || !mapping.contains(key.toStdString())
            || jsonText(mapping[key.toStdString()]).isEmpty())
            return {};
        keys << key;
    }
    return static_cast<int>(keys.size()) == n ? keys : QStringList();
}

QString tagOf(const Json& mapping, const QString& key)
{
    const auto it = mapping.find(key.toStdString());
    return it != mapping.end() ? jsonText(*it) : QString();
}

struct SkipRange {
    QStringList before; // "-ss" ss
    QStringList after; // "-t" dur
};

SkipRange skipRange(const ClipInfo& entry, const PassSettings& s)
{
    // An empty skip is the whole number 0, written "0"; "0" itself reads as 0.0.
    const auto& ss = s.skipstart;
    double dur = entry.length - ss.value_or(0);
    if (s.skipend)
        dur -= *s.skipend;
    return {{QStringLiteral("-ss"), ss ? numtext::shortest(*ss) : QStringLiteral("0")},
        {QStringLiteral("-t"), numtext::shortest(dur)}};
}

// The meter's run: the inputs, a graph ending where the meter follows, no
// other output. -vn -sn -dn: without them ffmpeg decodes every picture of a
// video only to drop it at the null output.
QStringList meterArgs(const QStringList& inputs, const QString& graph)
{
    QStringList args;
    args << QStringLiteral("-hide_banner") << QStringLiteral("-nostats") << inputs
         << QStringLiteral("-filter_complex") << graph + QStringLiteral("ebur128=peak=true")
         << QStringLiteral("-vn") << QStringLiteral("-sn") << QStringLiteral("-dn") << QStringLiteral("-f")
         << QStringLiteral("null") << QStringLiteral("-");
    return args;
}

// A delivery's files measured as its source was: the same skip, the channels
// joined or put back into the mix's order and layout, the same meter.
QStringList deliveryCheckArgs(const ClipInfo& entry, const PassSettings& settings, const MixGraph& mix,
    const std::vector<int>& order, const QStringList& files)
{
    const SkipRange skip = skipRange(entry, settings);
    QStringList inputs;
    QString graph;
    for (qsizetype i = 0; i < files.size(); ++i) {
        inputs << skip.before << QStringLiteral("-i") << files[i] << skip.after;
        graph += QStringLiteral("[%1:a]").arg(i);
    }
    if (files.size() > 1)
        graph += QStringLiteral("join=inputs=%1:channel_layout=%2").arg(files.size()).arg(mix.layout);
    else
        graph += measuredOrderPart(mix, order);
    return meterArgs(inputs, graph + QLatin1Char(','));
}

// A measuring run shared by several files: each its inputs, a graph ending in a
// meter named for it, and a null output of its own.
class SharedMeters {
public:
    // `graph` ends where the meter follows; `outputOptions` bound its null output.
    void add(const QStringList& inputs, const QString& graph, const QStringList& outputOptions)
    {
        const QString index = QString::number(m_batch.meters.size());
        const QString meter = QStringLiteral("ebur128@tv") + index;
        const QString out = QStringLiteral("[tvo") + index + QLatin1Char(']');
        m_inputs << inputs;
        m_graphs << QStringLiteral("-filter_complex") << graph + meter + QStringLiteral("=peak=true") + out;
        m_outputs << QStringLiteral("-map") << out << outputOptions << QStringLiteral("-vn")
                  << QStringLiteral("-sn") << QStringLiteral("-dn") << QStringLiteral("-f")
                  << QStringLiteral("null") << QStringLiteral("-");
        m_batch.meters << meter;
    }
    BatchCommand command() const
    {
        BatchCommand batch = m_batch;
        batch.args << QStringLiteral("-hide_banner") << QStringLiteral("-nostats")
                   << QStringLiteral("-xerror") << m_inputs << m_graphs << m_outputs;
        return batch;
    }

private:
    QStringList m_inputs, m_graphs, m_outputs;
    BatchCommand m_batch;
};

// The same measurement as one member of a shared run whose inputs before it
// number `first`: each "-t" stands where it takes effect in a run of its own
// (on the file after the one it follows, the last on the output).
struct CheckPieces {
    QStringList inputs;
    QString graph; // up to where the meter follows
    QStringList outputOptions;
};

CheckPieces sharedCheck(const ClipInfo& entry, const PassSettings& settings, const MixGraph& mix,
    const std::vector<int>& order, const QStringList& files, int first)
{
    const SkipRange skip = skipRange(entry, settings);
    CheckPieces pieces;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (i > 0)
            pieces.inputs << skip.after;
        pieces.inputs << skip.before << QStringLiteral("-i") << files[i];
        pieces.graph += QStringLiteral("[%1:a]").arg(first + i);
    }
    if (files.size() > 1)
        pieces.graph += QStringLiteral("join=inputs=%1:channel_layout=%2").arg(files.size()).arg(mix.layout);
    else
        pieces.graph += measuredOrderPart(mix, order);
    pieces.graph += QLatin1Char(',');
    pieces.outputOptions = skip.after;
    return pieces;
}

// The side chain's steady second channel, at -60 dBFS: far under any ceiling,
// so it never moves the limiter, and only ever carries its gain.
const QString kLimiterPilot = QStringLiteral("0.001");

// One gain for every channel, so the mix keeps its balance at every sample:
// a side chain at 4x the delivery's rate (where the peaks between samples
// show) carries the highest magnitude of any channel beside a steady pilot;
// ffmpeg 5.1's alimiter holds two channels together (wider streams it
// corrupts), so the pilot leaves it carrying the limiter's gain, which is
// brought back to the delivery's rate and applied to every channel. Its
// lookahead delay is taken out, so the delivery starts where its source does;
// where the limiter rests the gain is exactly 1 and the samples are the
// gain's alone.
QString limiterPart(double ceiling, int channels, const QString& layout)
{
    const double linear = std::clamp(std::pow(10.0, ceiling / 20), 0.0625, 1.0);
    QString peak = QStringLiteral("abs(val(0))");
    for (int c = 1; c < channels; ++c)
        peak = QStringLiteral("max(%1\\,abs(val(%2)))").arg(peak).arg(c);
    QString spread = QStringLiteral("pan=")
        + (layout.isEmpty() ? QStringLiteral("%1c").arg(std::max(1, channels)) : layout);
    for (int c = 0; c < std::max(1, channels); ++c)
        spread += QStringLiteral("|c%1=c0").arg(c);
    return QStringLiteral("[tpin];[tpin]asplit=2[tpsig][tpside];[tpside]aresample=192000:filter_size=64,"
                          "aeval=exprs=")
        + peak + QLatin1Char('|') + kLimiterPilot + QStringLiteral(":channel_layout=stereo,alimiter=limit=")
        + numtext::shortest(numtext::roundTo(linear, 6))
        + QStringLiteral(":attack=5:release=50:level=false:latency=true,aresample=48000:filter_size=64,"
                         "aeval=exprs=min(1\\,val(1)/")
        + kLimiterPilot + QStringLiteral("):channel_layout=mono,") + spread
        + QStringLiteral("[tpgain];[tpsig][tpgain]amultiply");
}

} // namespace

FfCommand buildAnalysis(const ClipInfo& entry, const PassSettings& settings)
{
    FfCommand cmd;
    cmd.jobtype = QStringLiteral("analyze");
    cmd.fnIn = fnInOf(entry);
    const SkipRange skip = skipRange(entry, settings);
    const MixGraph mix = buildMix(entry, settings, skip.before, skip.after, MixUse::Measure);
    cmd.hasVideo = mix.hasVideo;
    cmd.args = meterArgs(mix.inputs, mix.graph + QStringLiteral("[mix];[mix]"));
    return cmd;
}

bool batchable(const ClipInfo& entry)
{
    return entry.isWav() && entry.children.empty() && entry.numchan > 0 && std::isfinite(entry.length)
        && entry.length > 0 && entry.length <= kBatchLongest;
}

BatchCommand buildAnalysisBatch(const std::vector<const ClipInfo*>& entries, const PassSettings& settings)
{
    SharedMeters run;
    const QString first = QStringLiteral("[0:0]"); // a single WAV's graph reads its only input
    for (size_t k = 0; k < entries.size(); ++k) {
        const ClipInfo& entry = *entries[k];
        const SkipRange skip = skipRange(entry, settings);
        const MixGraph mix = buildMix(entry, settings, skip.before, {}, MixUse::Measure);
        QString graph = mix.graph;
        if (graph.startsWith(first))
            graph.replace(0, first.size(), QLatin1Char('[') + QString::number(k) + QStringLiteral(":0]"));
        run.add(mix.inputs, graph + QStringLiteral("[mix];[mix]"), skip.after);
    }
    return run.command();
}

namespace {

// A render's pieces. `index` >= 0: its input and outputs are those of the
// index-th member of a shared run, its outputs labelled and mapped by name.
struct RenderParts {
    FfCommand cmd;
    QStringList inputs;
    QString graph;
    QStringList outputs;
    CheckPieces check; // of a member; its inputs counted from `checkFirst`
};

RenderParts renderParts(
    const ClipInfo& entry, const PassSettings& settings, double gainAdded, int index, int checkFirst = 0)
{
    RenderParts parts;
    FfCommand& cmd = parts.cmd;
    const QString member
        = index >= 0 ? QStringLiteral("tv") + QString::number(index) + QLatin1Char('_') : QString();
    cmd.jobtype = QStringLiteral("render");
    cmd.fnIn = fnInOf(entry);
    const MixGraph mix = buildMix(entry, settings, {}, {}, MixUse::Render);
    cmd.hasVideo = mix.hasVideo;
    const OutputFormat& format = settings.format;
    const int members = entry.memberCount();
    const Json& outMapping = *settings.mappingsFor(entry).out;

    const double target = settings.limits.target;
    // Within tolerance, an exception or an orphan passed through: delivered as it is.
    cmd.gain
        = verdict::keepsLevel(entry.FatalError) ? 0 : numtext::roundTo(target - entry.I.value_or(target), 2);
    if (cmd.gain == 0)
        cmd.gain = 0; // no "-0.0"
    const QString gainText = numtext::shortest(cmd.gain);
    cmd.gainReportLine = QStringLiteral(" Gain change of ") + gainText + QStringLiteral(" LU");

    // A multi-mono format delivers one file per channel, except a stereo stream
    // when stereo always stays interleaved, and streams whose layout we cannot name.
    QStringList keys;
    if (format.multiMono() && mix.channels > 1 && !mix.layout.isEmpty()
        && !(mix.channels == 2 && settings.stereoalwayspoly))
        keys = splitKeys(outMapping, mix.channels);
    const bool split = !keys.isEmpty();

    QString graph = mix.graph + QStringLiteral("[mix];[mix]volume=");
    cmd.limited = entry.FatalError == verdict::PeakLimited && settings.limits.tp < 100;
    if (cmd.limited) {
        cmd.gainAdded = numtext::roundTo(gainAdded, 2);
        cmd.ceiling = settings.limits.tp - kLimiterMargin;
        graph += numtext::shortest(numtext::roundTo(cmd.gain + cmd.gainAdded, 2)) + QStringLiteral("dB")
            + limiterPart(cmd.ceiling, mix.channels, mix.layout);
    } else {
        graph += gainText + QStringLiteral("dB");
    }
    // One interleaved file is named after its output layout, so it holds that order.
    const QString outLayout = entry.outputmapping.second;
    std::vector<int> order;
    if (!split) {
        order = deliveryOrder(mix, settings.polymapdict, outLayout);
        cmd.reordered = !order.empty();
        cmd.channels = mix.channels;
        if (cmd.reordered)
            graph += deliveryOrderPart(mix, order);
    }
    if (split) {
        graph += QStringLiteral("[gained];[gained]channelsplit=channel_layout=") + mix.layout;
        for (const QString& key : keys)
            graph += QLatin1Char('[') + member + key + QLatin1Char(']');
    } else if (index >= 0) {
        graph += QStringLiteral("[") + member + QStringLiteral("out]");
    }
    // In a shared run each output takes its own input's tags, not the first input's.
    QStringList own;
    if (index >= 0)
        own << QStringLiteral("-map_metadata") << QString::number(index);

    // Output base: a set's input name carries no extension, so only a file's is removed.
    QString base = outputBase(cmd.fnIn, settings);
    if (entry.children.empty() && !entry.ext.isEmpty() && base.endsWith(entry.ext, Qt::CaseInsensitive))
        base.chop(entry.ext.size());
    if (split && settings.placeinsub) {
        const QFileInfo info(base);
        QString sub = info.fileName();
        sub.remove(QLatin1Char('.'));
        base = QDir(info.path()).filePath(sub + QLatin1Char('/') + info.fileName());
    }

    cmd.timeReference = timeReference(entry, settings);
    const bool inbetween = format.layout == OutputFormat::Layout::Inbetween;
    const bool mov = inbetween && mix.hasVideo;
    const QString ext = mov ? QStringLiteral(".mov") : QStringLiteral(".wav");
    QStringList audioOptions;
    if (mov) {
        audioOptions << QStringLiteral("-acodec") << QStringLiteral("pcm_s16le") << QStringLiteral("-ar")
                     << QStringLiteral("48000");
    } else {
        audioOptions << QStringLiteral("-acodec")
                     << (format.floatSamples() ? QStringLiteral("pcm_f32le") : QStringLiteral("pcm_s24le"))
                     << QStringLiteral("-ar") << QStringLiteral("48000") << QStringLiteral("-rf64")
                     << QStringLiteral("auto") << QStringLiteral("-write_bext") << QStringLiteral("1")
                     << QStringLiteral("-metadata") << QStringLiteral("originator=Tonvale")
                     << QStringLiteral("-metadata")
                     << QStringLiteral("time_reference=") + QString::number(cmd.timeReference);
    }

    QStringList outputArgs;
    if (split) {
        for (const QString& key : keys) {
            const QString path = base + QLatin1Char('.') + tagOf(outMapping, key) + ext;
            outputArgs << audioOptions << own << QStringLiteral("-map")
                       << QLatin1Char('[') + member + key + QLatin1Char(']') << partialName(path);
            cmd.outputs << path;
        }
    } else {
        // A layout of another channel count would name channels the file does not hold.
        if ((entry.numchan > 2 || members > 2) && settings.addmappingname && !outLayout.isEmpty()
            && layoutKindChannels(outLayout) == mix.channels)
            base += QLatin1Char('_') + outLayout;
        const QString path = base + ext;
        if (mov) {
            outputArgs << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-crf")
                       << QStringLiteral("18") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv422p")
                       << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
        } else if (inbetween) {
            outputArgs << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le") << QStringLiteral("-rf64")
                       << QStringLiteral("auto");
        } else {
            outputArgs << audioOptions;
        }
        if (index >= 0)
            outputArgs << own << QStringLiteral("-map")
                       << QStringLiteral("[") + member + QStringLiteral("out]");
        outputArgs << partialName(path);
        cmd.outputs << path;
    }
    for (const QString& output : std::as_const(cmd.outputs))
        cmd.partials << partialName(output);
    cmd.outBase = base;
    cmd.outputFolder = QFileInfo(base).path();
    cmd.checkArgs = deliveryCheckArgs(entry, settings, mix, order, cmd.partials);
    if (index >= 0)
        parts.check = sharedCheck(entry, settings, mix, order, cmd.partials, checkFirst);
    if (settings.zip)
        cmd.zipTarget = cmd.outputs.size() == 1 ? cmd.outputs.first() : cmd.outputFolder;

    // ffmpeg writes only names of ours, which an interrupted pass may have
    // left: it never meets a delivery, so it never asks about one.
    cmd.args << QStringLiteral("-hide_banner") << mix.inputs << QStringLiteral("-y")
             << QStringLiteral("-filter_complex") << graph << outputArgs;
    parts.inputs = mix.inputs;
    parts.graph = graph;
    parts.outputs = outputArgs;
    if (index >= 0) {
        const QString first = QStringLiteral("[0:0]"); // a single WAV's graph reads its only input
        if (parts.graph.startsWith(first))
            parts.graph.replace(
                0, first.size(), QLatin1Char('[') + QString::number(index) + QStringLiteral(":0]"));
    }
    return parts;
}

} // namespace

FfCommand buildRender(const ClipInfo& entry, const PassSettings& settings, double gainAdded)
{
    return renderParts(entry, settings, gainAdded, -1).cmd;
}

bool batchableRender(const ClipInfo& entry, const FfCommand& cmd)
{
    return batchable(entry) && entry.length <= kBatchRenderLongest && !cmd.hasVideo && !cmd.limited;
}

BatchCommand buildRenderBatch(const std::vector<const ClipInfo*>& entries, const PassSettings& settings)
{
    QStringList inputs, graphs, outputs;
    for (size_t k = 0; k < entries.size(); ++k) {
        const RenderParts parts = renderParts(*entries[k], settings, 0, int(k));
        inputs << parts.inputs;
        graphs << QStringLiteral("-filter_complex") << parts.graph;
        outputs << parts.outputs;
    }
    BatchCommand batch;
    batch.args << QStringLiteral("-hide_banner") << QStringLiteral("-xerror") << inputs
               << QStringLiteral("-y") << graphs << outputs;
    return batch;
}

BatchCommand buildCheckBatch(const std::vector<const ClipInfo*>& entries, const PassSettings& settings)
{
    SharedMeters run;
    int first = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const RenderParts parts = renderParts(*entries[k], settings, 0, int(k), first);
        first += int(parts.cmd.partials.size());
        run.add(parts.check.inputs, parts.check.graph, parts.check.outputOptions);
    }
    return run.command();
}

FfCommand buildAnalysis(const ClipInfo& entry, const Prefs& prefs)
{
    return buildAnalysis(entry, currentPassSettings(prefs));
}

FfCommand buildRender(const ClipInfo& entry, const Prefs& prefs)
{
    return buildRender(entry, currentPassSettings(prefs));
}

bool everyOutputExists(const FfCommand& cmd)
{
    return !cmd.outputs.isEmpty()
        && std::all_of(cmd.outputs.begin(), cmd.outputs.end(),
            [](const QString& path) { return QFileInfo::exists(path); });
}

bool keepsExisting(const FfCommand& cmd, const PassSettings& settings)
{
    if (!settings.skipexisting || !everyOutputExists(cmd))
        return false;
    return settings.replaceable.isEmpty()
        || !std::all_of(cmd.outputs.begin(), cmd.outputs.end(),
            [&settings](const QString& path) { return settings.replaceable.contains(outputPathKey(path)); });
}

QString partialName(const QString& output)
{
    const int slash = int(output.lastIndexOf(QLatin1Char('/')));
    const QString folder = output.left(slash + 1);
    const QString name = output.mid(slash + 1);
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QString hidden = QLatin1Char('.') + stem + QStringLiteral(".tonvale-partial") + ext;
    // A legal name near the 255-byte limit does not fit with these additions:
    // its work file takes a short name made from it instead.
    if (hidden.toUtf8().size() <= 255)
        return folder + hidden;
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    const QString shortExt = ext.toUtf8().size() <= 32 ? ext : QString();
    return folder + QStringLiteral(".tonvale-partial-") + digest + shortExt;
}

bool isPartialName(const QString& fileName)
{
    return fileName.startsWith(QLatin1Char('.')) && fileName.contains(QLatin1String(".tonvale-partial"));
}

bool makeOutputFolder(const FfCommand& cmd)
{
    return !cmd.outputFolder.isEmpty() && QDir().mkpath(cmd.outputFolder);
}
