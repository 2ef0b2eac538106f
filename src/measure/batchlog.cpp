/*
 * Splits a shared run's output into one text per meter, indexed like the constructor's names.
 * Chunks must come in order, since the half line, the last meter and the progress flags carry over
 * between calls. At the end, finish() sends what is left through the same routing.
 */
#include "measure/batchlog.h"

#include "measure/logreader.h"

#include <utility>

BatchLog::BatchLog(const QStringList& meters)
    : m_measured(size_t(meters.size()), false)
    , m_complete(size_t(meters.size()), false)
{
    for (const QString& name : meters)
        m_names.push_back(name.toUtf8());
}

std::vector<QByteArray> BatchLog::feed(const QByteArray& chunk)
{
    std::vector<QByteArray> parts(m_names.size());
    for (const QByteArray& line : takeLines(m_halfline, chunk))
        route(line, parts);
    return parts;
}

std::vector<QByteArray> BatchLog::finish()
{
    std::vector<QByteArray> parts(m_names.size());
    QByteArray last = std::exchange(m_halfline, QByteArray());
    if (last.endsWith('\r'))
        last.chop(1);
    if (!last.isEmpty())
        route(last, parts);
    return parts;
}

bool BatchLog::complete(size_t meter) const
{
    return meter < m_complete.size() && m_complete[meter];
}

int BatchLog::meterOf(const QByteArray& line) const
{
    // "[NAME @ 0x...]": the instance is all before the first " @ ".
    if (!line.startsWith('['))
        return -1;
    const int at = line.indexOf(" @ ");
    if (at < 0)
        return -1;
    // For "[ebur128@tv3 @ 0x...]", `at` is 12 and the name is the 11 characters "ebur128@tv3".
    const QByteArray name = line.mid(1, at - 1);
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == name)
            return int(i);
    }
    return -1;
}

void BatchLog::route(const QByteArray& line, std::vector<QByteArray>& parts)
{
    int meter = meterOf(line);
    if (meter < 0) {
        // An indented or empty line goes on the message before it.
        if (m_last < 0 || !(line.isEmpty() || line.startsWith(' ')))
            m_last = -1;
        // Stays -1 after an unindented line of no meter, so indented lines following that one are
        // dropped too.
        meter = m_last;
    } else {
        m_last = meter;
        const auto k = size_t(meter);
        // A summary counts only after a "t:" line of the same meter, so one printed without any
        // measurement leaves the meter incomplete.
        if (line.contains("] t:"))
            m_measured[k] = true;
        else if (m_measured[k] && line.endsWith("] Summary:"))
            m_complete[k] = true;
    }
    if (meter >= 0)
        parts[size_t(meter)] += line + '\n';
}
