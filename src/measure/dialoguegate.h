#pragma once

#include "measure/loudnessseries.h"

#include <optional>
#include <utility>
#include <vector>

// Dialogue-gated loudness: BS.1770 integration of a master over the 400 ms
// blocks (the frame log's momentary values, one every 100 ms) in which its
// dialogue stem speaks, from both measurements' series.

// The stem is active in a block when its own momentary loudness is at or
// above the absolute gate and no more than this many LU under its own
// integrated loudness: quiet lines count, room tone and breaths do not. A
// master's block counts when the stem is active in it and in the blocks
// 300 ms before and after it, so no block straddles the edge of a line.
inline constexpr double kDialogueWithin = 15.0;
inline constexpr double kAbsoluteGate = -70.0; // LUFS
inline constexpr double kRelativeGate = -10.0; // LU under the ungated mean

struct DialogueLoudness {
    std::optional<double> loudness; // LUFS; nullopt when no selected block passes the gates
    double share = 0; // of the master's blocks, 0..1
    std::optional<double> stemLoudness; // the stem's own integrated loudness
    std::optional<double> programme; // the master's integrated loudness over the same blocks
    // The stretches of time the counted blocks cover (seconds as the frame
    // log counts them), merged where they touch: the plot shades them.
    std::vector<std::pair<double, double>> moments;
    // programme - the stem's own: how far the mix stands above its dialogue.
    std::optional<double> difference() const
    {
        if (!stemLoudness || !programme)
            return std::nullopt;
        return *programme - *stemLoudness;
    }
    bool operator==(const DialogueLoudness&) const = default;
};

// BS.1770 gating over block loudnesses in LUFS (absolute gate, then the
// relative gate under the mean of what passed it); nullopt when none passes.
std::optional<double> gatedLoudness(const std::vector<double>& blocks);

// Pure. Blocks are paired by their time; the first three of a series are the
// meter filling its first window and count for neither.
DialogueLoudness dialogueGate(const LoudnessSeries& master, const LoudnessSeries& stem);
