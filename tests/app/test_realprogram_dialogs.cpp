// Starts the real program in a virtual X display and opens every settings
// dialog from its menu entry with the keyboard, as a user without a mouse would.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr const char* kInsideVariable = "TONVALE_TEST_INSIDE_DISPLAY";

// Runs a tool to its end; its standard output, or nullopt when it failed.
std::optional<QString> tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The id of the one window with exactly this title, once it is there.
QString waitForWindow(const QString& title, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        const auto found = tool(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^") + title + QStringLiteral("$")});
        if (found && !found->isEmpty())
            return found->split(QLatin1Char('\n')).first();
        QThread::msleep(200);
    }
    return QString();
}

bool windowGone(const QString& title)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const auto found = tool(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^") + title + QStringLiteral("$")});
        if (!found || found->isEmpty())
            return true;
        QThread::msleep(200);
    }
    return false;
}

bool keys(const QString& window, const QStringList& sequence)
{
    if (!tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window}))
        return false;
    QThread::msleep(300);
    QStringList args = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")};
    args << sequence;
    return tool(QStringLiteral("xdotool"), args).has_value();
}

} // namespace

TEST(RealProgram, OpensEachSettingsDialogFromItsMenuEntry)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    ASSERT_TRUE(QFile::exists(QStringLiteral(TONVALE_BIN_DIR "/src/tonvale")));

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));

    // Its own range of display numbers: the other real-program test may be
    // looking for a free one at the same moment. A display that a loaded
    // machine brought up but would not let the program in is tried once more
    // on other numbers.
    QString output;
    int status = -1;
    for (const char* first : {"--server-num=140", "--server-num=160"}) {
        QProcess display;
        display.setProcessEnvironment(env);
        display.setProcessChannelMode(QProcess::MergedChannels);
        display.start(xvfbRun,
            {QStringLiteral("-a"), QString::fromLatin1(first), QStringLiteral("-s"),
                QStringLiteral("-screen 0 1600x1000x24"), QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_also_run_disabled_tests"),
                QStringLiteral("--gtest_filter=RealProgram.DISABLED_MenusInsideTheDisplay")});
        ASSERT_TRUE(display.waitForFinished(300000));
        output = QString::fromLocal8Bit(display.readAll());
        status = display.exitCode();
        if (!output.contains(QStringLiteral("could not connect to display")))
            break;
    }
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// Runs only inside the display started above.
TEST(RealProgram, DISABLED_MenusInsideTheDisplay)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty(kInsideVariable));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X display this time
    QProcess tonvale;
    tonvale.setProcessEnvironment(env);
    tonvale.setProcessChannelMode(QProcess::ForwardedChannels);
    tonvale.start(QStringLiteral(TONVALE_BIN_DIR "/src/tonvale"), QStringList());
    ASSERT_TRUE(tonvale.waitForStarted(10000));
    // A program that could not reach the display ends at once: no window will come.
    const QString main = tonvale.waitForFinished(3000)
        ? QString()
        : waitForWindow(QStringLiteral("Tonvale, template: Default"), 120000);
    ASSERT_FALSE(main.isEmpty());

    // Alt puts the menu bar under the keyboard with "File" marked; Right moves to
    // "Setup"; Down opens the menu on its first entry, each further Down skips
    // separators; Return triggers.
    const struct {
        int menu; // 0 File, 1 Setup
        int entry; // among the menu's entries, separators not counted
        const char* title;
    } entries[] = {
        {0, 1, "Pick a template"}, // Load template
        {0, 3, "Save Template as:"}, // Save template As
        {1, 14, "Analyze settings"},
        {1, 15, "Edit / Create Channel Mappings"},
        {1, 16, "Stem / filename settings"},
        {1, 17, "Set latency"},
    };
    for (const auto& e : entries) {
        const QString title = QString::fromLatin1(e.title);
        QStringList sequence = {QStringLiteral("alt")};
        for (int i = 0; i < e.menu; ++i)
            sequence << QStringLiteral("Right");
        sequence << QStringLiteral("Down");
        for (int i = 0; i < e.entry; ++i)
            sequence << QStringLiteral("Down");
        sequence << QStringLiteral("Return");
        ASSERT_TRUE(keys(main, sequence)) << e.title;
        const QString dialog = waitForWindow(title);
        EXPECT_FALSE(dialog.isEmpty()) << "no window \"" << e.title << "\"";
        if (dialog.isEmpty())
            continue;
        EXPECT_TRUE(keys(dialog, {QStringLiteral("Escape")})) << e.title;
        EXPECT_TRUE(windowGone(title)) << e.title;
    }

    // A template name that would hide its file is refused with a message, and nothing is written.
    ASSERT_TRUE(keys(main,
        {QStringLiteral("alt"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
            QStringLiteral("Down"), QStringLiteral("Return")}));
    const QString ask = waitForWindow(QStringLiteral("Save Template as:"));
    ASSERT_FALSE(ask.isEmpty());
    ASSERT_TRUE(keys(ask, {QStringLiteral("period"), QStringLiteral("x"), QStringLiteral("Return")}));
    const QString warning = waitForWindow(QStringLiteral("Warning"));
    EXPECT_FALSE(warning.isEmpty()) << "no message about the name";
    if (!warning.isEmpty()) {
        EXPECT_TRUE(keys(warning, {QStringLiteral("Return")}));
        EXPECT_TRUE(windowGone(QStringLiteral("Warning")));
    }
    const QString templates = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tonvale/templates");
    EXPECT_TRUE(QFile::exists(templates + QStringLiteral("/Default.json")));
    EXPECT_FALSE(QFile::exists(templates + QStringLiteral("/.x.json")));

    // "Limit true peak" clicked with the mouse, then File > Save template: the template holds it.
    // The box sits in the output options beside "Zip output", below the menu bar.
    const QString box = QStringLiteral("880"), boxY = QStringLiteral("177");
    ASSERT_TRUE(tool(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), main, box, boxY, QStringLiteral("click"),
            QStringLiteral("1")}));
    QThread::msleep(500);
    ASSERT_TRUE(keys(main,
        {QStringLiteral("alt"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
            QStringLiteral("Return")}));
    QThread::msleep(1000);
    QFile saved(templates + QStringLiteral("/Default.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"limittruepeak\": true"));

    EXPECT_EQ(tonvale.state(), QProcess::Running) << "Tonvale ended by itself";
    tonvale.kill();
    tonvale.waitForFinished(10000);
}
