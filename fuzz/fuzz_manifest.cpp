// Feeds arbitrary bytes to the manifest's reader: alone, then as the manifest
// of a folder that verify-manifest checks (one small file in it).
#include "outputs/manifest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

const QTemporaryDir& manifestFolder()
{
    static const QTemporaryDir folder;
    return folder;
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto entries = parseManifest(bytes);
    if (entries) {
        static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
        for (const auto& [name, entry] : *entries) {
            // One spelling per name, inside the folder, a digest in lower case.
            if (manifestName(name) != name || !entry.is_object() || !entry.contains("sha256")
                || !digest.match(QString::fromStdString(entry["sha256"].get<std::string>())).hasMatch())
                std::abort();
        }
    }

    const QString folder = manifestFolder().path();
    static const bool made = [&] {
        writeAll(QDir(folder).filePath(QStringLiteral("a.wav")), QByteArray("RIFF"));
        return true;
    }();
    (void)made;
    writeAll(QDir(folder).filePath(manifestJsonName()), bytes);
    const ManifestCheck check = checkManifest(folder);
    if (check.problem.isEmpty() != bool(entries))
        std::abort();
    QFile::remove(QDir(folder).filePath(manifestJsonName()));
    return 0;
}
