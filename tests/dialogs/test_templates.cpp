/*
 * Tests how templates are saved, loaded and picked, and how the latency and limiting budget
 * dialogs feed settings that a template holds. Edits change the preferences in memory; a save
 * writes them to the current template's JSON file and takes a new checksum, and a load with a
 * differing checksum asks first. The picker changes the current template name on a pick but reads
 * the settings only on Done. Most checks therefore look at both sides, the preferences in memory
 * and the file on disk, and in the last two tests also at the job table's status.
 */
#include "dialogfixture.h"
#include "dialogs/latency.h"
#include "dialogs/limitingbudgetdialog.h"
#include "dialogs/template.h"
#include "joblist/jobtable.h"
#include "measure/loudnessseries.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

namespace {

class Templates : public DialogTest {
protected:
    QString templateFile(const QString& name) const
    {
        return w->prefs().templatesFolder() + "/" + name + ".json";
    }
    // The answer must be queued first because the action asks for the name while it runs. The name
    // is passed on as it is, so tests can also use it for names that have to be refused.
    void saveAs(const QString& name)
    {
        w.prompter.answerText(name);
        w->ui().actionSave_As_template->trigger();
    }
    // Everything below the data folder, to see that nothing was written.
    QStringList dataFiles() const
    {
        QStringList out;
        // Folders are listed along with files, so a name such as "a/b" that created a subfolder
        // would show up in a comparison.
        for (const QString& folder : {w->prefs().templatesFolder(), w->prefs().presetsFolder(),
                 w->prefs().mappingsFolder(), w.dataPath()})
            out << QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        return out;
    }
    // Has no check of its own, since one test expects that no picker opens; callers compare with
    // null themselves.
    Template* picker() const { return open<Template>(); }
};

} // namespace

TEST_F(Templates, SaveAsStageBecomesTheCurrentTemplate)
{
    w->prefs().setText("outformat", "Inbetween");
    saveAs("Stage");
    const auto asked = w.prompter.calls(ScriptedPrompter::Call::AskText);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, QStringLiteral("Save Template as:"));
    EXPECT_EQ(asked[0].label, QStringLiteral("New name:"));
    EXPECT_EQ(asked[0].startDir, QString());

    EXPECT_EQ(readJson(templateFile("Stage")).value("outformat", "?"), "Inbetween");
    // The change was made while Default was current, but only the new template may receive it.
    EXPECT_EQ(readJson(templateFile("Default")).value("outformat", "?"), "24 bits Wave interleaved");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tonvale, template: Stage"));
    EXPECT_EQ(status(), QStringLiteral("Template saved"));
    EXPECT_EQ(w->curCRC, w->getPrefsCRC()); // closing now asks nothing

    // The same name again replaces the file without a question.
    w->prefs().setText("outformat", "32 bits Wave interleaved");
    // Stage is the current template by now, so saving under its own name is a plain save and needs
    // no confirmation.
    saveAs("Stage");
    EXPECT_EQ(readJson(templateFile("Stage")).value("outformat", "?"), "32 bits Wave interleaved");
    EXPECT_TRUE(w.prompter.askTexts().isEmpty());

    // Cancelled or empty: nothing happens.
    w->ui().actionSave_As_template->trigger();
    // The trigger above had no answer queued, which counts as Cancel; here the question is
    // answered with an empty name. Both must leave the current template alone and give no warning.
    saveAs("");
    EXPECT_EQ(w->prefs().text("template"), QStringLiteral("Stage"));
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
}

TEST_F(Templates, NamesThatAreNoPlainFileNameAreRefused)
{
    const QStringList before = dataFiles();
    // Covers parent folders, both kinds of separator, an absolute path, a colon and a leading
    // space. None of these may be tidied into a usable name; the refusal quotes the name as typed,
    // and Default stays current.
    for (const char* name : {"../evil", "..", "a/b", "/tmp/abs", "x\\y", "a:b", "sub/../../up", " Stage"}) {
        w.prompter.clear();
        saveAs(QString::fromLatin1(name));
        ASSERT_EQ(w.prompter.warnTexts().size(), 1) << name;
        EXPECT_TRUE(w.prompter.warnTexts()[0].startsWith(
            QStringLiteral("\"%1\" cannot be used as a template name: ").arg(QLatin1String(name))))
            << w.prompter.warnTexts()[0].toStdString();
        EXPECT_EQ(w->prefs().text("template"), QStringLiteral("Default")) << name;
    }
    EXPECT_EQ(dataFiles(), before);
    // Looks one level above the data folder, which the listing of dataFiles() does not reach.
    EXPECT_FALSE(QFile::exists(QFileInfo(w.dataPath()).path() + "/evil.json"));
}

TEST_F(Templates, LoadAsksAboutChangesThenPicksAndLoads)
{
    saveAs("Stage"); // Stage: interleaved 24 bits
    // Makes the settings differ from the saved Stage, which is what causes the question on
    // loading.
    w->prefs().setText("outformat", "Inbetween");
    w.prompter.clear();

    // No: the change stays in memory only; the picker lists the templates.
    w.prompter.answerAsk(false);
    w->ui().actionLoad_template->trigger();
    EXPECT_EQ(w.prompter.askTexts(), QStringList {"Current template has changed.\nSave current settings?"});
    EXPECT_EQ(readJson(templateFile("Stage")).value("outformat", "?"), "24 bits Wave interleaved");
    // Answering No only skips the save; the load goes on and the picker still opens.
    Template* p = picker();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isModal());
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Pick a template"));
    EXPECT_EQ(p->size(), QSize(419, 133));
    QStringList listed = items(p->ui.comboBox_template);
    // Sorted here because only the set of names matters, not the order in which the folder was
    // read.
    listed.sort();
    EXPECT_EQ(listed, (QStringList {"Default", "Stage"}));
    EXPECT_EQ(p->ui.comboBox_template->currentText(), QStringLiteral("Stage"));

    // Done without another pick reloads nothing.
    p->ui.pushButton_done->click();
    // Stage's file still says 24 bits, so a reload would have lost the unsaved "Inbetween".
    // Because the change survives, the next load asks about it again.
    EXPECT_EQ(w->prefs().text("outformat"), QStringLiteral("Inbetween"));
    EXPECT_EQ(status(), QStringLiteral("Template loaded"));

    // Yes writes the change first; a pick and Done load the other template.
    w.prompter.answerAsk(true);
    w->ui().actionLoad_template->trigger();
    EXPECT_EQ(readJson(templateFile("Stage")).value("outformat", "?"), "Inbetween");
    p = picker();
    ASSERT_NE(p, nullptr);
    pick(p->ui.comboBox_template, "Default");
    // Checked before Done: the pick has already switched the name while the settings are still the
    // old ones. They follow with the click below.
    EXPECT_EQ(w->prefs().text("template"), QStringLiteral("Default"));
    p->ui.pushButton_done->click();
    EXPECT_EQ(w->prefs().text("outformat"), QStringLiteral("24 bits Wave interleaved"));
    EXPECT_EQ(w->ui().comboBox_outformat->currentText(), QStringLiteral("24 bits Wave interleaved"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tonvale, template: Default"));
    // Loading takes a new checksum as well, otherwise the template just loaded would count as
    // changed.
    EXPECT_EQ(w->curCRC, w->getPrefsCRC());
    EXPECT_EQ(status(), QStringLiteral("Template loaded"));
    EXPECT_EQ(openCount<Template>(), 0);
}

TEST_F(Templates, LeavingThePickerOtherwisePutsTheNameBack)
{
    // Leaves Stage with 24 bits and Other, now current, with "Inbetween". Both are saved, so the
    // load below opens the picker without a question.
    saveAs("Stage");
    w->prefs().setText("outformat", "Inbetween");
    saveAs("Other");
    w->ui().actionLoad_template->trigger();
    Template* p = picker();
    ASSERT_NE(p, nullptr);
    pick(p->ui.comboBox_template, "Stage");
    // Escape rejects the dialog, so the name already switched by the pick has to be put back to
    // Other.
    QTest::keyClick(p, Qt::Key_Escape);
    EXPECT_EQ(openCount<Template>(), 0);
    EXPECT_EQ(w->prefs().text("template"), QStringLiteral("Other"));
    EXPECT_EQ(w->prefs().text("outformat"), QStringLiteral("Inbetween"));

    // A template save now still lands in the template whose settings are shown.
    w->ui().actionSave_template->trigger();
    // If the name had stayed Stage, this save would have written Other's "Inbetween" over Stage's
    // 24 bits.
    EXPECT_EQ(readJson(templateFile("Stage")).value("outformat", "?"), "24 bits Wave interleaved");
    EXPECT_EQ(readJson(templateFile("Other")).value("outformat", "?"), "Inbetween");
}

TEST_F(Templates, LoadWithoutTemplateFilesOpensNoPicker)
{
    // Empties the folder the picker lists. With nothing to choose from, the action finishes
    // without a dialog but still reports its end in the status bar.
    for (const QString& name : QDir(w->prefs().templatesFolder()).entryList(QDir::Files))
        QFile::remove(w->prefs().templatesFolder() + "/" + name);
    w->ui().actionLoad_template->trigger();
    EXPECT_EQ(picker(), nullptr);
    EXPECT_EQ(status(), QStringLiteral("Template loaded"));
}

TEST_F(Templates, LatencyTakesDigitsAndShowsInTheOverview)
{
    w->ui().actionLatency_compensation->trigger();
    Latency* d = open<Latency>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Set latency"));
    EXPECT_EQ(d->size(), QSize(184, 144));
    EXPECT_FALSE(d->isModal());
    QLineEdit* field = d->ui.lineEdit_latency;
    EXPECT_EQ(field->text(), QStringLiteral("0"));

    field->clear();
    // An emptied field is stored as empty text and not turned into "0".
    EXPECT_EQ(w->prefs().text("latency"), QString());
    QStringList seen;
    // The setting is read after every key, so the list shows where a character was ignored: "x"
    // leaves 48 and "-" leaves 480 as they were.
    for (const char* key : {"4", "8", "x", "0", "-"}) {
        QTest::keyClicks(field, QString::fromLatin1(key));
        seen << w->prefs().text("latency");
    }
    EXPECT_EQ(seen, (QStringList {"4", "48", "48", "480", "480"}));
    d->ui.pushButton_done->click();
    EXPECT_TRUE(
        w->ui().textBrowser_overview->toPlainText().contains("\nLatency compensation: 480 samples\n"));
    EXPECT_EQ(openCount<Latency>(), 0);

    // Emptied: no latency line, as for "0".
    w->ui().actionLatency_compensation->trigger();
    d = open<Latency>();
    ASSERT_NE(d, nullptr);
    d->ui.lineEdit_latency->clear();
    d->ui.pushButton_done->click();
    EXPECT_FALSE(w->ui().textBrowser_overview->toPlainText().contains("Latency"));
}

TEST_F(Templates, LatencyRefusesWhatCannotBeOneAndShowsEveryAcceptedValue)
{
    w->ui().actionLatency_compensation->trigger();
    Latency* d = open<Latency>();
    ASSERT_NE(d, nullptr);
    QLineEdit* field = d->ui.lineEdit_latency;
    field->clear();
    // Typed key by key: the eighth digit is not taken, a value above the largest is refused.
    QTest::keyClicks(field, "30000000000000000000000");
    // Six digits give 300000. The next zero would make 3000000, above the limit of 1920000, so it
    // is refused and the field keeps the last accepted value; the zeros after it meet the same
    // end.
    EXPECT_EQ(w->prefs().text("latency"), QStringLiteral("300000"));
    EXPECT_EQ(field->text(), QStringLiteral("300000"));
    EXPECT_EQ(status(), QStringLiteral("A latency is at most 1920000 samples (10 seconds at 192 kHz)"));
    // The largest value itself is still allowed.
    field->setText("1920000");
    EXPECT_EQ(w->prefs().text("latency"), QStringLiteral("1920000"));
    // Leading zeros are accepted while typing, but the overview shows the number, 48, and not the
    // text.
    field->setText("0048");
    d->ui.pushButton_done->click();
    EXPECT_TRUE(w->ui().textBrowser_overview->toPlainText().contains("\nLatency compensation: 48 samples\n"));

    // A template that holds no latency in samples says so and uses 0.
    for (const char* stored : {"3000000000", "12abc", "99999999999999999999999"}) {
        SCOPED_TRACE(stored);
        // Starts from the existing file and changes this one key, so the latency is the only thing
        // the load can complain about.
        Json file = readJson(templateFile("Default"));
        file["latency"] = stored;
        ASSERT_TRUE(writeSettingsFile(templateFile("Default"), file));
        w->prefs().loadtemplate("Default");
        EXPECT_EQ(w->prefs().text("latency"), QStringLiteral("0"));
        const QStringList problems = w->prefs().takeProblems();
        // One problem in every round also shows that takeProblems() does not hand out those of
        // earlier rounds again.
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].contains("is not a number of samples from 0 to 1920000; 0 is used."));
    }
}

TEST_F(Templates, SaveAsAsksBeforeReplacingAnotherTemplate)
{
    saveAs("Stage");
    // Holds the exact bytes of Stage, to show later that a No left the file untouched.
    const QByteArray stage = [&] {
        QFile f(templateFile("Stage"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    w->prefs().setText("outformat", "Inbetween");
    saveAs("Other");
    w.prompter.clear();
    w.prompter.answerAsk(false);
    saveAs("Stage");
    EXPECT_EQ(w.prompter.askTexts(), QStringList {"A template named \"Stage\" exists already.\nReplace it?"});
    // A declined replacement must not switch the current template either, or the next plain save
    // would go to Stage.
    EXPECT_EQ(w->prefs().text("template"), QStringLiteral("Other"));
    QFile kept(templateFile("Stage"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), stage);

    // Its own name asks nothing; Yes replaces the other.
    w.prompter.clear();
    saveAs("Other");
    EXPECT_TRUE(w.prompter.askTexts().isEmpty());
    // Other is current now, so saving as Stage hits a different template and has to ask. After the
    // Yes, Stage holds "Inbetween" and is the current one.
    w.prompter.answerAsk(true);
    saveAs("Stage");
    EXPECT_EQ(readJson(templateFile("Stage")).value("outformat", "?"), "Inbetween");
    EXPECT_EQ(w->prefs().text("template"), QStringLiteral("Stage"));

    // Another case of a name is that template: its own without a question,
    // another's after one, each file kept under its name.
    const QStringList files = QDir(w->prefs().templatesFolder()).entryList(QDir::Files);
    w.prompter.clear();
    w->prefs().setText("outformat", "32 bits Wave interleaved");
    // Stage is current, so "STAGE" means the same template and needs no answer. Only after that is
    // a Yes queued, for "other", which stands for a template that is not current.
    saveAs("STAGE");
    w.prompter.answerAsk(true);
    saveAs("other");
    // A single question for two saves proves that "STAGE" asked nothing. It names the template as
    // it is stored, "Other", not as it was typed.
    EXPECT_EQ(w.prompter.askTexts(), QStringList {"A template named \"Other\" exists already.\nReplace it?"});
    // On a file system that tells case apart, a save under the typed spelling would have added
    // STAGE.json or other.json to this list.
    EXPECT_EQ(QDir(w->prefs().templatesFolder()).entryList(QDir::Files), files);
    EXPECT_EQ(readJson(templateFile("Stage")).value("outformat", "?"), "32 bits Wave interleaved");
    EXPECT_EQ(readJson(templateFile("Other")).value("outformat", "?"), "32 bits Wave interleaved");
    EXPECT_EQ(w->prefs().text("template"), QStringLiteral("Other"));
}

TEST_F(Templates, AnUnreadableTemplateIsToldAndKeptUntilSaved)
{
    saveAs("Stage");
    QFile broken(templateFile("Stage"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The comma before the closing brace makes this invalid JSON, so the load fails as a whole
    // although the zip entry can be read by eye.
    broken.write("{\"zip\": true,}");
    broken.close();
    // Makes another template current. Stage has to be a real change of pick below, because Done
    // without one reloads nothing.
    saveAs("Other");

    w->ui().actionLoad_template->trigger();
    Template* p = picker();
    ASSERT_NE(p, nullptr);
    pick(p->ui.comboBox_template, "Stage");
    w.prompter.clear();
    p->ui.pushButton_done->click();
    ASSERT_EQ(w.prompter.warnTexts().size(), 1);
    EXPECT_TRUE(w.prompter.warnTexts()[0].contains("Stage.json"));
    EXPECT_TRUE(w.prompter.warnTexts()[0].contains("left as it is until you save the template"));
    // The template becomes current even though it could not be read, so that a later save goes to
    // this file.
    EXPECT_EQ(w->prefs().text("template"), QStringLiteral("Stage"));
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    EXPECT_EQ(broken.readAll(), QByteArray("{\"zip\": true,}"));
    broken.close();

    // The user's own save replaces it.
    w->ui().actionSave_template->trigger();
    // The fallback is true, so only a false read from the file passes. That shows the save wrote
    // valid JSON with the current value and kept nothing of the broken text.
    EXPECT_EQ(readJson(templateFile("Stage")).value("zip", true), false);
}

TEST_F(Templates, VerifyAndLimitTruePeakAreOptionsATemplateHoldsOnlyOnceSet)
{
    // Pairs each check box with its setting, so one loop can check the file, the flag and the box
    // together.
    const std::vector<std::pair<QCheckBox*, QString>> options
        = {{w->ui().checkBox_verifydeliveries, "verifydeliveries"},
            {w->ui().checkBox_limittruepeak, "limittruepeak"}, {w->ui().checkBox_certificate, "certificate"}};
    // An entry held back by its corrected true peak alone.
    auto clip = std::make_unique<ClipInfo>();
    fillIdentity(*clip, "/material/Dialogue.wav");
    clip->FatalError = verdict::PeakTrouble;
    clip->peakOnly = true;
    clip->analyze_done = true;
    // The list takes over ownership, so clip is empty from here on and the test reads the entry
    // back through the table.
    w->todolist().push_back(std::move(clip));
    w->displayClips();
    // Hides the fixture's status(), which reads the status bar; inside this test the name means
    // the status cell of the first row.
    auto status = [this] { return w->ui().tableWidget->item(0, ColStatus)->text(); };
    EXPECT_EQ(status(), "Trouble");

    saveAs("Plain");
    for (const auto& [box, key] : options) {
        SCOPED_TRACE(key.toStdString());
        // Checked before the click: a template saved while an option was untouched must lack the
        // key altogether, not hold a false.
        EXPECT_FALSE(readJson(templateFile("Default")).contains(key.toStdString()));
        EXPECT_FALSE(readJson(templateFile("Plain")).contains(key.toStdString()));
        EXPECT_FALSE(box->isChecked());
        box->click();
        EXPECT_TRUE(w->prefs().flag(key));
    }
    // Ticking the option alone changed the cell from "Trouble" to "Limit"; the test does not
    // redraw the table itself, so the click has to do it.
    EXPECT_EQ(status(), "Limit");
    w->ui().checkBox_limittruepeak->click();
    EXPECT_EQ(status(), "Trouble");
    w->ui().checkBox_limittruepeak->click();
    EXPECT_EQ(status(), "Limit");
    saveAs("Checked");
    for (const auto& [box, key] : options)
        EXPECT_EQ(readJson(templateFile("Checked")).value(key.toStdString(), false), true);

    // A template without them turns them off, boxes and settings.
    w->ui().actionLoad_template->trigger();
    // "Checked" was saved just now, so the load opens the picker without a question.
    Template* p = picker();
    ASSERT_NE(p, nullptr);
    pick(p->ui.comboBox_template, "Plain");
    p->ui.pushButton_done->click();
    for (const auto& [box, key] : options) {
        // "Plain" lacks the three keys, so loading has to reset them and not keep the values of
        // the template before.
        EXPECT_FALSE(w->prefs().flag(key));
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_EQ(w->curCRC, w->getPrefsCRC());
}

TEST_F(Templates, TheLimitingBudgetIsSetInItsDialogAndJudgesTheJobsOnDone)
{
    // A job held back by its corrected true peak alone, with two peaks that a
    // limiter would take 4.2 dB from (EBU R128: -23 LUFS, -1 dBTP).
    w->prefs().set("presetDict", w->prefs().readPreset("EBU R128").value());
    // Without this option the job would read "Trouble" whatever the budget says.
    w->prefs().setFlag("limittruepeak", true);
    auto clip = std::make_unique<ClipInfo>();
    fillIdentity(*clip, "/material/Dialogue.wav");
    std::vector<FrameRow> rows;
    // Two of the hundred rows peak at -6 and the others at -20. Raising -32 to -23 LUFS adds 9 dB,
    // which brings the two to +3 dBTP, 4 dB over the limit of -1, while the others reach -11 and
    // need no limiting.
    for (int i = 0; i < 100; ++i)
        rows.push_back({0.1 * (i + 1), -32, -32, {i == 30 || i == 60 ? -6.0 : -20.0}});
    clip->series = std::make_shared<const LoudnessSeries>(LoudnessSeries::fromRows(rows));
    clip->I = -32.0;
    clip->FatalError = verdict::PeakTrouble;
    clip->peakOnly = true;
    clip->analyze_done = true;
    w->todolist().push_back(std::move(clip));
    w->setIface();
    w->displayClips();
    // Named apart from the fixture's status(), because this test reads both the table cell and the
    // status bar.
    auto statusCell = [this] { return w->ui().tableWidget->item(0, ColStatus)->text(); };
    EXPECT_EQ(statusCell(), "Limit");

    w->ui().actionLimiting_budget->trigger();
    Limitingbudget* d = open<Limitingbudget>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Limiting budget"));
    EXPECT_FALSE(d->isModal());
    // The defaults, as a template without the keys stands for them.
    EXPECT_EQ(d->ui.lineEdit_limitmaxreduction->text(), "6");
    EXPECT_EQ(d->ui.lineEdit_limitmaxshare->text(), "10");
    // The fields show the defaults without storing them, so opening the dialog does not add keys
    // to the template.
    EXPECT_FALSE(w->prefs().has("limitmaxreduction"));

    QLineEdit* most = d->ui.lineEdit_limitmaxreduction;
    most->clear();
    // Empty text is a value of its own here: the key exists and means no bound, while a missing
    // key means the default of 6.
    EXPECT_EQ(w->prefs().text("limitmaxreduction"), ""); // no bound
    // More than a limiter can take is refused and told; the field keeps the last bound.
    QTest::keyClicks(most, "50");
    // The "5" was accepted, but "50" is above 40, so the setting and the field both stay at 5.
    EXPECT_EQ(w->prefs().text("limitmaxreduction"), "5");
    EXPECT_EQ(most->text(), "5");
    EXPECT_TRUE(status().startsWith("The most gain reduction of the limiter is a number of dB from 0 to 40"))
        << status().toStdString();
    most->clear();
    QTest::keyClicks(most, "3");
    EXPECT_EQ(w->prefs().text("limitmaxreduction"), "3");
    d->ui.pushButton_done->click();
    EXPECT_EQ(openCount<Limitingbudget>(), 0);
    // The peaks need about 4.2 dB of reduction. That was within the default of 6, hence "Limit"
    // before, and is more than the 3 just set, so Done turns the job back to "Trouble".
    EXPECT_EQ(statusCell(), "Trouble");

    // Saved with the template that holds it; the factory template never does.
    saveAs("Tight");
    EXPECT_EQ(readJson(templateFile("Tight")).value("limitmaxreduction", "?"), "3");
    // The share field was not edited, so its key must be absent even though its neighbour in the
    // same dialog was saved.
    EXPECT_FALSE(readJson(templateFile("Tight")).contains("limitmaxshare"));
    EXPECT_FALSE(readJson(templateFile("Default")).contains("limitmaxreduction"));
}
