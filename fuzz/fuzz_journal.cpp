// Feeds arbitrary bytes to the watch journal's reader: each line alone, then
// the whole as a folder's journal, which a watch reads at every start.
#include "watch/watchjournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

const QTemporaryDir& journalFolder()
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
    for (const QByteArray& line : bytes.split('\n')) {
        const auto entry = parseJournalLine(line);
        if (!entry)
            continue;
        // What a line names stays below its folders.
        for (const QString& name : entry->outputs + entry->files) {
            if (name.isEmpty() || name.startsWith(QLatin1Char('/'))
                || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
                std::abort();
        }
    }

    const QString path = QDir(journalFolder().path()).filePath(WatchJournal::fileName());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    {
        WatchJournal journal;
        if (!journal.open(journalFolder().path()))
            std::abort();
        (void)journal.finished(QStringLiteral("0123456789abcdef"));
        (void)journal.outputsOf(QStringLiteral("Mix"));
    }
    QFile::remove(path);
    return 0;
}
