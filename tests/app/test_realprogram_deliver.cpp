// Starts the real program in a virtual X display and delivers a folder twice
// as a user would, with the mouse and the keyboard: the second Deliver! goes
// into another folder after a source was bounced again under its name.
#include "media/bextloudness.h"
#include "support/wavfixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr const char* kDeliverInside = "TONVALE_TEST_DELIVER_INSIDE";

std::optional<QString> runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString windowNamed(const QString& title, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        const auto found = runTool(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^") + title + QStringLiteral("$")});
        if (found && !found->isEmpty())
            return found->split(QLatin1Char('\n')).first();
        QThread::msleep(200);
    }
    return QString();
}

bool typeInto(const QString& window, const QStringList& xdotoolArgs)
{
    if (!runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window}))
        return false;
    QThread::msleep(300);
    return runTool(QStringLiteral("xdotool"), xdotoolArgs).has_value();
}

// A folder dialog: the path typed into its name field, then Return.
bool pickFolder(const QString& title, const QString& path)
{
    const QString dialog = windowNamed(title);
    return !dialog.isEmpty()
        && typeInto(dialog, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path})
        && typeInto(dialog, {QStringLiteral("key"), QStringLiteral("Return")});
}

bool waitForFile(const QString& path)
{
    const QDeadlineTimer deadline(120000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(200);
    return QFile::exists(path);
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
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    ASSERT_TRUE(QFile::exists(QStringLiteral(TONVALE_BIN_DIR "/src/tonvale")));
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QString::fromLatin1(kDeliverInside), home.path());
    QString output;
    int status = -1;
    for (const char* first : {"--server-num=180", "--server-num=200"}) {
        QProcess display;
        display.setProcessEnvironment(env);
        display.setProcessChannelMode(QProcess::MergedChannels);
        display.start(xvfbRun,
            {QStringLiteral("-a"), QString::fromLatin1(first), QStringLiteral("-s"),
                QStringLiteral("-screen 0 1600x1000x24"), QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_also_run_disabled_tests"),
                QStringLiteral("--gtest_filter=RealProgram.DISABLED_DeliverInsideTheDisplay")});
        ASSERT_TRUE(display.waitForFinished(600000));
        output = QString::fromLocal8Bit(display.readAll());
        status = display.exitCode();
        if (!output.contains(QStringLiteral("could not connect to display")))
            break;
    }
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X display this time
    env.insert(QStringLiteral("PATH"), tools);
    QProcess tonvale;
    tonvale.setProcessEnvironment(env);
    tonvale.setProcessChannelMode(QProcess::ForwardedChannels);
    tonvale.start(QStringLiteral(TONVALE_BIN_DIR "/src/tonvale"), QStringList());
    ASSERT_TRUE(tonvale.waitForStarted(10000));
    const QString main = tonvale.waitForFinished(3000)
        ? QString()
        : windowNamed(QStringLiteral("Tonvale, template: Default"), 120000);
    ASSERT_FALSE(main.isEmpty());
    // "Deliver!" in the output options, below the menu bar.
    auto clickDeliver = [&main] {
        return runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), main, QStringLiteral("1038"),
                QStringLiteral("192"), QStringLiteral("click"), QStringLiteral("1")})
            .has_value();
    };

    // File > Pick source folder.
    ASSERT_TRUE(typeInto(main,
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("alt"),
            QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(pickFolder(QStringLiteral("Select a folder."), src));
    QThread::msleep(2000);

    ASSERT_TRUE(clickDeliver());
    const QString ask = windowNamed(QStringLiteral("Warning"));
    ASSERT_FALSE(ask.isEmpty()) << "no question whether to analyze first";
    ASSERT_TRUE(typeInto(ask, {QStringLiteral("key"), QStringLiteral("Return")})); // Yes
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
    EXPECT_EQ(tonvale.state(), QProcess::Running) << "Tonvale ended by itself";
    tonvale.kill();
    tonvale.waitForFinished(10000);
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
