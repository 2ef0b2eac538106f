/*
 * Checks the stem settings dialog against the preferences and against the job table it regroups.
 * Controls write their setting as soon as they change, so closing the window keeps the new rules,
 * but only Done applies them to the records already in the table. The regrouping test makes its
 * own small WAV files, loads them through the main window and waits until it is idle before it
 * counts rows.
 */
#include "dialogfixture.h"
#include "dialogs/stem_filenamesettings.h"
#include "support/wavfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

class StemSettings : public DialogTest {
protected:
    Stem_filenamesettings* openSettings()
    {
        w->ui().actionstemfilename_settings->trigger();
        Stem_filenamesettings* d = open<Stem_filenamesettings>();
        EXPECT_NE(d, nullptr);
        return d;
    }
    // Writes a short mono file with a bext chunk into the temporary folder. It returns void
    // because of the ASSERT, so a failed write does not stop the calling test by itself.
    void wav(const QString& name)
    {
        wavfixture::Spec spec;
        spec.channels = 1;
        spec.frames = 4800;
        spec.bext = wavfixture::Bext {0, {}};
        ASSERT_TRUE(wavfixture::write(media.filePath(name), spec));
    }
    // Deleted with its content when the fixture goes, so each test starts with an empty folder.
    QTemporaryDir media;
};

} // namespace

TEST_F(StemSettings, EveryControlIsBoundToTheSettingItIsNamedAfter)
{
    Stem_filenamesettings* d = openSettings();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Stem / filename settings"));
    EXPECT_FALSE(d->isModal());

    const QList<QLineEdit*> edits = d->findChildren<QLineEdit*>();
    EXPECT_EQ(edits.size(), 16); // the dialogue stem's markers among them
    EXPECT_EQ(d->ui.lineEdit_dialoguestem->text(), QStringLiteral("DX, DIA, DIAL"));
    for (QLineEdit* edit : edits) {
        // The name of the setting is the object name without its first nine characters,
        // "lineEdit_": lineEdit_dialoguestem is bound to dialoguestem. A new field must follow
        // this pattern or the comparison below fails.
        const QString field = edit->objectName().mid(9);
        EXPECT_EQ(edit->text(), w->prefs().text(field)) << field.toStdString();
        EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus) << field.toStdString();
        // Every keystroke lands as the whole text, unfiltered.
        QStringList seen;
        // Qt calls slots in the order they were connected, so the dialog's own handler has already
        // stored the text when this one reads the setting.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [&] { seen << w->prefs().text(field); });
        edit->clear();
        // Drops the entry that clear() may have added, leaving exactly the four keystrokes to
        // compare.
        seen.clear();
        QTest::keyClicks(edit, "_A b");
        EXPECT_EQ(seen, (QStringList {"_", "_A", "_A ", "_A b"})) << field.toStdString();
    }
    for (QCheckBox* box : d->findChildren<QCheckBox*>()) {
        // Takes everything after the first underscore, so checkBox_applytoother gives
        // applytoother.
        const QString field = box->objectName().section('_', 1);
        const bool before = w->prefs().flag(field);
        EXPECT_EQ(box->isChecked(), before) << field.toStdString();
        box->click();
        EXPECT_EQ(w->prefs().flag(field), !before) << field.toStdString();
    }
    EXPECT_EQ(
        items(d->ui.comboBox_orphanpolicy), (QStringList {"Measure & correct", "Pass trough", "Ignore"}));
    EXPECT_EQ(d->ui.comboBox_orphanpolicy->currentText(), QStringLiteral("Measure & correct"));
    pick(d->ui.comboBox_orphanpolicy, "Pass trough");
    EXPECT_EQ(w->prefs().text("orphanpolicy"), QStringLiteral("Pass trough"));

    // A changed rule counts as a settings change.
    EXPECT_NE(w->getPrefsCRC(), w->curCRC);
}

TEST_F(StemSettings, AnUnknownStoredPolicySelectsNothing)
{
    w->prefs().setText("orphanpolicy", "Keep");
    Stem_filenamesettings* d = openSettings();
    ASSERT_NE(d, nullptr);
    // An index of -1 means no selection. Filling the box must not fall back to its first entry, as
    // that would overwrite the stored policy with one the user did not choose.
    EXPECT_EQ(d->ui.comboBox_orphanpolicy->currentIndex(), -1);
    EXPECT_EQ(w->prefs().text("orphanpolicy"), QStringLiteral("Keep"));
}

TEST_F(StemSettings, DoneRegroupsAndTheTitleBarCloseDoesNot)
{
    // Six channel files for each of two names plus the single MX file make thirteen files. The
    // channels of a name are grouped into one record, hence the three rows expected below.
    for (const char* tag : {"C", "L", "LFE", "Ls", "R", "Rs"}) {
        wav(QStringLiteral("Show_PM_Nearfield.%1.wav").arg(QLatin1String(tag)));
        wav(QStringLiteral("Show_DX.%1.wav").arg(QLatin1String(tag)));
    }
    wav("Show_MX.wav");
    w.prompter.answerPick(media.path());
    w->ui().picksource->click();
    // Loading goes on after the click returns, so the rows can be counted only once the window is
    // idle.
    waitUntilIdle(*w);
    ASSERT_EQ(w->ui().tableWidget->rowCount(), 3);

    // Closed by the title bar: the rule is set, the table stays as it is.
    Stem_filenamesettings* d = openSettings();
    ASSERT_NE(d, nullptr);
    d->ui.checkBox_applytoother->click();
    pick(d->ui.comboBox_orphanpolicy, "Ignore");
    d->close();
    EXPECT_TRUE(w->prefs().flag("applytoother"));
    EXPECT_EQ(w->ui().tableWidget->rowCount(), 3);
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());

    // A fresh dialog shows the rules set before the title bar close, which proves they were read
    // back from the settings. Done then applies them without another change: one record is dropped
    // as an orphan, leaving two of three rows.
    d = openSettings();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->ui.checkBox_applytoother->isChecked());
    EXPECT_EQ(d->ui.comboBox_orphanpolicy->currentText(), QStringLiteral("Ignore"));
    d->ui.pushButton_done->click();
    ASSERT_EQ(w.prompter.warnTexts().size(), 1);
    EXPECT_TRUE(w.prompter.warnTexts()[0].endsWith("but ignored due to Orphan policy in Stem settings."));
    EXPECT_EQ(w->ui().tableWidget->rowCount(), 2);
    const QString overview = w->ui().textBrowser_overview->toPlainText();
    EXPECT_TRUE(overview.contains("Stemmaster must contain: _PM_Nearfield\n")) << overview.toStdString();
    EXPECT_TRUE(overview.contains("Orphan policy: Ignore\n")) << overview.toStdString();
    EXPECT_EQ(openCount<Stem_filenamesettings>(), 0);

    // Stem mode off again: every record a master, the two lines gone.
    d = openSettings();
    // The box comes up ticked, so this click turns the mode off. The policy itself is still
    // Ignore, but its line must vanish from the overview because it has no effect outside stem
    // mode.
    d->ui.checkBox_applytoother->click();
    d->ui.pushButton_done->click();
    EXPECT_EQ(w->ui().tableWidget->rowCount(), 3);
    EXPECT_FALSE(w->ui().textBrowser_overview->toPlainText().contains("Orphan policy: "));
    EXPECT_FALSE(w->ui().textBrowser_overview->toPlainText().contains("Stemmaster must contain: "));
}

TEST_F(StemSettings, ATickSetsTheSettingToWhatTheBoxShows)
{
    // The dialog is not modal, so the action can open a second one beside the first. Both are
    // needed to get a box that no longer matches its setting.
    Stem_filenamesettings* first = openSettings();
    Stem_filenamesettings* second = openSettings();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    const bool before = w->prefs().flag("applytoother");
    first->ui.checkBox_applytoother->click();
    ASSERT_EQ(w->prefs().flag("applytoother"), !before);
    // The second dialog still shows the old state; ticking it to the new one
    // gives the new one, not a flip back.
    ASSERT_EQ(second->ui.checkBox_applytoother->isChecked(), before);
    // With the setting off at first, the first dialog turns it on while this box still shows off.
    // Ticking must store the box's new state, on; a handler that inverted the setting would turn
    // it off again.
    second->ui.checkBox_applytoother->click();
    EXPECT_EQ(second->ui.checkBox_applytoother->isChecked(), !before);
    EXPECT_EQ(w->prefs().flag("applytoother"), !before);
}
