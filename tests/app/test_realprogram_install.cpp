// Installs the built programs into a folder of their own and starts the
// installed window in a virtual X display with files to open, as a desktop's
// "Open with" or a command line does.
#include "realprogram.h"
#include "support/wavfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr const char* kInstalledVariable = "TONVALE_TEST_INSTALLED";
constexpr const char* kMediaVariable = "TONVALE_TEST_MEDIA";

bool stamped(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("bext");
}

} // namespace

TEST(RealProgram, InstalledWindowOpensTheFilesItIsStartedWith)
{
    for (const char* needed : {"xvfb-run", "xdotool", "xprop", "xwd", "convert"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(needed)).isEmpty())
            GTEST_SKIP() << "needs " << needed;
    }
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("prefix"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(TONVALE_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(TONVALE_BIN_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    // A WAV named by itself, relative to where the program starts, and a folder.
    const QDir media(root.filePath(QStringLiteral("media")));
    ASSERT_TRUE(QDir().mkpath(media.filePath(QStringLiteral("folder"))));
    wavfixture::Spec spec;
    spec.tones = {{1000, -20}, {440, -20}};
    ASSERT_TRUE(wavfixture::write(media.filePath(QStringLiteral("Mix.wav")), spec));
    ASSERT_TRUE(wavfixture::write(media.filePath(QStringLiteral("folder/Stem.wav")), spec));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env.insert(QString::fromLatin1(kInstalledVariable), prefix);
    env.insert(QString::fromLatin1(kMediaVariable), media.path());
    realprogram::runInsideDisplay(QStringLiteral("RealProgram.DISABLED_InstalledInsideTheDisplay"),
        {QStringLiteral("220"), QStringLiteral("240")}, env);
    // Each file given was read as a drop reads it: the WAVs got their start.
    EXPECT_TRUE(stamped(media.filePath(QStringLiteral("Mix.wav"))));
    EXPECT_TRUE(stamped(media.filePath(QStringLiteral("folder/Stem.wav"))));
}

// Runs only inside the display started above.
TEST(RealProgram, DISABLED_InstalledInsideTheDisplay)
{
    const QString prefix = qEnvironmentVariable(kInstalledVariable);
    const QDir media(qEnvironmentVariable(kMediaVariable));
    ASSERT_FALSE(prefix.isEmpty());
    const realprogram::Started tonvale(prefix + QStringLiteral("/bin/tonvale"),
        {QStringLiteral("Mix.wav"), QStringLiteral("file://") + media.filePath(QStringLiteral("folder"))},
        realprogram::onTheDisplay(), realprogram::kMainTitle, media.path());
    const QString window = tonvale.window;
    ASSERT_FALSE(window.isEmpty());

    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()
        && !(stamped(media.filePath(QStringLiteral("Mix.wav")))
            && stamped(media.filePath(QStringLiteral("folder/Stem.wav")))))
        QThread::msleep(200);

    // The window shows its icon, and the installed style sheet is in force:
    // its group boxes fill much of the window with #3a3a3a, of which the
    // palette alone draws a few edges.
    const auto icon = realprogram::tool(
        QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")});
    ASSERT_TRUE(icon.has_value());
    EXPECT_TRUE(icon->contains(QStringLiteral("Icon ("))) << icon->toStdString();
    QTemporaryDir shots;
    const QString dump = shots.filePath(QStringLiteral("window.xwd"));
    const QString png = shots.filePath(QStringLiteral("window.png"));
    ASSERT_TRUE(realprogram::tool(
        QStringLiteral("xwd"), {QStringLiteral("-id"), window, QStringLiteral("-out"), dump}));
    ASSERT_TRUE(realprogram::tool(
        QStringLiteral("convert"), {QStringLiteral("xwd:") + dump, QStringLiteral("png:") + png}));
    const QImage image(png);
    int boxGrey = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            boxGrey += image.pixelColor(x, y) == QColor(0x3a, 0x3a, 0x3a) ? 1 : 0;
    EXPECT_GT(boxGrey, 10000);

    EXPECT_EQ(tonvale.process->state(), QProcess::Running) << "Tonvale ended by itself";
}
