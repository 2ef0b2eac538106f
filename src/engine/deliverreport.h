#pragma once

#include "media/clipinfo.h"
#include "util/result.h"

#include <QString>

// The delivery report: "DeliverReport.txt" in the output folder, started anew
// by every render pass and appended to, block by block.

QString deliverReportPath(const QString& outputFolder);

// The block the render walk writes for an entry: two line breaks, the label and
// the path, the code's text, and the "Skipped" line when its outputs existed
// or why its output clashes.
QString reportBlock(const ClipInfo& clip);

// The line that ends the block of an entry whose outputs already existed.
QString skippedLine();

// Why an entry with a clashing output is not delivered, and how to avoid it.
QString clashText(const OutputClash& clash);

// True when the entry's code or source code counts as not processed.
bool isNotProcessed(const ClipInfo& clip);

// Writes "Joblist:\n" as the report's new content.
Status startDeliverReport(const QString& outputFolder, const QString& text);

// Appends the text unchanged, UTF-8. A failure is dropped: the report is a
// courtesy, the deliveries are what counts.
void appendDeliverReport(const QString& outputFolder, const QString& text);
