// Starts the real program in a virtual X display and opens every settings
// dialog from its menu entry with the keyboard, as a user without a mouse would.
#include "realprogram.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace realprogram;

TEST(RealProgram, OpensEachSettingsDialogFromItsMenuEntry)
{
    if (!canDrive())
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    ASSERT_TRUE(QFile::exists(builtProgram()));

    QTemporaryDir home;
    QProcessEnvironment env = homeAt(home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    runInsideDisplay(QStringLiteral("RealProgram.DISABLED_MenusInsideTheDisplay"),
        {QStringLiteral("140"), QStringLiteral("160")}, env);
}

// Runs only inside the display started above.
TEST(RealProgram, DISABLED_MenusInsideTheDisplay)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty(kInsideVariable));
    const Started tonvale(builtProgram(), {}, onTheDisplay(), kMainTitle);
    const QString main = tonvale.window;
    ASSERT_FALSE(main.isEmpty());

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
        ASSERT_TRUE(keys(main, menuKeys(e.menu, e.entry))) << e.title;
        const QString dialog = waitForWindow(title);
        EXPECT_FALSE(dialog.isEmpty()) << "no window \"" << e.title << "\"";
        if (dialog.isEmpty())
            continue;
        EXPECT_TRUE(keys(dialog, {QStringLiteral("Escape")})) << e.title;
        EXPECT_TRUE(windowGone(title)) << e.title;
    }

    // A template name that would hide its file is refused with a message, and nothing is written.
    ASSERT_TRUE(keys(main, menuKeys(0, 3))); // Save template As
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
    ASSERT_TRUE(click(main, 880, 177));
    ASSERT_TRUE(keys(main, menuKeys(0, 2))); // Save template
    EXPECT_TRUE(waitFor([&templates] {
        QFile saved(templates + QStringLiteral("/Default.json"));
        return saved.open(QIODevice::ReadOnly) && saved.readAll().contains("\"limittruepeak\": true");
    }));

    EXPECT_EQ(tonvale.process->state(), QProcess::Running) << "Tonvale ended by itself";
}
