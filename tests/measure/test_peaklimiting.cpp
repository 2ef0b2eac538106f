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
        "\nTrue-peak limited: at most 4.2 dB of gain reduction, more than 1 dB for 37.5 % of the programme "
        "(rendered 2 times)"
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

    settlePeakLimiting(list, LimitingRule {true, {}, {}, {}});
    // A limiter on each stem would not add up to the limited master: stems stay refused.
    const std::vector<int> on = {verdict::PeakLimited, verdict::PeakTrouble, verdict::PeakTrouble,
        verdict::Correctable, verdict::PeakTrouble};
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->FatalError, on[i]) << i;
    EXPECT_FALSE(verdict::blocksDelivery(verdict::PeakLimited));
    EXPECT_FALSE(verdict::isFatal(verdict::PeakLimited));

    settlePeakLimiting(list, LimitingRule {false, {}, {}, {}});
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

namespace {

// Ten seconds of frames at -30 LUFS whose peaks stand at `bed` dBTP, with
// `spike` dBTP at the frames given.
LoudnessSeries spikySeries(double bed, double spike, const std::vector<int>& at)
{
    std::vector<FrameRow> rows;
    for (int i = 0; i < 100; ++i) {
        const bool high = std::find(at.begin(), at.end(), i) != at.end();
        rows.push_back({0.1 * (i + 1), -30, -30, {high ? spike : bed, bed - 3}});
    }
    return LoudnessSeries::fromRows(rows);
}

} // namespace

TEST(LimitingForecast, TellsWhatTheLimiterWouldTakeAndRefusesWhatIsBeyondItsBudgetOrItsGain)
{
    const PlaceClock clock = PlaceClock::make(qint64(0), "25", 48000).value();
    const LimitingBudget unbounded {std::nullopt, std::nullopt};
    const struct {
        const char* what;
        LoudnessSeries series;
        double gain;
        LimitingBudget budget;
        double reduction; // before the loudness it takes is made up, which adds to it
        double share;
        const char* refusal; // the start of the reason; "" for none
    } cases[] = {
        // Three peaks 4.2 dB over the ceiling once moved by the gain.
        {"a few peaks", spikySeries(-12, -5, {20, 50, 80}), 8, {}, 4.2, 3.0, ""},
        {"too many", spikySeries(-12, -5, {4, 12, 20, 28, 36, 44, 52, 60, 68, 76, 84, 92}), 8, {}, 4.2, 12.0,
            "Limiting would take up to 4."},
        {"too deep", spikySeries(-12, -1, {50}), 8, {}, 8.2, 1.0, "Limiting would take up to 8."},
        {"too deep, unbounded", spikySeries(-12, -1, {50}), 8, unbounded, 8.2, 1.0, ""},
        // Every frame limited by 8 dB: what it takes cannot be made up.
        {"the whole programme", spikySeries(-5, -5, {}), 12, unbounded, -1, 100.0,
            "The limiter would take so much loudness that making it up would need at least"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto forecast = forecastLimiting(c.series, c.gain, -1.2, 6.0, c.budget, &clock);
        ASSERT_TRUE(forecast.has_value());
        if (c.reduction > 0) {
            EXPECT_NEAR(forecast->maxReduction, c.reduction + forecast->gainAdded, 0.1);
            EXPECT_EQ(forecast->places.size(), size_t(c.share));
        }
        EXPECT_DOUBLE_EQ(forecast->share, c.share);
        if (*c.refusal)
            EXPECT_TRUE(forecast->refusal.startsWith(QString::fromUtf8(c.refusal)))
                << forecast->refusal.toStdString();
        else
            EXPECT_TRUE(forecast->refusal.isEmpty()) << forecast->refusal.toStdString();
    }
    const auto many = forecastLimiting(
        spikySeries(-12, -5, {4, 12, 20, 28, 36, 44, 52, 60, 68, 76, 84, 92}), 8, -1.2, 6.0, {}, &clock);
    EXPECT_TRUE(
        many->refusal.endsWith(" dB, more than 1 dB for 12.0 % of the programme, more than the limiting "
                               "budget allows (at most 6.0 dB, more than 1 dB for at most 10.0 % of the "
                               "programme)"))
        << many->refusal.toStdString();
    // Places carry their timecodes as trouble places do (2.1 s, two frames
    // early at 25 fps, as markers are); the loudness the peaks take is made up before the limiter.
    const auto few = forecastLimiting(spikySeries(-12, -5, {20, 50, 80}), 8, -1.2, 6.0, {}, &clock);
    EXPECT_EQ(few->places.front().timecode.toStdString(), "00:00:02:00");
    EXPECT_GT(few->gainAdded, 0.0);
    EXPECT_LT(few->gainAdded, 0.5);
    // What it may add names the cap: here what the preset's maximum correction leaves.
    const auto whole = forecastLimiting(spikySeries(-5, -5, {}), 12, -1.2, 2.0, unbounded, &clock);
    EXPECT_TRUE(whole->refusal.contains("more than the 2.0 dB it may add")) << whole->refusal.toStdString();
    PresetLimits limits;
    EXPECT_DOUBLE_EQ(mostGainAdded(limits, 8), kMostGainAdded);
    limits.maxcorrection = 10;
    EXPECT_DOUBLE_EQ(mostGainAdded(limits, 8), 2.0);
    EXPECT_DOUBLE_EQ(mostGainAdded(limits, -12), 0.0);
    // Without frame peaks nothing is told.
    EXPECT_FALSE(forecastLimiting(LoudnessSeries(), 8, -1.2, 6.0, {}, &clock).has_value());
}

TEST(LimitingFigures, ADeliveryWhoseLimiterTookMoreThanTheBudgetIsNamedWithItsFigures)
{
    const LimitingBudget budget;
    EXPECT_EQ(limitingOverBudget(PeakLimiting {0, 1, 7.0, {}, 2.0}, budget).value_or("").toStdString(),
        "Limiting took up to 7.0 dB, more than 1 dB for 2.0 % of the programme, more than the limiting "
        "budget "
        "allows (at most 6.0 dB, more than 1 dB for at most 10.0 % of the programme)");
    EXPECT_TRUE(limitingOverBudget(PeakLimiting {0, 1, 5.0, {}, 10.5}, budget).has_value());
    // On the bound is within it, and nothing is judged without the figures.
    EXPECT_FALSE(limitingOverBudget(PeakLimiting {0, 1, 6.0, {}, 10.0}, budget).has_value());
    EXPECT_FALSE(limitingOverBudget(PeakLimiting {0, 1, std::nullopt, {}, std::nullopt}, budget).has_value());
    EXPECT_FALSE(limitingOverBudget(PeakLimiting {0, 1, 30.0, {}, 90.0}, {std::nullopt, std::nullopt}));
}

TEST(LimitingBudgetTexts, ABoundIsANumberInRangeOrEmptyForNone)
{
    const struct {
        const char* text;
        std::optional<std::optional<double>> reduction;
        std::optional<std::optional<double>> share;
    } cases[] = {
        {"", std::optional<double>(), std::optional<double>()},
        {"6", 6.0, 6.0},
        {"2.5", 2.5, 2.5},
        {"0", 0.0, 0.0},
        {"40", 40.0, 40.0},
        {"45", std::nullopt, 45.0},
        {"100", std::nullopt, 100.0},
        {"100.5", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"six", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(limitingbudget::reductionOf(QString::fromLatin1(c.text)), c.reduction);
        EXPECT_EQ(limitingbudget::shareOf(QString::fromLatin1(c.text)), c.share);
        EXPECT_EQ(
            limitingbudget::problem(limitingbudget::kReductionKey, QString::fromLatin1(c.text)).has_value(),
            !c.reduction.has_value());
    }
}
