#pragma once

#include "measure/framerow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>
#include <vector>

// Reading what ffmpeg prints while it measures or renders. Everything here is a
// function of the text it is given: the process stays with the runner.

// The complete lines of a chunk, the unfinished line of the chunk before in
// front. Whatever follows the last line break waits in halfline for the next
// chunk, so a frame line cut by a pipe read is still parsed whole.
std::vector<QByteArray> takeLines(QByteArray& halfline, const QByteArray& chunk);

// One ebur128 frame line as a row: t plus the skip-start offset, M, S, then the
// FTPK value of each channel ("-inf" reads -120). nullopt for any other line.
std::optional<FrameRow> frameRow(std::string_view line, double offset);

// I, LRA and Peak from the summary block: every "I:", "LRA:" and "Peak:" token
// on the lines from the first "Integrated loudness:" on; a later one wins.
void readSummary(const QStringList& lines, AnalysisSummary& summary);

// "Scanning loudness at: " and the timecode of t seconds at the working rate,
// when t is whole and a multiple of 10; nullopt otherwise or for a bad rate.
std::optional<QString> scanningText(double t, const QString& rate);

// "rendering at: " and what follows ffmpeg's "time=" in a chunk of render
// output; nullopt when it holds none.
std::optional<QString> renderProgress(const QString& text);

// The last line in which ffmpeg said why it failed ("Error closing file
// x.wav: No space left on device"), passing over progress and statistics
// lines and its closing "Conversion failed!"; "" when it said nothing else.
QString ffmpegErrorLine(const QByteArray& output);

// What a render printed last, up to kKeptBytes: enough for its error line.
class OutputTail {
public:
    static constexpr int kKeptBytes = 16384;
    void feed(const QByteArray& chunk);
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The per-process state of an analysis: the frame rows (testlist), the last 20
// lines of output (analyzetext) and the unfinished line (halfline).
class LogReader {
public:
    explicit LogReader(double skipOffset = 0);

    // Takes one chunk; returns the time of the last frame in it whose t is
    // whole and a multiple of 10, for the progress line.
    std::optional<double> feed(const QByteArray& chunk);
    // The process has ended: a last line without a line break counts too.
    void finish();

    const std::vector<FrameRow>& testlist() const { return m_testlist; }
    const QStringList& analyzetext() const { return m_analyzetext; }
    const QByteArray& halfline() const { return m_halfline; }

    static constexpr int kKeptLines = 20;

private:
    std::optional<double> takeCompleteLines(const std::vector<QByteArray>& lines);

    double m_offset = 0;
    std::vector<FrameRow> m_testlist;
    QStringList m_analyzetext;
    QByteArray m_halfline;
};
