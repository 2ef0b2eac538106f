// Starts the real program in a virtual X display and delivers a folder twice
// as a user would, with the mouse and the keyboard: the second Deliver! goes
// into another folder after a source was bounced again under its name.
#include "media/bextloudness.h"
#include "realprogram.h"
#include "support/wavfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

using namespace realprogram;

namespace {

constexpr const char* kDeliverInside = "TONVALE_TEST_DELIVER_INSIDE";

// A folder dialog: the path typed into its name field, then Return.
bool pickFolder(const QString& title, const QString& path)
{
    const QString dialog = waitForWindow(title);
    return !dialog.isEmpty() && type(dialog, path, 20) && keys(dialog, {QStringLiteral("Return")});
}

std::optional<double> integratedLoudness(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostats"), QStringLiteral("-i"), path, QStringLiteral("-filter_complex"),
            QStringLiteral("ebur128"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000))
        return std::nullopt;
    const QString text = QString::fromLocal8Bit(ffmpeg.readAll());
    const auto match = QRegularExpression(QStringLiteral("I:\\s+(-?[0-9.]+) LUFS")).globalMatch(text);
    std::optional<double> last;
    for (auto it = match; it.hasNext();)
        last = it.next().captured(1).toDouble();
    return last;
}

bool writeStereo(const QString& path, double dbfs)
{
    wavfixture::Spec spec;
    spec.frames = 48000 * 3;
    spec.tones = {{1000, dbfs}, {1000, dbfs}};
    spec.bext = wavfixture::Bext {48000 * 3600, "Tonvale test"};
    return wavfixture::write(path, spec);
}

} // namespace

TEST(RealProgram, DeliverIntoAnotherFolderDeliversEveryJobFromItsSourceAsItIsNow)
{
    if (!canDrive())
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    ASSERT_TRUE(QFile::exists(builtProgram()));
    QTemporaryDir home;
    QProcessEnvironment env = homeAt(home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QString::fromLatin1(kDeliverInside), home.path());
    runInsideDisplay(QStringLiteral("RealProgram.DISABLED_DeliverInsideTheDisplay"),
        {QStringLiteral("180"), QStringLiteral("200")}, env, 600000);
}

// Runs only inside the display started above.
TEST(RealProgram, DISABLED_DeliverInsideTheDisplay)
{
    const QString root = qEnvironmentVariable(kDeliverInside);
    ASSERT_FALSE(root.isEmpty());
    const QString src = root + QStringLiteral("/src");
    const QString first = root + QStringLiteral("/first");
    const QString second = root + QStringLiteral("/second");
    for (const QString& folder : {src, first, second})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeStereo(src + QStringLiteral("/A.wav"), -24));
    ASSERT_TRUE(writeStereo(src + QStringLiteral("/B.wav"), -24));

    // Only the tools it measures with on its path: no log opens in a desktop program.
    const QString tools = root + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(tools));
    for (const QString tool : {"ffmpeg", "ffprobe"})
        ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(tool), tools + QLatin1Char('/') + tool));
    QProcessEnvironment env = onTheDisplay();
    env.insert(QStringLiteral("PATH"), tools);
    Started tonvale(builtProgram(), {}, env, kMainTitle);
    const QString main = tonvale.window;
    ASSERT_FALSE(main.isEmpty());
    // "Deliver!" in the output options, below the menu bar.
    auto clickDeliver = [&main] { return click(main, 1038, 192); };

    // File > Pick source folder.
    ASSERT_TRUE(keys(main, menuKeys(0, 0)));
    ASSERT_TRUE(pickFolder(QStringLiteral("Select a folder."), src));
    QThread::msleep(2000);

    ASSERT_TRUE(clickDeliver());
    const QString ask = waitForWindow(QStringLiteral("Warning"));
    ASSERT_FALSE(ask.isEmpty()) << "no question whether to analyze first";
    ASSERT_TRUE(keys(ask, {QStringLiteral("Return")})); // Yes
    ASSERT_TRUE(pickFolder(QStringLiteral("Select an Output folder."), first));
    ASSERT_TRUE(waitForFile(first + QStringLiteral("/DeliverManifest.json")));

    // A new bounce of A under its name, louder.
    ASSERT_TRUE(writeStereo(root + QStringLiteral("/A.wav"), -18));
    ASSERT_TRUE(QFile::remove(src + QStringLiteral("/A.wav")));
    ASSERT_TRUE(QFile::rename(root + QStringLiteral("/A.wav"), src + QStringLiteral("/A.wav")));

    QThread::msleep(1000);
    ASSERT_TRUE(clickDeliver());
    ASSERT_TRUE(pickFolder(QStringLiteral("Select an Output folder."), second));
    const bool ended = waitForFile(second + QStringLiteral("/DeliverManifest.json"));
    QThread::msleep(500);
    EXPECT_EQ(tonvale.process->state(), QProcess::Running) << "Tonvale ended by itself";
    tonvale.process->kill();
    tonvale.process->waitForFinished(10000);
    ASSERT_TRUE(ended) << "the second delivery wrote no manifest";

    // Both are delivered into the second folder, A on target from the file
    // it is now, its fields and its report block saying so.
    QFile reportFile(second + QStringLiteral("/DeliverReport.txt"));
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(reportFile.readAll());
    for (const QString name : {"A.wav", "B.wav"}) {
        SCOPED_TRACE(name.toStdString());
        const QString delivery = second + QLatin1Char('/') + name;
        ASSERT_TRUE(QFile::exists(delivery)) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Processed: ") + src + QLatin1Char('/') + name))
            << report.toStdString();
        const auto measured = integratedLoudness(delivery);
        ASSERT_TRUE(measured.has_value());
        EXPECT_NEAR(*measured, -24.0, 0.5);
        const auto fields = readBextLoudness(delivery);
        ASSERT_TRUE(fields && *fields && (*fields)->loudness.loudnessValue);
        EXPECT_NEAR(*(*fields)->loudness.loudnessValue, *measured, 0.3);
    }
    EXPECT_TRUE(report.contains(QStringLiteral("Gain change of -6.0 LU"))) << report.toStdString();
}
