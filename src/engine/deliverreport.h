#pragma once

#include "media/clipinfo.h"
#include "util/result.h"

#include <QString>

// The delivery report: "DeliverReport.txt" in the output folder, started anew
// by every render pass and appended to, block by block.

QString deliverReportPath(const QString& outputFolder);

// The head of an entry's block: two line breaks, "Processed: " or, when no
// delivery of it exists, "NOT processed: ", the path, and the code's text.
QString reportHead(const ClipInfo& clip, bool delivered);

// Why a render pass does not deliver an entry, in a line: its clash, its
// source's error or its verdict.
QString refusalReason(const ClipInfo& clip);

// The block of an entry a render pass does not deliver (its code forbids it,
// its source does not match its mapping, its output clashes): the head and,
// for a clash, why.
QString reportBlock(const ClipInfo& clip);

// The line that ends the block of an entry whose outputs already existed.
QString skippedLine();

// Why an entry with a clashing output is not delivered, and how to avoid it.
QString clashText(const OutputClash& clash);

// Writes "Joblist:\n" as the report's new content.
Status startDeliverReport(const QString& outputFolder, const QString& text);

// Appends the text unchanged, UTF-8. A failure is dropped: the report is a
// courtesy, the deliveries are what counts.
void appendDeliverReport(const QString& outputFolder, const QString& text);

// The delivery report of one render pass, begun anew by each pass. An entry's
// block is appended once its outcome is known, and results are taken up in
// list order, so the file on disk is always a true account of the entries
// done so far.
class PassReport {
public:
    // Writes "Joblist:\n" as the file's new content.
    [[nodiscard]] Status start(const QString& outputFolder);
    void append(const QString& text);
    const QString& text() const { return m_text; }

private:
    QString m_folder;
    QString m_text;
};
