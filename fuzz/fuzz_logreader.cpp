// Feeds arbitrary bytes, as ffmpeg output, to the log reader: once whole and
// once cut into reads of varying size. Where the reads fall must not change
// the rows, the kept lines or the summary.
#include "measure/logreader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

bool sameRows(const std::vector<FrameRow>& a, const std::vector<FrameRow>& b)
{
    if (a.size() != b.size())
        return false;
    auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    for (size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i].t, b[i].t) || !same(a[i].M, b[i].M) || !same(a[i].S, b[i].S)
            || a[i].tpk.size() != b[i].tpk.size())
            return false;
        for (size_t k = 0; k < a[i].tpk.size(); ++k) {
            if (!same(a[i].tpk[k], b[i].tpk[k]))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const int step = 1 + data[0] % 64; // the size of the reads
    const QByteArray text(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));

    LogReader whole(2.0);
    whole.feed(text);
    whole.finish();

    LogReader pieces(2.0);
    for (int at = 0; at < text.size(); at += step)
        pieces.feed(text.mid(at, step));
    pieces.finish();

    if (!sameRows(whole.testlist(), pieces.testlist()) || whole.analyzetext() != pieces.analyzetext())
        std::abort();
    if (whole.analyzetext().size() > LogReader::kKeptLines || !pieces.halfline().isEmpty())
        std::abort();

    AnalysisSummary summary;
    readSummary(whole.analyzetext(), summary);
    const RenderChunk render = renderChunk(QString::fromUtf8(text), true);
    if (!render.answer.isEmpty() && render.answer != "n\n")
        std::abort();
    return 0;
}
