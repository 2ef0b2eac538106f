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
//            as the window redrew its table before it appended rows (its
//            widgets not counted); bench_window times the window itself

#include "benchwavs.h"
#include "joblist/jobrow.h"
#include "joblist/takein.h"
#include "settings/prefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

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
    const std::vector<int> counts = countsFrom(app.arguments().mid(1));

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
