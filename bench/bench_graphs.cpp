// Prints the analysis argument lists the engine builds for the given files, as
// JSON, for bench/speed_bench.py to time: the measurement's list, and the same
// list with the render's mix in place of its graph (the analysis graph of
// earlier versions). Files are taken in as the program takes them in.
//
//   bench_graphs DATA_FOLDER [--layout CHANNELS=LAYOUT]... PATH...
//
// --layout picks the input layout of single WAV files of that many channels,
// e.g. --layout "6=5.1 FILM (L C R Ls Rs LFE)".

#include "joblist/takein.h"
#include "measure/commandbuilder.h"
#include "measure/mixgraph.h"
#include "settings/prefs.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

Json argList(const QStringList& args)
{
    Json list = Json::array();
    for (const QString& arg : args)
        list.push_back(arg.toStdString());
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_graphs DATA_FOLDER [--layout CHANNELS=LAYOUT]... PATH...\n");
        return 2;
    }
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), args.takeFirst());
    prefs.loadprefs();
    QStringList paths;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--layout") && !args.isEmpty()) {
            const QString choice = args.takeFirst();
            prefs.setMapText(QStringLiteral("polyInputName"), choice.section(QLatin1Char('='), 0, 0),
                choice.section(QLatin1Char('='), 1));
        } else {
            paths << arg;
        }
    }

    JobList todolist;
    const TakeIn run = takeIn(paths, clipContextOf(prefs), prefs, todolist);
    if (!run.refusal.isEmpty() || run.nothingFound || !run.intake.failures.empty()) {
        std::fprintf(stderr, "bench_graphs: the files were not all taken in\n");
        return 1;
    }

    Json out = Json::array();
    for (const auto& item : todolist) {
        const ClipInfo& clip = *item;
        if (!clip.display)
            continue;
        // A set's input mapping names a mapping file; a single file's names a layout.
        if (!clip.children.empty())
            (void)prefs.loadInputMapping(clip.inputmapping);
        const FfCommand lean = buildAnalysis(clip, prefs);
        QStringList before = lean.args;
        const qsizetype graph = before.indexOf(QStringLiteral("-filter_complex")) + 1;
        before[graph] = buildMix(clip, prefs, {}, {}, MixUse::Render).graph
            + QStringLiteral("[mix];[mix]ebur128=peak=true");
        Json entry = Json::object();
        entry["name"] = clip.displayName().toStdString();
        entry["layout"] = clip.inputmapping.toStdString();
        entry["channels"] = clip.children.empty() ? clip.numchan : clip.memberCount();
        entry["lean"] = argList(lean.args);
        entry["before"] = argList(before);
        out.push_back(entry);
    }
    std::printf("%s\n", out.dump(4).c_str());
    return 0;
}
