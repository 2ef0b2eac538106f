#pragma once

// Shared by the command-line tests: generated material, the built tonvale-cli
// run as a process with its own home, and the engine run in this process.

#include "engine/cli/clisettings.h"
#include "engine/passhost.h"
#include "engine/runner.h"
#include "joblist/collector.h"
#include "joblist/intake.h"
#include "settings/prefs.h"
#include "support/wavfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clitest {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// A home of its own: the settings live in home/data/Tonvale.
struct Home {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    QString dataHome() const { return dir.path() + QStringLiteral("/data"); }
    QString dataFolder() const { return dataHome() + QStringLiteral("/Tonvale"); }
};

inline CliRun runCli(const Home& home, const QStringList& args)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    cli.setProcessEnvironment(env);
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(QStringLiteral(TONVALE_BIN_DIR "/src/tonvale-cli"), args);
    EXPECT_TRUE(cli.waitForFinished(300000)) << args.join(' ').toStdString();
    CliRun run;
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// A stereo (or n-channel) 1 kHz tone whose peak is dbfs below full scale: at
// -24 dBFS a stereo tone measures -24 LUFS. With a bext chunk, so that loading
// it changes nothing.
inline void writeTone(const QString& path, double dbfs, int channels = 2, double seconds = 4)
{
    wavfixture::Spec spec;
    spec.channels = channels;
    spec.frames = qint64(seconds * spec.samrate);
    spec.tones.assign(size_t(channels), wavfixture::Tone {1000, dbfs});
    spec.bext = wavfixture::Bext {48000 * 3600, "Tonvale test"};
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(wavfixture::write(path, spec)) << path.toStdString();
}

inline QString ffmpeg(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"), QStringList {"-hide_banner", "-nostdin", "-y"} + args);
    p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    return out;
}

// A MOV with video, a start timecode and a stereo tone at -24 dBFS.
inline void writeMovie(const QString& path)
{
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
        "sine=frequency=1000:sample_rate=48000:duration=4", "-filter:a", "volume=-6dB", "-ac", "2", "-c:v",
        "mjpeg", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00", path});
}

// Integrated loudness of a file as ebur128 measures it.
inline double measureI(const QString& path)
{
    const QString out = ffmpeg({"-nostats", "-i", path, "-af", "ebur128", "-f", "null", "-"});
    // The summary block is the last "I:" of the output.
    auto it = QRegularExpression(R"(I:\s+(-?[\d.]+) LUFS\s+Threshold)").globalMatch(out);
    QString last;
    while (it.hasNext())
        last = it.next().captured(1);
    EXPECT_FALSE(last.isEmpty()) << out.toStdString();
    return last.toDouble();
}

// Every entry below a folder with the bytes of its files.
inline QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        entries.insert(QDir(folder).relativeFilePath(path),
            file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>"));
    }
    return entries;
}

// The user nobody asks: Yes to "Analyze first?", the given output folder.
class QuietHost : public PassHost {
public:
    QString folder;
    std::optional<PassEnd> end;
    QStringList warnings;

    void warn(const QString& text) override { warnings << text; }
    bool ask(const QString&) override { return true; }
    QString pickOutputFolder(const QString&, const QString&) override { return folder; }
    void info(const QString&) override { }
    void redraw() override { }
    void setButtons(PassState) override { }
    void openFile(const QString&) override { }
    void passFinished(PassEnd e) override { end = e; }
};

// The window's road through the core for one folder: intake, then the
// analysis pass, with the settings of a first start.
inline void analyzeInProcess(Prefs& prefs, const QString& folder, JobList& todolist)
{
    ASSERT_TRUE(selectPreset(prefs, prefs.text(QStringLiteral("preset"))));
    const Collection found = collectFiles({folder}, prefs.flag(QStringLiteral("sourceSub")));
    prefs.setText(QStringLiteral("lastinputloc"), *found.rememberedFolder);
    ClipContext context;
    context.colorsystem = prefs.text(QStringLiteral("colorsystem"));
    context.ffprobe = prefs.text(QStringLiteral("FFprobe"));
    const IntakeResult intake = runIntake(found.paths, context, prefs, todolist);
    ASSERT_TRUE(intake.failures.empty());

    QuietHost host;
    Runner runner(todolist, prefs, host);
    QEventLoop loop;
    runner.render_the_stuff(QStringLiteral("analyze"));
    while (!host.end)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(*host.end, PassEnd::Done) << host.warnings.join('\n').toStdString();
}

} // namespace clitest
