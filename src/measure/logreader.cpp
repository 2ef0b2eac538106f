/*
 * Turns ffmpeg's console text into frame rows, summary figures, progress strings and an error
 * line. Output chunks go into LogReader::feed, where takeLines cuts them into lines and
 * takeCompleteLines keeps the latest as text and parses the ebur128 ones into rows. An unfinished
 * line waits in m_halfline between calls, so finish must follow the last feed or that line is
 * lost. The remaining functions hold no state: they search the text they are given for known
 * markers.
 */
#include "measure/logreader.h"

#include "timecode/timecode.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A whole token as a number; "inf" and "-inf" read as infinities.
std::optional<double> number(std::string_view token)
{
    // std::from_chars accepts a minus sign but no leading plus, so "+0.5" would be rejected
    // without this.
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    if (token.empty())
        return std::nullopt;
    double value = 0;
    const auto res = std::from_chars(token.data(), token.data() + token.size(), value);
    // The parse must use up the whole token: "-23.0" passes, while "-23.0LUFS" stops early and
    // gives nullopt.
    if (res.ec != std::errc() || res.ptr != token.data() + token.size())
        return std::nullopt;
    return value;
}

// The first blank-separated token after the first occurrence of key.
std::string_view tokenAfter(std::string_view line, std::string_view key)
{
    const size_t at = line.find(key);
    // The empty view returned for a missing key becomes nullopt in number().
    if (at == std::string_view::npos)
        return {};
    size_t i = at + key.size();
    while (i < line.size() && isBlank(line[i]))
        ++i;
    size_t end = i;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    return line.substr(i, end - i);
}

// ffmpeg prints a silent channel's peak as "-inf": every "inf" becomes "-120",
// which leaves "--120", and every "--" then becomes "-".
double peakValue(std::string_view token)
{
    // A token that is no number still yields -120 instead of being dropped, so later channels keep
    // their position in tpk.
    if (token.find("inf") == std::string_view::npos && token.find("--") == std::string_view::npos)
        return number(token).value_or(-120.0);
    std::string replaced;
    for (size_t i = 0; i < token.size();) {
        if (token.compare(i, 3, "inf") == 0) {
            replaced += "-120";
            i += 3;
        } else {
            replaced += token[i++];
        }
    }
    std::string text;
    for (size_t i = 0; i < replaced.size();) {
        text += replaced[i];
        // At "--" one character has been copied and both are skipped, so "--120" becomes "-120".
        i += replaced.compare(i, 2, "--") == 0 ? 2 : 1;
    }
    return number(text).value_or(-120.0);
}

bool isScanPoint(double t)
{
    // 0 and 20.0 pass; 20.1 and 25 do not. Infinities and NaN are ruled out first.
    return std::isfinite(t) && t == std::floor(t) && std::fmod(t, 10.0) == 0.0;
}

} // namespace

std::vector<QByteArray> takeLines(QByteArray& halfline, const QByteArray& chunk)
{
    std::vector<QByteArray> lines;
    const QByteArray text = halfline.isEmpty() ? chunk : halfline + chunk;
    const char* data = text.constData();
    const int size = text.size();
    int start = 0;
    for (int i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        // A carriage return at the very end may be the first half of "\r\n".
        if (c == '\r' && i + 1 == size)
            break;
        // This copies the bytes, so the lines stay valid after text is gone.
        lines.emplace_back(data + start, i - start);
        // Reading i + 1 stays in range because a final '\r' has already left the loop. Taking
        // "\r\n" as one break avoids an extra empty line.
        if (c == '\r' && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // For "ab\ncd" start is 3 and "cd" waits. A held-back '\r' stays with its line, and text
    // ending in '\n' leaves halfline empty.
    halfline = text.mid(start);
    return lines;
}

std::optional<FrameRow> frameRow(std::string_view line, double offset)
{
    const auto t = number(tokenAfter(line, "t:"));
    const auto m = number(tokenAfter(line, "M:"));
    const auto s = number(tokenAfter(line, "S:"));
    if (!t || !m || !s)
        return std::nullopt;
    const size_t ftpk = line.find("FTPK:");
    if (ftpk == std::string_view::npos)
        return std::nullopt;
    std::string_view peaks = line.substr(ftpk + 5);
    // Stopping at the first "dBFS" keeps later figures on the line out of the channel list;
    // without that word the rest of the line is taken.
    peaks = peaks.substr(0, peaks.find("dBFS"));

    FrameRow row;
    row.t = *t + offset;
    row.M = *m;
    row.S = *s;
    size_t i = 0;
    while (i < peaks.size()) {
        while (i < peaks.size() && isBlank(peaks[i]))
            ++i;
        size_t end = i;
        while (end < peaks.size() && !isBlank(peaks[end]))
            ++end;
        if (end > i)
            row.tpk.push_back(peakValue(peaks.substr(i, end - i)));
        i = end;
    }
    return row;
}

void readSummary(const QStringList& lines, AnalysisSummary& summary)
{
    // Once set, the flag stays set, so "I:" tokens in frame lines ahead of the summary are not
    // taken for results.
    bool inSummary = false;
    for (const QString& line : lines) {
        if (!inSummary && !line.contains(QLatin1String("Integrated loudness:")))
            continue;
        inSummary = true;
        const QStringList tokens = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // The value is the token after the label, so the last token can't be a label. Whole tokens
        // are compared: "I: -23.0 LUFS" sets loudness to -23.0, while "LRA low:" splits into two
        // tokens that match nothing.
        for (int i = 0; i + 1 < tokens.size(); ++i) {
            std::optional<double>* field = nullptr;
            if (tokens[i] == QLatin1String("I:"))
                field = &summary.loudness;
            else if (tokens[i] == QLatin1String("LRA:"))
                field = &summary.lra;
            else if (tokens[i] == QLatin1String("Peak:"))
                field = &summary.tp;
            if (!field)
                continue;
            const QByteArray next = tokens[i + 1].toUtf8();
            // A label followed by something other than a number leaves the earlier value in place.
            if (const auto value = number(std::string_view(next.constData(), size_t(next.size()))))
                *field = value;
        }
    }
}

std::optional<QString> scanningText(double t, const QString& rate)
{
    if (!isScanPoint(t))
        return std::nullopt;
    const auto tc = Timecode::trySeconds(rate, t);
    if (!tc)
        return std::nullopt;
    return QStringLiteral("Scanning loudness at: ") + tc->toString();
}

std::optional<QString> renderProgress(const QString& text)
{
    const int at = text.indexOf(QLatin1String("time="));
    if (at < 0)
        return std::nullopt;
    return QStringLiteral("rendering at: ") + text.mid(at + 5);
}

QString ffmpegErrorLine(const QByteArray& output)
{
    // Progress lines end in "\r"; both breaks part lines.
    QByteArray text = output;
    text.replace('\r', '\n');
    const QList<QByteArray> lines = text.split('\n');
    // Searching from the end makes the first line not passed over the last message. Empty lines,
    // such as those "\r\n" leaves after the replacement, are skipped too.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = QString::fromUtf8(*it).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("size="))
            || line.startsWith(QLatin1String("frame=")) || line.startsWith(QLatin1String("video:"))
            || line == QLatin1String("Conversion failed!")
            || line.startsWith(QLatin1String("Exiting normally")))
            continue;
        return line;
    }
    return {};
}

void OutputTail::feed(const QByteArray& chunk)
{
    m_bytes += chunk;
    // Bytes go from the front, so the oldest kept line may begin in the middle.
    if (m_bytes.size() > kKeptBytes)
        m_bytes.remove(0, m_bytes.size() - kKeptBytes);
}

LogReader::LogReader(double skipOffset)
    : m_offset(skipOffset)
{
}

std::optional<double> LogReader::feed(const QByteArray& chunk)
{
    return takeCompleteLines(takeLines(m_halfline, chunk));
}

void LogReader::finish()
{
    if (m_halfline.isEmpty())
        return;
    // Copied before clearing, which makes a second finish() do nothing. The '\r' that takeLines
    // held back is still attached and is cut off below.
    QByteArray last = m_halfline;
    m_halfline.clear();
    if (last.endsWith('\r'))
        last.chop(1);
    takeCompleteLines({last});
}

std::optional<double> LogReader::takeCompleteLines(const std::vector<QByteArray>& lines)
{
    // Only the last lines are kept as text, so only they are decoded.
    const size_t firstKept = lines.size() > size_t(kKeptLines) ? lines.size() - kKeptLines : 0;
    for (size_t i = firstKept; i < lines.size(); ++i)
        m_analyzetext.append(QString::fromUtf8(lines[i]));
    // Up to 20 new lines may join 20 old ones; the oldest leave until 20 remain.
    while (m_analyzetext.size() > kKeptLines)
        m_analyzetext.removeFirst();

    std::optional<double> scanAt;
    for (const QByteArray& line : lines) {
        const std::string_view view(line.constData(), size_t(line.size()));
        // "Parsed_ebur128_0" alone; "ebur128@tv3" where several files share a run.
        if (view.find("_ebur128_") == std::string_view::npos
            && view.find("[ebur128@") == std::string_view::npos)
            continue;
        auto row = frameRow(view, m_offset);
        if (!row)
            continue;
        // Tested on the shifted time: with an offset of 5, a frame at t 5 counts as 10. A later
        // match replaces an earlier one.
        if (isScanPoint(row->t))
            scanAt = row->t;
        m_testlist.push_back(std::move(*row));
    }
    return scanAt;
}
