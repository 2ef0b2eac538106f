// Starts the real program in a virtual X display and does what a user does
// between two template saves: what was ticked, picked or kept must still be
// there, and only a real change brings the question at quit.
#include "realprogram.h"
#include "settings/prefs.h"
#include "support/wavfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace realprogram;

namespace {

// The real display, and the data folder below dataHome.
QProcessEnvironment dataIn(const QString& dataHome)
{
    // The environment comes from onTheDisplay() and only the data folder is changed.
    // QProcessEnvironment::insert replaces a value already there, so an XDG_DATA_HOME set by the
    // surrounding shell does not reach the program.
    QProcessEnvironment env = onTheDisplay();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return env;
}

// A file that cannot be opened reads as empty, just like an empty one. That lets a caller poll for
// a text in a file the program has not written yet.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A data folder as the window leaves it at its first start, with these
// template settings saved into "Default".
QString userData(const QString& dataHome, const std::function<void(Prefs&)>& set)
{
    // The program keeps its data in a Tonvale folder below XDG_DATA_HOME, so callers pass dataIn()
    // the same dataHome. With another name here the program would start without these settings.
    const QString folder = dataHome + QStringLiteral("/Tonvale");
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), folder);
    // Load first, then change, then save: set() works on the loaded values, and savetemplate()
    // comes last so that its changes are in the template.
    prefs.loadprefs();
    set(prefs);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so does not
    // compile in a function that returns one.
    EXPECT_TRUE(prefs.savetemplate());
    return folder;
}

} // namespace

// The outer half, which runs in a normal test run: it checks the tools and the built program, then
// has the inner test run on the virtual display. The inner test is named by a string, so renaming
// it means changing both places. Its DISABLED_ prefix keeps googletest from running it in an
// ordinary run.
TEST(RealProgram, SettingsTheUserSetAreKept)
{
    if (!canDrive())
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    ASSERT_TRUE(QFile::exists(builtProgram()));
    // QTemporaryDir deletes its folder at the end of its scope, so it has to live until
    // runInsideDisplay has returned.
    QTemporaryDir home;
    QProcessEnvironment env = homeAt(home.path());
    runInsideDisplay(QStringLiteral("RealProgram.DISABLED_SettingsInsideTheDisplay"),
        {QStringLiteral("180"), QStringLiteral("200")}, env);
}

// Runs only inside the display started above; each case on a data folder of its own.
TEST(RealProgram, DISABLED_SettingsInsideTheDisplay)
{
    // Stops a run that asks for disabled tests by hand: the cases below would otherwise write into
    // the HOME and type into the display of whoever started it.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty(kInsideVariable));
    const QDir home(qEnvironmentVariable("HOME"));

    {
        SCOPED_TRACE("preferences lost beside the user's own Default template");
        const QString data = userData(home.filePath(QStringLiteral("lost")), [](Prefs& p) {
            p.setText(QStringLiteral("skipstart"), QStringLiteral("3"));
            p.setFlag(QStringLiteral("certificate"), true);
        });
        const QString defaultFile = data + QStringLiteral("/templates/Default.json");
        // Read before the program starts, as this is the state its start must leave alone.
        const QByteArray own = contentOf(defaultFile);
        // remove() fails for a file that is not there, so this also proves that userData() had
        // written the preferences.
        ASSERT_TRUE(QFile::remove(data + QStringLiteral("/preferences.json")));
        const Started tonvale(builtProgram(), {}, dataIn(home.filePath(QStringLiteral("lost"))), kMainTitle);
        ASSERT_FALSE(tonvale.window.isEmpty());
        EXPECT_TRUE(contentOf(defaultFile) == own) << "the user's Default template was written over";
        // The file was removed above, so finding it shows that the program itself wrote it anew at
        // this start.
        EXPECT_TRUE(QFile::exists(data + QStringLiteral("/preferences.json")));
    }

    {
        SCOPED_TRACE("Cancel in the channel mapping, then a case-only Save As of a preset");
        // Only the path is worked out here. Nothing is prepared, so the program fills this folder
        // at its first start.
        const QString data = home.filePath(QStringLiteral("ticked/Tonvale"));
        const Started tonvale(
            builtProgram(), {}, dataIn(home.filePath(QStringLiteral("ticked"))), kMainTitle);
        ASSERT_FALSE(tonvale.window.isEmpty());
        // "Verify" ticked with the mouse (beside "Place multi mono in subfolder", below the menu bar).
        ASSERT_TRUE(click(tonvale.window, 1004, 161));
        // menuKeys takes the menu and the entry, both counted from zero: (0, 0) picks source clips
        // and (0, 4) quits. An entry added above one of these shifts the numbers used here, as a
        // changed layout shifts the click positions.
        ASSERT_TRUE(keys(tonvale.window, menuKeys(1, 15)));
        const QString mapping = waitForWindow(QStringLiteral("Edit / Create Channel Mappings"));
        ASSERT_FALSE(mapping.isEmpty());
        ASSERT_TRUE(click(mapping, 566, 660)); // Cancel
        EXPECT_TRUE(windowGone(QStringLiteral("Edit / Create Channel Mappings")));
        // The template is saved only after Cancel. If Cancel put back older settings, the tick
        // would be missing from the saved file.
        ASSERT_TRUE(keys(tonvale.window, menuKeys(0, 2))); // Save template
        // The keys go to another process, which writes in its own time, so the file is polled.
        EXPECT_TRUE(waitFor([&data] {
            return contentOf(data + QStringLiteral("/templates/Default.json"))
                .contains("\"verifydeliveries\": true");
        }));

        ASSERT_TRUE(keys(tonvale.window, menuKeys(1, 14)));
        const QString editor = waitForWindow(QStringLiteral("Analyze settings"));
        ASSERT_FALSE(editor.isEmpty());
        ASSERT_TRUE(click(editor, 90, 360)); // Save As
        const QString picker = waitForWindow(QStringLiteral("Save settings as."));
        ASSERT_FALSE(picker.isEmpty());
        ASSERT_TRUE(keys(picker, {QStringLiteral("ctrl+a")}));
        // Differs from the preset AES.json only in case. Where file names are case-sensitive, a
        // plain write would put a second file beside it, so the program has to ask and then keep
        // the existing spelling.
        ASSERT_TRUE(type(picker, QStringLiteral("aes.json")));
        ASSERT_TRUE(keys(picker, {QStringLiteral("Return")}));
        const QString replace = waitForWindow(QStringLiteral("Warning"));
        ASSERT_FALSE(replace.isEmpty()) << "no question before replacing \"AES\"";
        ASSERT_TRUE(keys(replace, {QStringLiteral("alt+y")}));
        EXPECT_TRUE(windowGone(QStringLiteral("Warning")));
        // The absence of a second file cannot be waited for, so the program gets a moment to
        // finish writing before the folder is listed.
        QThread::msleep(500);
        const QStringList presets = QDir(data + QStringLiteral("/presets")).entryList(QDir::Files);
        EXPECT_TRUE(presets.contains(QStringLiteral("AES.json")));
        EXPECT_FALSE(presets.contains(QStringLiteral("aes.json"))) << presets.join(' ').toStdString();
    }

    {
        SCOPED_TRACE("load, Reset and Deliver!, then quit");
        const QString material = home.filePath(QStringLiteral("material"));
        const QString out = home.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(material) && QDir().mkpath(out));
        wavfixture::Spec spec;
        spec.frames = 48000 * 2;
        spec.bext = wavfixture::Bext {48000, "Tonvale test"};
        spec.tones = {{1000, -28}, {1000, -28}};
        ASSERT_TRUE(wavfixture::write(material + QStringLiteral("/Mix.wav"), spec));
        // No report opened in a program of the desktop's.
        userData(home.filePath(QStringLiteral("quit")),
            [](Prefs& p) { p.setFlag(QStringLiteral("openreport"), false); });
        Started tonvale(builtProgram(), {}, dataIn(home.filePath(QStringLiteral("quit"))), kMainTitle);
        ASSERT_FALSE(tonvale.window.isEmpty());

        ASSERT_TRUE(keys(tonvale.window, menuKeys(0, 0))); // Pick source clips
        const QString source = waitForWindow(QStringLiteral("Select a folder."));
        ASSERT_FALSE(source.isEmpty());
        ASSERT_TRUE(type(source, material));
        ASSERT_TRUE(keys(source, {QStringLiteral("Return"), QStringLiteral("Return")}));
        EXPECT_TRUE(windowGone(QStringLiteral("Select a folder.")));
        QThread::msleep(2000);
        // After the Reset, Deliver! has to ask whether to analyze first, and Return accepts that.
        ASSERT_TRUE(click(tonvale.window, 551, 196)); // Reset
        ASSERT_TRUE(click(tonvale.window, 1038, 192)); // Deliver!
        const QString analyzeFirst = waitForWindow(QStringLiteral("Warning"));
        ASSERT_FALSE(analyzeFirst.isEmpty());
        ASSERT_TRUE(keys(analyzeFirst, {QStringLiteral("Return")})); // Yes
        const QString target = waitForWindow(QStringLiteral("Select an Output folder."));
        ASSERT_FALSE(target.isEmpty());
        ASSERT_TRUE(type(target, out));
        ASSERT_TRUE(keys(target, {QStringLiteral("Return"), QStringLiteral("Return")}));
        // The loop gives up after 60 seconds without failing by itself; the check for Mix.wav
        // behind it decides.
        const QDeadlineTimer delivered(60000);
        while (!QFile::exists(out + QStringLiteral("/DeliverManifest.json")) && !delivered.hasExpired())
            QThread::msleep(300);
        ASSERT_TRUE(QFile::exists(out + QStringLiteral("/Mix.wav")));
        QThread::msleep(1000);

        ASSERT_TRUE(keys(tonvale.window, menuKeys(0, 4))); // Quit
        // A question at quit keeps the program open, so this wait runs out after 10 seconds and
        // the window is then looked for.
        const bool closed = tonvale.process->waitForFinished(10000);
        const QString asked = findWindow(QStringLiteral("Warning"));
        EXPECT_TRUE(asked.isEmpty()) << "asked whether to save the template";
        if (!asked.isEmpty())
            keys(asked, {QStringLiteral("alt+n")});
        // If the question was answered with alt+n, the program gets another 10 seconds to end. The
        // order matters: waitForFinished returns false for a process that has already finished, so
        // closed is tested first.
        EXPECT_TRUE(closed || tonvale.process->waitForFinished(10000));
    }
}
