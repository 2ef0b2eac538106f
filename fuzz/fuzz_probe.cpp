// Feeds arbitrary bytes, as ffprobe's answer, to the probe reader. Whatever
// the answer says, a record read from it must be one the engine can use.
#include "media/probe.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    const Json answer = Json::parse(text, text + size, nullptr, false);
    if (answer.is_discarded())
        return 0;

    ClipInfo clip;
    clip.fullpath = QStringLiteral("/media/clip.mov");
    const Status read = analyseprobe(clip, answer);
    if (!read) {
        if (read.error().isEmpty())
            std::abort();
        return 0;
    }
    if (!std::isfinite(clip.length) || !clip.dur || *clip.dur != clip.length)
        std::abort();
    int channels = 0;
    for (const Track& track : clip.tracklist) {
        if (track.channels < 0 || !track.spec.startsWith(QLatin1String("0:")))
            std::abort();
        channels += track.channels;
    }
    if (channels != clip.numchan)
        std::abort();
    if (clip.fps != QLatin1String("unknown") && !std::isfinite(clip.startSecs))
        std::abort();
    return 0;
}
