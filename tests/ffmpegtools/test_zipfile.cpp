/*
 * Builds small zip archives in a temporary folder, opens them with ZipFileWithPermissions and
 * extracts members into a target folder. One part checks that content and Unix permissions come
 * back, another that neither member names nor links let a write leave the target. The fixture's
 * open writes the archive and returns the opened object, and extract then gives either the written
 * path or an error.
 */
#include "ffmpegtools/zipfilewithpermissions.h"
#include "httpsfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace httpstest;

namespace {

class ZipExtract : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString target = dir.filePath("target");
    QString outside = dir.filePath("outside");

    void SetUp() override
    {
        QDir().mkpath(target);
        // The outside folder exists and is a sibling of the target, so "../outside/evil" would
        // succeed if it were let through.
        QDir().mkpath(outside);
    }

    ZipFileWithPermissions open(const std::vector<ZipMember>& members)
    {
        const QString path = dir.filePath("archive.zip");
        writeFile(path, makeZip(members));
        auto zip = ZipFileWithPermissions::open(path);
        EXPECT_TRUE(zip) << zip.error().toStdString();
        // Moves the opened archive out of the result instead of copying it.
        return std::move(zip).value();
    }

    QStringList outsideEntries() const
    {
        return QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

QFile::Permissions unixBits(QFile::Permissions p)
{
    // The "user" flags mirror the owner's on Unix.
    return p & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

} // namespace

TEST_F(ZipExtract, RestoresThePermissionBitsTheArchiveHolds)
{
    // Mode 0100640 gives the owner read and write, the group read and others nothing. Mode 0
    // stands for an archive that stores no Unix mode.
    auto zip = open({{"ffmpeg", fakeTool("ffmpeg"), 0100755}, {"doc/readme.txt", "read me", 0100640},
        {"plain.txt", "no unix mode", 0}});
    EXPECT_EQ(zip.namelist(), (QStringList {"ffmpeg", "doc/readme.txt", "plain.txt"}));

    const struct {
        QString name;
        QFile::Permissions expected;
    } cases[] = {
        {"ffmpeg", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther},
        {"doc/readme.txt", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto written = zip.extract(c.name, target);
        ASSERT_TRUE(written) << written.error().toStdString();
        // The member's own folder is kept, so doc/readme.txt also shows that extract creates
        // missing folders.
        EXPECT_EQ(*written, QDir(target).filePath(c.name));
        EXPECT_EQ(unixBits(QFile::permissions(*written)), c.expected);
    }
    // Without a mode the file keeps what the system gives a new file.
    const auto plain = zip.extract("plain.txt", target);
    ASSERT_TRUE(plain);
    EXPECT_EQ(readFile(*plain), QByteArray("no unix mode"));
    EXPECT_TRUE(QFile::permissions(*plain) & QFile::ReadOwner);
    // The extracted tool really runs.
    QProcess tool;
    // Starting the file needs its execute bit, so this proves the permissions in use and not just
    // as flags.
    tool.start(QDir(target).filePath("ffmpeg"), QStringList());
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_TRUE(tool.readAllStandardError().contains("version"));
}

TEST_F(ZipExtract, RefusesMembersThatWouldLandOutsideTheTarget)
{
    // Covers steps upward, an absolute path, backslashes and a drive letter. "a/../../evil" goes
    // down one folder and up two, which ends beside the target.
    const QStringList names = {"../evil", "../outside/evil", "a/../../evil", "/tmp/evil-abs", "..\\evil",
        "C:/evil", "link"};
    std::vector<ZipMember> members;
    for (const QString& name : names)
        members.push_back({name, "evil", 0100755});
    // The type bits 0120000 mark a symbolic link, whose data is the path it points to. Set after
    // the loop, since this changes the last member, "link".
    members.back().mode = 0120777; // a symbolic link member
    members.back().data = outside.toUtf8();
    auto zip = open(members);

    for (const auto& member : zip.members()) {
        SCOPED_TRACE(member.name.toStdString());
        const auto written = zip.extract(member, target);
        EXPECT_FALSE(written);
        EXPECT_TRUE(written.error().contains(member.name)) << written.error().toStdString();
    }
    EXPECT_TRUE(outsideEntries().isEmpty());
    // From the target, "../evil" resolves to this path.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil-abs"));
    // Refusal comes before anything is created, so not even the folder "a" is left behind.
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ZipExtract, NeverFollowsALinkOutOfTheTarget)
{
    // A folder link and a file link planted in the target, both pointing out.
    ASSERT_TRUE(QFile::link(outside, QDir(target).filePath("sub")));
    writeFile(QDir(outside).filePath("victim"), "keep me");
    ASSERT_TRUE(QFile::link(QDir(outside).filePath("victim"), QDir(target).filePath("ffmpeg")));
    auto zip = open({{"sub/evil", "through the link", 0100644}, {"ffmpeg", fakeTool("ffmpeg"), 0100755}});

    const auto throughFolder = zip.extract("sub/evil", target);
    // The name "sub/evil" is harmless in itself; it must be refused because "sub" on disk leads
    // outside.
    EXPECT_FALSE(throughFolder);
    EXPECT_FALSE(QFileInfo::exists(QDir(outside).filePath("evil")));

    // The file link is replaced by the member; what it pointed at stays.
    const auto replaced = zip.extract("ffmpeg", target);
    ASSERT_TRUE(replaced) << replaced.error().toStdString();
    EXPECT_FALSE(QFileInfo(*replaced).isSymLink());
    EXPECT_EQ(readFile(*replaced), fakeTool("ffmpeg"));
    // Writing through the link would have overwritten this file, so the link has to be removed
    // before the member is written.
    EXPECT_EQ(readFile(QDir(outside).filePath("victim")), QByteArray("keep me"));
}

TEST(ZipOpen, ANonArchiveSaysSo)
{
    QTemporaryDir dir;
    // The name ends in .zip, so the refusal must come from the content.
    writeFile(dir.filePath("not.zip"), "<html>a login page</html>");
    const auto zip = ZipFileWithPermissions::open(dir.filePath("not.zip"));
    ASSERT_FALSE(zip);
    EXPECT_TRUE(zip.error().contains("not.zip"));
}
