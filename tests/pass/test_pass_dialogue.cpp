#include "joblist/dialoguestems.h"
#include "joblist/jobrow.h"
#include "measure/dialoguegate.h"
#include "outputs/jobresults.h"
#include "passfixture.h"
#include "support/dialoguematerial.h"

TEST(DialogueStemName, AWordOfTheNameEqualsAMarkerCaseBlind)
{
    const QString markers = "DX, DIA,DIAL";
    struct Case {
        const char* name;
        bool dialogue;
    };
    const Case cases[] = {{"Show_DX", true}, {"show-dial.L", true}, {"Show DIA 2", true}, {"Show_DXD", false},
        {"Show_Dialogue", false}, {"Show_MX", false}, {"DX", true}};
    for (const Case& c : cases)
        EXPECT_EQ(isDialogueName(c.name, markers), c.dialogue) << c.name;
    EXPECT_FALSE(isDialogueName("Show_DX", ""));
    EXPECT_TRUE(isDialogueName("Show_VOX", "vox"));
}

class DialoguePass : public PassTest { };

TEST_F(DialoguePass, AMasterIsMeasuredOverTheLinesOfItsDialogueStem)
{
    const QString dx = src.filePath("Show_DX.wav");
    ASSERT_TRUE(dialoguematerial::makeDialogue(dx, 2));
    // The bed 20 dB under the lines and 6 dB over them between the lines.
    ASSERT_TRUE(dialoguematerial::makeMaster(src.filePath("Show_PM_Nearfield.wav"), dx, -20, 6, 2));
    makeStereo("Other_PM_Nearfield.wav", 2);
    prefs->setFlag("applytoother", true);
    loadFolder();
    ClipInfo& master = listed("Show_PM_Nearfield.wav");
    ClipInfo& stem = listed("Show_DX.wav");
    ClipInfo& other = listed("Other_PM_Nearfield.wav");
    ASSERT_EQ(stem.isStemMaster, Role::Stem);
    EXPECT_TRUE(stem.dialogueStem);

    runPass("analyze");

    ASSERT_TRUE(master.series && stem.dialogueSeries);
    const DialogueLoudness expected = dialogueGate(*master.series, *stem.dialogueSeries);
    EXPECT_EQ(master.dialogueFrom, "Show_DX");
    ASSERT_TRUE(master.dialogueLoudness && expected.loudness);
    EXPECT_EQ(*master.dialogueLoudness, *expected.loudness);
    // The lines alone, as the stem holds them, are about 3 LU louder in stereo than the mono measure.
    EXPECT_NEAR(*master.dialogueLoudness, -20.2 + 3.0, 0.5);
    EXPECT_GT(*master.dialogueShare, 0.3);
    EXPECT_LT(*master.dialogueShare, 0.5);
    EXPECT_NEAR(*master.dialogueStemLoudness, -20.9 + 3.0, 0.3);
    // The bed between the lines lifts the programme over its dialogue.
    EXPECT_GT(*master.dialogueDifference, 3.0);
    // The stem keeps its master's verdict and leaves no files of its own.
    EXPECT_EQ(stem.FatalError, master.FatalError);
    EXPECT_FALSE(stem.series);
    EXPECT_FALSE(QFile::exists(src.filePath("Show_DX_Logfile.txt")));
    EXPECT_TRUE(other.dialogueFrom.isEmpty());

    EXPECT_EQ(jobRow(other, *prefs).dialogue, "no dialogue stem");
    EXPECT_TRUE(jobRow(master, *prefs).dialogue.endsWith("(Show_DX)")) << jobRow(master, *prefs).dialogue.toStdString();
    const Json jobs = Json::parse(resultJson(jobResults(todolist, *prefs), false).toStdString());
    bool seenShow = false, seenOther = false;
    for (const Json& job : jobs) {
        if (job["name"] == "Show_PM_Nearfield") {
            seenShow = true;
            EXPECT_EQ(job["dialogueFrom"], "Show_DX");
            EXPECT_NEAR(job["dialogueLoudness"].get<double>(), *master.dialogueLoudness, 0.005);
            EXPECT_NEAR(job["dialogueShare"].get<double>(), *master.dialogueShare, 0.0005);
        }
        if (job["name"] == "Other_PM_Nearfield") {
            seenOther = true;
            EXPECT_TRUE(job["dialogueLoudness"].is_null());
            EXPECT_TRUE(job["dialogueFrom"].is_null());
            EXPECT_EQ(job["dialogue"], "no dialogue stem");
        }
    }
    EXPECT_TRUE(seenShow && seenOther);
    EXPECT_TRUE(reportBlock(master).contains("\nDialogue (Show_DX): ")) << reportBlock(master).toStdString();
    EXPECT_FALSE(reportBlock(other).contains("Dialogue"));
}
