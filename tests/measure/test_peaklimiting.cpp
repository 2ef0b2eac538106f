#include "measure/peaklimiting.h"
#include "pass/passwalk.h"

#include <gtest/gtest.h>

TEST(LimiterGain, StepsByWhatWasMissedThenByTheSlopeTheTriesShow)
{
    EXPECT_FALSE(limiterGainAdded({}, -24.0, 6).has_value());
    // Within the aim: left as it is.
    EXPECT_FALSE(limiterGainAdded({{0.0, -24.0}}, -24.0, 6).has_value());
    EXPECT_FALSE(limiterGainAdded({{0.0, -24.05}}, -24.0, 6).has_value());
    // The first step is what was missed.
    EXPECT_DOUBLE_EQ(*limiterGainAdded({{0.0, -24.7}}, -24.0, 6), 0.7);
    EXPECT_DOUBLE_EQ(*limiterGainAdded({{0.0, -23.6}}, -24.0, 6), -0.4);
    // 0.7 dB more gave 0.5 LU more: 0.2 LU still missing takes 0.28 dB.
    EXPECT_DOUBLE_EQ(*limiterGainAdded({{0.0, -24.7}, {0.7, -24.2}}, -24.0, 6), 0.98);
    // A slope the meter's rounding made up is not followed.
    EXPECT_DOUBLE_EQ(*limiterGainAdded({{0.0, -24.7}, {0.7, -24.7}}, -24.0, 6), 1.4);
    EXPECT_DOUBLE_EQ(*limiterGainAdded({{0.0, -24.7}, {0.7, -23.8}}, -24.0, 6), 0.5);
    EXPECT_DOUBLE_EQ(
        *limiterGainAdded({{0.7, -24.7}, {0.7, -24.7}}, -24.0, 6), 1.4); // no slope from one gain
    // Never past the most it may add: there it stops, and the check says what it missed.
    EXPECT_DOUBLE_EQ(*limiterGainAdded({{0.0, -27.0}}, -24.0, 2), 2.0);
    EXPECT_FALSE(limiterGainAdded({{0.0, -27.0}, {2.0, -25.5}}, -24.0, 2).has_value());
}

TEST(LimitingFigures, ReductionAtThePeaksTheLimiterHeldAndItsPlaces)
{
    // Source frame peaks with a 6 dB gain and a ceiling of -1.2 dBTP.
    LoudnessSeries source;
    const std::vector<double> peaks = {-20, -5, -5.5, -30, -8, -20, -3, -6.5};
    for (size_t i = 0; i < peaks.size(); ++i) {
        source.points.push_back({float(0.1 * double(i + 1)), 0, 0});
        source.peaks.push_back(qint16(peaks[i] * 100));
    }
    auto delivered = [](double t, double peak) { return FrameRow {t, -20, -20, {peak, peak - 3}}; };
    // Frame 0.5 stays under the ceiling once moved: its small difference is the resampler's.
    const std::vector<FrameRow> rows
        = {delivered(0.1, -14), delivered(0.2, -1.3), delivered(0.3, -1.2), delivered(0.4, -24),
            delivered(0.5, -2.2), delivered(0.6, -14), delivered(0.7, -1.2), delivered(0.8, -1.3)};
    const PlaceClock clock = PlaceClock::make(qint64(0), "25", 48000).value();

    PeakLimiting limiting = limitingOf(source, rows, 6.0, -1.2, clock);

    ASSERT_TRUE(limiting.maxReduction.has_value());
    EXPECT_DOUBLE_EQ(*limiting.maxReduction, 4.2); // -3 + 6 - -1.2
    // 0.3 merges into 0.2; 0.8 merges into 0.7 and took 0.8 dB only.
    ASSERT_EQ(limiting.places.size(), 2u);
    EXPECT_NEAR(limiting.places[0].t, 0.2, 1e-6);
    EXPECT_DOUBLE_EQ(limiting.places[0].reduction, 2.3);
    EXPECT_EQ(limiting.places[0].timecode.toStdString(), "00:00:00:03");
    EXPECT_NEAR(limiting.places[1].t, 0.7, 1e-6);
    EXPECT_DOUBLE_EQ(limiting.places[1].reduction, 4.2);

    limiting.renders = 2;
    EXPECT_EQ(limitingReportText(limiting).toStdString(),
        "\nTrue-peak limited: at most 4.2 dB of gain reduction (rendered 2 times)"
        "\n00:00:00:03 True-peak limiting of 2.3 dB\n00:00:00:16 True-peak limiting of 4.2 dB");
    // Without the source's frame peaks nothing is made up.
    const PeakLimiting unknown = limitingOf(LoudnessSeries(), rows, 6.0, -1.2, clock);
    EXPECT_FALSE(unknown.maxReduction.has_value());
    EXPECT_TRUE(limitingReportText(unknown).contains("gain reduction unknown"));
}

TEST(SettlePeakLimiting, OnlyEntriesHeldBackByTheirPeakFollowTheOption)
{
    JobList list;
    auto add = [&list](int code, bool peakOnly, Role role = Role::Master, int master = -1) {
        auto clip = std::make_unique<ClipInfo>();
        clip->FatalError = code;
        clip->peakOnly = peakOnly;
        clip->isStemMaster = role;
        clip->myStemMaster = master;
        list.push_back(std::move(clip));
    };
    add(verdict::PeakTrouble, true); // 0: the master
    add(verdict::PeakTrouble, false, Role::Stem, 0); // 1: its stem, copied code
    add(verdict::PeakTrouble, false); // 2: trouble of another kind
    add(verdict::Correctable, true); // 3: measured again since, now correctable
    add(verdict::PeakLimited, false, Role::Stem, 0); // 4: a stem that copied a limited master's code

    settlePeakLimiting(list, true);
    // A limiter on each stem would not add up to the limited master: stems stay refused.
    const std::vector<int> on = {verdict::PeakLimited, verdict::PeakTrouble, verdict::PeakTrouble,
        verdict::Correctable, verdict::PeakTrouble};
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->FatalError, on[i]) << i;
    EXPECT_FALSE(verdict::blocksDelivery(verdict::PeakLimited));
    EXPECT_FALSE(verdict::isFatal(verdict::PeakLimited));

    settlePeakLimiting(list, false);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->FatalError, i == 3 ? verdict::Correctable : verdict::PeakTrouble) << i;
}

TEST(SettlePeakLimiting, AStemOfALimitedMasterCopiesItsTroubleNotItsLimiter)
{
    JobList list;
    for (Role role : {Role::Master, Role::Stem}) {
        auto clip = std::make_unique<ClipInfo>();
        clip->isStemMaster = role;
        clip->analyze_done = true;
        list.push_back(std::move(clip));
    }
    list[0]->FatalError = verdict::PeakLimited;
    list[0]->I = -30.0;
    list[1]->myStemMaster = 0;

    walkJobs(list, PassJob::Analyze);

    EXPECT_EQ(list[1]->FatalError, verdict::PeakTrouble);
    EXPECT_EQ(list[1]->I, list[0]->I);
}
