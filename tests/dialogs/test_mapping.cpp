/*
 * Drives the channel mapping dialog and the editor it opens through the main window's own actions
 * and widgets, then checks the outcome in the widgets, the preferences and the JSON files of the
 * mappings folder. Each test opens the dialog with openMapping(); a test that needs special files
 * or settings puts them in place before that call. Answers for the scripted prompter are queued
 * ahead of the click that asks for them. A pick reaches the settings at once, so Cancel has to put
 * the old choice back, while a file saved by the editor stays.
 */
#include "dialogfixture.h"
#include "dialogs/make_mapping.h"
#include "dialogs/mapping.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

namespace {

class MappingDialog : public DialogTest {
protected:
    // Triggers the action a user would and then looks up the dialog that appeared. The check
    // inside is an EXPECT because the ASSERT macros need a function that returns void, so callers
    // ASSERT on the result themselves before they dereference it.
    Mapping* openMapping()
    {
        w->ui().actionChannel_mapping->trigger();
        Mapping* dialog = open<Mapping>();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    // The lookup goes by object name, so renaming a widget gives a null pointer at run time and no
    // compile error.
    QComboBox* box(Mapping& d, const QString& name) { return d.findChild<QComboBox*>(name); }
    // Replaces what the file held. The function returns void so that ASSERT_TRUE can be used; a
    // failed open leaves only this helper, not the calling test. The file is closed when f goes
    // out of scope, so the bytes are on disk once the call returns.
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

} // namespace

TEST_F(MappingDialog, FactoryFilesFillTheSixteenBoxes)
{
    Mapping* d = openMapping();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit / Create Channel Mappings"));
    EXPECT_EQ(d->size(), QSize(776, 709));
    // The main window has to stay usable while the dialog is open; the cancel test changes the
    // output format and an option there in the meantime.
    EXPECT_FALSE(d->isModal());

    const QString poly6[]
        = {"5.1 DTS (L R Ls Rs C LFE)", "5.1 ITU (L R C LFE Ls Rs)", "5.1 FILM (L C R Ls Rs LFE)"};
    // The offered lists are compared whole and in order, so an extra, missing or moved name fails.
    // A mono box offers only the mapping with its own channel count, for example 7.1.2 for the
    // boxes ending in 10.
    const struct {
        const char* box;
        QStringList offered;
        const char* selected;
    } cases[] = {
        {"comboBox_mono_in_2", {"2.0"}, "2.0"},
        {"comboBox_mono_in_6", {"5.1"}, "5.1"},
        {"comboBox_mono_in_8", {"7.1"}, "7.1"},
        {"comboBox_mono_in_10", {"7.1.2"}, "7.1.2"},
        {"comboBox_mono_out_2", {"2.0"}, "2.0"},
        {"comboBox_mono_out_6", {"5.1"}, "5.1"},
        {"comboBox_mono_out_8", {"7.1"}, "7.1"},
        {"comboBox_mono_out_10", {"7.1.2"}, "7.1.2"},
        {"comboBox_poly_in_6", {poly6[0], poly6[1], poly6[2]}, "5.1 ITU (L R C LFE Ls Rs)"},
        {"comboBox_poly_out_6", {poly6[0], poly6[1], poly6[2]}, "5.1 ITU (L R C LFE Ls Rs)"},
    };
    for (const auto& c : cases) {
        QComboBox* b = box(*d, c.box);
        // Ends the test at a missing box, since the next lines would dereference null. The
        // streamed name tells which row of the table failed.
        ASSERT_NE(b, nullptr) << c.box;
        EXPECT_EQ(items(b), c.offered) << c.box;
        EXPECT_EQ(b->currentText().toStdString(), c.selected) << c.box;
    }
    for (const char* name : {"comboBox_vid_in_video", "comboBox_vid_out_video"}) {
        EXPECT_EQ(box(*d, name)->count(), 15) << name;
        EXPECT_EQ(box(*d, name)->currentText(), QStringLiteral("Stereo (L R)")) << name;
    }
    EXPECT_EQ(box(*d, "comboBox_poly_in_8")->count(), 7);
    EXPECT_EQ(box(*d, "comboBox_poly_out_10")->count(), 3);
    // Fourteen boxes are checked by name above; the total makes sure that a box added or dropped
    // elsewhere in the dialog is noticed too.
    EXPECT_EQ(d->findChildren<QComboBox*>().size(), 16);
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
}

TEST_F(MappingDialog, OpeningWritesThePreferencesAndAPickGoesToTheSettings)
{
    // Set in memory just before the dialog opens. Finding the value in the preferences file
    // afterwards shows that opening wrote it, and the fallback "?" tells a missing key from a
    // wrong value.
    w->prefs().setText("FFmpeg", "/opt/ffmpeg/bin/ffmpeg");
    Mapping* d = openMapping();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(readJson(w->prefs().prefsFile()).value("FFmpeg", "?"), "/opt/ffmpeg/bin/ffmpeg");

    // Ties each box to the map and key it must write. Mono boxes use a mapping field with the
    // channel count as key, while the video boxes share the poly fields under the key "video":
    // picking Mono in comboBox_vid_out_video must land in polyOutputName at "video".
    const struct {
        const char* box;
        const char* picked;
        const char* field;
        const char* key;
    } picks[] = {
        {"comboBox_poly_in_8", "7.1 NM (L R C LFE Lsr Rsr Ls Rs)", "polyInputName", "8"},
        {"comboBox_poly_out_6", "5.1 FILM (L C R Ls Rs LFE)", "polyOutputName", "6"},
        {"comboBox_vid_in_video", "5.1 DTS (L R Ls Rs C LFE)", "polyInputName", "video"},
        {"comboBox_vid_out_video", "Mono", "polyOutputName", "video"},
        {"comboBox_mono_out_8", "7.1", "outputmapping", "8"},
    };
    for (const auto& p : picks) {
        pick(box(*d, p.box), p.picked);
        EXPECT_EQ(w->prefs().mapText(p.field, p.key).toStdString(), p.picked) << p.box;
    }
    // This entry has a small s, unlike the "Stereo (L R)" of the video boxes, and the picks above
    // must leave it as it was.
    EXPECT_EQ(w->prefs().mapText("polyInputName", "2"), QStringLiteral("stereo (L R)")); // no box for it
}

// Cancel undoes what was picked in the dialog and nothing else: options ticked
// since the last template save, before or while it was open, stay.
TEST_F(MappingDialog, CancelUndoesTheMappingChoicesOnly)
{
    w->ui().checkBox_verifydeliveries->click();
    Mapping* d = openMapping();
    ASSERT_NE(d, nullptr);
    // Taken after the first option was ticked, so this checksum already includes verifydeliveries
    // and stands for the state Cancel has to restore as far as mappings go.
    const quint32 opened = w->getPrefsCRC();
    const QString saved = w->prefs().mapText("polyInputName", "8");
    pick(box(*d, "comboBox_poly_in_8"), "7.1 NM (L R C LFE Lsr Rsr Ls Rs)");
    pick(box(*d, "comboBox_mono_out_6"), "5.1");
    // These two changes are made in the main window while the dialog is open. A Cancel that
    // restored the whole settings from a copy taken at opening would lose them.
    pick(w->ui().comboBox_outformat, "Inbetween");
    w->ui().checkBox_certificate->click();
    d->ui.pushButton_cancel->click();
    EXPECT_EQ(w->prefs().mapText("polyInputName", "8"), saved);
    EXPECT_TRUE(w->prefs().flag("verifydeliveries"));
    EXPECT_TRUE(w->ui().checkBox_verifydeliveries->isChecked());
    EXPECT_TRUE(w->prefs().flag("certificate"));
    EXPECT_EQ(w->prefs().text("outformat"), QStringLiteral("Inbetween"));
    EXPECT_EQ(w->ui().comboBox_outformat->currentText(), QStringLiteral("Inbetween"));
    // Takes back by hand the two changes Cancel had to keep. If the checksum then equals the one
    // from opening, nothing of the mapping picks is left behind. The certificate key is removed,
    // not set to false, because it did not exist when the checksum was taken.
    w->prefs().setText("outformat", "24 bits Wave interleaved");
    w->prefs().remove("certificate");
    EXPECT_EQ(w->getPrefsCRC(), opened);
    EXPECT_EQ(openCount<Mapping>(), 0);
}

// Sets up three ways for a listed mapping to be unusable: Quad is valid but has four channels,
// Broken is cut off in the middle of its JSON, and Gone is listed without a file. Only the last
// two are worth a warning; a mapping of another size is left out silently.
TEST_F(MappingDialog, MappingsOfOtherSizesAndUnreadableFilesAreLeftOut)
{
    const QString folder = w->prefs().mappingsFolder();
    ASSERT_TRUE(w->prefs().saveMapping("Quad", Json::parse(R"({"L":"L","R":"R","Ls":"Ls","Rs":"Rs"})")).ok());
    writeFile(folder + "/Broken.json", "{\"L\": ");
    QStringList files = w->prefs().list("mappingfiles");
    files << "Quad"
          << "Broken"
          << "Gone";
    w->prefs().setList("mappingfiles", files);
    // Makes the missing mapping the current one for six channels, so the dialog has to cope with a
    // setting it cannot show in its box.
    w->prefs().setMapText("inputmapping", "6", "Gone");

    Mapping* d = openMapping();
    ASSERT_NE(d, nullptr);
    for (QComboBox* b : d->ui.boxes()) {
        EXPECT_FALSE(items(b).contains("Quad")) << b->objectName().toStdString();
        EXPECT_FALSE(items(b).contains("Gone")) << b->objectName().toStdString();
    }
    // Both unreadable files are reported in a single warning, so the user has one message to close
    // however many files fail. The paths are compared with native separators, as they differ
    // between platforms.
    ASSERT_EQ(w.prompter.warnTexts().size(), 1);
    const QString told = w.prompter.warnTexts()[0];
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(folder + "/Broken.json"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(folder + "/Gone.json"))) << told.toStdString();
    // The setting keeps its name until the user picks another.
    EXPECT_EQ(w->prefs().mapText("inputmapping", "6"), QStringLiteral("Gone"));

    // Told once: refills and the editor on the same count say nothing more.
    d->initinterface();
    // Opens the editor for the count whose setting names the missing file. It must still offer the
    // factory mapping, show its fields and allow saving, or the user could not repair the setting
    // from here.
    Make_mapping* editor = d->open_make_mapping("6", "input");
    EXPECT_EQ(w.prompter.warnTexts().size(), 1);
    EXPECT_EQ(items(editor->ui.comboBox_mapping), QStringList {"5.1"});
    EXPECT_TRUE(editor->ui.pushButton_saveas->isEnabled());
    EXPECT_FALSE(editor->ui.tagFields[0]->isHidden());
}

TEST_F(MappingDialog, OutputEditOpensTheTwoChannelEditor)
{
    Mapping* d = openMapping();
    ASSERT_NE(d, nullptr);
    // The doubled number stands for the output side: this button opens "Mono Output naming" for
    // two channels, while pushButton_edit_mono_8 in the next test opens "Mono Input naming" for
    // eight.
    d->ui.pushButton_edit_mono_22->click();
    Make_mapping* editor = d->findChild<Make_mapping*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Mono Output naming"));
    EXPECT_EQ(editor->size(), QSize(298, 544));
    EXPECT_EQ(items(editor->ui.comboBox_mapping), QStringList {"2.0"});
    EXPECT_EQ(editor->ui.comboBox_mapping->currentText(), QStringLiteral("2.0"));
}

// Follows one new mapping from the typed tag to the file, the list of mapping names, the current
// setting and the boxes of both windows.
TEST_F(MappingDialog, EditorShowsTheEightChannelTagsAndSavesANewMappingInKeyOrder)
{
    Mapping* d = openMapping();
    ASSERT_NE(d, nullptr);
    d->ui.pushButton_edit_mono_8->click();
    Make_mapping* editor = d->findChild<Make_mapping*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Mono Input naming"));

    QStringList tags;
    QStringList shownLabels;
    // The editor has ten rows and hides those the mapping does not use, so eight remain for 7.1.
    // isHidden() asks for the row's own state; isVisible() would also be false whenever a parent
    // window is not shown.
    for (int i = 0; i < 10; ++i) {
        if (!editor->ui.tagFields[i]->isHidden())
            tags << editor->ui.tagFields[i]->text();
        if (!editor->ui.labels[i]->isHidden())
            shownLabels << editor->ui.labels[i]->text();
    }
    EXPECT_EQ(tags, (QStringList {"L", "R", "C", "LFE", "Ls", "Rs", "Rsl", "Rss"}));
    EXPECT_EQ(shownLabels.size(), 8);
    EXPECT_EQ(shownLabels.first(), QStringLiteral("Left"));
    EXPECT_EQ(shownLabels.last(), QStringLiteral("Back Surround Right"));
    EXPECT_TRUE(editor->findChild<QLineEdit*>("lineEdit_Lts")->isHidden());
    EXPECT_TRUE(editor->findChild<QLineEdit*>("lineEdit_Rts")->isHidden());

    editor->findChild<QLineEdit*>("lineEdit_Lb")->setText("Lsr");
    // A stale text in a hidden row is no part of this mapping.
    editor->findChild<QLineEdit*>("lineEdit_Lts")->setText("X");
    // The picked name has no ending, and the file must still become "7.1 Studio.json": the point
    // inside the name must not be taken for the start of one.
    w.prompter.answerPick(w->prefs().mappingsFolder() + "/7.1 Studio");
    editor->ui.pushButton_saveas->click();

    const auto picks = w.prompter.calls(ScriptedPrompter::Call::PickSaveFile);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].text, QStringLiteral("Save mappings as."));
    // The file dialog starts at the file of the mapping being edited, so the user sees the right
    // folder and a name to work from.
    EXPECT_EQ(picks[0].startDir, w->prefs().mappingsFolder() + "/7.1.json");
    const Json saved = readJson(w->prefs().mappingsFolder() + "/7.1 Studio.json");
    // Compared as text, so the order of the keys counts as well as their values. Only the changed
    // Lb differs from the tags read above, and the X typed into the hidden Lts row must not
    // appear.
    EXPECT_EQ(
        saved.dump(), R"({"L":"L","R":"R","C":"C","LFE":"LFE","Ls":"Ls","Rs":"Rs","Lb":"Lsr","Rb":"Rss"})");
    EXPECT_EQ(w->prefs().list("mappingfiles").last(), QStringLiteral("7.1 Studio"));
    EXPECT_EQ(items(editor->ui.comboBox_mapping), (QStringList {"7.1", "7.1 Studio"}));
    EXPECT_EQ(editor->ui.comboBox_mapping->currentText(), QStringLiteral("7.1 Studio"));
    EXPECT_EQ(w->prefs().mapText("inputmapping", "8"), QStringLiteral("7.1 Studio"));
    EXPECT_EQ(d->ui.comboBox_mono_in_8->currentText(), QStringLiteral("7.1 Studio"));
    // The output box was not touched, yet it has to list the new name too, since a mapping belongs
    // to a channel count and not to one direction.
    EXPECT_EQ(items(d->ui.comboBox_mono_out_8), (QStringList {"7.1", "7.1 Studio"}));

    // Picking the factory mapping again shows its tags and makes it current.
    pick(editor->ui.comboBox_mapping, "7.1");
    // The typed "Lsr" went into the new file only; the factory mapping still gives "Rsl" for this
    // row.
    EXPECT_EQ(editor->findChild<QLineEdit*>("lineEdit_Lb")->text(), QStringLiteral("Rsl"));
    EXPECT_EQ(w->prefs().mapText("inputmapping", "8"), QStringLiteral("7.1"));
    EXPECT_EQ(d->ui.comboBox_mono_in_8->currentText(), QStringLiteral("7.1"));

    // The saved file survives a cancel.
    d->ui.pushButton_cancel->click();
    EXPECT_TRUE(QFile::exists(w->prefs().mappingsFolder() + "/7.1 Studio.json"));
}

TEST_F(MappingDialog, EditorRefusesTagsThatWouldLoseAChannelAndNamesOutsideItsFolder)
{
    Mapping* d = openMapping();
    ASSERT_NE(d, nullptr);
    d->ui.pushButton_edit_mono_66->click();
    Make_mapping* editor = d->findChild<Make_mapping*>();
    ASSERT_NE(editor, nullptr);
    const QString folder = w->prefs().mappingsFolder();
    const QStringList before = QDir(folder).entryList(QDir::Files);
    // Keeps the factory file byte for byte, so the later comparison notices a rewrite even if the
    // content would mean the same.
    const QByteArray factory51 = [&] {
        QFile f(folder + "/5.1.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // Each row gives a field, a tag and a part of the expected message. Tags are compared without
    // regard to case: "l" for Right clashes with the "L" of Left. Separators of either kind are
    // refused because a tag becomes part of a file name, and a tag of spaces counts as empty.
    const struct {
        const char* field;
        const char* tag;
        const char* said;
    } refused[] = {
        {"lineEdit_C", "", "the tag of \"Center\" is empty"}, // cleared: saved as shown, so refused
        {"lineEdit_Rs", "Ls", "\"Surround Left\" and \"Surround Right\" have the same tag \"Ls\""},
        {"lineEdit_R", "l", "\"Left\" and \"Right\" have the same tag \"l\""},
        {"lineEdit_R", "sub/R",
            "the tag \"sub/R\" of \"Right\" cannot be part of a file name: it holds a path"},
        {"lineEdit_LFE", "..\\..\\evil", "cannot be part of a file name"},
        {"lineEdit_Ls", "../../evil", "cannot be part of a file name"},
        {"lineEdit_Rs", "R?", "one of the characters"},
        {"lineEdit_C", "  ", "the tag of \"Center\" is empty"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.tag);
        // Drops the warnings of the round before, so the count of one below belongs to this tag
        // alone.
        w.prompter.clear();
        QLineEdit* field = editor->findChild<QLineEdit*>(c.field);
        const QString old = field->text();
        field->setText(QString::fromLatin1(c.tag));
        // A valid target is offered on purpose. If the tag were accepted by mistake, Bad.json
        // would turn up in the folder listing.
        w.prompter.answerPick(folder + "/Bad.json");
        editor->ui.pushButton_saveas->click();
        ASSERT_EQ(w.prompter.warnTexts().size(), 1);
        EXPECT_TRUE(w.prompter.warnTexts()[0].startsWith("This mapping cannot be saved: "));
        EXPECT_TRUE(w.prompter.warnTexts()[0].contains(QString::fromLatin1(c.said)))
            << w.prompter.warnTexts()[0].toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
        // Puts the good tag back, or the next round would be refused for this one's fault.
        field->setText(old);
    }

    // Names: outside the folder, a hidden name, an existing one (asked, kept on No).
    w.prompter.clear();
    w.prompter.answerPick(QDir::tempPath() + "/Elsewhere.json");
    editor->ui.pushButton_saveas->click();
    w.prompter.answerPick(folder + "/.hidden.json");
    editor->ui.pushButton_saveas->click();
    w.prompter.answerPick(folder + "/5.1"); // typed without its ending
    w.prompter.answerAsk(false);
    // Makes the editor differ from the stored 5.1, so a replacement despite the No would change
    // the file's bytes. The tag stays in the field and is what the final Yes writes.
    editor->findChild<QLineEdit*>("lineEdit_C")->setText("Ctr");
    editor->ui.pushButton_saveas->click();
    // Three saves but two warnings: the existing name leads to a question instead. "5.1" must be
    // recognised as 5.1.json even without its ending, or the clash would go unnoticed.
    ASSERT_EQ(w.prompter.warnTexts().size(), 2);
    EXPECT_TRUE(w.prompter.warnTexts()[0].contains("is not in the folder mappings are read from"));
    EXPECT_TRUE(w.prompter.warnTexts()[1].contains("begins with a point"));
    EXPECT_EQ(w.prompter.askTexts(), QStringList {"A mapping named \"5.1\" exists already.\nReplace it?"});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
    QFile kept(folder + "/5.1.json");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), factory51);
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/Elsewhere.json"));

    // Yes replaces it with the tags as shown.
    w.prompter.answerPick(folder + "/5.1.json");
    w.prompter.answerAsk(true);
    editor->ui.pushButton_saveas->click();
    EXPECT_EQ(readJson(folder + "/5.1.json").value("C", "?"), "Ctr");
}
