/*
 * Reads the wording of an output-format setting into a layout and a bit depth; an empty text gives
 * multi-mono at 24 bits.
 */
#include "settings/outputformat.h"

#include "settings/prefs.h"

OutputFormat parseOutputFormat(const QString& text)
{
    const QString inbetween = QStringLiteral("Inbetween");
    OutputFormat format;
    // The exact match comes first, since the contains() test below would take the same text as
    // interleaved.
    if (text == inbetween)
        format.layout = OutputFormat::Layout::Inbetween;
    else if (text.contains(QLatin1String("interleaved")) || text.contains(inbetween))
        format.layout = OutputFormat::Layout::Interleaved;
    else
        format.layout = OutputFormat::Layout::MultiMono;
    format.bits = text.contains(QLatin1String("32")) ? 32 : 24;
    return format;
}

OutputFormat outputFormat(const Prefs& prefs)
{
    return parseOutputFormat(prefs.text(QStringLiteral("outformat")));
}
