/*
 * Lays out empty files in a temporary folder and checks which of them collectFiles takes, in what
 * order, and which folder it remembers. Paths go in as the user would name them, files or folders,
 * with a flag for searching subfolders. The result carries the paths, the skipped output folders,
 * the remembered folder and a message. Since the files have no content, they are chosen by name
 * and place alone.
 */
#include "joblist/collector.h"
#include "support/qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Collector : public ::testing::Test {
protected:
    QString touch(const QString& relative)
    {
        const QString path = m_dir.filePath(relative);
        // Opening a file for writing does not create its folders, so they are made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QString root() const { return m_dir.path(); }

    QTemporaryDir m_dir;
};

QStringList names(const QStringList& paths, const QString& root)
{
    QStringList out;
    // Relative names keep the random name of the temporary folder out of the expected lists.
    for (const QString& p : paths)
        out << QDir(root).relativeFilePath(p);
    return out;
}

} // namespace

TEST_F(Collector, TakesBothCasesAndSortsAsPlainText)
{
    touch("a.wav");
    // Needs a file system that tells case apart; otherwise this is the same file as a.wav.
    touch("A.WAV");
    touch("b.Mov");
    touch("notes.txt");
    touch("noextension");
    touch("._a.wav");
    touch(".wav");
    const Collection c = collectFiles({root()}, true);
    EXPECT_TRUE(c.message.isEmpty());
    ASSERT_TRUE(c.rememberedFolder);
    EXPECT_EQ(*c.rememberedFolder, root());
    // Plain text order puts "A" (65) before "a" (97). "._a.wav" is passed over, and ".wav" counts
    // as a name without an extension.
    EXPECT_EQ(names(c.paths, root()), (QStringList {"A.WAV", "a.wav", "b.Mov"}));
}

TEST_F(Collector, SubfoldersOnlyWhenAsked)
{
    touch("top.wav");
    touch("sub/deeper/still/low.mp3");
    touch("sub/._hidden.mp3");
    EXPECT_EQ(names(collectFiles({root()}, false).paths, root()), (QStringList {"top.wav"}));
    EXPECT_EQ(names(collectFiles({root()}, true).paths, root()),
        (QStringList {"sub/deeper/still/low.mp3", "top.wav"}));
}

TEST_F(Collector, OutputFolderBelowASourceIsNotTakenIn)
{
    touch("Mix.wav");
    touch(".hidden/take.wav");
    // The report marks its folder as an output folder, which is then skipped with everything below
    // it, including delivered/Mix/Mix.L.wav.
    touch("delivered/DeliverReport.txt");
    touch("delivered/Mix.wav");
    touch("delivered/Mix/Mix.L.wav");
    touch("ep2/deliveries/DeliverReport.txt");
    touch("ep2/deliveries/Final.wav");
    touch("ep2/Final.wav");
    // A link back up is not followed.
    QFile::link(root(), m_dir.filePath("ep2/up"));
    const Collection c = collectFiles({root()}, true);
    // A hidden folder is searched like others. The order follows the character codes: "." is 46,
    // "M" 77 and "e" 101.
    EXPECT_EQ(names(c.paths, root()), (QStringList {".hidden/take.wav", "Mix.wav", "ep2/Final.wav"}));
    EXPECT_EQ(names(c.skippedFolders, root()), (QStringList {"delivered", "ep2/deliveries"}));

    // Named by the user, an output folder is taken like any other.
    EXPECT_EQ(names(collectFiles({m_dir.filePath("delivered")}, false).paths, root()),
        (QStringList {"delivered/Mix.wav"}));
}

TEST_F(Collector, FileAndFolderDroppedTogether)
{
    const QString single = touch("elsewhere/single.wav");
    touch("folder/one.aiff");
    touch("folder/two.aif");
    const QString folder = m_dir.filePath("folder");

    Collection c = collectFiles({single, folder}, true);
    // The first entry decides: for a file it is the folder that holds it, for a folder the folder
    // itself, as the reversed call below shows.
    EXPECT_EQ(*c.rememberedFolder, m_dir.filePath("elsewhere"));
    EXPECT_EQ(
        names(c.paths, root()), (QStringList {"elsewhere/single.wav", "folder/one.aiff", "folder/two.aif"}));

    c = collectFiles({folder, single}, true);
    EXPECT_EQ(*c.rememberedFolder, folder);
    EXPECT_EQ(c.paths.size(), 3);
}

TEST_F(Collector, StopsWithoutLoading)
{
    // An empty list gives a message, while a list holding one empty string, as from a cancelled
    // dialog, ends silently.
    const Collection none = collectFiles({}, true);
    EXPECT_EQ(none.message, "No compatible clips found.");
    EXPECT_FALSE(none.rememberedFolder);

    const Collection cancelled = collectFiles({QString()}, true);
    EXPECT_TRUE(cancelled.message.isEmpty());
    EXPECT_FALSE(cancelled.rememberedFolder);
    EXPECT_TRUE(cancelled.paths.isEmpty());

    // A path that does not exist is dropped without a message, and its folder is not remembered.
    const Collection missing = collectFiles({m_dir.filePath("gone.wav")}, true);
    EXPECT_FALSE(missing.rememberedFolder);
    EXPECT_TRUE(missing.paths.isEmpty());

    // The folder is remembered even when nothing in it can be loaded.
    touch("empty/readme.txt");
    const Collection nothing = collectFiles({m_dir.filePath("empty")}, true);
    EXPECT_TRUE(nothing.message.isEmpty());
    EXPECT_EQ(*nothing.rememberedFolder, m_dir.filePath("empty"));
    EXPECT_TRUE(nothing.paths.isEmpty());
}

TEST_F(Collector, SamePathTwiceIsKeptTwice)
{
    const QString f = touch("x.wav");
    // Duplicates are not merged, so one file can be loaded as two clips.
    EXPECT_EQ(collectFiles({f, f}, true).paths, (QStringList {f, f}));
}

TEST(CollectorTexts, ExtensionsAndFilter)
{
    // The order is part of the expectation, and the filter text below repeats it.
    EXPECT_EQ(
        acceptedExtensions().join(' '), ".mp4 .mts .wav .mov .mxf .m2ts .avi .m2v .mkv .aif .aiff .mp3 .aac");
    EXPECT_EQ(mediaFileFilter(),
        "all media files(*.mp4 *.mts *.wav *.mov *.mxf *.m2ts *.avi *.m2v *.mkv *.aif *.aiff *.mp3 *.aac)");
    // The extension starts at the last dot and is lowercased, so ".L" stays part of the name.
    EXPECT_EQ(extensionOf("Mix.L.WAV"), ".wav");
    // A dot at the very start belongs to the name, so there is no extension.
    EXPECT_EQ(extensionOf(".wav"), "");
    EXPECT_EQ(extensionOf("plain"), "");
}
