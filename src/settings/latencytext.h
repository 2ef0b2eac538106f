#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The latency compensation, a template text of digits counting samples.
namespace latencytext {

// Ten seconds at 192 kHz: more than any chain of processing delays a mix.
constexpr qint64 kMaxSamples = 1920000;

// The samples a latency text stands for: digits only (empty is 0), at most
// kMaxSamples; nullopt for anything else.
std::optional<qint64> samples(const QString& text);

} // namespace latencytext
