/*
 * Drives the preset editor through its real widgets and checks that the form, the preset files,
 * the preferences and the main window agree afterwards. A typical test queues answers in the
 * scripted prompter, opens the editor from the main window, types or picks, clicks a button, then
 * reads back the JSON file, the current record "presetDict", both preset boxes and the recorded
 * questions. An answer has to be queued before the click that raises its question. The form may
 * differ from the stored record until a save, and many checks rest on that difference.
 */
#include "dialogfixture.h"
#include "dialogs/analyzeprefs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <algorithm>

namespace {

// Adds to the dialog fixture the steps these tests share: opening the editor, locating a preset's
// file and reading the form in one go.
class PresetEditor : public DialogTest {
protected:
    Analyzeprefs* openEditor()
    {
        // The click opens the editor without blocking, so it can be looked up right after. open()
        // returns the newest visible one, which matters when an earlier editor is still on screen.
        // A failed lookup is reported here but null is still returned, so callers assert before
        // they use the pointer.
        w->ui().editAnalyzeSettings->click();
        Analyzeprefs* editor = open<Analyzeprefs>();
        EXPECT_NE(editor, nullptr);
        return editor;
    }
    QString presetFile(const QString& name) const
    {
        return w->prefs().presetsFolder() + "/" + name + ".json";
    }
    QStringList fields(const Analyzeprefs& e) const
    {
        // The order is I, M, S, LRA, TP, tolerance, maximum correction. The expected lists in the
        // tests depend on it.
        const Ui_Analyzeprefs& ui = e.ui;
        return {ui.lineEdit_I->text(), ui.lineEdit_M->text(), ui.lineEdit_S->text(), ui.lineEdit_LRA->text(),
            ui.lineEdit_TP->text(), ui.lineEdit_Diff->text(), ui.lineEdit_maxcorrection->text()};
    }
};

// Puts a clip with a finished measurement into the job list. Such a clip is what makes loading a
// preset ask whether to reset the measurements, so it has to be added before the editor opens.
void addMeasuredClip(Mywindow& w)
{
    auto clip = std::make_unique<ClipInfo>();
    fillIdentity(*clip, QStringLiteral("/tmp/Mix.wav"));
    clip->numchan = 2;
    clip->FatalError = 0;
    clip->I = -20.0;
    clip->analyze_done = true;
    w.todolist().push_back(std::move(clip));
}

} // namespace

TEST_F(PresetEditor, OpensOnTheCurrentPresetFromTheEditButtonAndTheMenu)
{
    Analyzeprefs* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Analyze settings"));
    EXPECT_EQ(editor->height(), 396);
    EXPECT_GE(editor->width(), 380); // wider where the font needs it
    EXPECT_FALSE(editor->isModal());
    EXPECT_EQ(editor->ui.comboBox_settings->currentText(), QStringLiteral("AES"));
    EXPECT_EQ(items(editor->ui.comboBox_settings), w->prefs().list("presetlist"));
    // M, S and LRA are empty in this preset, and an empty limit leaves its feedback label at a
    // bare "LU" with no absolute value behind it.
    EXPECT_EQ(fields(*editor), (QStringList {"-24", "", "", "", "-1", "0.5", "20"}));
    EXPECT_EQ(editor->ui.label_Mfeedback->text(), QStringLiteral("LU"));
    EXPECT_EQ(editor->ui.label_Sfeedback->text(), QStringLiteral("LU"));
    EXPECT_FALSE(editor->ui.checkBox_warnMono->isChecked());
    EXPECT_EQ(status(), QStringLiteral("Settings loaded"));

    // Exit at once asks nothing.
    editor->ui.pushButton_done->click();
    EXPECT_TRUE(w.prompter.records().empty());
    EXPECT_EQ(openCount<Analyzeprefs>(), 0);

    // The Setup entry opens another; an open editor stays open.
    w->ui().actionAnalyze_settings->trigger();
    w->ui().actionAnalyze_settings->trigger();
    // The first editor was closed by Done above, so the two here both come from the menu entry.
    EXPECT_EQ(openCount<Analyzeprefs>(), 2);
}

// Each row starts with a fresh editor and an emptied field, sends its steps, and compares the
// field after each step, since the live check may rewrite the text between two keys. The label for
// M is compared once at the end of the row.
TEST_F(PresetEditor, TypedValuesAreCheckedAsTheyComeIn)
{
    struct Step {
        const char* input;
        bool paste; // one change with the whole text, else key by key
        const char* shown;
    };
    const struct {
        // A pointer to member lets the table name a widget before an editor exists; it is applied
        // to the form of the editor opened for that row.
        QLineEdit* Ui_Analyzeprefs::*field;
        std::vector<Step> steps;
        const char* mLabel; // after the last step
    } cases[] = {
        {&Ui_Analyzeprefs::lineEdit_M, {{"8", false, "8"}}, "LU (-16.0 LUFS)"},
        {&Ui_Analyzeprefs::lineEdit_M, {{"2", false, "2"}, {"0", false, "15"}}, "LU (-9.0 LUFS)"},
        {&Ui_Analyzeprefs::lineEdit_M, {{"-5", false, "5"}}, "LU (-19.0 LUFS)"},
        {&Ui_Analyzeprefs::lineEdit_I, {{"2", false, "-2"}, {"3", false, "-23"}}, "LU"},
        {&Ui_Analyzeprefs::lineEdit_I, {{"23", true, "-23.0"}}, "LU"},
        {&Ui_Analyzeprefs::lineEdit_TP, {{"+1", true, "+1"}}, "LU"},
        {&Ui_Analyzeprefs::lineEdit_TP, {{"+", false, "-+"}, {"1", false, "-+1"}}, "LU"},
    };
    // The label adds the limit to the target of -24: typing 8 gives -24 + 8 = -16.0. Typing 2 and
    // then 0 makes 20, which is held at 15, so the label ends at -24 + 15 = -9.0. A typed minus is
    // dropped from M, while the target gains one: 2 becomes -2, and the next key makes it -23.
    for (const auto& c : cases) {
        Analyzeprefs* editor = openEditor();
        ASSERT_NE(editor, nullptr);
        QLineEdit* field = editor->ui.*c.field;
        field->clear();
        for (const Step& step : c.steps) {
            // insert() changes the text once with the whole string, as a paste does, while
            // keyClicks() changes it key by key. The results differ: 23 pasted into the target
            // becomes -23.0, typed it becomes -23, and "+1" stays whole only when pasted.
            if (step.paste)
                field->insert(QString::fromLatin1(step.input));
            else
                QTest::keyClicks(field, QString::fromLatin1(step.input));
            EXPECT_EQ(field->text().toStdString(), step.shown)
                << field->objectName().toStdString() << " " << step.input;
        }
        EXPECT_EQ(editor->ui.label_Mfeedback->text().toStdString(), c.mLabel)
            << field->objectName().toStdString();
        editor->reject();
    }
}

TEST_F(PresetEditor, TypingIntoMShowsTheLimitAndAsksBeforeExit)
{
    Analyzeprefs* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->ui.lineEdit_M, "8");
    EXPECT_EQ(editor->ui.label_Mfeedback->text(), QStringLiteral("LU (-16.0 LUFS)"));
    EXPECT_EQ(editor->ui.label_Sfeedback->text(), QStringLiteral("LU")); // S is empty: left alone
    EXPECT_EQ(status(), QStringLiteral("New settings will NOT be used until saved!"));
    // The current record is untouched until a save.
    EXPECT_EQ(w->prefs().get("presetDict").value("M", "?"), "");

    // The bytes are taken before the No, so the comparison below catches any rewrite of the file,
    // even one that would hold the same values in another layout.
    const QByteArray before = [&] {
        QFile f(presetFile("AES"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    w.prompter.answerAsk(false);
    editor->ui.pushButton_done->click();
    EXPECT_EQ(w.prompter.askTexts(), QStringList {"Save your changes?\n(Unsaved changes will NOT be used!)"});
    QFile after(presetFile("AES"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(openCount<Analyzeprefs>(), 0);

    // Yes saves under the editor's preset.
    editor = openEditor();
    // The refused 8 was not kept: M starts empty again in the new editor, so one key gives "8" and
    // not "88".
    QTest::keyClicks(editor->ui.lineEdit_M, "8");
    w.prompter.answerAsk(true);
    editor->ui.pushButton_done->click();
    EXPECT_EQ(readJson(presetFile("AES")).value("M", "?"), "8");
    EXPECT_EQ(w->prefs().get("presetDict").value("M", "?"), "8");
}

// Loading a preset may rewrite what the fields display, but the record in the preferences keeps
// the values as they were stored. The check for unsaved changes has to compare against the
// displayed form, or merely looking at such a preset would raise a question.
TEST_F(PresetEditor, PickedPresetsShowFieldsRewrittenButKeepTheirRecord)
{
    Analyzeprefs* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    pick(editor->ui.comboBox_settings, "Spotify");
    // The stored "0" is shown as "-0" because the true peak field puts a minus in front of a plain
    // number.
    EXPECT_EQ(editor->ui.lineEdit_TP->text(), QStringLiteral("-0"));
    EXPECT_EQ(w->prefs().get("presetDict").value("TP", "?"), "0");
    EXPECT_EQ(w->prefs().text("preset"), QStringLiteral("Spotify"));
    EXPECT_EQ(w->ui().comboBox_settings->currentText(), QStringLiteral("Spotify"));
    EXPECT_EQ(status(), QStringLiteral("Settings loaded"));

    // The form as loaded is the baseline, rewritten "-0" included: moving on asks nothing.
    pick(editor->ui.comboBox_settings, "EBU R128 S1 (S)");
    EXPECT_TRUE(w.prompter.askTexts().isEmpty());
    // The record holds -18 for this limit, yet the field shows 15. The record must stay at -18 as
    // long as nothing is saved.
    EXPECT_EQ(editor->ui.lineEdit_S->text(), QStringLiteral("15"));
    EXPECT_EQ(editor->ui.label_Sfeedback->text(), QStringLiteral("LU (-41.0 LUFS)"));
    EXPECT_EQ(w->prefs().get("presetDict").value("S", "?"), "-18");
}

TEST_F(PresetEditor, SaveAsWritesTheFormUnderTheNewNameInThePresetsFolder)
{
    addMeasuredClip(*w);
    w.prompter.answerAsk(false); // opening loads the preset again: keep the measurements
    Analyzeprefs* editor = openEditor();
    // A precondition for the check further down: if opening the editor had already cleared the
    // measurement, the reset after the save would prove nothing.
    ASSERT_TRUE(w->todolist().front()->I.has_value());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->ui.lineEdit_M, "8");
    editor->ui.checkBox_warnMono->setChecked(true);
    w.prompter.answerPick(w->prefs().presetsFolder() + "/My preset.json");
    editor->ui.pushButton_saveSettingsAs->click();

    // The dialog is to start at the file of the loaded preset, so the suggested name is the
    // current one.
    const auto picks = w.prompter.calls(ScriptedPrompter::Call::PickSaveFile);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].text, QStringLiteral("Save settings as."));
    EXPECT_EQ(picks[0].startDir, presetFile("AES"));
    EXPECT_EQ(picks[0].filter, QStringLiteral("(*.json)"));

    QFile file(presetFile("My preset"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The eight keys of the form in file order; AES's "gated" is gone.
    EXPECT_EQ(file.readAll().toStdString(),
        "{\n    \"DB\": \"-24\",\n    \"M\": \"8\",\n    \"S\": \"\",\n    \"LRA\": \"\",\n    \"TP\": "
        "\"-1\",\n"
        "    \"DIFF\": \"0.5\",\n    \"maxcorrection\": \"20\",\n    \"warnMono\": true\n}");
    EXPECT_EQ(w->prefs().text("preset"), QStringLiteral("My preset"));
    EXPECT_EQ(w->prefs().get("presetDict").value("M", "?"), "8");
    EXPECT_TRUE(w->prefs().list("presetlist").contains("My preset"));
    // A new preset goes to the end of both boxes, and the main window selects it.
    const QComboBox* mainBox = w->ui().comboBox_settings;
    EXPECT_EQ(mainBox->itemText(mainBox->count() - 1), QStringLiteral("My preset"));
    EXPECT_EQ(mainBox->currentText(), QStringLiteral("My preset"));
    EXPECT_EQ(editor->ui.comboBox_settings->itemText(editor->ui.comboBox_settings->count() - 1),
        QStringLiteral("My preset"));
    EXPECT_FALSE(w->todolist().front()->I.has_value()); // measurements reset without a question
    // The one question counted is the one asked on opening. Saving reset the measurement without
    // adding a second.
    EXPECT_EQ(w.prompter.askTexts().size(), 1);
    EXPECT_EQ(status(), QStringLiteral("These settings are saved and ready to use"));
    EXPECT_TRUE(w->ui().textBrowser_cursettings->toPlainText().contains("Maximum M: 8 LU"));

    // Saved: exit asks nothing.
    editor->ui.pushButton_done->click();
    EXPECT_EQ(w.prompter.askTexts().size(), 1);
}

TEST_F(PresetEditor, TargetDialogueIsSavedAndShownAgain)
{
    Analyzeprefs* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->ui.checkBox_dialogue->isChecked());
    editor->ui.checkBox_dialogue->setChecked(true);
    w.prompter.answerPick(w->prefs().presetsFolder() + "/Dialogue.json");
    editor->ui.pushButton_saveSettingsAs->click();
    QFile file(presetFile("Dialogue"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Ticking the box adds "measure" as the last key, after the eight that are written without it.
    // The ending is matched with its closing brace, so a key written after it would fail the test.
    EXPECT_TRUE(file.readAll().endsWith("\"warnMono\": false,\n    \"measure\": \"dialogue\"\n}"));
    EXPECT_EQ(w->prefs().get("presetDict").value("measure", "?"), "dialogue");
    EXPECT_TRUE(w->ui().textBrowser_cursettings->toPlainText().contains("Target dialogue: -24 LUFS"));
    // Another preset clears the box; this one ticks it again.
    editor->set_preset("AES");
    EXPECT_FALSE(editor->ui.checkBox_dialogue->isChecked());
    editor->set_preset("Dialogue");
    EXPECT_TRUE(editor->ui.checkBox_dialogue->isChecked());
}

// The editor and the main window can be on different presets. The editor remembers which one it
// loaded, and a save goes to that one, never to whichever preset is current in the preferences at
// that moment.
TEST_F(PresetEditor, SaveNeverWritesUnderThePresetTheMainBoxMovedTo)
{
    Analyzeprefs* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->ui.lineEdit_M, "8");
    pick(w->ui().comboBox_settings, "EBU R128");
    ASSERT_EQ(w->prefs().text("preset"), QStringLiteral("EBU R128"));
    // Read after the main box has moved, just before the save, so a difference can come only from
    // the save.
    const Json ebu = readJson(presetFile("EBU R128"));

    editor->ui.pushButton_saveSettings->click();
    EXPECT_EQ(readJson(presetFile("EBU R128")), ebu);
    EXPECT_EQ(readJson(presetFile("AES")).value("M", "?"), "8");
    // Saving also makes the editor's preset current again, and the main box follows it back from
    // "EBU R128" to "AES".
    EXPECT_EQ(w->prefs().text("preset"), QStringLiteral("AES"));
    EXPECT_EQ(w->ui().comboBox_settings->currentText(), QStringLiteral("AES"));
}

TEST_F(PresetEditor, RefusedNamesAndAMissingPreset)
{
    Analyzeprefs* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // The folder listing shows that no file was added under any name, including a shortened form
    // of the refused one.
    const QStringList before = QDir(w->prefs().presetsFolder()).entryList(QDir::Files);
    w.prompter.answerPick(w->prefs().presetsFolder() + "/a:b.json");
    editor->ui.pushButton_saveSettingsAs->click();
    ASSERT_EQ(w.prompter.warnTexts().size(), 1);
    EXPECT_TRUE(w.prompter.warnTexts()[0].startsWith("\"a:b\" cannot be used as a preset name"));
    EXPECT_EQ(QDir(w->prefs().presetsFolder()).entryList(QDir::Files), before);
    EXPECT_EQ(w->prefs().text("preset"), QStringLiteral("AES"));
    editor->reject();

    // Cancelled save dialog: nothing at all.
    w.prompter.clear();
    editor = openEditor();
    // No pick was queued after clear(), which stands for a user who closes the save dialog.
    editor->ui.pushButton_saveSettingsAs->click();
    EXPECT_EQ(QDir(w->prefs().presetsFolder()).entryList(QDir::Files), before);
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
    editor->reject();

    // Makes the preferences name a preset that has no file. Opening the editor must warn and still
    // give a filled form, with the values listed below in place of those of a preset.
    w->prefs().setText("preset", "Gone");
    w.prompter.clear();
    editor = openEditor();
    EXPECT_EQ(w.prompter.warnTexts(), QStringList {"could not find last preset!"});
    EXPECT_EQ(fields(*editor), (QStringList {"-23", "+18", "+18", "+18", "+18", "1", "1"}));
}

TEST_F(PresetEditor, OpeningWithMeasuredJobsAsksToReset)
{
    addMeasuredClip(*w);
    w.prompter.answerAsk(false);
    openEditor();
    EXPECT_EQ(w.prompter.askTexts(), QStringList {"Reset current measurments?"});
}

// Each row puts one bad value into an otherwise valid form and expects exactly one warning that
// names the field and what it holds. Neither the file nor the current record may change, so the
// check has to run before anything is written.
TEST_F(PresetEditor, SaveRefusesValuesTheJudgementWouldMisread)
{
    // The message quotes the field after the live rewriting, not the text as entered: "5" in the
    // target becomes -5 and is reported as such. "+1" and "1+2" pass the live check unchanged, so
    // the save has to catch them.
    const struct {
        QLineEdit* Ui_Analyzeprefs::*field;
        const char* text; // set as typed or pasted; the live check may leave it so
        const char* said;
    } cases[] = {
        {&Ui_Analyzeprefs::lineEdit_I, "", "\"Target Integrated\" is empty."},
        {&Ui_Analyzeprefs::lineEdit_I, "5", "\"Target Integrated\" holds -5; it must lie from -60 to -10."},
        {&Ui_Analyzeprefs::lineEdit_Diff, "9", "\"+/- (tolerance)\" holds 9; it must lie from 0 to 5."},
        {&Ui_Analyzeprefs::lineEdit_Diff, "", "\"+/- (tolerance)\" is empty."},
        {&Ui_Analyzeprefs::lineEdit_TP, "", "\"Maximum True Peak\" is empty."},
        {&Ui_Analyzeprefs::lineEdit_TP, "+1", "\"Maximum True Peak\" holds +1; it must lie from -20 to 0."},
        {&Ui_Analyzeprefs::lineEdit_maxcorrection, "", "\"Maximum correction\" is empty."},
        {&Ui_Analyzeprefs::lineEdit_M, "1+2", "\"Maximum M\" holds \"1+2\", which is not a number."},
    };
    const QByteArray aes = [&] {
        QFile f(presetFile("AES"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        w.prompter.clear();
        // A new editor per row starts from the stored preset, so the bad value of one row cannot
        // cause the warning of the next.
        Analyzeprefs* editor = openEditor();
        ASSERT_NE(editor, nullptr);
        (editor->ui.*c.field)->setText(QString::fromLatin1(c.text));
        editor->ui.pushButton_saveSettings->click();
        ASSERT_EQ(w.prompter.warnTexts().size(), 1);
        EXPECT_EQ(w.prompter.warnTexts()[0],
            QStringLiteral("The preset cannot be saved: %1\nNothing was saved.")
                .arg(QString::fromLatin1(c.said)));
        QFile file(presetFile("AES"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), aes);
        EXPECT_EQ(w->prefs().get("presetDict").value("DB", "?"), "-24");
        editor->reject();
    }

    // Empty limits are no limits; in range, the save goes through.
    Analyzeprefs* editor = openEditor();
    editor->ui.lineEdit_I->setText("-16");
    editor->ui.lineEdit_TP->setText("0.00001"); // a tiny value stays a plain decimal
    EXPECT_EQ(editor->ui.lineEdit_TP->text(), QStringLiteral("-0.00001"));
    w.prompter.clear();
    editor->ui.pushButton_saveSettings->click();
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
    // The stored text must match the field, with its minus sign and without an exponent such as
    // -1e-05.
    EXPECT_EQ(readJson(presetFile("AES")).value("TP", "?"), "-0.00001");
}

// Goes through the outcomes of a chosen path in turn: an existing name refused, a path outside the
// folder, an existing name accepted, and the same name in other letter case. The editor stays open
// throughout, so its typed value of M is still there for the later saves.
TEST_F(PresetEditor, SaveAsAsksBeforeReplacingOnEveryRouteAndStaysInItsFolder)
{
    Analyzeprefs* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const Json ebu = readJson(presetFile("EBU R128"));
    QTest::keyClicks(editor->ui.lineEdit_M, "8");
    const QStringList before = QDir(w->prefs().presetsFolder()).entryList(QDir::Files);
    // With or without the extension, the typed name has to lead to the same preset and the same
    // question.
    for (const QString& typed : {QStringLiteral("EBU R128"), QStringLiteral("EBU R128.json")}) {
        w.prompter.clear();
        w.prompter.answerPick(w->prefs().presetsFolder() + "/" + typed);
        w.prompter.answerAsk(false);
        editor->ui.pushButton_saveSettingsAs->click();
        EXPECT_EQ(
            w.prompter.askTexts(), QStringList {"A preset named \"EBU R128\" exists already.\nReplace it?"});
        // The question must be put with No as its default, so that confirming it without reading
        // does not replace a preset.
        EXPECT_FALSE(w.prompter.records().back().defaultYes);
        EXPECT_EQ(readJson(presetFile("EBU R128")), ebu);
    }
    // Outside the presets folder, or through a subfolder: refused, not shortened.
    const QString folder = w->prefs().presetsFolder();
    // Cutting these paths down to their last part would give plausible names, "b" from the second
    // and "x" from the other two, and save a preset the user did not ask for. The whole path is
    // therefore checked, ".." included.
    for (const QString& path :
        QStringList {QDir::tempPath() + "/x.json", folder + "/a/b.json", folder + "/../x.json"}) {
        w.prompter.clear();
        w.prompter.answerPick(path);
        editor->ui.pushButton_saveSettingsAs->click();
        ASSERT_EQ(w.prompter.warnTexts().size(), 1) << path.toStdString();
        EXPECT_TRUE(w.prompter.warnTexts()[0].contains("is not in the folder presets are read from"));
    }
    EXPECT_EQ(QDir(w->prefs().presetsFolder()).entryList(QDir::Files), before);
    // The third path climbs out of the presets folder, where the listing above would not show a
    // new file.
    EXPECT_FALSE(QFile::exists(w.dataPath() + "/x.json"));

    w.prompter.clear();
    w.prompter.answerPick(w->prefs().presetsFolder() + "/EBU R128");
    w.prompter.answerAsk(true);
    editor->ui.pushButton_saveSettingsAs->click();
    // After the Yes the file holds the form, and the editor's preset becomes current under the
    // replaced name.
    EXPECT_EQ(readJson(presetFile("EBU R128")).value("M", "?"), "8");
    EXPECT_EQ(w->prefs().text("preset"), QStringLiteral("EBU R128"));

    // A name that differs only in case is that preset, replaced under its own
    // name: one file, one entry, on every file system.
    editor->ui.lineEdit_M->setText("9");
    w.prompter.clear();
    w.prompter.answerPick(w->prefs().presetsFolder() + "/ebu r128.json");
    w.prompter.answerAsk(true);
    editor->ui.pushButton_saveSettingsAs->click();
    EXPECT_EQ(
        w.prompter.askTexts(), QStringList {"A preset named \"EBU R128\" exists already.\nReplace it?"});
    EXPECT_EQ(readJson(presetFile("EBU R128")).value("M", "?"), "9");
    EXPECT_EQ(QDir(w->prefs().presetsFolder()).entryList(QDir::Files), before);
    EXPECT_EQ(w->prefs().text("preset"), QStringLiteral("EBU R128"));
    // Counts names regardless of case, so a second entry spelled "ebu r128" would raise the count
    // to 2 and not slip past an exact comparison.
    auto entries = [](const QStringList& names) {
        return std::count_if(names.begin(), names.end(),
            [](const QString& n) { return n.compare("ebu r128", Qt::CaseInsensitive) == 0; });
    };
    EXPECT_EQ(entries(w->prefs().list("presetlist")), 1);
    EXPECT_EQ(entries(items(editor->ui.comboBox_settings)), 1);
}

// Follows one preset of the user's own from saving to deletion, then shipped ones through change,
// single restore, loss of the file and Restore all. Delete and restore exclude each other: the
// button that is enabled depends on whether the loaded preset is a shipped one.
TEST_F(PresetEditor, DeleteOwnPresetsAndRestoreShippedOnes)
{
    Analyzeprefs* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // Shipped presets are restored, not deleted.
    EXPECT_FALSE(editor->ui.pushButton_delete->isEnabled());
    EXPECT_TRUE(editor->ui.pushButton_restore->isEnabled());

    QTest::keyClicks(editor->ui.lineEdit_M, "8");
    w.prompter.answerPick(w->prefs().presetsFolder() + "/Mine");
    editor->ui.pushButton_saveSettingsAs->click();
    ASSERT_EQ(w->prefs().text("preset"), QStringLiteral("Mine"));
    EXPECT_TRUE(editor->ui.pushButton_delete->isEnabled());
    EXPECT_FALSE(editor->ui.pushButton_restore->isEnabled());

    // No keeps it; Yes removes the file and every mention, and the first preset becomes current.
    w.prompter.clear();
    w.prompter.answerAsk(false);
    editor->ui.pushButton_delete->click();
    EXPECT_TRUE(QFile::exists(presetFile("Mine")));
    w.prompter.answerAsk(true);
    editor->ui.pushButton_delete->click();
    // The records were cleared once before both clicks, so the count covers the No and the Yes,
    // and index 1 is the question that was accepted.
    EXPECT_EQ(w.prompter.askTexts().size(), 2);
    EXPECT_TRUE(w.prompter.askTexts()[1].startsWith("Delete the preset \"Mine\"?"));
    EXPECT_FALSE(QFile::exists(presetFile("Mine")));
    EXPECT_FALSE(w->prefs().list("presetlist").contains("Mine"));
    EXPECT_EQ(editor->ui.comboBox_settings->findText("Mine"), -1);
    EXPECT_EQ(w->ui().comboBox_settings->findText("Mine"), -1);
    // The list is read after the deletion. Preferences, editor and main box must all have moved to
    // its first entry, or one of them would still refer to a file that is gone.
    const QString first = w->prefs().list("presetlist").first();
    EXPECT_EQ(w->prefs().text("preset"), first);
    EXPECT_EQ(editor->loadedPreset(), first);
    EXPECT_EQ(w->ui().comboBox_settings->currentText(), first);
    EXPECT_EQ(status(), QStringLiteral("The preset \"Mine\" is deleted"));

    // A changed shipped preset and a deleted one come back with their factory values.
    pick(editor->ui.comboBox_settings, "Spotify");
    editor->ui.lineEdit_I->setText("-20");
    w.prompter.answerAsk(true);
    editor->ui.pushButton_saveSettings->click();
    // Confirms that the factory value was really overwritten; without it the restore below could
    // pass by doing nothing.
    ASSERT_EQ(readJson(presetFile("Spotify")).value("DB", "?"), "-20");
    w.prompter.clear();
    w.prompter.answerAsk(true);
    editor->ui.pushButton_restore->click();
    EXPECT_EQ(readJson(presetFile("Spotify")), Prefs::factoryPresets()["Spotify"]);
    EXPECT_EQ(editor->ui.lineEdit_I->text(), QStringLiteral("-14"));
    // Restoring also has to refresh the current record, since this preset is the one in use.
    EXPECT_EQ(w->prefs().get("presetDict"), Prefs::factoryPresets()["Spotify"]);

    // A shipped preset removed by hand is not offered after a restart; Restore all brings it back.
    editor->reject();
    ASSERT_TRUE(QFile::remove(presetFile("AES")));
    w.restart();
    // Confirms that the restart dropped the preset, so finding it later is the work of Restore
    // all.
    ASSERT_EQ(w->ui().comboBox_settings->findText("AES"), -1);
    editor = openEditor();
    ASSERT_NE(editor, nullptr);
    w.prompter.clear();
    w.prompter.answerAsk(true);
    editor->ui.pushButton_restoreAll->click();
    EXPECT_TRUE(w.prompter.askTexts()[0].contains("presets of your own stay as they are"));
    // A local copy keeps begin() and end() on the same object. The loop compares each shipped
    // preset with its file, not just the one that was removed.
    const Json factory = Prefs::factoryPresets();
    for (auto it = factory.begin(); it != factory.end(); ++it)
        EXPECT_EQ(readJson(presetFile(QString::fromStdString(it.key()))), it.value()) << it.key();
    EXPECT_GE(w->ui().comboBox_settings->findText("AES"), 0);
    EXPECT_GE(editor->ui.comboBox_settings->findText("AES"), 0);
    EXPECT_TRUE(w->prefs().list("presetlist").contains("AES"));
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
}

// Repeats the layout checks at the usual font, for which 0 stands in the list, and at 16 and 22
// points. Widths, overlaps and column alignment are checked together, because widening a label to
// fit its text can push it over the field beside it.
TEST_F(PresetEditor, EveryLabelShowsItsWholeTextAtAnyFontSize)
{
    const QFont usual = QApplication::font();
    for (const int points : {0, 16, 22}) {
        SCOPED_TRACE(points);
        if (points > 0) {
            QFont larger = usual;
            larger.setPointSize(points);
            // Set before the editor opens, so the editor is built and laid out with the larger
            // font.
            QApplication::setFont(larger);
        }
        Analyzeprefs* editor = openEditor();
        ASSERT_NE(editor, nullptr);
        for (QLabel* label : editor->findChildren<QLabel*>())
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        for (QPushButton* button : editor->findChildren<QPushButton*>())
            EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
        // Nothing grown lies over a neighbour, and the fields stay in one column.
        const QList<QWidget*> inBox
            = editor->ui.groupBox->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* a : inBox)
            for (QWidget* b : inBox)
                EXPECT_TRUE(a == b || !a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " / " << b->objectName().toStdString();
        for (QLineEdit* field : {editor->ui.lineEdit_M, editor->ui.lineEdit_S, editor->ui.lineEdit_TP,
                 editor->ui.lineEdit_I, editor->ui.lineEdit_maxcorrection})
            EXPECT_EQ(field->x(), editor->ui.lineEdit_LRA->x()) << field->objectName().toStdString();
        // The group box grows with its contents, so the dialog has to grow along with it or the
        // box would be cut off at the edge.
        EXPECT_TRUE(editor->rect().contains(editor->ui.groupBox->geometry()));
        editor->reject();
        // The application font is shared by the whole process, so it is put back before the next
        // size and before any later test.
        QApplication::setFont(usual);
    }
}
