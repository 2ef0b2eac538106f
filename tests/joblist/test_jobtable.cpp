/*
 * Checks how a clip record turns into a row of the job table, and how a timecode edit or a reset
 * writes back to the records. The cell functions are tried on single records first; the fixture
 * tests then fill a job list, take roles from groupClips or set them by hand, put in measured
 * values and compare texts, colours and order. Settings are read when a row is made, so a changed
 * setting shows on the same record at the next call. Roles live in the record instead, which is
 * why grouping runs again after stem mode is switched on.
 */
#include "jobfixture.h"
#include "joblist/grouping.h"
#include "joblist/jobrow.h"
#include "joblist/jobtable.h"
#include "joblist/tcedit.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

namespace {

// Each TEST_F gets its own list and preferences, so a flag set in one test cannot change the rows
// of another.
class JobTable : public PrefsFixture {
protected:
    // The expected corrections of the row tests rest on this -24 target; changing it changes their
    // numbers.
    JobTable() { prefs.set("presetDict", Json {{"DB", "-24"}, {"TP", "-1"}}); }
    JobList todolist;
};

} // namespace

// The cell holds target minus loudness at one decimal: -23 + 24.5 gives +1.5. Only a positive
// result takes a plus sign, and a small negative one such as -23 + 22.96 = -0.04 must lose its
// minus and read 0.0. If either value is missing the cell is empty, which keeps "unknown" apart
// from "no correction needed".
TEST(JobTableCells, Correction)
{
    const struct {
        std::optional<double> target;
        std::optional<double> loudness;
        const char* text;
    } cases[] = {
        {-23.0, -23.0, "0.0"},
        {-23.0, -24.5, "+1.5"},
        {-24.0, -21.7, "-2.3"},
        {-23.0, -23.04, "0.0"},
        {-23.0, -22.96, "0.0"},
        {-23.0, -33.0, "+10.0"},
        {-23.0, std::nullopt, ""},
        {std::nullopt, -23.0, ""},
        {-24.0, -23.04, "-1.0"},
        {-23.0, -23.05, "+0.1"},
        {-23.0, -23.15, "+0.1"},
    };
    // Rounding works on the exact difference: -23 + 23.05 is 0.0500000000000007, -23 + 23.15 just below 0.15.
    for (const auto& c : cases)
        EXPECT_EQ(correctionCell(c.target, c.loudness), c.text) << c.loudness.value_or(0);
}

// Several codes share one text here, so a status text cannot be turned back into its code. Code 4
// reads "Mono" but is still fatal for isFatal and the row colour.
TEST(JobTableCells, StatusAndDeliver)
{
    const struct {
        int code;
        const char* text;
    } status[] = {{0, "Fine"}, {1, "Correctable"}, {4, "Mono"}, {2, "Trouble"}, {3, "Trouble"},
        {10, "Trouble"}, {98, "Trouble"}, {99, "NA"}, {100, "NA"}, {101, "NA"}};
    for (const auto& s : status)
        EXPECT_EQ(statusCell(s.code), s.text) << s.code;

    // One record is changed step by step without resetting earlier fields, so the order of the
    // steps shows which state wins. A stem with code 101 follows its master, but code 100 passes
    // through even on a stem, and a finished or skipped render beats them all.
    ClipInfo c = *record("/m/a.wav");
    EXPECT_EQ(deliverCell(c), "ToDo");
    c.analyze_done = true;
    EXPECT_EQ(deliverCell(c), "Analyzed");
    c.FatalError = 101;
    EXPECT_EQ(deliverCell(c), "Pass trough");
    c.isStemMaster = Role::Stem;
    EXPECT_EQ(deliverCell(c), "Follow Master");
    c.FatalError = 100;
    EXPECT_EQ(deliverCell(c), "Pass trough");
    c.render_done = RenderState::Skipped;
    EXPECT_EQ(deliverCell(c), "Skipped");
    c.render_done = RenderState::Done;
    EXPECT_EQ(deliverCell(c), "Done");
}

TEST(JobTableCells, TimecodeAndDuration)
{
    ClipInfo w = *record("/m/a.wav");
    // 172800000 samples at 48000 per second are 3600 seconds, hence one hour. The same start
    // cannot be split into frames at rate "unknown", which gives a message, while rate "0" gives
    // an empty cell.
    w.tc = qint64(172800000);
    w.dursam = 48000.0 * 61;
    EXPECT_EQ(tcCell(w, "25"), "01:00:00:00");
    EXPECT_EQ(tcCell(w, "unknown"), "No FPS!");
    EXPECT_EQ(tcCell(w, "0"), "");
    EXPECT_EQ(durationCell(w), "00:01:01:00");
    // Without a sample rate a sample count has no length in time, so both cells go empty and no
    // division by zero may happen.
    w.samrate = 0;
    EXPECT_EQ(tcCell(w, "25"), "");
    EXPECT_EQ(durationCell(w), "");

    ClipInfo m = *record("/m/a.mov");
    // A start held as text is shown as it stands, semicolon included, so it needs no frame rate
    // where a sample count would read "No FPS!".
    m.tc = QString("01:00:00;00");
    // At 25 frames a second this is 62.5 frames; rounded to 62 it leaves 2 seconds and 12 frames.
    m.dur = 2.5;
    EXPECT_EQ(tcCell(m, "unknown"), "01:00:00;00");
    EXPECT_EQ(durationCell(m), "00:00:02:12"); // 62.5 frames, the tie to even
    // A missing duration counts as zero here, unlike the missing sample rate above, which empties
    // the cell.
    m.dur.reset();
    EXPECT_EQ(durationCell(m), "00:00:00:00");
}

TEST_F(JobTable, RowsForMeasuredFatalAndExceptionClips)
{
    todolist.push_back(record("/m/Measured.wav", 2));
    todolist.push_back(record("/m/Fatal.wav", 2));
    todolist.push_back(record("/m/Show_Theatrical.wav", 2));
    prefs.setFlag("nocorrectionif", true);
    groupClips(todolist, prefs, {});
    // These references are still used after the second groupClips below, so grouping has to update
    // the records in place and not replace them.
    ClipInfo& measured = *todolist[0];
    ClipInfo& fatal = *todolist[1];
    ClipInfo& exception = *todolist[2];
    // Against the -24 target this gives -24 + 23.04 = -0.96, shown as -1.0; the fatal clip's -30.5
    // gives +6.5. A fatal verdict therefore does not blank the correction.
    measured.I = -23.04;
    measured.FatalError = 1;
    measured.analyze_done = true;
    fatal.I = -30.5;
    fatal.FatalError = 3;
    fatal.analyze_done = true;

    using Row = std::array<QString, ColumnCount>;
    // The whole row is compared, which pins the column order as well as the texts.
    EXPECT_EQ(rowTexts(measured, prefs),
        (Row {"Measured", "00:00:00:00", "00:00:00:00", "25", "2", "Master", "-23.04", "-1.0", "stereo (L R)",
            "stereo (L R)", "Correctable", "Analyzed"}));
    EXPECT_EQ(rowColour(measured), (Rgb {0, 0, 60}));
    EXPECT_EQ(rowTexts(fatal, prefs)[ColStatus], "Trouble");
    EXPECT_EQ(rowTexts(fatal, prefs)[ColCorrection], "+6.5");
    EXPECT_EQ(rowColour(fatal), (Rgb {200, 20, 20}));

    // Without stem mode an exception is a master that keeps its code.
    EXPECT_EQ(rowTexts(exception, prefs)[ColLoudness], "NA");
    EXPECT_EQ(rowTexts(exception, prefs)[ColDeliver], "Pass trough");
    // This switches stem mode on. The role is stored in the record, so the clips are grouped again
    // before the Kind column is checked.
    prefs.setFlag("applytoother", true);
    groupClips(todolist, prefs, {});
    EXPECT_EQ(rowTexts(exception, prefs)[ColKind], "Exception");
    EXPECT_EQ(rowColour(exception), (Rgb {110, 90, 0}));

    // The output mapping column follows the output format.
    prefs.setText("outformat", "24 bits Wave (multi) mono");
    EXPECT_EQ(rowTexts(measured, prefs)[ColOutputMapping], "2.0");
    // "Fps" at Same as Source: the name's rate or the stream's, by "Get FPS from filename".
    prefs.setText("colorsystem", "0");
    // The name "Measured" carries no rate, so while the rate is taken from names the stream's
    // 29.97 is ignored. The start is a sample count and then has no rate to be shown with.
    measured.fps = "29.97";
    EXPECT_EQ(rowTexts(measured, prefs)[ColFps], "unknown");
    EXPECT_EQ(rowTexts(measured, prefs)[ColTc], "No FPS!");
    prefs.setFlag("fbsfromfilename", false);
    EXPECT_EQ(rowTexts(measured, prefs)[ColFps], "29.97");
}

// A fresh record has no colour at all, which is different from black. A fatal code gives red, and
// an orphan whose code is merely correctable has a colour of its own.
TEST_F(JobTable, ColoursAndFatalCodes)
{
    ClipInfo c = *record("/m/a.wav");
    EXPECT_FALSE(rowColour(c));
    c.FatalError = 4;
    EXPECT_EQ(rowColour(c), (Rgb {200, 20, 20}));
    c.FatalError = 1;
    c.isStemMaster = Role::Orphan;
    EXPECT_EQ(rowColour(c), (Rgb {100, 40, 40}));
    // The source error turns the row red although FatalError is still 1 and the clip is an orphan,
    // so both error fields have to be looked at before the role.
    c.SourceError = 11;
    EXPECT_EQ(rowColour(c), (Rgb {200, 20, 20}));
    for (int code : {2, 3, 4, 10, 11})
        EXPECT_TRUE(isFatal(code)) << code;
    // Code 7, which belongs to neither list of known codes, counts as not fatal.
    for (int code : {0, 1, 99, 100, 101, 7})
        EXPECT_FALSE(isFatal(code)) << code;
}

// The list is filled in the reverse of the expected order, so an unsorted result would fail. The
// start of 5 seconds on y.wav must not move it away from its place between x and z.
TEST_F(JobTable, DisplayOrders)
{
    todolist.push_back(record("/b/z.wav"));
    todolist.push_back(record("/a/y.wav"));
    todolist.push_back(record("/a/x.wav"));
    todolist[1]->startSecs = 5;
    auto list = displayList(todolist, false);
    EXPECT_EQ(list, (std::vector<ClipInfo*> {todolist[2].get(), todolist[1].get(), todolist[0].get()}));

    todolist[0]->isStemMaster = Role::Orphan;
    todolist[1]->isStemMaster = Role::Stem;
    todolist[1]->myStemMaster = 2;
    todolist[2]->isStemMaster = Role::Master;
    list = displayList(todolist, true);
    EXPECT_EQ(list, (std::vector<ClipInfo*> {todolist[2].get(), todolist[1].get(), todolist[0].get()}));
    // The display list holds pointers to the records, so rowClips sees a flag cleared after the
    // list was made and drops that clip.
    todolist[0]->display = false;
    EXPECT_EQ(rowClips(list), (std::vector<ClipInfo*> {todolist[2].get(), todolist[1].get()}));
}

// The title is the file name without its extension and channel suffix, so "Show_DX.L.wav" becomes
// "Show_DX".
TEST_F(JobTable, Details)
{
    ClipInfo c = *record("/m/Show_DX.L.wav");
    EXPECT_EQ(clipDetails(c), "Show_DX\nFile is not yet analyzed\n");
    // The source error adds a text ahead of the verdict and does not replace it. analyze_done is
    // left alone here, so the "not yet analyzed" text cannot depend on that flag alone. The offset
    // was not set and reads NA.
    c.SourceError = 11;
    c.FatalError = 1;
    c.I = -20.5;
    c.LRA = 4.0;
    c.TP = -2.25;
    EXPECT_EQ(clipDetails(c),
        "Show_DX\n"
        "Fatal error! Mismatch between input mapping and amount of channels. \n"
        "measured loudness: -20.5\n"
        "Integrated loudness off by a correctable amount. \n"
        "LRA: 4.0\n"
        "offset: NA\n"
        "True Peak after correction: -2.25\n");
}

TEST_F(JobTable, ResetMeasurements)
{
    // An empty list has nothing to reset, and the return value says so.
    EXPECT_FALSE(resetMeasurements(todolist, prefs));
    todolist.push_back(record("/m/master.wav"));
    todolist.push_back(record("/m/stem.wav"));
    todolist.push_back(record("/m/exception.wav"));
    todolist.push_back(record("/m/orphan.wav"));
    todolist.push_back(record("/m/x_Theatrical.wav"));
    // Roles are set by hand, one per record in list order; codes and done below use the same
    // order.
    const Role roleOf[] = {Role::Master, Role::Stem, Role::Exception, Role::Orphan, Role::Master};
    for (size_t i = 0; i < todolist.size(); ++i) {
        // Every record starts out measured, failed and rendered, so the checks can tell a field
        // that was reset from one that was left alone.
        ClipInfo& c = *todolist[i];
        c.isStemMaster = roleOf[i];
        c.I = -20;
        c.LRA = 3;
        c.FatalError = 3;
        c.SourceError = 11;
        c.analyze_done = true;
        c.render_done = RenderState::Done;
    }
    prefs.setFlag("applytoother", true);
    prefs.setFlag("nocorrectionif", true);
    prefs.setText("orphanpolicy", "Pass trough");
    EXPECT_TRUE(resetMeasurements(todolist, prefs));
    // A master goes back to 99 and waits for a measurement, an exception gets 100, and an orphan
    // passing through gets 101 and counts as done. A stem also counts as done, since it follows
    // its master. The last clip has a master's role, but its name contains _Theatrical: it gets 99
    // and still counts as done.
    const int codes[] = {99, 99, 100, 101, 99};
    const bool done[] = {false, true, false, true, true};
    for (size_t i = 0; i < todolist.size(); ++i) {
        const ClipInfo& c = *todolist[i];
        EXPECT_FALSE(c.I) << i;
        EXPECT_EQ(c.FatalError, codes[i]) << i;
        EXPECT_EQ(c.analyze_done, done[i]) << i;
        EXPECT_EQ(c.render_done, RenderState::ToDo);
        // LRA, the source error and the role survive a reset, so code reading LRA afterwards must
        // not take it for a new measurement.
        EXPECT_EQ(c.LRA, 3.0);
        EXPECT_EQ(c.SourceError, 11);
        EXPECT_EQ(c.isStemMaster, roleOf[i]);
    }
    // Under this policy orphans are measured like masters, so the done flag has to be cleared for
    // them too.
    prefs.setText("orphanpolicy", "Measure & correct");
    resetMeasurements(todolist, prefs);
    EXPECT_FALSE(todolist[3]->analyze_done);
}

TEST_F(JobTable, TimecodeOnAMasterReachesItsStems)
{
    todolist.push_back(record("/m/Show_PM_Nearfield.wav", 2));
    todolist.push_back(record("/m/Show_DX.wav", 2));
    todolist.push_back(record("/m/Show_FX.wav", 2));
    todolist.push_back(record("/m/Other.wav", 2));
    // The rate is changed before the timecode is applied, so this stem needs a different sample
    // count for the same start.
    todolist[2]->samrate = 96000;
    prefs.setFlag("applytoother", true);
    groupClips(todolist, prefs, {});
    ASSERT_EQ(todolist[1]->myStemMaster, 0);
    ASSERT_EQ(todolist[2]->myStemMaster, 0);
    ClipInfo& master = *todolist[0];
    master.tc = qint64(48000 * 3600);

    const auto proposal = proposeTimecode(master, "25");
    ASSERT_TRUE(proposal);
    EXPECT_EQ(proposal->timecode, "01:00:00:00");
    EXPECT_TRUE(proposal->samples);
    ASSERT_TRUE(applyTimecode(todolist, master, "10:00:00:00", proposal->samples, "25"));
    // Ten hours are 36000 seconds; times 48000 that is 1728000000, and the stored start is one
    // sample past it. The stem at 96000 gets 36000 * 96000 + 1, not twice the master's value, so
    // each start is worked out from the timecode and not scaled from the master's.
    EXPECT_EQ(master.tc, ClipStart(qint64(1728000001)));
    EXPECT_EQ(todolist[1]->tc, ClipStart(qint64(1728000001)));
    // A stem at another sample rate gets the same moment in its own samples.
    EXPECT_EQ(todolist[2]->tc, ClipStart(qint64(3456000001)));
    // Other.wav does not belong to this master and keeps its start.
    EXPECT_EQ(todolist[3]->tc, ClipStart(qint64(0)));

    // Text starts stay text.
    JobList movies;
    movies.push_back(record("/m/Film_PM_Nearfield.mov", 2));
    movies.push_back(record("/m/Film_DX.mov", 2));
    // groupClips is not run on this list, so the link from stem to master is made by hand.
    movies[1]->myStemMaster = 0;
    movies[0]->tc = QString("01:00:00:00");
    const auto text = proposeTimecode(*movies[0], "25");
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->samples);
    EXPECT_EQ(text->timecode, "01:00:00:00");
    ASSERT_TRUE(applyTimecode(movies, *movies[0], "02:00:00:00", false, "25"));
    EXPECT_EQ(movies[0]->tc, ClipStart(QString("02:00:00:00")));
    EXPECT_EQ(movies[1]->tc, ClipStart(QString("02:00:00:00")));
}

TEST_F(JobTable, TimecodeProposals)
{
    ClipInfo c = *record("/m/a.wav");
    // A negative sample count is proposed as zero, since a timecode has no sign.
    c.tc = qint64(-1);
    auto p = proposeTimecode(c, "25");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->timecode, "00:00:00:00");
    c.tc = qint64(48000);
    p = proposeTimecode(c, "29.97d");
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->samples);
    // Neither the clip nor the project can count frames: no dialog.
    EXPECT_FALSE(proposeTimecode(c, "0"));
    EXPECT_FALSE(proposeTimecode(c, "unknown"));

    // A stored text that is no timecode is refused, the clip keeps its start.
    JobList list;
    list.push_back(record("/m/b.mov", 2));
    EXPECT_FALSE(applyTimecode(list, *list[0], "ab:cd", false, "25"));
    EXPECT_EQ(list[0]->tc, ClipStart(QString("00:00:00:00")));
    // Fields out of range are refused with what is wrong, never wrapped round.
    const struct {
        // Each refused row breaks one field, except the first, where all four are out of range and
        // the leftmost is reported. The frame limit depends on the rate: frame 29 is taken at
        // 29.97d, while at 25 the last one is 24.
        const char* tc;
        const char* rate;
        const char* why; // empty: taken
    } fields[] = {
        {"99:99:99:99", "25", "hours must be 00 to 23"},
        {"23:60:00:00", "25", "minutes must be 00 to 59"},
        {"23:59:60:00", "25", "seconds must be 00 to 59"},
        {"23:59:59:25", "25", "frames must be 00 to 24 at 25 fps"},
        {"23:59:59:29", "29.97d", ""},
        {"23:59:59:24", "25", ""},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.tc);
        const Status taken = applyTimecode(list, *list[0], f.tc, false, f.rate);
        EXPECT_EQ(taken ? QString() : taken.error(), QString(f.why));
    }
}

TEST_F(JobTable, RowsCarryValuesAndTheCellsAreRenderedFromThem)
{
    todolist.push_back(record("/m/Measured.wav", 2));
    todolist.push_back(record("/m/Silent.wav", 2));
    groupClips(todolist, prefs, {});
    ClipInfo& measured = *todolist[0];
    measured.I = -23.96; // one decimal short of the -24 target: a correction of 0.0, not -0.0
    measured.LRA = 3.5;
    measured.TP = -2.0;
    measured.FatalError = verdict::Correctable;
    measured.analyze_done = true;
    ClipInfo& silent = *todolist[1];
    // Digital silence measures as minus infinity. The loudness cell shows it, but no finite gain
    // reaches the target, so the row must carry no correction at all.
    silent.I = -std::numeric_limits<double>::infinity();
    silent.FatalError = verdict::PeakTrouble;
    silent.analyze_done = true;

    // The clip is analyzed and correctable, yet the delivery outcome decides the Deliver cell, and
    // the reason travels in its own field.
    measured.delivery = DeliveryOutcome::Failed;
    measured.deliveryReason = "Render failed (ffmpeg exit code 1)";

    const std::vector<JobRow> rows = jobRows(todolist, prefs);
    ASSERT_EQ(rows.size(), 2u);
    const JobRow& r = rows[0];
    EXPECT_EQ(r.name, "Measured");
    EXPECT_EQ(r.path, "/m/Measured.wav");
    EXPECT_EQ(r.role, Role::Master);
    EXPECT_EQ(r.channels, 2);
    EXPECT_EQ(r.I, -23.96);
    EXPECT_EQ(r.LRA, 3.5);
    EXPECT_EQ(r.TP, -2.0);
    ASSERT_TRUE(r.correction);
    EXPECT_EQ(*r.correction, 0.0);
    // -0.0 compares equal to 0.0, so the equality check cannot see a stray minus sign; signbit
    // can.
    EXPECT_FALSE(std::signbit(*r.correction));
    EXPECT_EQ(r.code, verdict::Correctable);
    EXPECT_EQ(r.verdict, "Integrated loudness off by a correctable amount.");
    EXPECT_FALSE(r.fatal);
    EXPECT_EQ(r.status, "Correctable");
    EXPECT_EQ(r.deliver, "Failed");
    EXPECT_EQ(r.delivery, DeliveryOutcome::Failed);
    EXPECT_EQ(r.notDelivered, "Render failed (ffmpeg exit code 1)");
    EXPECT_TRUE(r.outputs.isEmpty());
    EXPECT_EQ(rowTexts(r)[ColCorrection], "0.0");
    // Cells made from the row must match those made straight from the record, so the row has to
    // carry every value a cell needs.
    EXPECT_EQ(rowTexts(r), rowTexts(measured, prefs));

    const JobRow& s = rows[1];
    EXPECT_TRUE(s.fatal);
    EXPECT_EQ(s.verdict, "Fatal error! File contains M, S or TP errors, please fix your mix.");
    EXPECT_FALSE(s.correction);
    EXPECT_EQ(s.colour, (Rgb {200, 20, 20}));
    EXPECT_EQ(rowTexts(s)[ColLoudness], "-inf");
    EXPECT_EQ(rowTexts(s)[ColCorrection], "");
    EXPECT_TRUE(s.outputs.isEmpty());
    EXPECT_EQ(s.delivery, DeliveryOutcome::None);

    // Not measured: no loudness, whatever the record holds; a source error names its own text.
    silent.FatalError = verdict::NotMeasured;
    silent.SourceError = verdict::MappingMismatch;
    const JobRow unmeasured = jobRow(silent, prefs);
    EXPECT_FALSE(unmeasured.I);
    EXPECT_EQ(unmeasured.verdict, "Fatal error! Mismatch between input mapping and amount of channels.");
    EXPECT_TRUE(unmeasured.fatal);
}

// The Deliver cell says what became of a job: done, kept, refused (and why
// elsewhere), failed or stopped; before a delivery, what it waits for.
TEST(DeliverCell, FollowsTheOutcome)
{
    const struct {
        DeliveryOutcome outcome;
        bool clash;
        const char* cell;
    } cases[] = {
        {DeliveryOutcome::Delivered, false, "Done"},
        {DeliveryOutcome::Skipped, false, "Skipped"},
        {DeliveryOutcome::Refused, false, "Not delivered"},
        {DeliveryOutcome::Refused, true, "Name clash"},
        {DeliveryOutcome::Failed, false, "Failed"},
        {DeliveryOutcome::Stopped, false, "Stopped"},
        {DeliveryOutcome::None, false, "Analyzed"},
    };
    for (const auto& c : cases) {
        // A new record per case keeps an earlier outcome or clash from leaking into the next.
        // Being analyzed, it reads "Analyzed" when there is no outcome.
        ClipInfo clip;
        clip.analyze_done = true;
        clip.FatalError = verdict::Correctable;
        clip.delivery = c.outcome;
        // The clash changes the text of a refusal only: with it "Name clash", without it "Not
        // delivered".
        if (c.clash)
            clip.clash = OutputClash {"/out/A.wav", "/src/A.wav", true};
        EXPECT_EQ(deliverCell(clip), QString::fromUtf8(c.cell));
    }
}
