/*
 * Measures how loud a master is while its dialogue stem speaks. The stem's momentary levels are
 * first gated into its own integrated loudness, which sets the threshold for speech; master blocks
 * are then picked by matching times. The picked levels and the whole programme go through the same
 * two-stage gating.
 */
#include "measure/dialoguegate.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

// ebur128's first full 400 ms window is its fourth frame.
constexpr size_t kFillingFrames = 3;
// A block counts when the stem speaks in the blocks 300 ms before and after it
// too: then the whole 400 ms lie within a line, not across its edge.
constexpr long long kEdgeBlocks = 3;
constexpr double kBlockSeconds = 0.4;

long long blockKey(float t)
{
    return std::llround(double(t) * 10);
}

} // namespace

std::optional<double> gatedLoudness(const std::vector<double>& blocks)
{
    // Energies summed wide: a two-hour programme has 72 000 blocks.
    auto meanOver = [&](double gate) -> std::optional<double> {
        long double sum = 0;
        size_t count = 0;
        for (const double block : blocks) {
            // The absolute gate is tested again because the relative one can fall below it: a mean
            // of -65 gives a gate of -75, yet blocks under -70 stay out.
            if (block >= gate && block >= kAbsoluteGate) {
                sum += std::pow(10.0L, static_cast<long double>(block) / 10);
                ++count;
            }
        }
        if (count == 0)
            return std::nullopt;
        return static_cast<double>(10 * std::log10(sum / count));
    };
    const std::optional<double> ungated = meanOver(kAbsoluteGate);
    if (!ungated)
        return std::nullopt;
    // Blocks of -20, -20 and -50 average about -21.8, so the gate is -31.8; the -50 drops out and
    // the result is -20.
    return meanOver(*ungated + kRelativeGate);
}

DialogueLoudness dialogueGate(const LoudnessSeries& master, const LoudnessSeries& stem)
{
    DialogueLoudness result;
    std::unordered_map<long long, double> stemBlocks;
    std::vector<double> stemLevels;
    for (size_t i = kFillingFrames; i < stem.points.size(); ++i) {
        const auto level = LoudnessSeries::level(stem.points[i].M);
        if (!level)
            continue;
        stemBlocks.emplace(blockKey(stem.points[i].t), *level);
        stemLevels.push_back(*level);
    }
    result.stemLoudness = gatedLoudness(stemLevels);
    auto active = [&](long long key) {
        const auto found = stemBlocks.find(key);
        return found != stemBlocks.end() && found->second >= kAbsoluteGate
            && found->second >= *result.stemLoudness - kDialogueWithin;
    };

    std::vector<double> programme;
    std::vector<double> dialogue;
    size_t blocks = 0;
    for (size_t i = kFillingFrames; i < master.points.size(); ++i) {
        ++blocks;
        const auto level = LoudnessSeries::level(master.points[i].M);
        if (level)
            programme.push_back(*level);
        const long long key = blockKey(master.points[i].t);
        // The test of stemLoudness must come first, as active() dereferences it.
        if (!result.stemLoudness || !active(key - kEdgeBlocks) || !active(key) || !active(key + kEdgeBlocks))
            continue;
        // A block without a level still counts towards the share; minus infinity passes no gate,
        // which keeps it out of the loudness.
        dialogue.push_back(level.value_or(-std::numeric_limits<double>::infinity()));
        const double end = double(master.points[i].t);
        // Blocks ending at 5.0 and 5.1 s merge into 4.6 to 5.1; the 1e-3 lets blocks that just
        // touch merge despite rounding.
        if (!result.moments.empty() && end - kBlockSeconds <= result.moments.back().second + 1e-3)
            result.moments.back().second = end;
        else
            result.moments.emplace_back(end - kBlockSeconds, end);
    }
    result.programme = gatedLoudness(programme);
    result.loudness = gatedLoudness(dialogue);
    result.share = blocks ? double(dialogue.size()) / double(blocks) : 0.0;
    return result;
}
