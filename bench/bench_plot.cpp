/*
 * Times drawLoudnessPlot on an invented series that is built once, outside the timed loop. Its own
 * main sets up Qt first, then hands the command line to the benchmark library.
 */
#include "plot/loudnessplot.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// A two-hour programme: 72 000 rows, with a few hundred trouble places.
LoudnessSeries twoHours()
{
    std::vector<FrameRow> rows;
    rows.reserve(72000);
    for (int i = 1; i <= 72000; ++i) {
        // Stays between -31 and -12: the sine swings 8 either way and i % 13 adds 0 to 3.
        const double m = -23.0 + 8 * std::sin(i / 37.0) + (i % 13) / 4.0;
        rows.push_back({i / 10.0, m, -23.0 + 4 * std::sin(i / 300.0), {}});
    }
    std::vector<TroubleMark> marks;
    // One mark every 24 s, the last at 299 * 24 = 7176 s, inside the 7200 s length.
    for (int i = 0; i < 300; ++i)
        marks.push_back({i * 24.0, TroubleKind::Momentary});
    return LoudnessSeries::fromRows(rows, std::move(marks));
}

void BM_DrawTwoHourPlot(benchmark::State& state)
{
    const LoudnessSeries series = twoHours();
    PlotInput input;
    input.title = QStringLiteral("Feature");
    input.series = &series;
    input.length = 7200;
    input.skipStart = 10;
    input.skipEnd = 10;
    input.I = -23.0;
    input.diff = 1;
    input.mLimit = 8;
    input.sLimit = 5;
    input.rate = QStringLiteral("25");
    for (auto _ : state)
        benchmark::DoNotOptimize(drawLoudnessPlot(input));
}

} // namespace

BENCHMARK(BM_DrawTwoHourPlot)->Unit(benchmark::kMillisecond);

// Text needs fonts, fonts need a QGuiApplication; offscreen needs no display.
int main(int argc, char** argv)
{
    // Must precede the QGuiApplication, which picks its platform plugin when constructed; replaces
    // a value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
