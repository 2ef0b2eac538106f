/*
 * Measures how fast LogReader and readSummary get through an ffmpeg ebur128 log, using a made-up
 * log held in memory so that no process or pipe is timed. The log is built once before the timed
 * loop. Each iteration then feeds it piece by piece to a new reader, finishes it, and parses the
 * summary from the text the reader returns.
 */
#include "measure/logreader.h"

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// What ffmpeg prints measuring a two-hour 7.1 file: ten frame lines a second,
// eight FTPK values each, then the summary.
QByteArray twoHoursOfSevenOne()
{
    QByteArray text;
    text.reserve(72000 * 230);
    for (int i = 1; i <= 72000; ++i) {
        const QByteArray t = QByteArray::number(i / 10.0, 'g', 7);
        // Falls from -23.0 to -32.6 and starts again every 97 rows: i = 96 gives -32.6, i = 97
        // gives -23.0.
        const QByteArray m = QByteArray::number(-23.0 - (i % 97) / 10.0, 'f', 1);
        text += "[Parsed_ebur128_1 @ 0x55d5c8b0c940] t: " + t.leftJustified(10, ' ')
            + " TARGET:-23 LUFS    M:" + m.rightJustified(6, ' ') + " S:" + m.rightJustified(6, ' ')
            + "     I: -23.1 LUFS       LRA:   6.2 LU  FTPK: -12.3 -11.9  -8.4 -inf -21.0 -20.7 -25.5 "
              "-24.9 dBFS  TPK:  -3.1  -2.9  -1.4 -inf -6.0  -5.8  -9.9  -9.7 dBFS\n";
    }
    text += "[Parsed_ebur128_1 @ 0x55d5c8b0c940] Summary:\n\n  Integrated loudness:\n"
            "    I:         -23.1 LUFS\n    Threshold: -33.1 LUFS\n\n  Loudness range:\n"
            "    LRA:         6.2 LU\n    Threshold:   -43.1 LUFS\n    LRA low:     -26.0 LUFS\n"
            "    LRA high:    -19.8 LUFS\n\n  True peak:\n    Peak:       -1.4 dBFS\n";
    return text;
}

void BM_ReadTwoHourSevenOneLog(benchmark::State& state)
{
    const QByteArray text = twoHoursOfSevenOne();
    const int chunk = int(state.range(0));
    size_t rows = 0;
    for (auto _ : state) {
        LogReader reader;
        // Pieces are cut by size, not at line ends, so a line can be split between two feeds;
        // mid() shortens the last piece.
        for (int at = 0; at < text.size(); at += chunk)
            reader.feed(text.mid(at, chunk));
        reader.finish();
        AnalysisSummary summary;
        readSummary(reader.analyzetext(), summary);
        // Overwritten each time, so the counter shows one log's rows, not a sum over iterations.
        rows = reader.testlist().size();
        benchmark::DoNotOptimize(summary);
    }
    state.counters["rows"] = double(rows);
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

} // namespace

// Pipe reads of 4 KiB and of 64 KiB, as QProcess hands them over.
BENCHMARK(BM_ReadTwoHourSevenOneLog)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
