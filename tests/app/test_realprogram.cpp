// Starts the real program in a virtual X display and looks at what it shows.
#include "realprogram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Where the helper inside the display leaves its screenshot.
constexpr const char* kShotVariable = "TONVALE_TEST_SCREENSHOT";
const QString kTitle = QStringLiteral("Tonvale, template: Default");

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

TEST(RealProgram, ShowsItsWindowUnderXvfb)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "needs xvfb-run, xwd and ImageMagick's convert";
    ASSERT_TRUE(QFile::exists(QStringLiteral(TONVALE_BIN_DIR "/src/tonvale")));

    QTemporaryDir home;
    const QString shot = home.filePath(QStringLiteral("window.png"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QString::fromLatin1(kShotVariable), shot);

    // The display's number is only known inside it, so this test program runs
    // again in there to start Tonvale and take the picture.
    QProcess display;
    display.setProcessEnvironment(env);
    display.setProcessChannelMode(QProcess::MergedChannels);
    display.start(xvfbRun,
        {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"),
            QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=RealProgram.DISABLED_InsideTheDisplay")});
    ASSERT_TRUE(display.waitForFinished(180000));
    const QString output = QString::fromLocal8Bit(display.readAll());
    ASSERT_EQ(display.exitCode(), 0) << output.toStdString();

    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << output.toStdString();
    EXPECT_EQ(image.size(), QSize(1420, 820)); // the factory window geometry
    EXPECT_GE(distinctColours(image), 8) << "a blank window";
    // The theme's window grey is there.
    bool themed = false;
    for (int y = 0; y < image.height() && !themed; y += 3)
        for (int x = 0; x < image.width() && !themed; x += 3)
            themed = image.pixelColor(x, y) == QColor(53, 53, 53);
    EXPECT_TRUE(themed);
    // The program wrote its first-start files into the temporary data folder.
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("data"))));
}

// Runs only inside the display started above.
TEST(RealProgram, DISABLED_InsideTheDisplay)
{
    const QString shot = qEnvironmentVariable(kShotVariable);
    ASSERT_FALSE(shot.isEmpty());
    QProcess tonvale;
    tonvale.setProcessEnvironment(realprogram::onTheDisplay());
    tonvale.setProcessChannelMode(QProcess::ForwardedChannels);
    tonvale.start(QStringLiteral(TONVALE_BIN_DIR "/src/tonvale"), QStringList());
    ASSERT_TRUE(tonvale.waitForStarted(10000));

    // Wait until the window exists and has been painted. xwd fails at once while
    // there is no window of that name (ImageMagick's import would wait for a click).
    const QString dump = shot + QStringLiteral(".xwd");
    bool painted = false;
    const QDeadlineTimer deadline(120000);
    while (!painted && !deadline.hasExpired() && tonvale.state() == QProcess::Running) {
        QThread::msleep(300);
        QProcess xwd;
        xwd.start(QStringLiteral("xwd"), {QStringLiteral("-name"), kTitle, QStringLiteral("-out"), dump});
        if (!xwd.waitForFinished(30000) || xwd.exitCode() != 0)
            continue;
        QProcess convert;
        convert.start(
            QStringLiteral("convert"), {QStringLiteral("xwd:") + dump, QStringLiteral("png:") + shot});
        if (!convert.waitForFinished(30000) || convert.exitCode() != 0)
            continue;
        const QImage image(shot);
        painted = !image.isNull() && distinctColours(image) >= 8;
    }
    const bool stillRunning = tonvale.state() == QProcess::Running;
    tonvale.kill();
    tonvale.waitForFinished(10000);
    EXPECT_TRUE(stillRunning) << "Tonvale ended by itself";
    EXPECT_TRUE(painted);
}
