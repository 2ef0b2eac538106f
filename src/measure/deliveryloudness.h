#pragma once

#include "measure/framerow.h"
#include "media/bextloudness.h"

#include <QString>
#include <QStringList>
#include <vector>

// The loudness a delivery states in its broadcast-wave chunk: the source's
// measurement moved by the gain the render applied.

// The source's values from one analysis: I, LRA and the true peak of the
// summary, the highest momentary and short-term loudness of the frame rows.
BextLoudness measuredLoudness(const AnalysisSummary& summary, const std::vector<FrameRow>& rows);

// Writes `values` into every WAV among the outputs; a MOV gets nothing.
std::vector<LoudnessStamp> stampLoudness(const QStringList& outputs, const BextLoudness& values);

// The delivery report's lines about the stamps, each after a line break: the
// values once, then every file that has no chunk for them or could not be
// written. Empty when no WAV was delivered.
QString loudnessReportText(const std::vector<LoudnessStamp>& stamps);

// "-23.0 LUFS" or "unknown".
QString loudnessFieldText(const std::optional<double>& value, const QString& unit);

// "I -23.0 LUFS, LRA 5.2 LU, TP -1.3 dBTP, max M -18.0 LUFS, max S -20.1 LUFS".
QString loudnessValuesText(const BextLoudness& values);

// Why a delivery as measured is not what was to be delivered: its integrated
// loudness more than 0.1 LU from `expectedI`, or its true peak above
// `peakLimit` (either nullopt: not checked). nullopt when it is.
std::optional<QString> verificationProblem(
    const BextLoudness& measured, std::optional<double> expectedI, std::optional<double> peakLimit);
