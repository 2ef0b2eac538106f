// The measurement graph reads each source once and reorders it with one
// channelmap; the render graph copies the stream once per channel and pans it.
// Run by the real ffmpeg, both must leave the log reader the same frame rows
// and the same summary, for every layout of the table and every kind of source.

#include "measure/commandbuilder.h"
#include "measure/logreader.h"
#include "measure/mixgraph.h"
#include "test_command_ffmpeg.h"
#include "test_command_fixtures.h"

#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using namespace cmdtest;

namespace {

constexpr double kToneSeconds = 5.0;

// Each standard channel its own tone, level, slow swell and a little noise, so
// a channel in the wrong place changes its column of true peaks, and M, S and
// LRA move during the file.
QString channelExpr(const QString& label)
{
    const Tone v = standardTone(label);
    if (v.amplitude == 0)
        return QStringLiteral("0");
    // Each channel swells at its own slow rate.
    return QStringLiteral("%1*sin(2*PI*%2*t)*(0.55+0.45*sin(2*PI*%3*t))+0.02*(random(0)-0.5)")
        .arg(v.amplitude)
        .arg(v.frequency)
        .arg(0.3 + v.frequency / 2000.0);
}

QString signalSource(const QStringList& labels, const QString& layout)
{
    QStringList exprs;
    for (const QString& label : labels)
        exprs << channelExpr(label);
    QString source = QStringLiteral("aevalsrc=exprs=%1:sample_rate=48000:duration=%2")
                         .arg(exprs.join(QLatin1Char('|')))
                         .arg(kToneSeconds);
    if (!layout.isEmpty())
        source += QStringLiteral(":channel_layout=") + layout;
    return source;
}

// Each label's signal, evaluated once per test into a mono file of its own
// and merged from there into every file that carries it: evaluating the
// expressions sample by sample costs more than anything else here.
class SignalFiles {
public:
    explicit SignalFiles(QString folder)
        : m_folder(std::move(folder))
    {
    }

    // The inputs (-i ...) of the labels' mono files, in order.
    std::optional<QStringList> inputs(const QStringList& labels)
    {
        QStringList args;
        for (const QString& label : labels) {
            const QString file = mono(label);
            if (file.isEmpty())
                return std::nullopt;
            args << QStringLiteral("-i") << file;
        }
        return args;
    }

private:
    QString mono(const QString& label)
    {
        const auto made = m_made.constFind(label);
        if (made != m_made.cend())
            return *made;
        const QString path = m_folder + QStringLiteral("/signal-%1.wav").arg(m_made.size());
        if (!makeWith({QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"), signalSource({label}, QStringLiteral("mono")),
                QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"), path}))
            return {};
        m_made.insert(label, path);
        return path;
    }

    QString m_folder;
    QHash<QString, QString> m_made;
};

// The filter that joins inputs first..first+n-1 into one stream, in order.
QString merged(int first, int n)
{
    QString graph;
    for (int i = first; i < first + n; ++i)
        graph += QStringLiteral("[%1:a]").arg(i);
    return n == 1 ? graph + QStringLiteral("anull") : graph + QStringLiteral("amerge=inputs=%1").arg(n);
}

// A WAV whose channels carry the labels' signals; storedAs is the speaker mask
// to write, empty for none (the samples then pass through raw PCM).
bool makeSignalWav(
    SignalFiles& signalFiles, const QString& path, const QStringList& labels, const QString& storedAs)
{
    const auto inputs = signalFiles.inputs(labels);
    if (!inputs)
        return false;
    const int n = static_cast<int>(labels.size());
    const QStringList head = QStringList {QStringLiteral("-hide_banner"), QStringLiteral("-y")} + *inputs;
    if (!storedAs.isEmpty() || labels.size() <= 2) {
        QString graph = merged(0, n);
        if (!storedAs.isEmpty())
            graph += QStringLiteral(",channelmap=channel_layout=") + storedAs;
        return makeWith(head
            + QStringList {QStringLiteral("-filter_complex"), graph, QStringLiteral("-c:a"),
                QStringLiteral("pcm_s24le"), path});
    }
    const QString raw = path + QStringLiteral(".pcm");
    if (!makeWith(head
            + QStringList {QStringLiteral("-filter_complex"), merged(0, n), QStringLiteral("-f"),
                QStringLiteral("s24le"), raw}))
        return false;
    const bool ok = makeWith({QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-f"),
        QStringLiteral("s24le"), QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-ac"),
        QString::number(labels.size()), QStringLiteral("-i"), raw, QStringLiteral("-c:a"),
        QStringLiteral("pcm_s24le"), path});
    QFile::remove(raw);
    return ok;
}

// A MOV with a small picture and one audio track per entry of tracks.
bool makeSignalVideo(SignalFiles& signalFiles, const QString& path, const std::vector<QStringList>& tracks)
{
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=64x48:rate=25:duration=%1").arg(kToneSeconds)};
    QStringList graphs;
    QStringList maps = {QStringLiteral("-map"), QStringLiteral("0:v")};
    int first = 1;
    for (size_t t = 0; t < tracks.size(); ++t) {
        const auto inputs = signalFiles.inputs(tracks[t]);
        if (!inputs)
            return false;
        args << *inputs;
        const int n = static_cast<int>(tracks[t].size());
        graphs << merged(first, n) + QStringLiteral("[t%1]").arg(t);
        maps << QStringLiteral("-map") << QStringLiteral("[t%1]").arg(t);
        first += n;
    }
    args << QStringLiteral("-filter_complex") << graphs.join(QLatin1Char(';')) << maps
         << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-c:a")
         << QStringLiteral("pcm_s16le") << path;
    return makeWith(args);
}

// What the program takes from one analysis run.
struct Reading {
    std::vector<FrameRow> rows;
    AnalysisSummary summary;
};

std::optional<Reading> readRun(const QStringList& args)
{
    const FfRun run = runFfmpeg(args);
    EXPECT_EQ(run.exitCode, 0) << run.output.right(1500).toStdString();
    if (run.exitCode != 0)
        return std::nullopt;
    LogReader reader;
    reader.feed(run.output.toUtf8());
    reader.finish();
    Reading reading;
    reading.rows = reader.testlist();
    readSummary(reader.analyzetext(), reading.summary);
    return reading;
}

// The analysis list with the render's mix in place of the measurement's.
QStringList renderMixAnalysis(const ClipInfo& entry, const Prefs& prefs, const FfCommand& lean)
{
    QStringList args = lean.args;
    const qsizetype graph = args.indexOf(QStringLiteral("-filter_complex")) + 1;
    args[graph] = buildMix(entry, prefs, {}, {}, MixUse::Render).graph
        + QStringLiteral("[mix];[mix]ebur128=peak=true");
    return args;
}

QString rowText(const FrameRow& row)
{
    QStringList values = {QString::number(row.t), QString::number(row.M), QString::number(row.S)};
    for (const double tp : row.tpk)
        values << QString::number(tp);
    return values.join(QLatin1Char(' '));
}

class MeasureGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        prefs = makePrefs(m_dir.filePath(QStringLiteral("data")));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Both graphs on one entry: the same inputs, rows and summary.
    void expectSameReading(const ClipInfo& entry, const QString& what, int channels)
    {
        SCOPED_TRACE(what.toStdString());
        const FfCommand lean = buildAnalysis(entry, *prefs);
        const QStringList old = renderMixAnalysis(entry, *prefs, lean);
        const auto measured = readRun(lean.args);
        const auto before = readRun(old);
        ASSERT_TRUE(measured && before);

        const AnalysisSummary& a = measured->summary;
        const AnalysisSummary& b = before->summary;
        ASSERT_TRUE(a.loudness && a.lra && a.tp);
        EXPECT_EQ(a.loudness, b.loudness);
        EXPECT_EQ(a.lra, b.lra);
        EXPECT_EQ(a.tp, b.tp);
        // A sounding signal, so equal numbers are not two silences.
        EXPECT_GT(*a.loudness, -40);

        ASSERT_EQ(measured->rows.size(), before->rows.size());
        ASSERT_GE(measured->rows.size(), size_t(30));
        int differing = 0;
        for (size_t i = 0; i < measured->rows.size(); ++i) {
            const FrameRow& x = measured->rows[i];
            const FrameRow& y = before->rows[i];
            ASSERT_EQ(x.tpk.size(), size_t(channels));
            if (x.t != y.t || x.M != y.M || x.S != y.S || x.tpk != y.tpk) {
                if (++differing <= 3)
                    ADD_FAILURE() << "row " << i << ": " << rowText(x).toStdString() << " | before "
                                  << rowText(y).toStdString();
            }
        }
        EXPECT_EQ(differing, 0);
        ++compared;
        std::cout << "[measure] " << what.toStdString() << ": I " << *a.loudness << " LRA " << *a.lra
                  << " TP " << *a.tp << ", " << measured->rows.size() << " rows\n";
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Prefs> prefs;
    SignalFiles signalFiles {m_dir.path()};
    int compared = 0;
};

} // namespace

// Every layout of the table as a single file of 1, 2, 6, 8 or 10 channels, its
// channels in the layout's order, with a speaker mask of the layout, another
// one or none.
TEST_F(MeasureGraph, SingleFilesOfEveryLayout)
{
    const Json table = Prefs::layoutTable();
    int i = 0;
    for (auto it = table.begin(); it != table.end(); ++it, ++i) {
        const QString layout = QString::fromStdString(it.key());
        const QStringList labels = layoutLabels(table, layout);
        const int n = static_cast<int>(labels.size());
        QString storedAs = ffmpegLayout(n);
        if (n == 10 || (n > 2 && i % 3 == 1))
            storedAs.clear();
        else if (n == 6 && i % 3 == 2)
            storedAs = QStringLiteral("5.1(side)");
        const QString file = path(QStringLiteral("single%1.wav").arg(i));
        ASSERT_TRUE(makeSignalWav(signalFiles, file, labels, storedAs)) << layout.toStdString();
        expectSameReading(wavClip(file, n, kToneSeconds, layout),
            layout + QStringLiteral(" stored as ")
                + (storedAs.isEmpty() ? QStringLiteral("no mask") : storedAs),
            n);
    }
    EXPECT_EQ(compared, 15);

    // A start skipped and an end left out move every input alike.
    prefs->setText(QStringLiteral("skipstart"), QStringLiteral("0.5"));
    prefs->setText(QStringLiteral("skipend"), QStringLiteral("1"));
    const QStringList film = layoutLabels(table, QStringLiteral("5.1 FILM (L C R Ls Rs LFE)"));
    ASSERT_TRUE(makeSignalWav(signalFiles, path(QStringLiteral("film.wav")), film, QStringLiteral("5.1")));
    expectSameReading(wavClip(path(QStringLiteral("film.wav")), 6, kToneSeconds,
                          QStringLiteral("5.1 FILM (L C R Ls Rs LFE)")),
        QStringLiteral("5.1 FILM, 0.5 s skipped, 1 s left out"), 6);
}

// A 7.1 file whose mask names the wide front pair where the layout has its rear
// pair: the measurement and the render's mix take the channels by position, as
// for the same file with a 7.1 mask (pan alone silenced the pair).
TEST_F(MeasureGraph, WidePairMaskIsMeasuredByPosition)
{
    const QString layout = QStringLiteral("7.1 Dolby2 (L R C LFE Ls Rs Lb Rb)");
    const QStringList labels = layoutLabels(Prefs::layoutTable(), layout);
    const QString wide = path(QStringLiteral("wide.wav"));
    const QString plain = path(QStringLiteral("plain.wav"));
    ASSERT_TRUE(makeSignalWav(signalFiles, wide, labels, QStringLiteral("7.1(wide)")));
    ASSERT_TRUE(makeSignalWav(signalFiles, plain, labels, QStringLiteral("7.1")));
    const ClipInfo wideClip = wavClip(wide, 8, kToneSeconds, layout);
    const FfCommand lean = buildAnalysis(wideClip, *prefs);
    const auto measured = readRun(lean.args);
    const auto asPlain = readRun(buildAnalysis(wavClip(plain, 8, kToneSeconds, layout), *prefs).args);
    const auto renderMix = readRun(renderMixAnalysis(wideClip, *prefs, lean));
    ASSERT_TRUE(measured && asPlain && renderMix);
    EXPECT_EQ(measured->summary.loudness, asPlain->summary.loudness);
    EXPECT_EQ(measured->summary.tp, asPlain->summary.tp);
    ASSERT_EQ(measured->rows.size(), asPlain->rows.size());
    for (size_t r = 0; r < measured->rows.size(); ++r)
        EXPECT_EQ(rowText(measured->rows[r]), rowText(asPlain->rows[r])) << r;
    ASSERT_EQ(renderMix->rows.size(), asPlain->rows.size());
    for (size_t r = 0; r < renderMix->rows.size(); ++r)
        EXPECT_EQ(rowText(renderMix->rows[r]), rowText(asPlain->rows[r])) << r;
    EXPECT_GT(measured->rows.back().tpk[7], -40.0);
}

// Deliveries give the samples the copied-and-panned mix of the decoded stream
// gave, bit for bit, wherever that mix worked; a file whose mask names other
// speakers than its layout (a rear pair, the wide front pair), which that mix
// refused or silenced in part, keeps every channel.
TEST_F(MeasureGraph, DeliveriesKeepTheSamplesOfThePannedMix)
{
    auto deliver = [&](const QString& source, const QString& graph, const QString& out) {
        return makeWith({QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"), source,
            QStringLiteral("-filter_complex"), graph + QStringLiteral("[mix];[mix]volume=-3.37dB"),
            QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"), out});
    };
    auto samples = [&](const QString& file) {
        const QString raw = file + QStringLiteral(".raw");
        EXPECT_TRUE(makeWith({QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"),
            file, QStringLiteral("-f"), QStringLiteral("s24le"), raw}));
        QFile f(raw);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The mix deliveries used before: the decoded stream copied per channel, mixed, panned.
    auto panned = [](int n, const QString& graph) -> QString {
        if (n == 1)
            return QStringLiteral("[0:0]amix=inputs=1,pan=mono|c0=c0");
        if (n == 2)
            return QStringLiteral("[0:0][0:0]amix=inputs=2,pan=stereo|c0=c0|c1=c1");
        return QStringLiteral("[0:0]").repeated(n)
            + graph.section(QLatin1Char(';'), 1).section(QLatin1Char(']'), n);
    };
    const Json table = Prefs::layoutTable();
    const struct {
        QString layout; // input mapping, empty: the standard order
        int channels;
        QString odd; // another mask for the same signal
    } cases[] = {
        {QString(), 1, QString()},
        {QString(), 2, QStringLiteral("BL+BR")},
        {QStringLiteral("5.1 FILM (L C R Ls Rs LFE)"), 6, QStringLiteral("5.1(side)")},
        {QStringLiteral("7.1 Dolby2 (L R C LFE Ls Rs Lb Rb)"), 8, QStringLiteral("7.1(wide)")},
    };
    for (const auto& c : cases) {
        const int n = c.channels;
        SCOPED_TRACE(n);
        const QStringList labels = n > 2 ? layoutLabels(table, c.layout) : standardOrder(n);
        const QString plain = path(QStringLiteral("plain%1.wav").arg(n));
        ASSERT_TRUE(makeSignalWav(signalFiles, plain, labels, ffmpegLayout(n)));
        const QString graph
            = buildMix(wavClip(plain, n, kToneSeconds, c.layout), *prefs, {}, {}, MixUse::Render).graph;
        ASSERT_TRUE(deliver(plain, graph, path(QStringLiteral("now%1.wav").arg(n))));
        ASSERT_TRUE(deliver(plain, panned(n, graph), path(QStringLiteral("before%1.wav").arg(n))));
        const QByteArray now = samples(path(QStringLiteral("now%1.wav").arg(n)));
        EXPECT_GT(now.size(), 48000 * 3 * n * 4);
        EXPECT_EQ(now, samples(path(QStringLiteral("before%1.wav").arg(n))));
        if (c.odd.isEmpty())
            continue;
        const QString odd = path(QStringLiteral("odd%1.wav").arg(n));
        ASSERT_TRUE(makeSignalWav(signalFiles, odd, labels, c.odd));
        ASSERT_TRUE(deliver(odd, graph, path(QStringLiteral("oddnow%1.wav").arg(n))));
        EXPECT_EQ(samples(path(QStringLiteral("oddnow%1.wav").arg(n))), now) << c.odd.toStdString();
    }
}

// Multi-mono sets of 2, 6, 8 and 10 members, taken in out of mapping order.
TEST_F(MeasureGraph, MultiMonoSets)
{
    const struct {
        QStringList tags; // in the order the files are listed
        QStringList labels; // the standard channel each tag carries
    } sets[] = {
        {{QStringLiteral("R"), QStringLiteral("L")}, {QStringLiteral("R"), QStringLiteral("L")}},
        {{QStringLiteral("Rs"), QStringLiteral("C"), QStringLiteral("L"), QStringLiteral("LFE"),
             QStringLiteral("Ls"), QStringLiteral("R")},
            {QStringLiteral("Rs"), QStringLiteral("C"), QStringLiteral("L"), QStringLiteral("LFE"),
                QStringLiteral("Ls"), QStringLiteral("R")}},
        {{QStringLiteral("Rss"), QStringLiteral("L"), QStringLiteral("R"), QStringLiteral("C"),
             QStringLiteral("LFE"), QStringLiteral("Ls"), QStringLiteral("Rs"), QStringLiteral("Rsl")},
            {QStringLiteral("Rr"), QStringLiteral("L"), QStringLiteral("R"), QStringLiteral("C"),
                QStringLiteral("LFE"), QStringLiteral("Ls"), QStringLiteral("Rs"), QStringLiteral("Lr")}},
        {{QStringLiteral("Lts"), QStringLiteral("Rts"), QStringLiteral("L"), QStringLiteral("R"),
             QStringLiteral("C"), QStringLiteral("LFE"), QStringLiteral("Ls"), QStringLiteral("Rs"),
             QStringLiteral("Rsl"), QStringLiteral("Rss")},
            {QStringLiteral("Lts"), QStringLiteral("Rts"), QStringLiteral("L"), QStringLiteral("R"),
                QStringLiteral("C"), QStringLiteral("LFE"), QStringLiteral("Ls"), QStringLiteral("Rs"),
                QStringLiteral("Lsr"), QStringLiteral("Rsr")}},
    };
    for (const auto& s : sets) {
        const int n = static_cast<int>(s.tags.size());
        const QString folder = path(QStringLiteral("set%1").arg(n));
        ASSERT_TRUE(QDir().mkpath(folder));
        MonoSet set = monoSet(folder, QStringLiteral("Mix"), s.tags, kToneSeconds);
        for (int m = 0; m < n; ++m) {
            ASSERT_TRUE(makeSignalWav(signalFiles, set.members[static_cast<size_t>(m)]->fullpath,
                {s.labels.at(m)}, QStringLiteral("mono")));
        }
        ASSERT_TRUE(setMappings(*prefs, n, n));
        expectSameReading(set.entry(), QStringLiteral("%1-member set").arg(n), n);
    }
}

// Videos: for every layout one track holding all its channels in the layout's
// order, and tracks of one or two channels that together make the layout.
TEST_F(MeasureGraph, VideoTracks)
{
    const Json table = Prefs::layoutTable();
    int i = 0;
    for (auto it = table.begin(); it != table.end(); ++it, ++i) {
        const QString layout = QString::fromStdString(it.key());
        const QStringList labels = layoutLabels(table, layout);
        const QString file = path(QStringLiteral("video%1.mov").arg(i));
        ASSERT_TRUE(makeSignalVideo(signalFiles, file, {labels})) << layout.toStdString();
        const ClipInfo clip = mediaClip(file,
            {{QStringLiteral("0:0"), 0}, {QStringLiteral("0:1"), static_cast<int>(labels.size())}},
            kToneSeconds, layout);
        expectSameReading(
            clip, QStringLiteral("video, one track, ") + layout, static_cast<int>(labels.size()));
    }

    const struct {
        QString layout;
        int perTrack; // channels of each track
    } split[] = {
        {QStringLiteral("Stereo (L R)"), 1},
        {QStringLiteral("5.1 FILM (L C R Ls Rs LFE)"), 2},
        {QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"), 1},
        {QStringLiteral("7.1 SDDS1 (L Lc C Rc R Ls Rs LFE)"), 2},
        {QStringLiteral("7.1.2 NM (L R C LFE Lsr Rsr Ls Rs Lts Rts)"), 2},
    };
    for (const auto& s : split) {
        const QStringList labels = layoutLabels(table, s.layout);
        std::vector<QStringList> tracks;
        std::vector<Track> tracklist = {{QStringLiteral("0:0"), 0}};
        for (qsizetype c = 0; c < labels.size(); c += s.perTrack) {
            tracks.push_back(labels.mid(c, s.perTrack));
            tracklist.push_back({QStringLiteral("0:%1").arg(tracks.size()), s.perTrack});
        }
        const QString file = path(QStringLiteral("tracks%1.mov").arg(labels.size() * 10 + s.perTrack));
        ASSERT_TRUE(makeSignalVideo(signalFiles, file, tracks)) << s.layout.toStdString();
        expectSameReading(mediaClip(file, tracklist, kToneSeconds, s.layout),
            QStringLiteral("video, %1 tracks, ").arg(tracks.size()) + s.layout,
            static_cast<int>(labels.size()));
    }

    // A stereo track under the mono layout: only its first channel is measured.
    const QString wide = path(QStringLiteral("wide.mov"));
    ASSERT_TRUE(makeSignalVideo(signalFiles, wide, {{QStringLiteral("L"), QStringLiteral("R")}}));
    expectSameReading(mediaClip(wide, {{QStringLiteral("0:0"), 0}, {QStringLiteral("0:1"), 2}}, kToneSeconds,
                          QStringLiteral("Mono")),
        QStringLiteral("video, stereo track read as mono"), 1);
}
