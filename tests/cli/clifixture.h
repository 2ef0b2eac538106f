#pragma once

// Shared by the command-line tests: generated material and the built
// tonvale-cli run as a process with a home of its own.

#include "pass/passfixture.h"
#include "support/wavfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace clitest {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// The settings of a run live in home/data/Tonvale.
struct Home {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    QString dataHome() const { return dir.path() + QStringLiteral("/data"); }
    QString dataFolder() const { return dataHome() + QStringLiteral("/Tonvale"); }
};

// Starts the built tonvale-cli with a home of its own; the caller waits.
inline void startCli(QProcess& cli, const Home& home, const QStringList& args,
    const std::function<void(QProcessEnvironment&)>& adjustEnvironment = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (adjustEnvironment)
        adjustEnvironment(env);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    cli.setProcessEnvironment(env);
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(QStringLiteral(TONVALE_BIN_DIR "/src/tonvale-cli"), args);
}

inline CliRun runCli(const Home& home, const QStringList& args,
    const std::function<void(QProcessEnvironment&)>& adjustEnvironment = {})
{
    QProcess cli;
    startCli(cli, home, args, adjustEnvironment);
    EXPECT_TRUE(cli.waitForFinished(300000)) << args.join(' ').toStdString();
    CliRun run;
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

inline Json parseJson(const QString& text)
{
    const Json parsed = Json::parse(text.toStdString(), nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text.toStdString();
    return parsed;
}

// A 1 kHz tone on every channel, its peak dbfs below full scale: at -24 dBFS a
// stereo tone measures -24 LUFS. With a bext chunk, so loading it changes nothing.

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

// A MOV with video, a start timecode and a stereo tone.
inline void writeMovie(const QString& path)
{
    ffmpegOut({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
        "sine=frequency=1000:sample_rate=48000:duration=4", "-filter:a", "volume=-6dB", "-ac", "2", "-c:v",
        "mjpeg", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00", path});
}

} // namespace clitest
