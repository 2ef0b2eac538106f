// Feeds arbitrary bytes to the reader of a shard's report part: alone, then
// as the one part of a run in a folder that `report merge` joins.
#include "outputs/reportparts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

const QTemporaryDir& partsFolder()
{
    static const QTemporaryDir folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto part = parseReportPart(bytes);
    const QString folder = partsFolder().path();
    if (part) {
        if (part->shard.k < 1 || part->shard.k > part->shard.n || part->shard.n > kMaxShards)
            std::abort();
        // What a shard writes reads back the same.
        if (!writeReportPart(folder, *part))
            std::abort();
        QFile written(QDir(folder).filePath(
            QStringLiteral("DeliverReport.part-%1-of-%2.json").arg(part->shard.k).arg(part->shard.n)));
        if (!written.open(QIODevice::ReadOnly))
            std::abort();
        const auto again = parseReportPart(written.readAll());
        if (!again || again->blocks != part->blocks || again->plan != part->plan)
            std::abort();
        written.remove();
    }

    const QString path = QDir(folder).filePath(QStringLiteral("DeliverReport.part-1-of-1.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    const auto merged = mergeReportParts(folder);
    // A refused merge leaves the part; a merge removes it.
    if (merged.ok() == QFile::exists(path))
        std::abort();
    QFile::remove(path);
    QFile::remove(QDir(folder).filePath(QStringLiteral("DeliverReport.txt")));
    return 0;
}
