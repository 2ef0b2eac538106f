// Times the intake of WAV folders as both front ends run it: names collected,
// headers read, the list ordered and grouped, and the job table's texts made.
//
//   bench_intake [COUNT]...        (default: 100 1000 5000)
//
// For each count a folder of COUNT small broadcast-wave files is written (six
// in ten are members of 5.1 multi-mono sets, the rest stereo files), then:
//   intake   takeIn over the folder
//   table    the job table's rows once (values and cell texts), from a filled list
//   redraw   the intake again with every row's texts rebuilt after each record,
//            as the window redraws its table today (its widgets not counted)

#include "joblist/jobrow.h"
#include "joblist/takein.h"
#include "settings/prefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>

namespace {

void putU32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putU16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// 24-bit PCM at 48 kHz with a bext chunk (so the intake writes nothing) and a
// tenth of a second of silence.
QByteArray wavBytes(int channels, quint64 timeReference)
{
    const quint16 align = static_cast<quint16>(channels * 3);
    QByteArray fmt;
    putU16(fmt, 1);
    putU16(fmt, static_cast<quint16>(channels));
    putU32(fmt, 48000);
    putU32(fmt, 48000u * align);
    putU16(fmt, align);
    putU16(fmt, 24);
    QByteArray bext(602, '\0');
    qToLittleEndian(static_cast<quint32>(timeReference), bext.data() + 338);
    qToLittleEndian(static_cast<quint32>(timeReference >> 32), bext.data() + 342);
    const QByteArray data(4800 * align, '\0');

    QByteArray body = "WAVE";
    for (const auto& [id, chunk] :
        {std::pair {"fmt ", fmt}, std::pair {"bext", bext}, std::pair {"data", data}}) {
        body += id;
        putU32(body, static_cast<quint32>(chunk.size()));
        body += chunk;
    }
    QByteArray file = "RIFF";
    putU32(file, static_cast<quint32>(body.size()));
    return file + body;
}

bool writeFolder(const QString& folder, int count)
{
    static const char* tags[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    for (int i = 0; i < count; ++i) {
        const int group = i / 10;
        const int place = i % 10;
        const bool member = place < 6;
        const QString name = member ? QStringLiteral("Set_%1.%2.wav")
                                          .arg(group, 4, 10, QLatin1Char('0'))
                                          .arg(QLatin1String(tags[place]))
                                    : QStringLiteral("Clip_%1.wav").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(QDir(folder).filePath(name));
        const quint64 start = 48000ull * 3600 + 48000ull * static_cast<quint64>(member ? group : i);
        if (!file.open(QIODevice::WriteOnly) || file.write(wavBytes(member ? 1 : 2, start)) < 0)
            return false;
    }
    return true;
}

// The job table's rows as the window fills them, as values and cell texts.
size_t fillTable(const JobList& todolist, const Prefs& prefs)
{
    size_t characters = 0;
    for (const JobRow& row : jobRows(todolist, prefs)) {
        for (const QString& cell : rowTexts(row))
            characters += static_cast<size_t>(cell.size());
    }
    return characters;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (const QString& arg : app.arguments().mid(1))
        counts.push_back(arg.toInt());
    if (counts.empty())
        counts = {100, 1000, 5000};

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), dir.filePath(QStringLiteral("data")));
    prefs.loadprefs();
    const ClipContext ctx = clipContextOf(prefs);

    std::printf("%8s %8s %12s %10s %12s %14s\n", "files", "rows", "intake ms", "table ms", "redraw ms",
        "redraw us/file");
    for (const int count : counts) {
        const QString folder = dir.filePath(QStringLiteral("in%1").arg(count));
        if (count <= 0 || !QDir().mkpath(folder) || !writeFolder(folder, count)) {
            std::fprintf(stderr, "bench_intake: cannot write %d files\n", count);
            return 1;
        }

        JobList todolist;
        QElapsedTimer timer;
        timer.start();
        const TakeIn run = takeIn({folder}, ctx, prefs, todolist);
        const double intakeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (run.intake.added != count || !run.intake.failures.empty()) {
            std::fprintf(stderr, "bench_intake: %d of %d files taken in\n", run.intake.added, count);
            return 1;
        }
        timer.restart();
        size_t characters = fillTable(todolist, prefs);
        const double tableMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const size_t rows = jobRows(todolist, prefs).size();

        JobList redrawn;
        IntakeHooks hooks;
        hooks.progress = [&] { characters += fillTable(redrawn, prefs); };
        timer.restart();
        (void)takeIn({folder}, ctx, prefs, redrawn, hooks);
        const double redrawMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

        std::printf("%8d %8zu %12.1f %10.1f %12.1f %14.1f\n", count, rows, intakeMs, tableMs, redrawMs,
            redrawMs * 1000 / count);
        std::fflush(stdout);
        if (characters == 0)
            return 1;
    }
    return 0;
}
