/*
 * Lays out two kinds of A4 PDF: a portrait certificate for one programme and a landscape table
 * that sums up the jobs of a delivery. Both place their content through Flow, a cursor that moves
 * down a column and can run with drawing off to learn heights first. The certificate uses such dry
 * runs to find a scale that fits one page, the summary to find its page breaks, so the measuring
 * and the drawing pass must make the same calls. Each PDF is built in memory and goes to savePdf
 * only after the painter has ended.
 */
#include "plot/certificatepdf.h"

#include "plot/loudnessplot.h"
#include "util/numtext.h"
#include "util/writeguard.h"

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextOption>
#include <algorithm>

namespace {

// The writer's resolution, the page area and mm() all use this value; if they differed, distances
// and page size would no longer match.
constexpr int kDpi = 300;
// Caps the trouble and limiter lists, so that a programme with hundreds of places does not shrink
// the whole certificate.
constexpr int kMostTroubleLines = 16;

// Converts to painter units: 25.4 mm make 300, so mm(2) is about 23.6.
double mm(double millimetres)
{
    return millimetres / 25.4 * kDpi;
}

// A missing value shows as a dash, which keeps it apart from a measured 0.
QString valueText(const std::optional<double>& value, const QString& unit = {})
{
    if (!value)
        return QStringLiteral("\u2013");
    return numtext::rounded(*value, 1) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
}

QString gainText(const std::optional<double>& gain)
{
    if (!gain)
        return QStringLiteral("\u2013");
    const QString text = numtext::rounded(*gain, 2);
    // Only a positive gain gets a sign added here; a negative one brings its minus with the
    // number.
    return (*gain > 0 && !text.startsWith(QLatin1Char('-')) ? QStringLiteral("+") : QString()) + text
        + QStringLiteral(" dB");
}

QString writtenText(const QString& program, const QDateTime& when)
{
    return QStringLiteral("Written by %1 on %2").arg(program, when.toString(Qt::ISODate));
}

// Text flowing down a column, wrapped at word boundaries or anywhere a long
// path must break, so nothing runs off the page. Measures without drawing
// when `draw` is off: the page is laid out at the largest size that fits.
class Flow {
public:
    // The area is in painter units, and the scale applies to font sizes, skips and pictures, while
    // column widths and indents stay as given. The painter is only borrowed and must outlive the
    // Flow.
    Flow(QPainter& painter, QRectF area, double scale, bool draw)
        : m_p(&painter)
        , m_area(area)
        , m_y(area.top())
        , m_scale(scale)
        , m_draw(draw)
    {
    }

    double y() const { return m_y; }
    double width() const { return m_area.width(); }
    double bottom() const { return m_area.bottom(); }
    void skip(double millimetres) { m_y += mm(millimetres) * m_scale; }

    void line(const QString& text, double points, bool bold = false, double indent = 0, bool mono = false)
    {
        setFont(points, bold, mono);
        // The height of 1e7 is no real limit: it lets the text wrap to as many lines as it needs,
        // and place() reports what it used.
        const QRectF box(m_area.left() + indent, m_y, m_area.width() - indent, 1e7);
        m_y += place(box, text, Qt::AlignLeft);
    }

    // A label in a narrow column and its value beside it.
    void pair(const QString& label, const QString& value, double points)
    {
        // The label gets 24 % of the width less a gap of 2 mm. An empty label leaves its column
        // blank, so the value lines up under the one above.
        const double labelWidth = m_area.width() * 0.24;
        setFont(points, true, false);
        const QRectF left(m_area.left(), m_y, labelWidth - mm(2), 1e7);
        const double h1 = place(left, label, Qt::AlignLeft);
        setFont(points, false, false);
        const QRectF right(m_area.left() + labelWidth, m_y, m_area.width() - labelWidth, 1e7);
        const double h2 = place(right, value, Qt::AlignLeft);
        // The taller of the two decides, so a long wrapped value or label never runs into the next
        // line.
        m_y += std::max(h1, h2);
    }

    // A row of cells in given fractions of the width.
    void row(const QStringList& cells, const std::vector<double>& widths, double points, bool bold)
    {
        // Needs a width for each cell, but there may be more widths than cells: a row that says
        // "not measured" has two cells for six columns.
        double x = m_area.left();
        double height = 0;
        setFont(points, bold, false);
        for (int i = 0; i < cells.size(); ++i) {
            const double w = m_area.width() * widths[static_cast<size_t>(i)];
            // All cells start at the same height; the cursor moves only after the loop, by the
            // tallest cell.
            height = std::max(height, place(QRectF(x, m_y, w - mm(1.5), 1e7), cells[i], Qt::AlignLeft));
            x += w;
        }
        m_y += height;
    }

    void picture(const QImage& image, double height)
    {
        // Smaller as a whole: the picture keeps its proportions.
        const QRectF box(m_area.left(), m_y, m_area.width() * m_scale, height * m_scale);
        if (m_draw)
            m_p->drawImage(box, image);
        // Moves on in a dry run too, otherwise the measured height would lack the picture.
        m_y += box.height();
    }

private:
    // Sets the font on the painter even when nothing is drawn, because place() measures with the
    // painter's current font. It therefore has to come before each place(). At a scale of 0.9, 8.5
    // points become 7.65.
    void setFont(double points, bool bold, bool mono)
    {
        QFont font = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                          : QFont(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(points * m_scale);
        font.setBold(bold);
        // No ligatures: a digest or a name copied from the page must read as written.
        font.setStyleStrategy(QFont::PreferNoShaping);
        m_p->setFont(font);
    }

    // Wraps the text into the box and returns the height it took. Measuring and drawing share the
    // same option, so the drawn lines break where the measured ones did.
    double place(const QRectF& box, const QString& text, Qt::Alignment align)
    {
        QTextOption option(align);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QRectF used = m_p->boundingRect(box, text, option);
        if (m_draw)
            m_p->drawText(QRectF(box.left(), box.top(), box.width(), used.height()), text, option);
        return used.height();
    }

    QPainter* m_p;
    QRectF m_area;
    double m_y;
    double m_scale;
    bool m_draw;
};

PlotInput plotOf(const CertificatePage& page)
{
    PlotInput in;
    in.title = page.programme;
    // A borrowed pointer: the page must stay alive for as long as the PlotInput is used.
    in.series = page.series.get();
    in.length = page.length;
    in.skipStart = page.skipStart;
    in.skipEnd = page.skipEnd;
    // The delivery's loudness, not the source's; it stays empty when the page has no delivery
    // values.
    in.I = page.delivery ? page.delivery->loudnessValue : std::nullopt;
    in.target = page.target;
    in.diff = page.diff;
    in.mLimit = page.mLimit;
    in.sLimit = page.sLimit;
    in.rate = page.rate;
    in.start = page.startPosition;
    in.samrate = page.samrate;
    in.dialogue = page.dialogueMoments;
    return in;
}

QStringList loudnessCells(const QString& what, const std::optional<BextLoudness>& values)
{
    // The row shortens to two cells, which leaves the remaining columns blank.
    if (!values)
        return {what, QStringLiteral("not measured")};
    // The order must match the header row in certificateFlow, as cells and titles meet by position
    // alone.
    return {what, valueText(values->loudnessValue, QStringLiteral("LUFS")),
        valueText(values->loudnessRange, QStringLiteral("LU")),
        valueText(values->maxTruePeakLevel, QStringLiteral("dBTP")),
        valueText(values->maxMomentaryLoudness, QStringLiteral("LUFS")),
        valueText(values->maxShortTermLoudness, QStringLiteral("LUFS"))};
}

// The first lines of a list, then how many more there are and where.
void listLines(Flow& f, const QStringList& lines, const QString& rest)
{
    // With 20 lines, 16 are printed, followed by "and 4 more" and, if given, where to find the
    // rest.
    const int shown = std::min<int>(static_cast<int>(lines.size()), kMostTroubleLines);
    for (int i = 0; i < shown; ++i)
        f.line(lines[i], 8, false, mm(2));
    if (lines.size() > shown)
        f.line(QStringLiteral("and %1 more").arg(lines.size() - shown)
                + (rest.isEmpty() ? QString() : QStringLiteral(", ") + rest),
            8, false, mm(2));
}

QString limitingText(const PeakLimiting& limiting)
{
    QString text = QStringLiteral("Through a true-peak limiter");
    // Each part is added only when its value is there, so the sentence has to read well with any
    // of them left out.
    if (limiting.maxReduction)
        text += QStringLiteral(", taking at most %1 dB").arg(numtext::rounded(*limiting.maxReduction, 1));
    if (limiting.share)
        text += QStringLiteral(", more than 1 dB for %1 % of the programme")
                    .arg(numtext::rounded(*limiting.share, 1));
    if (limiting.gainAdded != 0)
        text += QStringLiteral(", %1 dB of the gain added before it")
                    .arg(numtext::rounded(limiting.gainAdded, 2));
    text += QStringLiteral("; %1 %2 above 1 dB")
                .arg(limiting.places.size())
                .arg(limiting.places.size() == 1 ? QStringLiteral("place") : QStringLiteral("places"));
    return text;
}

// Lays out (and with `draw`, draws) the certificate; returns where it ended.
double certificateFlow(
    QPainter& p, const QRectF& area, const CertificatePage& page, const QImage& plot, double scale, bool draw)
{
    // Runs once or more to measure and once to draw. What is printed must not depend on `draw`, or
    // the returned height would no longer describe the drawn page.
    Flow f(p, area, scale, draw);
    f.line(QStringLiteral("Loudness certificate"), 16, true);
    f.line(page.programme, 12, true);
    f.skip(3);
    f.pair(QStringLiteral("Preset"), page.preset, 8.5);
    f.pair(QString(), page.presetLines.join(QLatin1Char('\n')), 8.5);
    f.pair(QStringLiteral("Template"), page.templateName, 8.5);
    f.pair(QStringLiteral("Output format"), page.format, 8.5);
    f.pair(QStringLiteral("Start"), page.start + QStringLiteral(" (") + page.rate + QStringLiteral(" fps)"),
        8.5);
    QString verdict = page.verdict;
    // The status is added in brackets only when it says something other than the verdict.
    if (!page.status.isEmpty() && page.status != page.verdict)
        verdict += QStringLiteral(" (") + page.status + QLatin1Char(')');
    f.pair(QStringLiteral("Verdict"), verdict, 8.5);
    if (!page.dialogue.isEmpty())
        f.pair(QStringLiteral("Dialogue"), page.dialogue, 8.5);
    f.skip(3);

    // Fractions of the width for the six columns; they add up to 1, so a wider column has to take
    // its share from another.
    static const std::vector<double> widths {0.22, 0.15, 0.13, 0.15, 0.175, 0.175};
    f.row({QString(), QStringLiteral("Integrated"), QStringLiteral("Range"), QStringLiteral("True peak"),
              QStringLiteral("Max momentary"), QStringLiteral("Max short-term")},
        widths, 8, true);
    f.row(loudnessCells(QStringLiteral("Source, measured"), page.source), widths, 8, false);
    // The label tells three cases apart: no values, values measured on the delivery, and values
    // computed from the source. The sentence under the table follows the same two fields.
    const QString delivery = !page.delivery ? QStringLiteral("Delivery")
        : page.deliveryMeasured             ? QStringLiteral("Delivery, measured")
                                            : QStringLiteral("Delivery, computed");
    f.row(loudnessCells(delivery, page.delivery), widths, 8, false);
    f.skip(1.5);
    if (page.deliveryMeasured)
        f.line(
            QStringLiteral("The delivery was measured after it was rendered, before it took its name."), 7.5);
    else if (page.delivery)
        f.line(QStringLiteral(
                   "The delivery's values are the source's moved by the gain; it was not measured again."),
            7.5);
    f.pair(QStringLiteral("Gain applied"), gainText(page.gain), 8.5);
    if (page.limiting)
        f.pair(QStringLiteral("True-peak limiting"), limitingText(*page.limiting), 8.5);
    f.skip(3);

    f.line(QStringLiteral("Loudness of the delivery over time"), 9, true);
    f.skip(1);
    // The box is three times as wide as it is high, and the image is stretched to fill it, so an
    // image of other proportions would come out distorted.
    f.picture(plot, area.width() / 3);
    f.skip(3);

    f.line(page.troubleMeasured ? QStringLiteral("Trouble places of the delivery, as measured")
                                : QStringLiteral("Trouble places"),
        9, true);
    // An empty list means "None." only when an analysis took place; without one the page says so
    // instead of suggesting a clean result.
    if (!page.measured)
        f.line(QStringLiteral("Not measured: delivered without an analysis of its own."), 8);
    else if (page.trouble.isEmpty())
        f.line(QStringLiteral("None."), 8);
    // Places measured on the delivery come without a pointer to the marker list, so only the count
    // of the remaining ones is printed.
    listLines(f, page.trouble, page.troubleMeasured ? QString() : QStringLiteral("in the marker list"));
    f.skip(3);
    if (page.limiting) {
        f.line(QStringLiteral("Where the true-peak limiter took more than 1 dB"), 9, true);
        if (page.limiterPlaces.isEmpty())
            f.line(QStringLiteral("Nowhere."), 8);
        listLines(f, page.limiterPlaces, QStringLiteral("in the report"));
        f.skip(3);
    }

    f.line(
        page.sources.size() == 1 ? QStringLiteral("Source file") : QStringLiteral("Source files"), 9, true);
    // Sources, like the delivered files below, are listed in full without a cap; a long list makes
    // the page scale down.
    for (const QString& source : page.sources)
        f.line(QDir::toNativeSeparators(source), 7.5, false, mm(2));
    f.skip(3);

    f.line(QStringLiteral("Delivered files, in %1").arg(QDir::toNativeSeparators(page.folder)), 9, true);
    for (const ManifestFile& file : page.delivered) {
        // A negative size means that none is known, and the byte count is then left out.
        f.line(file.name + (file.size >= 0 ? QStringLiteral("  (%1 bytes)").arg(file.size) : QString()), 7.5,
            false, mm(2));
        // An empty digest is spelled out as unreadable, so the file does not simply lack its line.
        f.line(QStringLiteral("SHA-256 ")
                + (file.sha256.isEmpty() ? QStringLiteral("could not be read") : file.sha256),
            7, false, mm(6), true);
    }
    f.skip(4);
    f.line(writtenText(page.program, page.written), 7);
    // The lower edge of the last line, in painter units, which the caller compares with the bottom
    // of the area.
    return f.y();
}

struct SummaryColumn {
    QString title;
    double width;
};

const std::vector<SummaryColumn>& summaryColumns()
{
    // Fractions of the page width that add up to 1. The order must match summaryCells, which fills
    // the columns by position.
    static const std::vector<SummaryColumn> columns {{QStringLiteral("Name"), 0.21},
        {QStringLiteral("Verdict"), 0.13}, {QStringLiteral("I"), 0.065}, {QStringLiteral("LRA"), 0.055},
        {QStringLiteral("TP"), 0.055}, {QStringLiteral("Gain"), 0.075}, {QStringLiteral("Out I"), 0.065},
        {QStringLiteral("Out TP"), 0.065}, {QStringLiteral("Delivery"), 0.28}};
    return columns;
}

QStringList summaryCells(const SummaryLine& line)
{
    // The loudness values go without units to suit the narrow columns; only the gain carries its
    // dB.
    return {line.name, line.verdict, valueText(line.I), valueText(line.LRA), valueText(line.TP),
        gainText(line.gain), valueText(line.deliveredI), valueText(line.deliveredTP), line.delivery};
}

// A job's row, and its dialogue on a line of its own under the values: too
// long for a cell of the I column.
void summaryRow(Flow& f, const SummaryLine& line, const std::vector<double>& widths)
{
    f.row(summaryCells(line), widths, 8, false);
    // Indented by the width of the first column, so it starts under the verdict and leaves the
    // name column free.
    if (!line.dialogue.isEmpty())
        f.line(QStringLiteral("Dialogue: ") + line.dialogue, 7, false, f.width() * widths.front());
}

Status savePdf(const QString& path, const QByteArray& bytes, const QString& what)
{
    // Checked before the file is opened, so a refused path is not touched.
    if (Status allowed = writableFile(path); !allowed)
        return allowed;
    QSaveFile file(path);
    // A short write counts as a failure, and since QSaveFile renames only at commit, an earlier
    // PDF at this path then survives.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Status::failure(QStringLiteral("Cannot write the %1 %2: %3")
                                   .arg(what, QDir::toNativeSeparators(path), file.errorString()));
    return success();
}

// Has to run before the page area is read and the painter starts, as both take resolution and
// layout from the writer. The margin is in millimetres.
void setUp(QPdfWriter& writer, const QString& title, QPageLayout::Orientation orientation, double margin)
{
    writer.setResolution(kDpi);
    writer.setCreator(QStringLiteral("Tonvale"));
    writer.setTitle(title);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation,
        QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter));
}

} // namespace

Status PdfCertificates::writeCertificate(const CertificatePage& page) const
{
    QByteArray bytes;
    {
        // The inner block makes the painter, writer and buffer finish and go away before the bytes
        // are saved.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        setUp(writer, QStringLiteral("Loudness certificate: ") + page.programme, QPageLayout::Portrait, 15);
        // The painter's origin lies inside the margins, so the area starts at 0,0 and has only the
        // printable size: 180 by 267 mm with margins of 15.
        const QRectF area(QPointF(0, 0), QSizeF(writer.pageLayout().paintRectPixels(kDpi).size()));
        const QImage plot = drawLoudnessPlot(plotOf(page), kPlotSize);
        QPainter p(&writer);
        // The largest size at which everything fits on the one page.
        double scale = 1.0;
        // Tries 1.0, 0.95, 0.9 and so on, laying out everything anew each time, as smaller text
        // also wraps differently. The search ends near 0.45, whatever height is still needed
        // there.
        while (scale > 0.45 && certificateFlow(p, area, page, plot, scale, false) > area.bottom())
            scale -= 0.05;
        certificateFlow(p, area, page, plot, scale, true);
        // Ending the painter completes the PDF in the buffer; it has to happen while the writer
        // still exists.
        p.end();
    }
    return savePdf(page.path, bytes, QStringLiteral("certificate"));
}

Status PdfCertificates::writeSummary(const SummaryPage& page) const
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        setUp(writer, QStringLiteral("Delivery summary"), QPageLayout::Landscape, 12);
        const QRectF area(QPointF(0, 0), QSizeF(writer.pageLayout().paintRectPixels(kDpi).size()));
        QPainter p(&writer);
        std::vector<double> widths;
        QStringList titles;
        for (const SummaryColumn& column : summaryColumns()) {
            widths.push_back(column.width);
            titles << column.title;
        }
        // Kept free at the bottom of every page for the line with date and page number.
        const double footer = mm(8);
        // Only the first page carries the title, folder and settings; the column titles are
        // repeated on each page. Used by the counting and the drawing pass, so both reserve the
        // same height.
        auto head = [&](Flow& f, bool first) {
            if (first) {
                f.line(QStringLiteral("Delivery summary"), 14, true);
                f.line(QStringLiteral("Output folder: ") + QDir::toNativeSeparators(page.folder), 8);
                f.line(QStringLiteral("Preset: %1   Template: %2   Output format: %3")
                           .arg(page.preset, page.templateName, page.format),
                    8);
                f.line(QStringLiteral("I, LRA and TP as the source measured; Out I and Out TP as delivered "
                                      "(measured where the delivery says so, else computed)."),
                    7);
                f.skip(3);
            }
            f.row(titles, widths, 8, true);
            f.skip(1);
        };
        // Pages are counted before anything is drawn, for "page k of n".
        std::vector<size_t> pageStarts {0};
        {
            Flow f(p, area, 1.0, false);
            head(f, true);
            for (size_t i = 0; i < page.lines.size(); ++i) {
                // Starts at 0, so that its y() afterwards is the height of this one row, including
                // a wrapped cell or a dialogue line.
                Flow probe(p, QRectF(0, 0, area.width(), area.height()), 1.0, false);
                summaryRow(probe, page.lines[i], widths);
                // A row moves to a new page when it would reach into the footer. The second
                // condition keeps the row that opens a page where it is, even if it is too tall;
                // otherwise a page without rows would come before it.
                if (f.y() + probe.y() > area.bottom() - footer && i > pageStarts.back()) {
                    pageStarts.push_back(i);
                    // Flow holds the painter by pointer and can therefore be assigned, which puts
                    // the cursor back at the top for the next page.
                    f = Flow(p, area, 1.0, false);
                    head(f, false);
                }
                summaryRow(f, page.lines[i], widths);
                // The drawing loop below must use the same gap, or the rows would no longer end
                // where they were counted to end.
                f.skip(0.8);
            }
        }
        // Without any lines there is still one start, so a page with the header and footer alone
        // is written.
        for (size_t k = 0; k < pageStarts.size(); ++k) {
            // The writer already has its first page once the painter is open, so a new one is
            // needed only from the second on.
            if (k > 0)
                writer.newPage();
            Flow f(p, area, 1.0, true);
            head(f, k == 0);
            // The page ends where the next one starts, the last at the end of the list: starts of
            // 0 and 30 with 45 lines give rows 0 to 29 and 30 to 44.
            const size_t end = k + 1 < pageStarts.size() ? pageStarts[k + 1] : page.lines.size();
            for (size_t i = pageStarts[k]; i < end; ++i) {
                summaryRow(f, page.lines[i], widths);
                f.skip(0.8);
            }
            // A Flow of its own, placed 3 mm below the limit for the rows, so the footer stands at
            // the same height however full the page is.
            Flow foot(p, QRectF(0, area.bottom() - footer + mm(3), area.width(), footer), 1.0, true);
            foot.line(writtenText(page.program, page.written)
                    + QStringLiteral("   Page %1 of %2").arg(k + 1).arg(pageStarts.size()),
                7);
        }
        p.end();
    }
    return savePdf(page.path, bytes, QStringLiteral("delivery summary"));
}
