/*
 * Checks that zipfolder packs a file or a folder into a .zip beside it and returns the path of
 * that archive. Each test lays out files in a temporary folder, calls zipfolder and reads the
 * archive back with libzip instead of the project's own code. Folder contents are stored flat,
 * under bare file names, which is also why two files of one name make the call fail.
 */
#include "outputs/archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <zip.h>

namespace {

// Creates the parent folders first, because QFile does not. A failed ASSERT ends only this helper,
// not the test that called it.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

struct Member {
    QByteArray data;
    // -1 is neither stored (0) nor deflated (8), so a method that was not filled in cannot pass.
    int method = -1;
};

// Member name -> content and compression method, read back with libzip.
std::map<QString, Member> readArchive(const QString& path)
{
    std::map<QString, Member> members;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    // An archive that cannot be opened gives an empty map, which the size checks then report.
    if (!archive)
        return members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        Member m;
        m.method = st.comp_method;
        m.data.resize(int(st.size));
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, m.data.data(), st.size);
        zip_fclose(file);
        // Members of the same name would fall together here, so the map size counts distinct
        // names.
        members[QString::fromUtf8(st.name)] = m;
    }
    zip_close(archive);
    return members;
}

} // namespace

TEST(Archive, FileBecomesOneMemberBesideIt)
{
    QTemporaryDir dir;
    const QByteArray data(100000, 'x');
    writeFile(dir.filePath("out/Mix.wav"), data);
    const auto zipped = zipfolder(dir.filePath("out/Mix.wav"));
    ASSERT_TRUE(zipped) << zipped.error().toStdString();
    EXPECT_EQ(*zipped, dir.filePath("out/Mix.zip"));
    const auto members = readArchive(*zipped);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members.begin()->first, QStringLiteral("Mix.wav"));
    EXPECT_EQ(members.begin()->second.data, data);
    EXPECT_EQ(members.begin()->second.method, ZIP_CM_DEFLATE);
}

TEST(Archive, FolderIsFlattenedAndAnOldArchiveReplaced)
{
    QTemporaryDir dir;
    const QString sub = dir.filePath("out/Mix");
    const QStringList tags = {"L", "R", "C", "LFE", "Ls", "Rs"};
    // Each file repeats its own tag, so contents stored under the wrong name would be noticed.
    for (const QString& tag : tags)
        writeFile(sub + "/Mix." + tag + ".wav", tag.toUtf8().repeated(1000));
    writeFile(sub + "/deeper/notes.txt", "deep");
    writeFile(sub + "/.Other.tonvale-partial.wav", "another delivery, not yet whole");
    // This is not a zip file, so the archive can be read back only if the old content was replaced
    // and not added to.
    writeFile(dir.filePath("out/Mix.zip"), "an old archive");

    const auto zipped = zipfolder(sub);
    ASSERT_TRUE(zipped) << zipped.error().toStdString();
    EXPECT_EQ(*zipped, dir.filePath("out/Mix.zip"));
    const auto members = readArchive(*zipped);
    // Six channel files and notes.txt, which loses its "deeper/" folder. The partial file of
    // another delivery is left out.
    ASSERT_EQ(members.size(), 7u);
    for (const QString& tag : tags) {
        const auto it = members.find("Mix." + tag + ".wav");
        ASSERT_NE(it, members.end()) << tag.toStdString();
        EXPECT_EQ(it->second.data, tag.toUtf8().repeated(1000));
        EXPECT_EQ(it->second.method, ZIP_CM_DEFLATE);
    }
    EXPECT_EQ(members.at("notes.txt").data, QByteArray("deep"));
}

TEST(Archive, TwoFilesOfOneNameFailAndLeaveNoArchive)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("out/a/Mix.wav"), "one");
    writeFile(dir.filePath("out/b/Mix.wav"), "two");
    writeFile(dir.filePath("out.zip"), "an old archive");
    const auto zipped = zipfolder(dir.filePath("out"));
    ASSERT_FALSE(zipped);
    EXPECT_TRUE(zipped.error().contains("Mix.wav"));
    // The old archive is gone too, so after a failure nothing under that name can be taken for the
    // result.
    EXPECT_FALSE(QFile::exists(dir.filePath("out.zip")));
}

TEST(Archive, MissingTargetFails)
{
    QTemporaryDir dir;
    EXPECT_FALSE(zipfolder(dir.filePath("nothing.wav")));
    EXPECT_FALSE(QFile::exists(dir.filePath("nothing.zip")));
}
