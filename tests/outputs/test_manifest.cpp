/*
 * Checks how the manifest of a delivery folder is written, verified and parsed. digestedEntry
 * makes entries from real files, updateManifest merges them into DeliverManifest.json and
 * DeliverManifest.sha256, and checkManifest compares the folder with what is listed. Several tests
 * change the folder or the manifest between these steps, so the order of the calls is part of what
 * they check. parseManifest works on bytes alone and is tested without files.
 */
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

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray manifestBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file must already exist, because digestFile reads it to fill in the digest and size. The
// entry describes the content at that moment and does not follow later changes.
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
    // One line per file: 64 hex digits, two spaces, the name. This is the form sha256sum can
    // check.
    EXPECT_EQ(manifestBytes(dir.filePath("DeliverManifest.sha256")),
        "a7937b64b8caa58f03721bb6bacf5c78cb235febe0e70b1b84cd99541461a08e  a.wav\n"
        "16367aacb67a4a017c8da8ab95682ccb390863780f7114dda0a0e0c55644c7c4  b.wav\n");

    ManifestFile unread;
    unread.name = "b.wav"; // re-delivered, then unreadable: no digest
    ManifestFile outside = digestedEntry(dir.path(), "a.wav");
    // The digest stays valid, so the name alone is the reason for leaving the entry out.
    outside.name = "../a.wav";
    ASSERT_TRUE(updateManifest(dir.path(), {unread, outside}));
    const ManifestCheck check = checkManifest(dir.path());
    // Only a.wav is still listed. b.wav lost its entry but is still on disk, so it counts as
    // extra. The manifest files themselves are not reported as extra.
    EXPECT_EQ(check.files, 1);
    EXPECT_TRUE(check.missing.isEmpty() && check.changed.isEmpty());
    EXPECT_EQ(check.extra, QStringList {"b.wav"});

    // In a raw string the \n stays as two characters, which JSON then decodes to a line break.
    // Copied into the .sha256 file, such a digest would start a second line naming a path outside
    // the folder.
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
    // The digests were taken while both names were regular files; the swap comes afterwards, so
    // the manifest itself is in order.
    ASSERT_TRUE(QFile::remove(dir.filePath("pipe.wav")));
    // Opening a pipe for reading waits until someone writes to it, so the check has to look at the
    // file type before it opens anything.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.wav")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::remove(dir.filePath("link.wav")));
    // /dev/zero has no end, so a digest taken through this link would never finish.
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("link.wav")));
    const ManifestCheck check = checkManifest(dir.path());
    // The names come back sorted, although pipe.wav was listed first. Something still stands under
    // each name, so neither is missing.
    EXPECT_EQ(check.changed, (QStringList {"link.wav", "pipe.wav"}));
    EXPECT_FALSE(check.ok());
}

// A link on the way to a listed file is not followed out of the folder, a
// pipe among the files is listed as what it is, and a pipe in the
// manifest's own place is refused at once.
TEST(Manifest, NoLinkLeadsOutOfTheFolderAndNoPipeIsOpened)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    writeManifestSource(elsewhere.filePath("secret.txt"), "secret");
    writeManifestSource(dir.filePath("a.wav"), "audio");
    // The entry carries the true size and digest of the file behind the link. Following the link
    // would therefore find a match, and only refusing to follow it gives "changed".
    const ManifestFile secret = digestedEntry(elsewhere.path(), "secret.txt");
    const ManifestFile a = digestedEntry(dir.path(), "a.wav");
    ASSERT_TRUE(QFile::link(elsewhere.path(), dir.filePath("outdir")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("stray")).constData(), 0600), 0);
    // Written by hand to get spellings that must still match: "./a.wav" for a.wav and a digest in
    // capital letters. The size 5 is the length of "audio".
    writeManifestSource(dir.filePath("DeliverManifest.json"),
        QStringLiteral(R"({"files": [{"name": "./a.wav", "size": 5, "sha256": "%1"},
            {"name": "outdir/secret.txt", "size": %2, "sha256": "%3"}]})")
            .arg(a.sha256.toUpper())
            .arg(secret.size)
            .arg(secret.sha256)
            .toUtf8());
    const ManifestCheck check = checkManifest(dir.path());
    EXPECT_TRUE(check.problem.isEmpty()) << check.problem.toStdString();
    EXPECT_EQ(check.files, 2);
    EXPECT_EQ(check.changed, QStringList {"outdir/secret.txt"});
    // The link is reported as one item and its contents are not listed.
    EXPECT_EQ(check.extra, (QStringList {"outdir", "stray"})); // a.wav is "./a.wav"
    EXPECT_EQ(check.kinds.value("outdir/secret.txt"), "a link");
    EXPECT_EQ(check.kinds.value("stray"), "a named pipe (FIFO)");

    // The JSON file has to go first, since mkfifo fails on a name that exists.
    ASSERT_TRUE(QFile::remove(dir.filePath("DeliverManifest.json")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("DeliverManifest.json")).constData(), 0600), 0);
    EXPECT_TRUE(checkManifest(dir.path()).problem.contains("named pipe"));
    EXPECT_FALSE(updateManifest(dir.path(), {a}));
}

// What a hand or a fuzzer made of a manifest is refused whole, with why.
TEST(Manifest, AManifestIsReadAsAWholeAndEachNameOnce)
{
    const QByteArray digest(64, 'a');
    // The size is inserted as it stands, so a case can pass a quoted "1" and get text where a
    // number belongs.
    const auto entry = [&](const char* name, const char* size = "1") -> QByteArray {
        return QByteArray(R"({"name": ")") + name + R"(", "size": )" + size + R"(, "sha256": ")" + digest
            + "\"}";
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* refusal; // "" when read
    };
    // The refusal is a fragment of the error text. Both spellings of a.wav count as one name, and
    // "x/../a.wav" is refused although it would resolve to a file inside the folder. The nested
    // case cuts off the closing brace of an entry to add one more field, 5000 arrays deep. The NUL
    // is added as a counted byte because a C string would end at it.
    const Case cases[] = {
        {"two entries", "{\"files\": [" + entry("a.wav") + "," + entry("b/c.wav") + "]}", ""},
        {"one name twice", "{\"files\": [" + entry("a.wav", "9") + "," + entry("a.wav") + "]}",
            "names a.wav twice"},
        {"one name in two spellings", "{\"files\": [" + entry("a.wav") + "," + entry("./a.wav") + "]}",
            "names a.wav twice"},
        {"junk after a NUL", "{\"files\": [" + entry("a.wav") + "]}" + QByteArray(1, '\0') + "JUNK", "NUL"},
        {"an entry nested 5000 deep",
            "{\"files\": [" + entry("a.wav").chopped(1) + ", \"x\": " + QByteArray(5000, '[')
                + QByteArray(5000, ']') + "}]}",
            "nested"},
        {"a size that is text", "{\"files\": [" + entry("a.wav", "\"1\"") + "]}", "no size"},
        {"a name leading out", "{\"files\": [" + entry("x/../a.wav") + "]}", "outside its folder"},
        {"files that are no list", R"({"files": {}})", "not one Tonvale wrote"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseManifest(c.bytes);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(parsed) << c.name << ": " << parsed.error().toStdString();
        } else {
            // error() is reached only when parsing failed, both in the condition and in the
            // message, because a parsed manifest has no error to show.
            EXPECT_TRUE(!parsed && parsed.error().contains(QLatin1String(c.refusal)))
                << c.name << ": " << (parsed ? std::string("read") : parsed.error().toStdString());
        }
    }
}
