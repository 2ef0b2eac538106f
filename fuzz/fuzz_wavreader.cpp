// Feeds arbitrary bytes to the WAV header walk. It reads from memory only, so
// nothing is ever written, and checks what the walk promises about its result.
#include "media/bextloudness.h"
#include "media/wavreader.h"
#include "media/wavstamp.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 24)
        return 0;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    const auto facts = readWav(buffer);
    if (!facts) {
        if (facts.error().isEmpty())
            std::abort();
        return 0;
    }
    for (const WavChunk& chunk : facts->rifflist) {
        if (chunk.offset < 12 || chunk.size > static_cast<quint64>(facts->fileSize - chunk.offset - 8))
            std::abort();
    }
    if (facts->channels < 1 || facts->sampleRate < 1 || facts->bitsPerSample < 1)
        std::abort();
    (void)canStamp(*facts);
    (void)readBextLoudness(buffer, *facts);
    return 0;
}
