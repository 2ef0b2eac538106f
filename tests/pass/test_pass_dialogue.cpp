/*
 * Checks that a preset can aim at the loudness of dialogue instead of the whole programme, on
 * material the tests generate themselves. A plain test covers which file names count as dialogue
 * stems. The fixture test then renders a folder holding a master, its stem and a second master
 * with no stem. Files and settings have to be in place before the folder is loaded and the pass
 * runs. Afterwards the same clips are read through the job row, report, JSON results, certificate
 * and summary line, and the delivered audio is measured again.
 */
#include "joblist/dialoguestems.h"
#include "joblist/jobrow.h"
#include "measure/dialoguegate.h"
#include "measure/logreader.h"
#include "outputs/certificate.h"
#include "outputs/jobresults.h"
#include "pass/passsettings.h"
#include "passfixture.h"
#include "support/dialoguematerial.h"

TEST(DialogueStemName, AWordOfTheNameEqualsAMarkerCaseBlind)
{
    // The blank before DIA must not count as part of the marker, or "Show DIA 2" would not match.
    const QString markers = "DX, DIA,DIAL";
    struct Case {
        const char* name;
        bool dialogue;
    };
    // Only whole words count: "show-dial.L" holds the word "dial", which equals DIAL, while
    // "Show_DXD" and "Show_Dialogue" merely begin with a marker.
    const Case cases[] = {{"Show_DX", true}, {"show-dial.L", true}, {"Show DIA 2", true}, {"Show_DXD", false},
        {"Show_Dialogue", false}, {"Show_MX", false}, {"DX", true}};
    for (const Case& c : cases)
        EXPECT_EQ(isDialogueName(c.name, markers), c.dialogue) << c.name;
    EXPECT_FALSE(isDialogueName("Show_DX", ""));
    // Case is ignored in the marker as well as in the name.
    EXPECT_TRUE(isDialogueName("Show_VOX", "vox"));
}

class DialoguePass : public PassTest { };

TEST_F(DialoguePass, APresetTargetingDialogueLandsOnItByDialogueAndRefusesMastersWithoutOne)
{
    const QString dx = src.filePath("Show_DX.wav");
    ASSERT_TRUE(dialoguematerial::makeDialogue(dx, 2));
    ASSERT_TRUE(dialoguematerial::makeMaster(src.filePath("Show_PM_Nearfield.wav"), dx, -20, 6, 2));
    // Nothing in the folder named Show_DX belongs to this one, so it stands for a master without a
    // stem.
    makeStereo("Other_PM_Nearfield.wav", 2);
    Json preset = prefs->get("presetDict");
    preset["DB"] = "-27";
    preset["DIFF"] = "2";
    // The master's dialogue measures about -17.2 LUFS, so reaching -27 takes roughly -9.8 dB, well
    // inside this bound.
    preset["maxcorrection"] = "20";
    preset["measure"] = "dialogue";
    // The edits above were made on a local copy and take effect only once it is stored.
    prefs->set("presetDict", preset);
    prefs->setFlag("applytoother", true);
    prefs->setFlag("verifydeliveries", true);
    prefs->setFlag("openreport", false);
    loadFolder();
    host.answers = {true};

    runPass("render");

    ClipInfo& master = listed("Show_PM_Nearfield.wav");
    ClipInfo& stem = listed("Show_DX.wav");
    ClipInfo& other = listed("Other_PM_Nearfield.wav");
    ASSERT_EQ(master.delivery, DeliveryOutcome::Delivered) << master.deliveryReason.toStdString();
    // Stops here if a value is missing, because the lines below dereference all three.
    ASSERT_TRUE(master.series && stem.dialogueSeries && master.dialogueLoudness);
    // Gating the stored series again must give exactly the loudness the pass kept, hence the
    // comparison without a tolerance.
    const DialogueLoudness expected = dialogueGate(*master.series, *stem.dialogueSeries);
    EXPECT_EQ(master.dialogueFrom, "Show_DX");
    EXPECT_EQ(master.dialogueLoudness, expected.loudness);
    // The lines in stereo, about 3 LU over the same mono measure.
    EXPECT_NEAR(*master.dialogueLoudness, -20.2 + 3.0, 0.5);
    EXPECT_GT(*master.dialogueShare, 0.35);
    EXPECT_LT(*master.dialogueShare, 0.6);
    EXPECT_NEAR(*master.dialogueStemLoudness, -20.9 + 3.0, 0.3);
    // The bed between the lines lifts the programme over its dialogue.
    EXPECT_GT(*master.dialogueDifference, 3.0);
    // The stem keeps its master's verdict and leaves no files of its own.
    EXPECT_EQ(stem.FatalError, master.FatalError);
    // The stem's measurement sits in dialogueSeries alone.
    EXPECT_FALSE(stem.series);
    EXPECT_FALSE(QFile::exists(src.filePath("Show_DX_Logfile.txt")));
    // Judged and corrected by its dialogue: I is the dialogue-gated value.
    EXPECT_EQ(master.I, master.dialogueLoudness);
    ASSERT_EQ(master.delivered.size(), 1);
    // ffmpeg decodes the delivery to nowhere and only its ebur128 log is kept.
    const QString measured = ffmpegOut({"-nostats", "-i", master.delivered.first(), "-filter_complex",
        "ebur128=peak=true", "-f", "null", "-"});
    LogReader reader;
    reader.feed(measured.toUtf8());
    reader.finish();
    // The source stem still gates the delivery, which works because a level correction leaves the
    // timing alone.
    const DialogueLoudness delivered
        = dialogueGate(LoudnessSeries::fromRows(reader.testlist()), *stem.dialogueSeries);
    ASSERT_TRUE(delivered.loudness.has_value());
    EXPECT_NEAR(*delivered.loudness, -27.0, 0.1);
    // The programme itself is well above: the bed between the lines.
    EXPECT_GT(*delivered.programme, -25.0);

    // Without a stem the master is refused, not judged by its programme loudness instead.
    EXPECT_EQ(other.FatalError, verdict::NoDialogue);
    EXPECT_EQ(other.delivery, DeliveryOutcome::Refused);
    EXPECT_TRUE(other.deliveryReason.contains("no dialogue stem")) << other.deliveryReason.toStdString();
    const QString text = report();
    EXPECT_TRUE(text.contains("(target -27.0 LUFS of dialogue,")) << text.toStdString();
    EXPECT_TRUE(text.contains("NOT processed: " + other.fullpath)) << text.toStdString();
    EXPECT_TRUE(text.contains("\nDialogue (Show_DX): ")) << text.toStdString();

    EXPECT_TRUE(other.dialogueFrom.isEmpty());
    EXPECT_EQ(jobRow(other, *prefs).dialogue, "no dialogue stem");
    EXPECT_TRUE(jobRow(master, *prefs).dialogue.endsWith("(Show_DX)"))
        << jobRow(master, *prefs).dialogue.toStdString();
    const Json jobs = Json::parse(resultJson(jobResults(todolist, *prefs), true).toStdString());
    // These flags keep the loop from passing silently when a job is absent from the results.
    bool seenShow = false, seenOther = false;
    for (const Json& job : jobs) {
        if (job["name"] == "Show_PM_Nearfield") {
            seenShow = true;
            EXPECT_EQ(job["dialogueFrom"], "Show_DX");
            // The tolerances leave room for rounding to two decimals here and three for the share.
            EXPECT_NEAR(job["dialogueLoudness"].get<double>(), *master.dialogueLoudness, 0.005);
            EXPECT_NEAR(job["dialogueShare"].get<double>(), *master.dialogueShare, 0.0005);
        }
        if (job["name"] == "Other_PM_Nearfield") {
            seenOther = true;
            // A missing measurement is null, so it cannot be read as a loudness of 0.
            EXPECT_TRUE(job["dialogueLoudness"].is_null());
            EXPECT_TRUE(job["dialogueFrom"].is_null());
            EXPECT_EQ(job["dialogue"], "no dialogue stem");
        }
    }
    EXPECT_TRUE(seenShow && seenOther);

    // The certificate states it as measured and as delivered, and shades its moments.
    const PassSettings settings = freezePassSettings(*prefs, todolist);
    const CertificatePage page = certificatePage(master, jobRow(master, *prefs), settings);
    EXPECT_TRUE(page.dialogue.contains(", -27.0 LUFS delivered, over ")) << page.dialogue.toStdString();
    EXPECT_EQ(page.dialogueMoments, master.dialogueMoments);
    EXPECT_FALSE(page.dialogueMoments.empty());
    // The preset's DB of -27 and DIFF of 2 appear here as target and tolerance.
    EXPECT_EQ(page.presetLines.front(), "Target -27.0 LUFS of dialogue, tolerance \u00b12.0 LU");
    EXPECT_EQ(certificatePage(other, jobRow(other, *prefs), settings).dialogue, "no dialogue stem");
    // The summary's line under the master's row says the same; the other has none.
    EXPECT_EQ(summaryLine(master, jobRow(master, *prefs)).dialogue, page.dialogue);
    EXPECT_TRUE(summaryLine(other, jobRow(other, *prefs)).dialogue.isEmpty());
}
