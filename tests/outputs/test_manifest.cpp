#include "outputs/manifest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

void writeManifestSource(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray manifestBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ManifestFile digestedEntry(const QString& folder, const QString& name)
{
    ManifestFile file;
    file.name = name;
    file.job = folder + "/" + name;
    EXPECT_TRUE(digestFile(file, folder));
    return file;
}

} // namespace

// A file that could not be read again loses its entry, a name outside the
// folder is never written, and a manifest that is not ours is left alone.
TEST(Manifest, AnEntryIsOnlyWhatWasReadAndAForeignManifestIsLeftAlone)
{
    QTemporaryDir dir;
    writeManifestSource(dir.filePath("a.wav"), "first");
    writeManifestSource(dir.filePath("b.wav"), "second");
    ASSERT_TRUE(
        updateManifest(dir.path(), {digestedEntry(dir.path(), "a.wav"), digestedEntry(dir.path(), "b.wav")}));
    EXPECT_EQ(manifestBytes(dir.filePath("DeliverManifest.sha256")),
        "a7937b64b8caa58f03721bb6bacf5c78cb235febe0e70b1b84cd99541461a08e  a.wav\n"
        "16367aacb67a4a017c8da8ab95682ccb390863780f7114dda0a0e0c55644c7c4  b.wav\n");

    ManifestFile unread;
    unread.name = "b.wav"; // re-delivered, then unreadable: no digest
    ManifestFile outside = digestedEntry(dir.path(), "a.wav");
    outside.name = "../a.wav";
    ASSERT_TRUE(updateManifest(dir.path(), {unread, outside}));
    const ManifestCheck check = checkManifest(dir.path());
    EXPECT_EQ(check.files, 1);
    EXPECT_TRUE(check.missing.isEmpty() && check.changed.isEmpty());
    EXPECT_EQ(check.extra, QStringList {"b.wav"});

    const QByteArray foreign = R"({"files": [{"name": "a.wav", "sha256": "x\nevil  ../../etc/passwd"}]})";
    writeManifestSource(dir.filePath("DeliverManifest.json"), foreign);
    EXPECT_FALSE(updateManifest(dir.path(), {digestedEntry(dir.path(), "a.wav")}));
    EXPECT_EQ(manifestBytes(dir.filePath("DeliverManifest.json")), foreign);
    EXPECT_FALSE(checkManifest(dir.path()).problem.isEmpty());
}

// A received folder cannot make the check hang or read outside it: a pipe
// or a link under a listed name is "changed".
TEST(Manifest, APipeOrALinkUnderAListedNameIsChanged)
{
    QTemporaryDir dir;
    writeManifestSource(dir.filePath("pipe.wav"), "x");
    writeManifestSource(dir.filePath("link.wav"), "y");
    ASSERT_TRUE(updateManifest(
        dir.path(), {digestedEntry(dir.path(), "pipe.wav"), digestedEntry(dir.path(), "link.wav")}));
    ASSERT_TRUE(QFile::remove(dir.filePath("pipe.wav")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.wav")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::remove(dir.filePath("link.wav")));
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("link.wav")));
    const ManifestCheck check = checkManifest(dir.path());
    EXPECT_EQ(check.changed, (QStringList {"link.wav", "pipe.wav"}));
    EXPECT_FALSE(check.ok());
}
