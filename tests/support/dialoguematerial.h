#pragma once

// Dialogue test material made at test time: spoken lines (espeak-ng, or
// syllable-like tone bursts where it is missing) as a dialogue stem, a bed of
// pink noise and a tone as the rest of the mix, and masters summed from them.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>

namespace dialoguematerial {

// Where the lines are in the stem: 0.5-2.5 s and 3.5-5.5 s of 6 s.
inline constexpr double kSeconds = 6.0;
inline QString linesExpr()
{
    return QStringLiteral("between(t,0.5,2.5)+between(t,3.5,5.5)");
}

inline bool run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(30000))
        return false;
    process.closeWriteChannel();
    process.waitForFinished(120000);
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        std::fprintf(stderr, "%s %s\n%s\n", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
            qPrintable(QString::fromUtf8(process.readAll()).right(1500)));
    return ok;
}

// The dialogue stem: two lines of 2 s each (padded or cut), silence between.
inline bool makeDialogue(const QString& path, int channels = 1)
{
    const QString line = path + QStringLiteral(".line.wav");
    QStringList input;
    if (!QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty()) {
        if (!run(QStringLiteral("espeak-ng"),
                {QStringLiteral("-w"), line, QStringLiteral("Where were you last night? I waited.")}))
            return false;
        input = QStringList {QStringLiteral("-i"), line};
    } else {
        input = QStringList {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("aevalsrc=0.3*sin(2*PI*180*t)*gt(sin(2*PI*4*t),0):s=48000:d=2")};
    }
    const QString silence = QStringLiteral("anullsrc=r=48000:cl=mono,atrim=duration=%1[s%2];");
    const QString graph
        = QStringLiteral("[0:a]aresample=48000,apad=pad_dur=2,atrim=duration=2,asplit=2[l1][l2];")
        + silence.arg(0.5).arg(1) + silence.arg(1.0).arg(2) + silence.arg(0.5).arg(3)
        + QStringLiteral("[s1][l1][s2][l2][s3]concat=n=5:v=0:a=1,pan=%1c|%2")
              .arg(channels)
              .arg(channels == 1 ? QStringLiteral("c0=c0") : QStringLiteral("c0=c0|c1=c0"));
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-y")};
    args << input << QStringLiteral("-filter_complex") << graph << QStringLiteral("-c:a")
         << QStringLiteral("pcm_s24le") << path;
    const bool made = run(QStringLiteral("ffmpeg"), args);
    QFile::remove(line);
    return made;
}

// A master: the dialogue plus the bed, the bed at `under` dB during the lines
// and `between` dB between them (a bed at 0 dB is about as loud as the lines).
inline bool makeMaster(
    const QString& path, const QString& dialogue, double under, double between, int channels = 1)
{
    const QString bed = QStringLiteral(
        "anoisesrc=color=pink:amplitude=0.3:r=48000:d=%1:seed=7[n];sine=f=220:r=48000:d=%1[t];"
        "[n][t]amix=inputs=2:normalize=0,volume=eval=frame:volume='if(%2,%3,%4)'[bed];")
                            .arg(kSeconds)
                            .arg(linesExpr())
                            .arg(std::pow(10.0, under / 20))
                            .arg(std::pow(10.0, between / 20));
    const QString mix
        = QStringLiteral("[0:a]pan=mono|c0=c0[dx];[dx][bed]amix=inputs=2:normalize=0,pan=%1c|%2")
              .arg(channels)
              .arg(channels == 1 ? QStringLiteral("c0=c0") : QStringLiteral("c0=c0|c1=c0"));
    return run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"), dialogue,
            QStringLiteral("-filter_complex"), bed + mix, QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"),
            path});
}

} // namespace dialoguematerial
