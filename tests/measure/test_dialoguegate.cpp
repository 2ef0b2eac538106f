#include "measure/dialoguegate.h"
#include "measure/logreader.h"
#include "support/dialoguematerial.h"
#include "test_command_ffmpeg.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

// A series from momentary values, one every 100 ms after three filling frames.
LoudnessSeries momentarySeries(const std::vector<double>& levels, double start = 0.1)
{
    LoudnessSeries series;
    std::vector<FrameRow> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back({start + 0.1 * i, -120.7, -120.7, {}});
    for (size_t i = 0; i < levels.size(); ++i)
        rows.push_back({start + 0.1 * double(i + 3), levels[i], levels[i], {}});
    return LoudnessSeries::fromRows(rows);
}

std::vector<double> repeated(std::initializer_list<std::pair<double, int>> runs)
{
    std::vector<double> levels;
    for (const auto& [level, count] : runs)
        levels.insert(levels.end(), size_t(count), level);
    return levels;
}

} // namespace

TEST(DialogueGate, IntegratesTheMasterOverTheBlocksTheStemSpeaksIn)
{
    const double inf = -std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> master;
        std::vector<double> stem;
        std::optional<double> dialogue;
        double share;
        std::optional<double> stemLoudness;
    };
    // A block counts when the stem speaks in it and 300 ms before and after it:
    // of a run of n active blocks, n - 6 count.
    std::vector<double> dipped(20, -20.0);
    dipped[10] = -36; // 16 LU under the stem's own loudness: room tone
    dipped[14] = -34; // 14 LU under: a quiet line
    std::vector<double> underDips(20, -23.0);
    underDips[10] = -5;
    underDips[14] = -30;
    const std::vector<Case> cases = {
        // Loud music between the lines does not count.
        {"between", repeated({{-23, 10}, {-10, 10}}), repeated({{-20, 10}, {-120.7, 10}}), -23.0, 0.2, -20.0},
        // The relative gate works within the selected blocks.
        {"relative", repeated({{-20, 5}, {-35, 5}}), repeated({{-20, 10}}), -20.0, 0.4, -20.0},
        // Blocks 7, 10 and 13 are out for the room tone; the quiet line's block counts.
        {"within", underDips, dipped, 10 * std::log10((10 * std::pow(10, -2.3) + std::pow(10, -3.0)) / 11),
            11.0 / 20, -20.0},
        // A silent master under speech: selected, but under the absolute gate.
        {"silentmaster", repeated({{inf, 8}}), repeated({{-20, 8}}), std::nullopt, 0.25, -20.0},
        {"nostem", repeated({{-23, 8}}), repeated({{-120.7, 8}}), std::nullopt, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogueLoudness d = dialogueGate(momentarySeries(c.master), momentarySeries(c.stem));
        ASSERT_EQ(d.loudness.has_value(), c.dialogue.has_value());
        if (c.dialogue) {
            EXPECT_NEAR(*d.loudness, *c.dialogue, 1e-9);
        }
        EXPECT_NEAR(d.share, c.share, 1e-12);
        ASSERT_EQ(d.stemLoudness.has_value(), c.stemLoudness.has_value());
        if (c.stemLoudness) {
            EXPECT_NEAR(*d.stemLoudness, *c.stemLoudness, 1e-9);
        }
    }
    // Programme over the same blocks: the music between the lines wins the relative gate.
    const DialogueLoudness d = dialogueGate(momentarySeries(cases[0].master), momentarySeries(cases[0].stem));
    EXPECT_NEAR(*d.programme, -10.0, 1e-9);
    EXPECT_NEAR(*d.difference(), 10.0, 1e-9); // programme - the stem's own
    // Blocks ending at 0.7 to 1.0 s counted: 0.3 to 1.0 s is shaded.
    ASSERT_EQ(d.moments.size(), 1u);
    EXPECT_NEAR(d.moments[0].first, 0.3, 1e-6);
    EXPECT_NEAR(d.moments[0].second, 1.0, 1e-6);
}

TEST(DialogueGate, PairsBlocksByTimeNotByPlace)
{
    // The stem's log starts 0.5 s later: its first block meets the master's sixth.
    const LoudnessSeries master = momentarySeries(repeated({{-10, 5}, {-23, 10}}));
    const LoudnessSeries stem = momentarySeries(repeated({{-20, 10}}), 0.6);
    const DialogueLoudness d = dialogueGate(master, stem);
    ASSERT_TRUE(d.loudness.has_value());
    EXPECT_NEAR(*d.loudness, -23.0, 1e-9);
    EXPECT_NEAR(d.share, 4.0 / 15, 1e-12);
}

namespace {

struct RawLog {
    std::vector<double> t;
    std::vector<double> m;
    std::optional<double> integrated;
    LoudnessSeries series; // the same output through the program's log reader
};

// The meter's output read without the program's log reader.
RawLog rawMeter(const QString& path)
{
    const cmdtest::FfRun run = cmdtest::runFfmpeg({QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
        QStringLiteral("-i"), path, QStringLiteral("-filter_complex"), QStringLiteral("ebur128=peak=true"),
        QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    RawLog log;
    static const QRegularExpression frame(
        QStringLiteral("t:\\s*([0-9.]+)\\s+TARGET.*?M:\\s*(-?(?:[0-9.]+|inf|nan))"));
    for (const QString& line : run.output.split(QLatin1Char('\n'))) {
        const auto match = frame.match(line);
        if (match.hasMatch()) {
            log.t.push_back(match.captured(1).toDouble());
            // After digital silence ebur128 prints "nan": nothing there.
            const double m = match.captured(2).toDouble();
            log.m.push_back(std::isfinite(m) ? m : -1e9);
        }
    }
    log.integrated = cmdtest::integratedLoudness(run.output);
    LogReader reader;
    reader.feed(run.output.toUtf8());
    reader.finish();
    log.series = LoudnessSeries::fromRows(reader.testlist());
    return log;
}

// The same measure written out plainly, from ffmpeg's own integrated value of
// the stem: a block counts when the stem speaks 300 ms before, in and after it.
double independentDialogue(const RawLog& master, const RawLog& stem)
{
    std::map<long, double> stemAt;
    for (size_t i = 3; i < stem.m.size(); ++i)
        stemAt[std::lround(stem.t[i] * 10)] = stem.m[i];
    auto speaks = [&](long key) {
        const auto it = stemAt.find(key);
        return it != stemAt.end() && it->second >= -70 && it->second >= *stem.integrated - 15;
    };
    std::vector<double> selected;
    for (size_t i = 3; i < master.m.size(); ++i) {
        const long key = std::lround(master.t[i] * 10);
        if (speaks(key - 3) && speaks(key) && speaks(key + 3) && master.m[i] >= -70)
            selected.push_back(master.m[i]);
    }
    double sum = 0;
    for (double m : selected)
        sum += std::pow(10, m / 10);
    const double gate = 10 * std::log10(sum / double(selected.size())) - 10;
    double gatedSum = 0;
    int n = 0;
    for (double m : selected) {
        if (m >= gate) {
            gatedSum += std::pow(10, m / 10);
            ++n;
        }
    }
    return 10 * std::log10(gatedSum / n);
}

} // namespace

TEST(DialogueGate, SpokenLinesOverABedAtSeveralBalances)
{
    QTemporaryDir dir;
    const QString dx = dir.filePath(QStringLiteral("Show_DX.wav"));
    ASSERT_TRUE(dialoguematerial::makeDialogue(dx));
    const RawLog stemLog = rawMeter(dx);
    ASSERT_TRUE(stemLog.integrated.has_value());

    struct Balance {
        const char* name;
        double under;
        double between;
    };
    // Bed 20 dB under the lines; as loud as them; 6 dB over them between the lines only.
    const Balance balances[] = {{"under", -20, -20}, {"equal", 0, 0}, {"ducked", -20, 6}};
    std::vector<DialogueLoudness> results;
    for (const Balance& b : balances) {
        SCOPED_TRACE(b.name);
        const QString master = dir.filePath(QStringLiteral("Show_PM_%1.wav").arg(QLatin1String(b.name)));
        ASSERT_TRUE(dialoguematerial::makeMaster(master, dx, b.under, b.between));
        const RawLog masterLog = rawMeter(master);
        const DialogueLoudness d = dialogueGate(masterLog.series, stemLog.series);
        ASSERT_TRUE(d.loudness.has_value());
        EXPECT_NEAR(*d.loudness, independentDialogue(masterLog, stemLog), 0.1);
        EXPECT_NEAR(*d.stemLoudness, *stemLog.integrated, 0.1);
        // Two lines of about 1.7 s in 5.7 s of blocks, less 0.6 s of edges each.
        EXPECT_GT(d.share, 0.35);
        EXPECT_LT(d.share, 0.6);
        std::printf("%s: dialogue %.2f programme %.2f share %.3f stem %.2f\n", b.name, *d.loudness,
            d.programme.value_or(0), d.share, *d.stemLoudness);
        results.push_back(d);
    }
    // Only the bed between the lines changed: the dialogue measure stays, the programme moves.
    EXPECT_NEAR(*results[2].loudness, *results[0].loudness, 0.5);
    EXPECT_GT(*results[2].programme - *results[0].programme, 3.0);
    // With the bed as loud as the lines, the difference shows it.
    EXPECT_GT(*results[1].difference(), *results[0].difference() + 1.0);
}
