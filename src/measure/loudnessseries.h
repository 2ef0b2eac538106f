#pragma once

#include "measure/framerow.h"

#include <QtGlobal>
#include <optional>
#include <vector>

// The loudness of one measured entry over time, kept with the entry after its
// analysis for the plot. Compact on purpose: a two-hour file has 72 000 rows,
// so a row is 8 bytes (t as float, M and S as hundredths of a LU).
struct LoudnessPoint {
    float t = 0; // seconds from the start of the file (the skip-start offset included)
    qint16 M = 0; // LUFS x 100, kNoLevel for -inf
    qint16 S = 0;
};

// A place the evaluation listed as trouble, as it goes into the marker list.
enum class TroubleKind { Momentary, ShortTerm, TruePeak, Clipping, Silence };
struct TroubleMark {
    double time = 0; // seconds, the row's t
    TroubleKind kind = TroubleKind::Momentary;
    bool operator==(const TroubleMark&) const = default;
};

struct LoudnessSeries {
    // ebur128 prints "-inf" before the first full window and in digital silence.
    static constexpr qint16 kNoLevel = -32768;

    std::vector<LoudnessPoint> points;
    // The highest frame true peak of any channel (dBTP x 100), one per point:
    // what a true-peak limiter's work is told from.
    std::vector<qint16> peaks;
    std::vector<TroubleMark> marks;

    static LoudnessSeries fromRows(const std::vector<FrameRow>& rows, std::vector<TroubleMark> marks = {});
    // A level in LUFS, nullopt for kNoLevel.
    static std::optional<double> level(qint16 hundredths);
};
