#pragma once

#include "joblist/joblist.h"
#include "media/clipinfo.h"
#include "settings/presetsummary.h"
#include "util/result.h"

#include <QString>
#include <unordered_map>
#include <vector>

// The delivery report: "DeliverReport.txt" in the output folder, started anew
// by every render pass and appended to, block by block.

QString deliverReportPath(
    const QString& outputFolder, const QString& fileName = QStringLiteral("DeliverReport.txt"));

// The head of an entry's block: two line breaks, "Processed: " or, when no
// delivery of it exists, "NOT processed: ", the path (a set's by its set
// name), and the code's text.
QString reportHead(const ClipInfo& clip, bool delivered);

// Why a render pass does not deliver an entry, in a line: its clash, its
// source's error or its verdict.
QString refusalReason(const ClipInfo& clip);

// Why the true-peak limiter may not deliver an entry whose verdict says so,
// with the figures; "" for any other entry.
QString limitingRefusalOf(const ClipInfo& clip);

// The block of an entry a render pass does not deliver (its code forbids it,
// its source does not match its mapping, its output clashes): the head and,
// for a clash, why.
QString reportBlock(const ClipInfo& clip);

// The line that ends the block of an entry whose outputs already existed.
QString skippedLine();

// "\nDelivered: a.wav, b.wav": the files of a block, by their paths.
QString filesLine(const QString& what, const QStringList& files);

// Why an entry with a clashing output is not delivered, and how to avoid it.
QString clashText(const OutputClash& clash);

// Writes the text as the report's new content (the report's path).
Status startDeliverReport(const QString& path, const QString& text);

// Replaces the report's content with the text, whole or not at all: on a
// failure the file keeps its earlier content.
Status rewriteDeliverReport(const QString& path, const QString& text);

// The lines under "Joblist:" that say what the deliveries were made to: the
// preset with its target, tolerance and true-peak limit, the template and the
// output format.
QString reportHeadLines(
    const QString& preset, const PresetLimits& limits, const QString& templateName, const QString& format);

// The delivery report of one render pass, begun anew by each pass. An entry's
// block is added once its outcome is known and the file is rewritten, blocks
// in job-list order, so the file on disk is always a true account of the
// entries done so far; files not taken in are listed at its end.
class PassReport {
public:
    // Another name than "DeliverReport.txt": a shard writes its part so.
    void setFileName(const QString& name) { m_fileName = name; }
    QString fileName() const { return m_fileName; }
    // Writes "Joblist:\n" as the file's new content.
    [[nodiscard]] Status start(const QString& outputFolder);
    void setHead(const QString& lines);
    // The order of the blocks: the table's rows first, as shown, then any
    // other entry of the list in list order.
    void setOrder(const std::vector<ClipInfo*>& rows, const JobList& todolist);
    void add(const ClipInfo& entry, const QString& block);
    void setTail(const QString& lines);
    QString text() const;
    QString head() const { return m_head; }
    QString tail() const { return m_tail; }
    // Why the last write of the report failed (its earlier content stands), or "".
    QString writeProblem() const { return m_writeProblem; }
    // The blocks added, in report order, with their entries.
    std::vector<std::pair<const ClipInfo*, QString>> blocks() const;

private:
    struct Block {
        size_t position;
        const ClipInfo* entry;
        QString text;
    };
    void write();
    QString m_fileName = QStringLiteral("DeliverReport.txt");
    QString m_path;
    QString m_head;
    QString m_tail;
    QString m_writeProblem;
    std::unordered_map<const ClipInfo*, size_t> m_order;
    std::vector<Block> m_blocks; // by position; stable among equals
};
