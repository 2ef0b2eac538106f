/*
 * Checks how measured loudness frames and a summary are judged against a preset. Small builders
 * make the frames, the summary and the preset record; run() passes them to evaluate(), and the
 * tests compare the status code, the log text, the marker text and the plot marks that come back.
 * Limits for M and S are relative to the target loudness, while true peak is absolute. The later
 * tests go through EbuParser, which evaluates on construction and writes its reports when
 * writeFiles() is called.
 */
#include "measure/ebuparser.h"
#include "pass/passsettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The level of no signal at all, the logarithm of zero.
const double kSilent = -std::numeric_limits<double>::infinity();

// One frame: time in seconds, momentary and short-term loudness, and one true peak per channel.
// The default peaks of -20 stay well under the preset's -1, so a test about loudness gets no peak
// trouble by accident.
FrameRow row(double t, double M, double S, std::vector<double> tpk = {-20.0, -20.0})
{
    return {t, M, S, std::move(tpk)};
}

// tc holds either a sample count or timecode text. numchan stays 2 even where a test's rows carry
// one or six peaks. tp is the figure the log prints; the peaks in the rows are what the trouble
// entries and status.TP come from.
AnalysisSummary summaryOf(double I, double lra, double tp,
    const QString& fnIn = QStringLiteral("/src/Mix.wav"), ClipStart tc = qint64(0))
{
    AnalysisSummary s;
    s.fn_in = fnIn;
    s.tc = tc;
    s.numchan = 2;
    s.loudness = I;
    s.lra = lra;
    s.tp = tp;
    return s;
}

// The factory preset record, with the given values replaced.
Json preset(std::initializer_list<std::pair<const char*, Json>> changes = {})
{
    // Numbers are stored as text, and an empty text means that no limit is set.
    Json p = {{"DB", "-23"}, {"M", ""}, {"S", ""}, {"LRA", ""}, {"TP", "-1"}, {"DIFF", "0.5"},
        {"maxcorrection", "20"}, {"warnMono", false}};
    // A key the record lacks is added, as SilenceThreshold is further down.
    for (const auto& [key, value] : changes)
        p[key] = value;
    return p;
}

// A failed evaluation fails the test but returns an empty Evaluation, so the caller's checks still
// run without reading a value that is not there.
Evaluation run(const std::vector<FrameRow>& rows, const AnalysisSummary& summary, const Json& p,
    const QString& rate = QStringLiteral("25"), int samrate = 48000)
{
    const Result<Evaluation> result = evaluate(rows, summary, p, rate, samrate);
    EXPECT_TRUE(result.ok()) << (result.ok() ? std::string() : result.error().toStdString());
    return result.ok() ? result.value() : Evaluation {};
}

QStringList troubleLines(const Evaluation& e)
{
    // Trouble lines sit between the last empty line and the closing rule.
    const QStringList lines = e.logText.split(QLatin1Char('\n'));
    // The last rule is the one to use, because a mono warning prints a rule of its own higher up.
    const qsizetype rule = lines.lastIndexOf(QString(48, QLatin1Char('-')));
    qsizetype first = rule;
    // Walks back to the nearest empty line. Without trouble that line stands right above the rule,
    // so first equals rule and the list comes out empty.
    while (first > 0 && !lines.at(first - 1).isEmpty())
        --first;
    return lines.mid(first, rule - first);
}

const QString kRule = QString(48, QLatin1Char('-'));

} // namespace

// The loudness is 0.04 LU off with 0.5 allowed, which gives code 0. The texts are compared whole,
// so a changed space or line break shows up too.
TEST(Evaluation, ConformFileWholeTexts)
{
    const std::vector<FrameRow> rows
        = {row(0.1, -23.5, -24.0), row(0.2, -22.9, -23.1), row(0.3, -23.0, -23.0)};
    const Evaluation e = run(rows, summaryOf(-23.04, 5.2, -3.14), preset());
    EXPECT_EQ(e.status.FatalError, 0);
    EXPECT_EQ(e.logText,
        QStringLiteral("Current specifications:\n"
                       "Target Integrated Loudness (I): -23.0\n"
                       "Allowed difference +/-: 0.5\n"
                       "Max Momentary Loudness (M): NA\n"
                       "Max Short Term Loudness (S): NA\n"
                       "Max Loudness Range (LRA): NA\n"
                       "Max True Peak: -1.0\n"
                       "\n"
                       "Max allowed correction: 20\n"
                       "\n"
                       "Check for mono: No\n"
                       "\n"
                       "/src/Mix.wav\n"
                       "\n"
                       "Integrated Loudness (I): -23.0 LUFS\n"
                       "True Peak (TP): -3.1 dBFS\n"
                       "Loudness Range (LRA): 5.2 LUFS\n"
                       "This file is conform specifications!\n"
                       "\n")
            + kRule + QLatin1Char('\n'));
    // The marker line gives the loudness unrounded, where the log above shows -23.0.
    EXPECT_EQ(e.markerText, QStringLiteral("General\t0\tTC1\tRed\tIntegrated loudness is -23.04 LUFS\n"));
    EXPECT_EQ(e.logPath, QStringLiteral("/src/Mix_Logfile.txt"));
    EXPECT_EQ(e.markerPath, QStringLiteral("/src/Mix_Markers.txt"));
    EXPECT_EQ(e.status.I, -23.04);
    EXPECT_EQ(e.status.LRA, 5.2);
    EXPECT_EQ(e.status.thresh, QStringLiteral("????"));
    // Highest peak after a correction of +0.04 dB.
    EXPECT_DOUBLE_EQ(*e.status.TP, -20.0);
    // Comes to -20.0 + 0.04 + 0.04 = -19.92. The -20.0 is the highest peak in the rows, not the
    // summary's -3.14.
    EXPECT_DOUBLE_EQ(*e.status.offset, -20.0 + 0.04 - (-23.04 + 23));
}

// Target -24 and measured -30 are 6 LU apart, more than the 5 allowed as correction, so the code
// is 10. The limit "+8" also has to be read as a number, shown as 8.0.
TEST(Evaluation, BeyondTheMaximumCorrectionWholeTexts)
{
    const Json p = preset({{"DB", "-24"}, {"M", "+8"}, {"LRA", "15"}, {"TP", "-1.0"}, {"maxcorrection", "5"},
        {"warnMono", true}});
    const Evaluation e
        = run({row(1.0, -30.0, -30.0)}, summaryOf(-30.0, 4.0, -9.0, QStringLiteral("/src/Loud Mix.wav")), p);
    EXPECT_EQ(e.status.FatalError, 10);
    EXPECT_EQ(e.logText,
        QStringLiteral("Current specifications:\n"
                       "Target Integrated Loudness (I): -24.0\n"
                       "Allowed difference +/-: 0.5\n"
                       "Max Momentary Loudness (M): 8.0\n"
                       "Max Short Term Loudness (S): NA\n"
                       "Max Loudness Range (LRA): 15.0\n"
                       "Max True Peak: -1.0\n"
                       "\n"
                       "Max allowed correction: 5\n"
                       "\n"
                       "Check for mono: yes\n"
                       "\n"
                       "/src/Loud Mix.wav\n"
                       "\n"
                       "Integrated Loudness (I): -30.0 LUFS\n"
                       "True Peak (TP): -9.0 dBFS\n"
                       "Loudness Range (LRA): 4.0 LUFS\n"
                       "WARNING, Integrated loudness is 6.0 LU to low\n"
                       "This is beyond the Maximum correction!\n"
                       "\n")
            + kRule + QLatin1Char('\n'));
    // A correctable difference: code 1, the other way round.
    const Evaluation loud = run({row(1.0, -20.0, -20.0)}, summaryOf(-21.0, 4.0, -9.0), p);
    // -21 against -24 is 3 LU, over the tolerance of 0.5 but within the maximum of 5, so a render
    // can put it right.
    EXPECT_EQ(loud.status.FatalError, 1);
    EXPECT_TRUE(loud.logText.contains(QStringLiteral(
        "WARNING, Integrated loudness is 3.0 LU to high\n"
        "This file is almost conform specifications, only the Integrated loudness is off.\n"
        "Action to take, just use the 'Render' function to bring it to the desired Integrated Loudness\n")));
    // Without a readable maximum correction, that test is skipped.
    EXPECT_EQ(run({row(1.0, -30.0, -30.0)}, summaryOf(-30.0, 4.0, -9.0),
                  preset({{"DB", "-24"}, {"maxcorrection", ""}}))
                  .status.FatalError,
        1);
}

// The excesses over the target are 2.0, 3.5, 1.0 and 1.5 LU at 10.0, 10.1, 10.3 and 10.4 s. The
// first three become one entry, placed at 10.0 with the highest value, though the frame at 10.2 is
// within the limit. 10.4 lies 0.4 s after that entry's start and opens a new one.
TEST(Evaluation, MomentaryEntriesMergeFromTheFirstOfARunWholeTexts)
{
    const std::vector<FrameRow> rows
        = {row(9.9, -23.0, -23.0), row(10.0, -21.0, -23.0), row(10.1, -19.5, -23.0), row(10.2, -23.0, -23.0),
            row(10.3, -22.0, -23.0), row(10.4, -21.5, -23.0), row(10.5, -23.0, -23.0)};
    const Evaluation e = run(rows, summaryOf(-23.0, 3.0, -9.5), preset({{"M", "0.5"}}));
    EXPECT_EQ(e.status.FatalError, 3);
    // The advice is the excess less the limit: 3.5 - 0.5 = 3.0 dB, and 1.5 - 0.5 = 1.0 dB for the
    // second.
    const QString first = QStringLiteral("Momentary peak of 3.5 LU, action: lower this peak by 3.0 dB");
    const QString second = QStringLiteral("Momentary peak of 1.5 LU, action: lower this peak by 1.0 dB");
    EXPECT_TRUE(e.logText.endsWith(
        QStringLiteral("Integrated Loudness (I): -23.0 LUFS\n"
                       "True Peak (TP): -9.5 dBFS\n"
                       "Loudness Range (LRA): 3.0 LUFS\n"
                       "WARNING, peaks out of spec found, fix these before overall volume change!\n"
                       "Note that the suggested value INCLUDES the needed volume change!\n"
                       "\n"
                       "00:00:09:23 ")
        + first + QStringLiteral("\n00:00:10:08 ") + second + QLatin1Char('\n') + kRule + QLatin1Char('\n')))
        << e.logText.toStdString();
    // Markers count frames where the log shows timecode. The expected places fit the frame's time
    // less 0.1 s, rounded: 9.9 x 25 = 247.5 gives 248, which is 00:00:09:23, and 10.3 x 25 = 257.5
    // gives 258.
    EXPECT_EQ(e.markerText,
        QStringLiteral("General\t0\tTC1\tRed\tIntegrated loudness is -23.0 LUFS\n"
                       "Trouble\t248\tTC1\tRed\t")
            + first + QStringLiteral("\nTrouble\t258\tTC1\tRed\t") + second + QLatin1Char('\n'));
}

TEST(Evaluation, ShortTermEntriesMergeWithinThreeSeconds)
{
    std::vector<FrameRow> rows;
    // Short-term levels 2, 3, 2 and 2 LU above the target at 20, 21, 22 and 23 s, each over the
    // limit of 1.
    for (int s = 20; s <= 23; ++s)
        rows.push_back(row(s, -23.0, -21.0 + (s == 21 ? 1.0 : 0.0)));
    const Evaluation e = run(rows, summaryOf(-23.0, 3.0, -9.5), preset({{"S", "1.0"}}));
    const QStringList lines = troubleLines(e);
    ASSERT_EQ(lines.size(), 2) << e.logText.toStdString();
    // The entry keeps the time of its first frame, 20 s, but takes the highest level, 3.0 LU from
    // 21 s. The frame at 23 s is a full three seconds after the start and so gets its own entry.
    EXPECT_EQ(lines.at(0),
        QStringLiteral("00:00:19:23 Short peak of 3.0 LU, action: lower volume a couple of seconds "
                       "here by 2.0 dB"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("00:00:22:23 Short peak of 2.0 LU")));
}

TEST(Evaluation, SilenceAtTheStartIsNoTrouble)
{
    // The two silent frames come before any sound, and this alone makes them no trouble: the same
    // kind of frame at 5.0 s below is reported.
    const std::vector<FrameRow> start = {row(0.1, kSilent, kSilent, {-120, -120}),
        row(0.2, kSilent, kSilent, {-120, -120}), row(0.3, -23.0, -23.0), row(0.4, -23.0, -23.0)};
    const Evaluation clean = run(start, summaryOf(-23.0, 3.0, -9.5), preset());
    EXPECT_EQ(clean.status.FatalError, 0);
    EXPECT_FALSE(clean.logText.contains(QStringLiteral("Silence")));

    std::vector<FrameRow> later = start;
    later.push_back(row(5.0, kSilent, kSilent, {-120, -120}));
    // A momentary excess right after the silence is a trouble of its own: silence
    // is not a level, so the two never merge.
    later.push_back(row(5.1, -20.0, -23.0));
    const Evaluation e = run(later, summaryOf(-23.0, 3.0, -9.5), preset({{"M", "1"}}));
    // Silence counts as trouble for the code, even though its log line leaves open whether it is
    // one.
    EXPECT_EQ(e.status.FatalError, 3);
    EXPECT_EQ(troubleLines(e),
        (QStringList {QStringLiteral("00:00:04:23 Silence found, this may or may not be trouble"),
            QStringLiteral("00:00:05:00 Momentary peak of 3.0 LU, action: lower this "
                           "peak by 2.0 dB")}));
    // The plot marks the same places, the leading silence left out.
    EXPECT_EQ(
        e.marks, (std::vector<TroubleMark> {{5.0, TroubleKind::Silence}, {5.1, TroubleKind::Momentary}}));
    // A silence below the preset's threshold only.
    const Evaluation quiet = run({row(0.5, -23.0, -23.0), row(1.0, -60.0, -23.0)},
        summaryOf(-23.0, 3.0, -9.5), preset({{"SilenceThreshold", "-50"}}));
    // The short-term value stays at -23, so it is the momentary -60 that falls below the threshold
    // of -50.
    EXPECT_EQ(quiet.status.FatalError, 3);
}

// -0.5 dBTP at 1.0 s is over the limit of -1, and 0.3 at 1.1 s is over full scale. They merge into
// one entry that keeps the earlier time and takes the worse kind, clipping. The peak at 2.0 s
// stands apart and is told to come down by -0.4 + 1 = 0.6 dB.
TEST(Evaluation, ClippingAfterATruePeakEntry)
{
    const std::vector<FrameRow> rows = {row(1.0, -23.0, -23.0, {-0.5, -6.0}),
        row(1.1, -23.0, -23.0, {0.3, -6.0}), row(2.0, -23.0, -23.0, {-0.4, -6.0})};
    const Evaluation e = run(rows, summaryOf(-23.0, 3.0, 0.3), preset());
    EXPECT_EQ(e.status.FatalError, 3);
    EXPECT_EQ(troubleLines(e),
        (QStringList {QStringLiteral("00:00:00:23 Clipping, this is really bad!"),
            QStringLiteral("00:00:01:23 True peak of -0.4 dBTP, action: Lower this "
                           "peak here by 0.6 dB")}));
    EXPECT_EQ(
        e.marks, (std::vector<TroubleMark> {{1.0, TroubleKind::Clipping}, {2.0, TroubleKind::TruePeak}}));
    // The highest peak of all frames and channels; at -23 LUFS there is no correction to add.
    EXPECT_DOUBLE_EQ(*e.status.TP, 0.3);
}

TEST(Evaluation, TruePeakAfterCorrection)
{
    // I -26: the correction adds 3 dB, so a -3.5 dBFS peak becomes -0.5 dBTP.
    const Evaluation e = run({row(1.0, -26.0, -26.0, {-3.5, -8.0})}, summaryOf(-26.0, 3.0, -3.5), preset());
    // The line quotes the peak as measured, -3.5, but the advice counts the correction: -0.5 is
    // 0.5 dB over the limit of -1.
    EXPECT_EQ(troubleLines(e),
        QStringList {
            QStringLiteral("00:00:00:23 True peak of -3.5 dBTP, action: Lower this peak here by 0.5 dB")});
    EXPECT_DOUBLE_EQ(*e.status.TP, -0.5);
    // The corrected peak less the distance to the target: -0.5 - (-3.0) = 2.5.
    EXPECT_DOUBLE_EQ(*e.status.offset, -0.5 - (-26.0 + 23.0));
}

TEST(Evaluation, MonoPairs)
{
    std::vector<FrameRow> same;
    // The peaks fall from frame to frame but are equal left and right each time; that equality is
    // what makes the pair look mono.
    for (int i = 0; i < 25; ++i)
        same.push_back(row(1.0 + i * 0.1, -23.0, -23.0, {-10.0 - i * 0.1, -10.0 - i * 0.1}));
    const Evaluation warned = run(same, summaryOf(-23.0, 3.0, -9.5), preset({{"warnMono", true}}));
    EXPECT_EQ(warned.status.FatalError, 4);
    EXPECT_TRUE(warned.logText.contains(
        QStringLiteral("/src/Mix.wav\n\nMono trouble! \nLeft / right seems to be mono\n") + kRule
        + QStringLiteral("\nIntegrated Loudness (I): ")));
    // The same frames without warnMono, so the setting alone decides.
    const Evaluation quiet = run(same, summaryOf(-23.0, 3.0, -9.5), preset());
    EXPECT_EQ(quiet.status.FatalError, 0);
    EXPECT_FALSE(quiet.logText.contains(QStringLiteral("Mono trouble")));

    // Twenty frames are not enough, and a single channel never makes a pair.
    same.resize(20);
    // Uses the shortened list, so it has to come after the two runs on all 25 frames.
    EXPECT_EQ(run(same, summaryOf(-23.0, 3.0, -9.5), preset({{"warnMono", true}})).status.FatalError, 0);
    std::vector<FrameRow> single;
    for (int i = 0; i < 30; ++i)
        single.push_back(row(1.0 + i * 0.1, -23.0, -23.0, {-10.0}));
    EXPECT_EQ(run(single, summaryOf(-23.0, 3.0, -9.5), preset({{"warnMono", true}})).status.FatalError, 0);
    // Surround pairs are named after their channels.
    std::vector<FrameRow> surround;
    // The last two channels match in every frame. The first pair meets once, at i = 2 (-12), and
    // the middle pair once, at i = 6 (-9), so a single coincidence must not count as mono.
    for (int i = 0; i < 25; ++i)
        surround.push_back(row(1.0 + i * 0.1, -23.0, -23.0, {-10.0 - i, -12.0, -9.0, -15.0 + i, -8.0, -8.0}));
    const Evaluation s = run(surround, summaryOf(-23.0, 3.0, -9.5), preset({{"warnMono", true}}));
    EXPECT_TRUE(s.logText.contains(QStringLiteral("Mono trouble! \nRsl / Rss seems to be mono\n")));
}

TEST(Evaluation, StartTimecodes)
{
    // The two rows are far enough apart to stay separate entries, so index 0 is the one at 0.1 s
    // and index 1 the one at 2.0 s.
    const std::vector<FrameRow> rows = {row(0.1, -20.0, -23.0), row(2.0, -20.0, -23.0)};
    const Json p = preset({{"M", "1"}});
    // No start: the start counts as 0, and 0.1 s lands on the first frame.
    const Evaluation none
        = run(rows, summaryOf(-23.0, 3.0, -9.5, QStringLiteral("/src/Mix.wav"), qint64(-1)), p);
    EXPECT_TRUE(troubleLines(none).at(0).startsWith(QStringLiteral("00:00:00:00 ")));
    EXPECT_TRUE(none.markerText.contains(QStringLiteral("\nTrouble\t0\tTC1\t")));
    // One hour in samples.
    const Evaluation hour
        = run(rows, summaryOf(-23.0, 3.0, -9.5, QStringLiteral("/src/Mix.wav"), qint64(172800000)), p);
    EXPECT_TRUE(troubleLines(hour).at(1).startsWith(QStringLiteral("01:00:01:23 ")));
    // 172800000 samples at 48 kHz are 3600 s, or 90000 frames at 25 fps; the entry at 2.0 s adds
    // 48.
    EXPECT_TRUE(hour.markerText.contains(QStringLiteral("\nTrouble\t90048\tTC1\t")));
    // Timecode text at 29.97 drop-frame: three frames before, with the drop-frame delimiter.
    const Evaluation drop = run(rows,
        summaryOf(-23.0, 3.0, -9.5, QStringLiteral("/src/Film.mov"), QStringLiteral("01:00:00;00")), p,
        QStringLiteral("29.97d"));
    // 57 frames after the start: 1.9 s x 29.97 is 56.9, rounded to 57, which reads as one second
    // and 27 frames.
    EXPECT_TRUE(troubleLines(drop).at(1).startsWith(QStringLiteral("01:00:01;27 ")))
        << drop.logText.toStdString();
    EXPECT_EQ(drop.logPath, QStringLiteral("/src/Film_Logfile.txt"));
}

TEST(Evaluation, LoudnessRangeAndEmptyLimits)
{
    const Evaluation e = run({row(1.0, -10.0, -10.0)}, summaryOf(-23.0, 12.3, -9.5), preset({{"LRA", "10"}}));
    EXPECT_EQ(e.status.FatalError, 2);
    // 12.3 - 10 in double precision, printed unrounded, unlike the limits in the head of the log.
    EXPECT_TRUE(e.logText.contains(
        QStringLiteral("\nWARNING, Loudness Range (LRA) is 2.3000000000000007 LU too high\n\n")));
    // Empty M and S: loud moments are no trouble, and the limits show NA.
    EXPECT_TRUE(e.logText.contains(
        QStringLiteral("Max Momentary Loudness (M): NA\nMax Short Term Loudness (S): NA\n")));
    // The momentary level is 13 LU above the target, but without a limit there is nothing to
    // exceed. The loudness range is a warning of its own and makes no trouble line.
    EXPECT_TRUE(troubleLines(e).isEmpty());
}

TEST(Evaluation, MissingSummaryValueFails)
{
    AnalysisSummary s = summaryOf(-23.0, 3.0, -9.5);
    s.lra.reset();
    // No frames are needed for this: the missing loudness range alone is enough to fail, and the
    // error names the file so that the user can find it.
    const Result<Evaluation> r = evaluate({}, s, preset(), QStringLiteral("25"), 48000);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("/src/Mix.wav")));
    // The summary is complete here; the frame rate that cannot be read is what fails.
    EXPECT_FALSE(evaluate({}, summaryOf(-23, 3, -9), preset(), QStringLiteral("unknown"), 48000).ok());
}

// For a name such as this one, the part after the last dot is not a file extension and must stay
// in the report's name, while "Mix.wav" loses its ending.
TEST(Evaluation, SetNamesKeepTheirDots)
{
    const Evaluation e = run({}, summaryOf(-23.0, 3.0, -9.5, QStringLiteral("/src/My.Film.Mix")), preset());
    EXPECT_EQ(e.logPath, QStringLiteral("/src/My.Film.Mix_Logfile.txt"));
    // Without any frame there is no peak to take, and the value stands at -100.
    EXPECT_EQ(*e.status.TP, -100);
}

// Follows the reports to disk. The export flags pick the files, and currentPassSettings is called
// again after each change, so every parser gets the flags as they are at its own construction. The
// accented name also checks that paths and text survive as UTF-8.
TEST(EbuParser, WritesTheReportsAsAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), dir.filePath(QStringLiteral("data")));
    prefs.set(QStringLiteral("presetDict"), preset());
    prefs.setFlag(QStringLiteral("exportTxt"), true);
    prefs.setFlag(QStringLiteral("exportLocators"), false);
    const QString source = dir.filePath(QStringLiteral("Mixé.wav"));
    const QString log = dir.filePath(QStringLiteral("Mixé_Logfile.txt"));
    const QString markers = dir.filePath(QStringLiteral("Mixé_Markers.txt"));
    // The old text is there to be replaced: if the file were not emptied first, its remains could
    // follow the new report.
    ASSERT_TRUE(savefile(log, QStringLiteral("an older, longer report that must go entirely")).ok());

    const EbuParser parser({row(1.0, -23.0, -23.0)}, currentPassSettings(prefs),
        summaryOf(-23.0, 3.0, -9.5, source), QStringLiteral("25"), 48000);
    ASSERT_TRUE(parser.ok());
    EXPECT_EQ(parser.status.FatalError, 0);
    ASSERT_TRUE(parser.writeFiles().ok());
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Current specifications:\n")));
    EXPECT_TRUE(text.contains(source + QLatin1Char('\n')));
    // The locator flag was off, so no marker file may appear yet; the second parser below creates
    // it.
    EXPECT_FALSE(QFile::exists(markers));

    prefs.setFlag(QStringLiteral("exportLocators"), true);
    prefs.setFlag(QStringLiteral("exportTxt"), false);
    const EbuParser again(
        {}, currentPassSettings(prefs), summaryOf(-23.0, 3.0, -9.5, source), QStringLiteral("25"), 48000);
    ASSERT_TRUE(again.writeFiles().ok());
    EXPECT_TRUE(QFile::exists(markers));

    AnalysisSummary broken = summaryOf(-23.0, 3.0, -9.5, source);
    broken.loudness.reset();
    const EbuParser failed({}, currentPassSettings(prefs), broken, QStringLiteral("25"), 48000);
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().isEmpty());
    // The status keeps its default code 0 after a failure, the same value as for a file without
    // problems. Callers therefore have to ask ok() before they trust the code.
    EXPECT_EQ(failed.status.FatalError, 0);
    EXPECT_FALSE(failed.status.I.has_value());

    // savefile does not create missing folders; it reports the failure in its result.
    EXPECT_FALSE(savefile(dir.filePath(QStringLiteral("missing/folder/x.txt")), QStringLiteral("x")).ok());
}

// The trailing spaces belong to the texts. A code without a text of its own, negative ones
// included, is named in the message.
TEST(EbuParser, ErrorTexts)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "No problems."},
        {1, "Integrated loudness off by a correctable amount. "},
        {2, "Fatal error! LRA is off too much. "},
        {3, "Fatal error! File contains M, S or TP errors, please fix your mix. "},
        {4, "Fatal error! TP would be too high after correction. "},
        {10, "Fatal error! Integrated loudness was off too much. "},
        {11, "Fatal error! Mismatch between input mapping and amount of channels. "},
        {99, "File seems not analyzed, this should not happen! Contact support! "},
        {100, "No change due to exception rule in Stem settings. "},
        {101, "Orphan, No change due to Orphan policy in Stem settings "},
        {7, "Unknown error value of: 7, please contact support! "},
        {-3, "Unknown error value of: -3, please contact support! "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getError(c.code), QString::fromLatin1(c.text)) << c.code;
}

// peakOnly is set when true peaks over the limit after correction are the entry's sole problem, so
// that a limiter could deal with them. Each case but the first adds one more problem to such a
// peak and must clear the flag.
TEST(Evaluation, OnlyATruePeakAfterCorrectionLeavesTheEntryToALimiter)
{
    // I -26: the correction adds 3 dB. A -3.5 dBFS peak then stands at -0.5 dBTP.
    const FrameRow peak = row(1.0, -26.0, -26.0, {-3.5, -8.0});
    struct Case {
        const char* what;
        std::vector<FrameRow> rows;
        double lra;
        Json preset;
        bool peakOnly;
    };
    // In the first case -2.0 dBFS becomes +1.0 after the 3 dB correction and still is a true peak
    // entry; clipping is judged on the measured peak, as with 0.2 in the second. In the sixth, the
    // 3 dB needed exceed the maximum of 2.
    const std::vector<Case> cases = {
        {"true peak alone", {peak, row(5.0, -26.0, -26.0, {-2.0, -9.0})}, 3.0, preset(), true},
        {"clipping too", {peak, row(3.0, -26.0, -26.0, {0.2, -9.0})}, 3.0, preset(), false},
        {"momentary over its limit elsewhere", {peak, row(3.0, -10.0, -20.0)}, 3.0, preset({{"M", "8"}}),
            false},
        {"momentary over its limit at the peak", {row(1.0, -10.0, -26.0, {-3.5, -8.0})}, 3.0,
            preset({{"M", "8"}}), false},
        {"loudness range too", {peak}, 12.0, preset({{"LRA", "10"}}), false},
        {"beyond the maximum correction", {peak}, 3.0, preset({{"maxcorrection", "2"}}), false},
        {"silence", {peak, row(3.0, kSilent, kSilent, {kSilent, kSilent})}, 3.0, preset(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Evaluation e = run(c.rows, summaryOf(-26.0, c.lra, -2.0), c.preset);
        // Trouble in the frames takes precedence: the code is 3 even where the loudness range
        // alone would give 2 or the excessive correction 10.
        EXPECT_EQ(e.status.FatalError, 3);
        EXPECT_EQ(e.status.peakOnly, c.peakOnly);
    }
    // Within the limits there is nothing to limit.
    EXPECT_FALSE(
        run({row(1.0, -26.0, -26.0, {-6.0, -8.0})}, summaryOf(-26.0, 3.0, -6.0), preset()).status.peakOnly);
}
