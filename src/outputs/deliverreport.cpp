/*
 * Words the blocks of the delivery report and keeps the report file in step with a running pass.
 * The free functions turn an entry's errors, clash or limiter refusal into text, either as a full
 * block or as a single reason. PassReport holds the head, the blocks and the tail in memory and
 * writes the whole file again after each change. start clears all of that, so the head, the order
 * and the tail have to be set after it, and the file name before it.
 */
#include "outputs/deliverreport.h"

#include "joblist/dialoguestems.h"
#include "measure/ebuparser.h"
#include "outputs/reportparts.h"
#include "util/numtext.h"
#include "util/writeguard.h"

#include <QDir>
#include <QFile>
#include <algorithm>

QString deliverReportPath(const QString& outputFolder, const QString& fileName)
{
    return QDir(outputFolder).filePath(fileName);
}

QString reportHead(const ClipInfo& clip, bool delivered)
{
    QString head = QStringLiteral("\n\n")
        + (delivered ? QStringLiteral("Processed: ") : QStringLiteral("NOT processed: ")) + clip.jobPath()
        + QStringLiteral("\n");
    // A source error hides the entry's own verdict: only one of the two codes is worded.
    if (clip.SourceError != verdict::Conform)
        head += QStringLiteral("Source error: ") + getError(clip.SourceError);
    else
        head += getError(clip.FatalError);
    return head + dialogueReportLine(clip);
}

// The first matching cause wins, from the clash through the source's errors to the verdict. An
// incomplete set is tested before the plain source error because it adds details to the same text.
QString refusalReason(const ClipInfo& clip)
{
    if (clip.clash)
        return clashText(*clip.clash);
    if (clip.incomplete)
        return QStringLiteral("Source error: ") + getError(clip.SourceError)
            + incompleteSetText(*clip.incomplete);
    if (clip.SourceError != verdict::Conform)
        return QStringLiteral("Source error: ") + getError(clip.SourceError).trimmed();
    if (const QString limiting = limitingRefusalOf(clip); !limiting.isEmpty())
        return limiting;
    return getError(clip.FatalError).trimmed();
}

QString limitingRefusalOf(const ClipInfo& clip)
{
    // Both parts are needed. A refusal code without a forecast gives an empty string, and
    // refusalReason then falls back to the text of the code.
    if (clip.FatalError != verdict::LimitingRefused || !clip.limitingForecast)
        return {};
    return clip.limitingForecast->refusal + QLatin1Char('.');
}

QString reportBlock(const ClipInfo& clip)
{
    QString block = reportHead(clip, false);
    // The details of an incomplete set can stand together with a clash, whereas the limiter's
    // refusal is told only when there is no clash.
    if (clip.incomplete)
        block += incompleteSetText(*clip.incomplete);
    if (clip.clash)
        block += QLatin1Char('\n') + clashText(*clip.clash);
    else if (const QString limiting = limitingRefusalOf(clip); !limiting.isEmpty())
        block += QLatin1Char('\n') + limiting;
    return block;
}

QString filesLine(const QString& what, const QStringList& files)
{
    QStringList shown;
    for (const QString& file : files)
        shown << QDir::toNativeSeparators(file);
    return QLatin1Char('\n') + what + QStringLiteral(": ") + shown.join(QStringLiteral(", "));
}

QString skippedLine()
{
    return QStringLiteral("\nSkipped. Output already existed.");
}

QString clashText(const OutputClash& clash)
{
    const QString output = QDir::toNativeSeparators(clash.output);
    const QString with = QDir::toNativeSeparators(clash.with);
    // The order of the tests matters when more than one flag is set: the first match decides the
    // advice. The first two texts name only the output, so they don't use the other path.
    if (clash.withItself)
        return QStringLiteral("Not delivered: two of its channels would be written to the one file %1, so "
                              "the delivery would lack a channel. Give every channel of the output channel "
                              "mapping a tag of its own.")
            .arg(output);
    if (clash.outsideFolder)
        return QStringLiteral("Not delivered: its output %1 would be written outside the output folder. Use "
                              "tags without \"/\", \"\\\" or \"..\" in the output channel mapping.")
            .arg(output);
    if (clash.withSource)
        return QStringLiteral("Not delivered: its output %1 would overwrite the source file %2. Pick an "
                              "output folder outside the source folders.")
            .arg(output, with);
    // Both paths go into one arg call, which fills the places in a single pass, so a "%2" inside
    // the first path is left alone. The same holds for the source clash above.
    return QStringLiteral("Not delivered: its output %1 is also the output of %2. Turn on \"Retain "
                          "subfolders on output\" (command line: --retain-subfolders) and load the folder "
                          "that holds both, or rename one of them.")
        .arg(output, with);
}

Status startDeliverReport(const QString& path, const QString& text)
{
    return writeWhole(path, text.toUtf8());
}

Status rewriteDeliverReport(const QString& path, const QString& text)
{
    return writeWhole(path, text.toUtf8());
}

QString reportHeadLines(
    const QString& preset, const PresetLimits& limits, const QString& templateName, const QString& format)
{
    // Goes in as the last argument, %7, although it stands right behind the target: "target -24
    // LUFS of dialogue". It is empty for a preset that isn't gated on dialogue.
    const QString of = limits.dialogue ? QStringLiteral(" of dialogue") : QString();
    return QStringLiteral("Preset: %1 (target %2 LUFS%7, tolerance +/- %3 LU, true peak at most %4 dBTP)\n"
                          "Template: %5\nOutput format: %6\n")
        .arg(preset, numtext::shortest(limits.target), numtext::shortest(limits.diff),
            numtext::shortest(limits.tp), templateName, format, of);
}

// The path is fixed here from the current file name, so a later setFileName doesn't move the
// report. A failure is returned to the caller and not kept in m_writeProblem.
Status PassReport::start(const QString& outputFolder)
{
    m_path = deliverReportPath(outputFolder, m_fileName);
    m_writeProblem.clear();
    m_head.clear();
    m_tail.clear();
    m_order.clear();
    m_blocks.clear();
    return startDeliverReport(m_path, text());
}

void PassReport::setHead(const QString& lines)
{
    m_head = lines;
    write();
}

void PassReport::setOrder(const std::vector<ClipInfo*>& rows, const JobList& todolist)
{
    // Applies to blocks added from now on; those already in the report keep the position they were
    // given.
    m_order = reportPositions(rows, todolist);
}

void PassReport::add(const ClipInfo& entry, const QString& block)
{
    const auto found = m_order.find(&entry);
    // An entry without a known position gets one past the last, so it goes behind the ordered
    // ones.
    const size_t position = found != m_order.end() ? found->second : m_order.size();
    // Finds the first block with a greater position. With blocks at 0, 2 and 2, a new 1 goes in
    // after the 0 and a new 2 after both others. Adding an entry twice therefore keeps both
    // blocks, in the order of the calls.
    const auto after = std::upper_bound(
        m_blocks.begin(), m_blocks.end(), position, [](size_t p, const Block& b) { return p < b.position; });
    // Only the pointer to the entry is kept, and blocks() hands it out again, so the entry has to
    // outlive that use.
    m_blocks.insert(after, {position, &entry, block});
    write();
}

void PassReport::setTail(const QString& lines)
{
    m_tail = lines;
    write();
}

QString PassReport::text() const
{
    QStringList blocks;
    for (const Block& block : m_blocks)
        blocks << block.text;
    return deliverReportText(m_head, blocks, m_tail);
}

void PassReport::write()
{
    // Before start there is no path, and changes stay in memory.
    if (m_path.isEmpty())
        return;
    // Only the last write counts: a later whole one makes good an earlier failure.
    const Status written = rewriteDeliverReport(m_path, text());
    m_writeProblem = written ? QString() : written.error();
}

std::vector<std::pair<const ClipInfo*, QString>> PassReport::blocks() const
{
    std::vector<std::pair<const ClipInfo*, QString>> out;
    for (const Block& block : m_blocks)
        out.emplace_back(block.entry, block.text);
    return out;
}
