// A real delivery, with the real ffmpeg, while the user tries every control of
// the window and of the dialogs opened before it: each attempt is refused with
// the reason on the status line, and the deliveries, the report and the table
// are byte for byte those of the same delivery left alone.
#include "dialogs/analyzeprefs.h"
#include "dialogs/latency.h"
#include "dialogs/mapping.h"
#include "dialogs/stem_filenamesettings.h"
#include "joblist/jobtable.h"
#include "pass/runner.h"
#include "support/foldersnapshot.h"
#include "support/testwindow.h"
#include "support/wavfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Delivery {
    QMap<QString, QByteArray> files; // the output folder, report included
    std::vector<QStringList> table;
    Json settings;
};

std::vector<QStringList> tableCells(const QTableWidget& table)
{
    std::vector<QStringList> rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.columnCount(); ++column)
            cells << (table.item(row, column) ? table.item(row, column)->text() : QString());
        rows.push_back(cells);
    }
    return rows;
}

void waitForState(Mywindow& w, PassState state)
{
    QElapsedTimer guard;
    guard.start();
    while (w.runner().state() != state && w.runner().state() != PassState::Idle && guard.elapsed() < 60000)
        QTest::qWait(1);
}

// Loads the folder, delivers it into `out` (analysing first) and calls
// `disturb` once while it measures and once while it renders.
Delivery deliver(TestWindow& w, const QString& folder, const QString& out,
    const std::function<void(const char* phase)>& disturb = {})
{
    w->prefs().setText("FFmpeg", "ffmpeg");
    w->prefs().setFlag("openreport", false);
    w.prompter.answerPick(folder);
    w->ui().picksource->click();
    waitUntilIdle(*w);
    if (disturb)
        disturb("before"); // opens the dialogs
    w.prompter.answerAsk(true); // "Analyze first?"
    w.prompter.answerPick(out);
    w->ui().render->click();
    EXPECT_EQ(w->runner().state(), PassState::Analysing);
    if (disturb)
        disturb("analysing");
    waitForState(*w, PassState::Rendering);
    EXPECT_EQ(w->runner().state(), PassState::Rendering);
    if (disturb)
        disturb("rendering");
    waitUntilIdle(*w);
    Delivery d;
    d.files = deliveredFiles(out);
    // The report names the files it delivered, in this run's own folder.
    auto& report = d.files["DeliverReport.txt"];
    report.replace(out.toUtf8(), "OUT");
    // The digests differ with the write time: the names and sizes may not.
    QByteArray listed;
    const Json manifest = Json::parse(d.files.take("DeliverManifest.json").toStdString());
    for (const Json& file : manifest["files"])
        listed += QByteArray::fromStdString(
            file["name"].get<std::string>() + " " + std::to_string(file["size"].get<qint64>()) + "\n");
    d.files["DeliverManifest.json"] = listed;
    d.files.remove("DeliverManifest.sha256");
    d.table = tableCells(*w->ui().tableWidget);
    d.settings = w->prefs().all();
    return d;
}

} // namespace

TEST(WindowDisturbed, NothingTheUserDoesChangesARunningDelivery)
{
    QTemporaryDir src, more, outQuiet, outBusy;
    wavfixture::Spec spec;
    spec.frames = 48000 * 30;
    spec.bext = wavfixture::Bext {48000 * 3600, "Tonvale test"};
    spec.tones = {{1000, -26}, {1000, -26}};
    ASSERT_TRUE(wavfixture::write(src.filePath("A.wav"), spec));
    spec.tones = {{500, -31}, {700, -31}};
    ASSERT_TRUE(wavfixture::write(src.filePath("B.wav"), spec));
    spec.channels = 6;
    spec.frames = 48000 * 20;
    spec.tones = {{300, -20}, {400, -23}, {500, -26}, {600, -29}, {700, -32}, {800, -35}};
    ASSERT_TRUE(wavfixture::write(src.filePath("Surround.wav"), spec));
    spec.channels = 2;
    spec.frames = 4800;
    ASSERT_TRUE(wavfixture::write(more.filePath("Other.wav"), spec));

    TestWindow quiet;
    const Delivery undisturbed = deliver(quiet, src.path(), outQuiet.path());
    ASSERT_EQ(undisturbed.files.size(), 5) << undisturbed.files.keys().join(' ').toStdString();

    TestWindow w;
    QStringList refusals; // what the status line said after each attempt
    auto tried = [&](const QString& what) {
        const QString status = w->ui().info->text();
        EXPECT_TRUE(status.startsWith("Not while ")) << what.toStdString() << ": " << status.toStdString();
        refusals << status;
    };
    Analyzeprefs* presets = nullptr;
    Mapping* mappings = nullptr;
    Stem_filenamesettings* stems = nullptr;
    Latency* latency = nullptr;

    const Delivery disturbed = deliver(w, src.path(), outBusy.path(), [&](const char* phase) {
        if (QByteArray(phase) == "before") {
            // Dialogs opened before the pass stay open through it.
            w->ui().editAnalyzeSettings->click();
            w->ui().actionChannel_mapping->trigger();
            w->ui().actionstemfilename_settings->trigger();
            w->ui().actionLatency_compensation->trigger();
            presets = w->findChild<Analyzeprefs*>();
            mappings = w->findChild<Mapping*>();
            stems = w->findChild<Stem_filenamesettings*>();
            latency = w->findChild<Latency*>();
            ASSERT_TRUE(presets && mappings && stems && latency);
            return;
        }
        // The window's own controls. Three buttons are off while a pass runs;
        // their operations refuse as well.
        for (QPushButton* off : {w->ui().picksource, w->ui().picksingle, w->ui().resetMeasurements})
            EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
        w.prompter.answerPick(more.path());
        w->picksource();
        tried("Pick source folder");
        w.prompter.answerPick(more.path());
        w->ui().action_pick_source->trigger();
        tried("Pick source clips");
        w.prompter.answerPick(more.filePath("Other.wav"));
        w->picksingle();
        tried("Pick single file");
        {
            QMimeData urls;
            urls.setUrls({QUrl::fromLocalFile(more.filePath("Other.wav"))});
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&*w, &drop);
            QCoreApplication::processEvents(); // the drop is taken in after it has finished
            tried("drop");
        }
        w->ui().clearlist->click();
        tried("Clear list");
        w->resetMeasurements();
        tried("Reset");
        emit w->ui().comboBox_settings->textActivated("EBU R128");
        tried("preset box");
        emit w->ui().comboBox_outformat->textActivated("24 bits Wave (multi) mono");
        tried("output format");
        for (QCheckBox* box : w->findChildren<QCheckBox*>()) {
            if (box->window() != &*w || box->objectName().split('_').size() != 2)
                continue;
            box->click();
            tried(box->objectName());
        }
        w->ui().lineEdit_skipstart->setText("3");
        tried("Exclude first seconds");
        w->ui().lineEdit_skipend->setText("2");
        tried("Exclude last seconds");
        w->ui().action24->trigger();
        tried("24 fps");
        w->ui().actionSame_as_source->trigger();
        tried("Same as Source");
        w->ui().actionTest_modus->trigger();
        tried("Test modus");
        w->ui().actionLoad_template->trigger();
        tried("Load template");
        w.prompter.answerText(QStringLiteral("Other"));
        w->ui().actionSave_As_template->trigger();
        tried("Save template As");
        w.prompter.answerPick("/usr/bin/ffmpeg");
        w->ui().actionPick_FFmpeg->trigger();
        tried("Pick FFmpeg");
        w->askTimecode = [](const QString&, const QString&) { return std::optional<QString>("02:00:00:00"); };
        emit w->ui().tableWidget->cellClicked(0, ColTc);
        tried("timecode cell");

        // The dialogs opened before the pass.
        presets->ui.lineEdit_I->setText("-16");
        w.prompter.answerAsk(true); // "Save your changes?" when Done is clicked
        presets->ui.pushButton_saveSettings->click();
        tried("preset editor Save");
        w.prompter.answerPick(QDir(w->prefs().presetsFolder()).filePath("Louder.json"));
        presets->ui.pushButton_saveSettingsAs->click();
        tried("preset editor Save As");
        presets->ui.pushButton_done->click();
        tried("preset editor Done");
        emit mappings->ui.comboBox_poly_in_6->textActivated("5.1 FILM (L C R Ls Rs LFE)");
        tried("mapping box");
        mappings->ui.pushButton_edit_mono_6->click();
        tried("mapping editor");
        mappings->ui.pushButton_done->click();
        tried("mapping Done");
        mappings->ui.pushButton_cancel->click();
        tried("mapping Cancel");
        stems->ui.checkBox_applytoother->click();
        tried("stem mode");
        stems->ui.lineEdit_measureonly->setText("_A");
        tried("master marker");
        stems->ui.pushButton_done->click();
        tried("stem settings Done");
        latency->ui.lineEdit_latency->setText("480");
        tried("latency");
        // Analyze is not offered while a delivery runs.
        if (QByteArray(phase) == "rendering") {
            EXPECT_FALSE(w->ui().Analyze->isEnabled());
        }
    });

    // Every attempt was refused where it was made, the dialogs are still open,
    // and the next pass would read what the user had before.
    EXPECT_GE(refusals.size(), 2 * 35);
    EXPECT_TRUE(presets->isVisible());
    EXPECT_TRUE(mappings->isVisible());
    EXPECT_TRUE(stems->isVisible());
    EXPECT_EQ(presets->ui.lineEdit_I->text(), "-16"); // the edit waits in the form
    EXPECT_EQ(stems->ui.checkBox_applytoother->isChecked(), w->prefs().flag("applytoother"));
    EXPECT_EQ(latency->ui.lineEdit_latency->text(), w->prefs().text("latency"));
    EXPECT_FALSE(QFile::exists(QDir(w->prefs().presetsFolder()).filePath("Louder.json")));
    for (const char* field : {"preset", "presetDict", "outformat", "colorsystem", "skipstart", "skipend",
             "latency", "testmodus", "applytoother", "measureonly", "template", "polyInputName", "FFmpeg"})
        EXPECT_EQ(disturbed.settings[field], undisturbed.settings[field]) << field;

    EXPECT_EQ(disturbed.files.keys(), undisturbed.files.keys());
    for (const QString& name : undisturbed.files.keys())
        EXPECT_TRUE(disturbed.files.value(name) == undisturbed.files.value(name)) << name.toStdString();
    EXPECT_EQ(disturbed.table, undisturbed.table);
    presets->close();
}
