#pragma once

// Real ffmpeg for the command-builder tests: test material made with lavfi,
// runs of built argument lists, and the facts read back from the results.

#include "measure/commandbuilder.h"
#include "settings/prefs.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace cmdtest {

struct FfRun {
    int exitCode = -1;
    QString output;
};

inline FfRun runProgram(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    FfRun run;
    if (!process.waitForStarted(30000))
        return run;
    process.closeWriteChannel(); // an overwrite question would otherwise wait forever
    process.waitForFinished(300000);
    run.output = QString::fromUtf8(process.readAll());
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

inline FfRun runFfmpeg(const QStringList& args)
{
    return runProgram(QStringLiteral("ffmpeg"), args);
}

// A render list as a pass runs it: ffmpeg writes the hidden names, which then
// become the outputs' own.
inline FfRun runRender(const FfCommand& cmd)
{
    FfRun run = runFfmpeg(cmd.args);
    for (qsizetype i = 0; run.exitCode == 0 && i < cmd.partials.size(); ++i) {
        QFile::remove(cmd.outputs[i]);
        if (!QFile::rename(cmd.partials[i], cmd.outputs[i]))
            run.exitCode = -1;
    }
    return run;
}

// Makes test material; on failure tells why, so a broken fixture is not mistaken
// for a broken graph.
inline bool makeWith(const QStringList& args)
{
    const FfRun run = runFfmpeg(args);
    if (run.exitCode != 0)
        std::fprintf(stderr, "ffmpeg %s\n%s\n", qPrintable(args.join(QLatin1Char(' '))),
            qPrintable(run.output.right(1500)));
    return run.exitCode == 0;
}

// A value of the last ebur128 summary (ffmpeg 5.1 prints an empty one while it
// sets the graph up): "I:" for the integrated loudness, "Peak:" for the true peak.
inline std::optional<double> summaryValue(const QString& output, const QString& token)
{
    const qsizetype summary = output.lastIndexOf(QStringLiteral("Summary:"));
    if (summary < 0)
        return std::nullopt;
    const QStringList tokens = output.mid(summary).split(QRegularExpression(QStringLiteral("\\s+")));
    const qsizetype i = tokens.indexOf(token);
    if (i < 0 || i + 1 >= tokens.size())
        return std::nullopt;
    const QString text = tokens.at(i + 1);
    if (text == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

inline std::optional<double> integratedLoudness(const QString& output)
{
    return summaryValue(output, QStringLiteral("I:"));
}

struct Measurement {
    std::optional<double> loudness;
    std::optional<double> peak;
};

inline Measurement plainMeasurement(const QString& path)
{
    const FfRun run = runFfmpeg({QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
        QStringLiteral("-i"), path, QStringLiteral("-filter_complex"), QStringLiteral("ebur128=peak=true"),
        QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (run.exitCode != 0)
        return {};
    return {
        summaryValue(run.output, QStringLiteral("I:")), summaryValue(run.output, QStringLiteral("Peak:"))};
}

inline std::optional<double> plainLoudness(const QString& path)
{
    return plainMeasurement(path).loudness;
}

struct Tone {
    int frequency = 1000;
    double amplitude = 0; // linear peak; 0 is silence
};

// The tone each standard channel carries in these tests: every channel its own
// level, so that a channel routed to the wrong place changes the loudness.
inline Tone standardTone(const QString& label)
{
    static const QStringList names = {QStringLiteral("L"), QStringLiteral("R"), QStringLiteral("C"),
        QStringLiteral("LFE"), QStringLiteral("Ls"), QStringLiteral("Rs"), QStringLiteral("Lr"),
        QStringLiteral("Rr"), QStringLiteral("Lts"), QStringLiteral("Rts")};
    static const Tone tones[] = {{300, 0.40}, {410, 0.25}, {520, 0.30}, {80, 0.50}, {630, 0.20}, {740, 0.35},
        {850, 0.15}, {960, 0.30}, {1070, 0.22}, {1180, 0.12}};
    QString name = label;
    if (name == QLatin1String("Lsr"))
        name = QStringLiteral("Lr");
    if (name == QLatin1String("Rsr"))
        name = QStringLiteral("Rr");
    const qsizetype i = names.indexOf(name);
    return i < 0 ? Tone {} : tones[i];
}

inline std::vector<Tone> tonesFor(const QStringList& labels)
{
    std::vector<Tone> tones;
    for (const QString& label : labels)
        tones.push_back(standardTone(label));
    return tones;
}

// One lavfi source whose channels carry the tones.
inline QString toneSource(const std::vector<Tone>& tones, const QString& layout, double seconds, int samrate)
{
    QStringList exprs;
    for (const Tone& tone : tones)
        exprs << QStringLiteral("%1*sin(2*PI*%2*t)").arg(tone.amplitude).arg(tone.frequency);
    QString source = QStringLiteral("aevalsrc=exprs=%1:sample_rate=%2:duration=%3")
                         .arg(exprs.join(QLatin1Char('|')))
                         .arg(samrate)
                         .arg(seconds);
    if (!layout.isEmpty())
        source += QStringLiteral(":channel_layout=") + layout;
    return source;
}

// Writes a WAV whose channels carry the given tones. layout is the ffmpeg layout
// to store; empty stores none, as many multichannel WAV files come.
inline bool makeTones(const QString& path, const std::vector<Tone>& tones, const QString& layout,
    double seconds = 1.0, int samrate = 48000, const QStringList& extra = {})
{
    const int n = static_cast<int>(tones.size());
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i")};
    if (layout.isEmpty() && n > 2) {
        // Raw samples read back without a layout: the file gets no channel mask.
        const QString raw = path + QStringLiteral(".pcm");
        args << toneSource(tones, QString(), seconds, samrate) << QStringLiteral("-f")
             << QStringLiteral("s24le") << raw;
        if (!makeWith(args))
            return false;
        QStringList wrapArgs = {QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("s24le"), QStringLiteral("-ar"), QString::number(samrate), QStringLiteral("-ac"),
            QString::number(n), QStringLiteral("-i"), raw, QStringLiteral("-c:a"),
            QStringLiteral("pcm_s24le")};
        wrapArgs << extra << path;
        const bool wrapped = makeWith(wrapArgs);
        QFile::remove(raw);
        return wrapped;
    }
    args << toneSource(tones, layout, seconds, samrate) << QStringLiteral("-c:a")
         << QStringLiteral("pcm_s24le") << extra << path;
    return makeWith(args);
}

// A MOV with a small picture, a start timecode and one audio track per entry of
// tracks; each track holds the given tones as its channels.
inline bool makeVideo(const QString& path, const std::vector<std::vector<Tone>>& tracks, double seconds = 1.0)
{
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=64x48:rate=25:duration=%1").arg(seconds)};
    QStringList maps = {QStringLiteral("-map"), QStringLiteral("0:v")};
    for (size_t t = 0; t < tracks.size(); ++t) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << toneSource(tracks[t], QString(), seconds, 48000);
        maps << QStringLiteral("-map") << QStringLiteral("%1:a").arg(t + 1);
    }
    args << maps << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-c:a")
         << QStringLiteral("pcm_s16le") << QStringLiteral("-timecode") << QStringLiteral("01:00:00:00")
         << path;
    return makeWith(args);
}

struct StreamFacts {
    QString type;
    int channels = 0;
    int samrate = 0;
};

struct MediaFacts {
    std::vector<StreamFacts> streams;
    QString timeReference;
    bool ok = false;
};

inline MediaFacts probe(const QString& path)
{
    const FfRun run = runProgram(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
            QStringLiteral("json"), QStringLiteral("-show_format"), QStringLiteral("-show_streams"), path});
    MediaFacts facts;
    const Json doc = Json::parse(run.output.toStdString(), nullptr, false);
    if (run.exitCode != 0 || !doc.is_object())
        return facts;
    facts.ok = true;
    for (const Json& s : doc.value("streams", Json::array())) {
        StreamFacts f;
        f.type = QString::fromStdString(s.value("codec_type", std::string()));
        f.channels = s.value("channels", 0);
        f.samrate = QString::fromStdString(s.value("sample_rate", std::string("0"))).toInt();
        facts.streams.push_back(f);
    }
    const Json tags = doc.value("format", Json::object()).value("tags", Json::object());
    facts.timeReference = QString::fromStdString(tags.value("time_reference", std::string()));
    return facts;
}

} // namespace cmdtest
