#pragma once

#include "outputs/deliverreport.h"

// Shared by the pass tests: a scripted front end, generated material and the
// real ffmpeg, driven through the core runner in an event loop.

#include "joblist/collector.h"
#include "joblist/intake.h"
#include "media/clipreader.h"
#include "pass/passhost.h"
#include "pass/passwalk.h"
#include "pass/runner.h"
#include "pass/testmode.h"
#include "settings/prefs.h"
#include "support/qtprint.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

inline const QString kFive = QStringLiteral("5.1 ITU (L R C LFE Ls Rs)");

// What every delivery report starts with under the settings as they are.
inline QString reportStartFor(const Prefs& prefs)
{
    return "Joblist:\n"
        + reportHeadLines(prefs.text("preset"), presetLimits(prefs.get("presetDict")), prefs.text("template"),
            prefs.text("outformat"));
}

// Answers like a user who has read the script; records what was shown.

class ScriptedHost : public PassHost {
public:
    std::deque<bool> answers;
    QString folder; // the answer of the output-folder dialog
    QStringList warnings, questions, infos, opened;
    std::vector<PassState> buttons;
    std::vector<PassEnd> ends;
    QStringList folderTitles, folderStarts;
    std::function<void(const QString&)> onInfo;
    std::function<void(PassState)> onButtons;
    std::function<void(const QString&)> onWarn; // a box: may spin the event loop
    int redraws = 0;
    int infosBeforeFolder = -1;

    void warn(const QString& text) override
    {
        warnings << text;
        if (onWarn)
            onWarn(text);
    }
    bool ask(const QString& question) override
    {
        questions << question;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << question.toStdString();
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString pickOutputFolder(const QString& title, const QString& startDir) override
    {
        folderTitles << title;
        infosBeforeFolder = infos.size();
        folderStarts << startDir;
        return folder;
    }
    void info(const QString& text) override
    {
        infos << text;
        if (onInfo)
            onInfo(text);
    }
    void redraw() override { ++redraws; }
    void setButtons(PassState state) override
    {
        buttons.push_back(state);
        if (onButtons)
            onButtons(state);
    }
    void openFile(const QString& path) override { opened << path; }
    void passFinished(PassEnd end) override { ends.push_back(end); }
    std::vector<std::pair<const ClipInfo*, QStringList>> renders; // entry and outputs of every render
    std::function<void(const ClipInfo&, const QStringList&)> onRender; // before ffmpeg starts
    void renderStarting(const ClipInfo& entry, const QStringList& outputs) override
    {
        renders.emplace_back(&entry, outputs);
        if (onRender)
            onRender(entry, outputs);
    }
    TestModeOutcome testOutcome; // of the last analysis pass in test mode
    void testModeChecked(const TestModeOutcome& outcome) override { testOutcome = outcome; }
};

// Runs a process to its end; for making and checking material only.
inline QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString() << "\n"
                               << out.toStdString();
    return out;
}

inline QString ffmpegOut(const QStringList& args)
{
    return runTool(QStringLiteral("ffmpeg"), QStringList {"-hide_banner", "-nostdin", "-y"} + args);
}

struct Meter {
    double I = 0; // LUFS
    double TP = 0; // dBTP
};

// Integrated loudness and true peak as ebur128 measures them after the given graph ("" for none).
inline Meter meter(const QStringList& inputs, const QString& graph)
{
    QStringList args {"-nostats"};
    for (const QString& in : inputs)
        args << "-i" << in;
    args << "-filter_complex" << (graph.isEmpty() ? QString() : graph + "[mix];[mix]") + "ebur128=peak=true"
         << "-f"
         << "null"
         << "-";
    const QString out = ffmpegOut(args);
    // ffmpeg prints an empty summary for the graph it only probes; the last one counts.
    auto last = [&out](const QString& pattern) {
        QString found;
        for (auto it = QRegularExpression(pattern).globalMatch(out); it.hasNext();)
            found = it.next().captured(1);
        EXPECT_FALSE(found.isEmpty()) << out.toStdString();
        return found.toDouble();
    };
    return {last(R"(I:\s+(-?[\d.]+) LUFS\s+Threshold)"), last(R"(Peak:\s+(-?[\d.]+) dBFS)")};
}

inline double measureI(const QStringList& inputs, const QString& graph)
{
    return meter(inputs, graph).I;
}

// Peak level in dBFS of every channel of a file, in file order.
inline std::vector<double> channelPeaks(const QString& path)
{
    const QString out = ffmpegOut({"-i", path, "-af", "astats=measure_overall=none", "-f", "null", "-"});
    std::vector<double> peaks;
    auto it = QRegularExpression(R"(Peak level dB: (-?[\d.]+|-inf))").globalMatch(out);
    while (it.hasNext())
        peaks.push_back(it.next().captured(1).toDouble());
    return peaks;
}

inline QString probeTag(const QString& path, const QString& tag)
{
    return runTool(QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries", "format_tags=" + tag, "-of", "default=nw=1:nk=1", path})
        .trimmed();
}

class PassTest : public ::testing::Test {
protected:
    QTemporaryDir data, src, out;
    std::unique_ptr<Prefs> prefs;
    JobList todolist;
    ScriptedHost host;
    std::unique_ptr<Runner> runner;

    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(QString::fromLatin1(Prefs::kVersion), data.path());
        prefs->loadprefs();
        prefs->setText("FFmpeg", "ffmpeg");
        prefs->setText("colorsystem", "25");
        prefs->setFlag("openreport", true);
        prefs->setFlag("onlyfatal", true);
        Json preset = prefs->readPreset("AES").value(); // DB -24, TP -1, DIFF 0.5
        prefs->set("presetDict", preset);
        Json poly = prefs->get("polyInputName");
        poly["6"] = "5.1 FILM (L C R Ls Rs LFE)";
        prefs->set("polyInputName", poly);
        host.folder = out.path();
        runner = std::make_unique<Runner>(todolist, *prefs, host);
    }

    // A seconds-long stereo WAV at about -30 LUFS with a bext start.
    QString makeStereo(
        const QString& name, double seconds = 4, const QString& gain = "-12dB", qint64 start = 4800000)
    {
        const QString path = src.filePath(name);
        ffmpegOut({"-f", "lavfi", "-i", QString("sine=f=1000:d=%1:sample_rate=48000").arg(seconds),
            "-filter_complex", "[0:0]volume=" + gain + ",pan=stereo|c0=c0|c1=c0", "-c:a", "pcm_s24le",
            "-write_bext", "1", "-metadata", QString("time_reference=%1").arg(start), path});
        return path;
    }

    // Per-channel levels tell the channels apart: one sine per channel, its
    // level in dB below ffmpeg's usual 1/8 amplitude taken from the label.
    static QString toneSource(const QStringList& labels, double seconds)
    {
        QStringList exprs;
        for (int i = 0; i < labels.size(); ++i)
            exprs << QString("%1*sin(2*PI*%2*t)")
                         .arg(0.125 * std::pow(10.0, levels().at(labels[i]) / 20), 0, 'f', 6)
                         .arg(300 + 100 * i);
        return QString("aevalsrc=%1:s=48000:d=%2").arg(exprs.join('|')).arg(seconds);
    }

    static const std::map<QString, double>& levels()
    {
        static const std::map<QString, double> l
            = {{"L", -2}, {"R", -5}, {"C", -8}, {"LFE", -11}, {"Ls", -14}, {"Rs", -17}};
        return l;
    }

    // An interleaved WAV whose channels, in file order, carry the given labels.
    QString makeInterleaved(
        const QString& name, const QStringList& labels, double seconds = 4, qint64 start = 96000)
    {
        const QString path = src.filePath(name);
        ffmpegOut({"-f", "lavfi", "-i", toneSource(labels, seconds), "-c:a", "pcm_s24le", "-write_bext", "1",
            "-metadata", QString("time_reference=%1").arg(start), path});
        return path;
    }

    // A record as intake and grouping leave it: read by the real readers, the
    // group fields set as grouping sets them for a file of its own.
    ClipInfo& addClip(const QString& path)
    {
        ClipContext ctx;
        ctx.colorsystem = prefs->text("colorsystem");
        auto made = makeClip(path, ctx);
        std::unique_ptr<ClipInfo> clip;
        if (made) {
            clip = std::move(made.value());
        } else {
            ADD_FAILURE() << made.error().toStdString();
            clip = std::make_unique<ClipInfo>();
            fillIdentity(*clip, path);
        }
        clip->isStemMaster = Role::Master;
        if (!clip->isWav()) {
            clip->inputmapping = prefs->mapText("polyInputName", "video");
            const QString out = prefs->mapText("polyOutputName", "video");
            clip->outputmapping = {out.section(' ', 0, 0), out};
        } else if (clip->numchan == 2 || clip->numchan == 6 || clip->numchan == 8 || clip->numchan == 10) {
            const QString key = QString::number(clip->numchan);
            clip->inputmapping = prefs->mapText("polyInputName", key);
            clip->outputmapping
                = {prefs->mapText("outputmapping", key), prefs->mapText("polyOutputName", key)};
        }
        todolist.push_back(std::move(clip));
        return *todolist.back();
    }

    // The same, checking what the reader found against what was written.
    ClipInfo& addWav(const QString& path, int channels, double seconds, qint64 start)
    {
        ClipInfo& clip = addClip(path);
        EXPECT_EQ(clip.numchan, channels) << path.toStdString();
        EXPECT_NEAR(clip.length, seconds, 0.001) << path.toStdString();
        EXPECT_EQ(clip.tc, ClipStart(start)) << path.toStdString();
        return clip;
    }

    // A file no reader accepts, listed anyway, as if it had been read earlier.
    ClipInfo& addUnreadable(const QString& path, int channels, double seconds)
    {
        auto clip = std::make_unique<ClipInfo>();
        fillIdentity(*clip, path);
        clip->numchan = channels;
        clip->samrate = 48000;
        clip->length = seconds;
        clip->dur = seconds;
        clip->tracklist = {Track {"0:0", channels}};
        clip->tc = qint64(0);
        clip->isStemMaster = Role::Master;
        clip->inputmapping = prefs->mapText("polyInputName", QString::number(channels));
        todolist.push_back(std::move(clip));
        return *todolist.back();
    }

    // A six-file multi-mono 5.1 set Name.L.wav ... Name.Rs.wav.
    QStringList makeMultiMono(const QString& name, double seconds = 4, qint64 start = 48000)
    {
        QStringList paths;
        for (const QString tag : {"L", "R", "C", "LFE", "Ls", "Rs"}) {
            const QString path = src.filePath(name + "." + tag + ".wav");
            ffmpegOut({"-f", "lavfi", "-i",
                QString("sine=f=500:d=%1:sample_rate=48000,volume=%2dB").arg(seconds).arg(levels().at(tag)),
                "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", QString("time_reference=%1").arg(start),
                path});
            paths << path;
        }
        return paths;
    }

    // The same set, grouped under its first file as grouping does.
    ClipInfo& addMultiMono(const QString& name, double seconds = 4, qint64 start = 48000)
    {
        std::vector<ClipInfo*> members;
        for (const QString& path : makeMultiMono(name, seconds, start))
            members.push_back(&addWav(path, 1, seconds, start));
        ClipInfo& head = *members.front();
        head.children = members;
        for (size_t i = 1; i < members.size(); ++i)
            members[i]->display = false;
        head.inputmapping = prefs->mapText("inputmapping", "6");
        head.outputmapping = {prefs->mapText("outputmapping", "6"), prefs->mapText("polyOutputName", "6")};
        return head;
    }

    // A stereo MOV with a timecode track, its audio at about -30 LUFS.
    QString makeMovie(const QString& name, double seconds = 4, const QString& size = "320x240")
    {
        const QString path = src.filePath(name);
        ffmpegOut({"-f", "lavfi", "-i", QString("testsrc=size=%1:rate=25:duration=%2").arg(size).arg(seconds),
            "-f", "lavfi", "-i", QString("sine=f=1000:d=%1:sample_rate=48000").arg(seconds),
            "-filter_complex", "[1:0]volume=-12dB,pan=stereo|c0=c0|c1=c0[a]", "-map", "0:v", "-map", "[a]",
            "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-timecode", "01:00:00:00", path});
        return path;
    }

    ClipInfo& addMovie(const QString& path)
    {
        ClipInfo& clip = addClip(path);
        EXPECT_EQ(clip.tc, ClipStart(QStringLiteral("01:00:00:00")));
        EXPECT_EQ(clip.fps, QStringLiteral("25"));
        return clip;
    }

    // Samples at full scale whose true peak lies 3 dB above it: ebur128 reports
    // the overs, so the file has trouble whatever the correction.
    QString makeOver(const QString& name)
    {
        const QString path = src.filePath(name);
        ffmpegOut({"-f", "lavfi", "-i",
            "aevalsrc=1.41*sin(2*PI*12000*t+PI/4)|1.41*sin(2*PI*12000*t+PI/4):s=48000:d=3", "-c:a",
            "pcm_s24le", "-write_bext", "1", "-metadata", "time_reference=1", path});
        return path;
    }

    // Takes in the source folder as the window does: collect, read, order and group.
    void loadFolder()
    {
        const Collection found = collectFiles({src.path()}, false);
        ClipContext ctx;
        ctx.colorsystem = prefs->text("colorsystem");
        const IntakeResult result = runIntake(found.paths, ctx, *prefs, todolist);
        EXPECT_TRUE(result.failures.empty()) << failureMessage(result.failures).toStdString();
    }

    // The shown entry that heads a multi-mono set.
    ClipInfo& group(const QString& name)
    {
        for (auto& clip : todolist) {
            if (clip->display && clip->groupname == name)
                return *clip;
        }
        ADD_FAILURE() << "no group: " << name.toStdString();
        return *todolist.front();
    }

    ClipInfo& listed(const QString& fileName)
    {
        for (auto& clip : todolist) {
            if (clip->fn == fileName)
                return *clip;
        }
        ADD_FAILURE() << "not listed: " << fileName.toStdString();
        return *todolist.front();
    }

    // Starts a pass and runs the event loop until the pass chain has ended.
    void runPass(const QString& job, std::function<void()> whileRunning = {})
    {
        const size_t before = host.ends.size();
        QTimer::singleShot(0, runner.get(), [&] { runner->render_the_stuff(job); });
        if (whileRunning)
            QTimer::singleShot(0, runner.get(), whileRunning);
        waitFor([&] { return host.ends.size() > before; });
        // A cancelled or skipped ffmpeg may still be ending; its clean-up is part of the pass.
        waitFor([&] { return runner->findChildren<Launcher*>().isEmpty(); });
    }

    // Event loop until the condition holds; a guard against a hang, not a timing check.
    static void waitFor(const std::function<bool()>& condition)
    {
        if (condition())
            return;
        QElapsedTimer guard;
        guard.start();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (condition())
                loop.quit();
            else if (guard.elapsed() > 120000) {
                ADD_FAILURE() << "pass did not end";
                loop.quit();
            }
        });
        poll.start(5);
        loop.exec();
    }

    QString reportStart() const { return reportStartFor(*prefs); }

    QString report() const
    {
        QFile file(QDir(out.path()).filePath("DeliverReport.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }
};
