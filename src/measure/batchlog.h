#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

// What the meters of one ffmpeg run over several files print, told apart. ffmpeg
// prefixes a filter's lines with its instance ("[ebur128@tv3 @ 0x...] t: ..."); a
// summary's further lines carry no prefix and are indented, so they belong to the
// meter whose line came just before. Everything else (input and output listings)
// belongs to no meter.
class BatchLog {
public:
    BatchLog() = default;
    // The meters' instance names, in the order their lines are handed out.
    explicit BatchLog(const QStringList& meters);

    // One chunk of the run's output: for each meter, its complete lines (each
    // ending in a line break), as a run of its own would have printed them.
    std::vector<QByteArray> feed(const QByteArray& chunk);
    // The run has ended: a last line without a line break counts too.
    std::vector<QByteArray> finish();
    // The meter began its summary after measuring: once the run has ended, its
    // lines are all there.
    bool complete(size_t meter) const;

private:
    void route(const QByteArray& line, std::vector<QByteArray>& parts);
    int meterOf(const QByteArray& line) const;

    std::vector<QByteArray> m_names;
    std::vector<bool> m_measured, m_complete;
    QByteArray m_halfline;
    int m_last = -1; // the meter a continued message belongs to
};
