/*
 * Draws loudness plots of a small made-up programme and reads single pixels back to check what
 * lies where. The fixture fills a PlotInput that points at its own series; a test may change the
 * input, draws it, and asks plotScale with the same input and size where a time and level fall.
 * The last two tests need no image: they cover how levels are stored and how plot files are named.
 */
#include "plot/loudnessplot.h"
#include "plot/plotfiles.h"

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A quiet minute (M -45, S -46) with one momentary marker at 30 s, five seconds
// left out at each end, judged against -23 +/- 2.
struct PlotCase : ::testing::Test {
    LoudnessSeries series;
    // Holds a plain pointer to the series above, so the two live in the fixture together and the
    // series must outlast each draw.
    PlotInput input;

    void SetUp() override
    {
        std::vector<FrameRow> rows;
        for (int i = 51; i <= 550; ++i)
            rows.push_back({i / 10.0, -45, -46, {-20}});
        // Index 10 is the row at 6.1 s, away from the 22.3 s column where the curves are looked
        // for.
        rows[10].M = -std::numeric_limits<double>::infinity(); // a gap in the curve
        series = LoudnessSeries::fromRows(rows, {{30.0, TroubleKind::Momentary}});
        input.title = QStringLiteral("Quiet");
        input.series = &series;
        input.length = 60;
        input.skipStart = 5;
        input.skipEnd = 5;
        // The limits count up from this level, not from the target: -40 + 8 puts the mLimit line
        // at -32 and -40 + 5 the sLimit line at -35.
        input.I = -40;
        input.target = -23;
        input.diff = 2;
        input.mLimit = 8;
        input.sLimit = 5;
        input.rate = QStringLiteral("25");
        input.start = qint64(48000 * 3600); // 01:00:00:00
    }

    QRgb at(const QImage& image, const PlotScale& s, double t, double lufs) const
    {
        return image.pixel(static_cast<int>(std::floor(s.x(t))), static_cast<int>(std::floor(s.y(lufs))));
    }
};

} // namespace

TEST_F(PlotCase, DrawsTheBandLimitsExclusionsAndMarkersWhereTheyBelong)
{
    const QSize size(900, 300);
    const QImage image = drawLoudnessPlot(input, size);
    ASSERT_EQ(image.size(), size);
    const PlotScale s = plotScale(input, size);
    // The scale must take in the lower curve at -46 and the top of the band at -23 + 2 = -21, or
    // the probes below mean nothing.
    ASSERT_LE(s.l0, -46.0);
    ASSERT_GE(s.l1, -21.0);

    // The band runs from -25 to -21, and the exclusions cover 0 to 5 s and 55 to 60 s. At 2.3 s
    // and -22.2 both apply, and the exclusion must show on top.
    const struct {
        const char* what;
        double t;
        double lufs;
        QRgb color;
    } cases[] = {
        {"inside the tolerance band", 22.3, -22.2, plotcolor::band},
        {"inside the band, below the target", 22.3, -24.3, plotcolor::band},
        {"above the band", 22.3, -18.2, plotcolor::area},
        {"excluded start, over the band", 2.3, -22.2, plotcolor::excluded},
        {"excluded start, below", 2.3, -40.7, plotcolor::excluded},
        {"excluded end", 57.3, -18.2, plotcolor::excluded},
        {"marker at 30 s", 30.0, -18.2, plotcolor::marker},
        {"no marker at 40 s", 42.3, -18.2, plotcolor::area},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QColor(at(image, s, c.t, c.lufs)).name(), QColor(c.color).name());
    }

    // Level lines lie on a pixel row of their own.
    const int x = static_cast<int>(std::floor(s.x(22.3)));
    const struct {
        double lufs;
        QRgb color;
    } lines[] = {{-23, plotcolor::target}, {-32, plotcolor::mLimit}, {-35, plotcolor::sLimit}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.lufs);
        bool found = false;
        // One row either way allows for rounding, but the colour must match exactly, so a blended
        // line fails.
        for (int dy = -1; dy <= 1; ++dy)
            found |= image.pixel(x, static_cast<int>(std::round(s.y(line.lufs))) + dy) == line.color;
        EXPECT_TRUE(found);
    }

    // Both curves are drawn at their level across the measured part.
    const int y = static_cast<int>(std::round(s.y(-45.5)));
    for (const QRgb curve : {plotcolor::momentary, plotcolor::shortTerm}) {
        bool seen = false;
        for (int dy = -4; dy <= 4; ++dy) {
            const QColor c(image.pixel(x, y + dy));
            const QColor want(curve);
            // Antialiased: near the colour, not exactly it.
            seen |= std::abs(c.red() - want.red()) < 64 && std::abs(c.green() - want.green()) < 64
                && std::abs(c.blue() - want.blue()) < 64;
        }
        QString column;
        for (int dy = -4; dy <= 4; ++dy)
            column += QColor(image.pixel(x, y + dy)).name() + QLatin1Char(' ');
        EXPECT_TRUE(seen) << QColor(curve).name().toStdString() << " in " << column.toStdString();
    }
}

TEST_F(PlotCase, ShadesTheDialoguesMomentsUnderTheBand)
{
    // The probes at 15.0 s and 40.5 s lie inside the two moments, one above and one below the
    // band. At -22.2 the band covers the shading, and 22.3 s is outside both moments.
    input.dialogue = {{12.0, 18.5}, {40.0, 41.0}};
    const QSize size(900, 300);
    const QImage image = drawLoudnessPlot(input, size);
    const PlotScale s = plotScale(input, size);
    EXPECT_EQ(QColor(at(image, s, 15.0, -18.2)).name(), QColor(plotcolor::dialogue).name());
    EXPECT_EQ(QColor(at(image, s, 40.5, -40.7)).name(), QColor(plotcolor::dialogue).name());
    EXPECT_EQ(QColor(at(image, s, 15.0, -22.2)).name(), QColor(plotcolor::band).name());
    EXPECT_EQ(QColor(at(image, s, 22.3, -18.2)).name(), QColor(plotcolor::area).name());
}

TEST_F(PlotCase, WithoutLimitsOrSkipsNothingButTheTargetIsDrawn)
{
    input.diff.reset();
    input.mLimit.reset();
    input.sLimit.reset();
    input.skipStart = input.skipEnd = 0;
    const QImage image = drawLoudnessPlot(input, kPlotSize);
    const PlotScale s = plotScale(input, kPlotSize);
    EXPECT_EQ(at(image, s, 2.3, -22.2), plotcolor::area);
    EXPECT_EQ(at(image, s, 22.3, -24.3), plotcolor::area);
    EXPECT_EQ(
        image.pixel(static_cast<int>(s.x(22.3)), static_cast<int>(std::round(s.y(-23)))), plotcolor::target);
}

TEST_F(PlotCase, SavesAPngOfTheRequestedSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(plotFileName(QStringLiteral("Mix: A/B")));
    EXPECT_TRUE(path.endsWith(QLatin1String("/Mix_ A_B.png")));
    const Status saved = savePlotPng(input, path, QSize(640, 240));
    ASSERT_TRUE(saved) << saved.error().toStdString();
    const QImage back(path);
    EXPECT_EQ(back.size(), QSize(640, 240));

    const Status refused = savePlotPng(input, dir.path(), QSize(640, 240)); // a folder
    EXPECT_FALSE(refused);
}

TEST(LoudnessSeries, KeepsHundredthsAndMarksMissingLevels)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Levels are kept as whole hundredths, -20.1 as -2010. Minus infinity becomes kNoLevel, while
    // 400 would be 40000 and stops at 32767, the most a signed 16-bit number holds.
    const LoudnessSeries series
        = LoudnessSeries::fromRows({{0.1, -inf, -inf, {}}, {0.2, -20.1, -21.0, {}}, {0.3, -500, 400, {}}});
    ASSERT_EQ(series.points.size(), 3u);
    EXPECT_EQ(series.points[0].M, LoudnessSeries::kNoLevel);
    EXPECT_FALSE(LoudnessSeries::level(series.points[0].S));
    EXPECT_EQ(series.points[1].M, -2010);
    EXPECT_EQ(series.points[1].S, -2100);
    EXPECT_FLOAT_EQ(series.points[1].t, 0.2f);
    EXPECT_TRUE(LoudnessSeries::level(series.points[2].M)); // far out, still a level
    EXPECT_EQ(series.points[2].S, 32767);
    EXPECT_EQ(sizeof(LoudnessPoint), 8u);
}

TEST(PlotFiles, OnePerMeasuredShownJobNamedAfterItAndNeverTwice)
{
    const auto series = std::make_shared<const LoudnessSeries>();
    const struct {
        const char* name;
        bool measured;
        bool shown;
    } jobs[] = {{"Mix", true, true}, {"Stem", false, true}, {"mix", true, true}, {"Member", true, false},
        {"Mix", true, true}, {"A/B", true, true}};
    // Sized once up front because shown keeps pointers to the elements; growing the vector later
    // would leave them dangling.
    std::vector<ClipInfo> clips(std::size(jobs));
    std::vector<ClipInfo*> shown;
    for (size_t i = 0; i < clips.size(); ++i) {
        clips[i].basename = QString::fromLatin1(jobs[i].name);
        clips[i].display = jobs[i].shown;
        // A series without points still counts as measured here; it is enough that the pointer is
        // set.
        if (jobs[i].measured)
            clips[i].series = series;
        shown.push_back(&clips[i]);
    }
    QStringList names;
    // Names are counted without regard to case, so Mix, mix and Mix give Mix, mix (2) and Mix (3),
    // which stay apart on a file system that ignores case. Stem, not measured, and Member, not
    // shown, are passed in as well and get no file.
    for (const PlotFile& file : plotFiles(shown, QStringLiteral("/out")))
        names << file.path;
    EXPECT_EQ(names, (QStringList {"/out/Mix.png", "/out/mix (2).png", "/out/Mix (3).png", "/out/A_B.png"}));
}
