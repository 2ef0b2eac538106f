/*
 * Checks what the program works out from its arguments and its own folder before a window is
 * shown. startInfo either gives a text to print or nothing, in which case the start goes on;
 * startFiles then turns the arguments into absolute paths, with notes for what it left out and an
 * error for what it cannot accept. resourcesFolderFor is independent of both and looks at the
 * folders around the program.
 */
#include "app/startup.h"
#include "util/appinfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

TEST(StartUp, HelpAndVersionAreAnsweredBeforeAnyWindow)
{
    // No text means that the start goes on. An option counts even behind a file name, but after
    // "--" everything is a file, so "-- --help" gives nothing.
    const struct {
        QStringList arguments;
        std::optional<QString> text;
    } cases[] = {
        {{}, std::nullopt}, {{QStringLiteral("Mix.wav")}, std::nullopt},
        {{QStringLiteral("Mix.wav"), QStringLiteral("--help")}, windowUsage()},
        {{QStringLiteral("-h")}, windowUsage()},
        {{QStringLiteral("--version")}, QStringLiteral("tonvale %1\n").arg(QLatin1String(appinfo::kVersion))},
        {{QStringLiteral("--"), QStringLiteral("--help")}, std::nullopt}, // a file of that name
    };
    for (const auto& c : cases)
        EXPECT_EQ(startInfo(c.arguments), c.text) << c.arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(StartUp, ArgumentsBecomeTheFilesAndFoldersADropWouldHand)
{
    QTemporaryDir dir;
    const QDir here(dir.path());
    ASSERT_TRUE(here.mkpath(QStringLiteral("Folder with space")));
    // The files stay empty, as only their existence matters. The name with a leading dash can be
    // reached only behind "--".
    for (const char* name : {"Mix.wav", "-odd.wav"}) {
        QFile file(here.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString folder = here.filePath(QStringLiteral("Folder with space"));
    // A missing file is no error: "Gone.wav Mix.wav" gives one note and still hands over Mix.wav.
    // An unknown option such as --bogus is one.
    const struct {
        QStringList arguments;
        QStringList paths;
        int notes;
        bool error;
    } cases[] = {
        {{QStringLiteral("Mix.wav"), folder}, {here.filePath(QStringLiteral("Mix.wav")), folder}, 0, false},
        {{QStringLiteral("./Folder with space/../Mix.wav")}, {here.filePath(QStringLiteral("Mix.wav"))}, 0,
            false},
        {{QUrl::fromLocalFile(folder).toString()}, {folder}, 0, false}, // as a desktop may hand it
        {{QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded())}, {folder}, 0, false}, // "%20"
        {{QStringLiteral("file:Mix.wav")}, {here.filePath(QStringLiteral("Mix.wav"))}, 0, false},
        {{QStringLiteral("--"), QStringLiteral("-odd.wav")}, {here.filePath(QStringLiteral("-odd.wav"))}, 0,
            false},
        {{QStringLiteral("Gone.wav"), QStringLiteral("Mix.wav")}, {here.filePath(QStringLiteral("Mix.wav"))},
            1, false},
        {{QStringLiteral("Mix.wav"), QStringLiteral("--bogus")}, {}, 0, true},
    };
    for (const auto& c : cases) {
        // Relative arguments are resolved against the folder passed in, so the result does not
        // depend on where the tests are started.
        const StartFiles start = startFiles(c.arguments, here.path());
        const std::string given = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(start.error.isEmpty(), !c.error) << given;
        // With an error the paths are left open; only the error and the number of notes are
        // checked.
        if (!c.error) {
            EXPECT_EQ(start.paths, c.paths) << given;
        }
        EXPECT_EQ(start.notes.size(), c.notes) << given;
    }
}

TEST(StartUp, AnInstalledProgramFindsItsDataBesideItsFolderAndABuiltOneInResources)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    // Each program folder gets just one of the two layouts: usr/bin has ../share/tonvale,
    // build/src has resources inside it.
    ASSERT_TRUE(root.mkpath(QStringLiteral("usr/bin")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("usr/share/tonvale")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("build/src/resources")));
    EXPECT_EQ(resourcesFolderFor(root.filePath(QStringLiteral("usr/bin"))),
        root.filePath(QStringLiteral("usr/share/tonvale")));
    EXPECT_EQ(resourcesFolderFor(root.filePath(QStringLiteral("build/src"))),
        root.filePath(QStringLiteral("build/src/resources")));
}
