/*
 * Turns one measured entry into a finished PNG. The entry and the settings are first resolved into
 * a PlotInput, from which plotScale derives the time and level ranges before anything is painted.
 * Painting then runs strictly from back to front, since later layers cover earlier ones: grid,
 * labels, shaded areas, level lines, curves, trouble bars, and at last the title and legend
 * outside the clip. Every position goes through the same PlotScale, which keeps labels, lines and
 * curves aligned. Saving checks the target path before it draws.
 */
#include "plot/loudnessplot.h"

#include "measure/workingrate.h"
#include "settings/prefs.h"
#include "settings/presetsummary.h"
#include "timecode/timecode.h"
#include "util/numtext.h"
#include "util/writeguard.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Margins in pixels around the plotting area: level labels left, title and legend above, time
// labels below. At 1200 x 400 they leave an area of 1134 x 336.
constexpr double kLeft = 52, kRight = 14, kTop = 30, kBottom = 34;

// An empty result makes the drawing code leave out the matching line or band together with its
// text or legend entry.
std::optional<double> limitOf(const Json& preset, const char* key)
{
    const auto value = presetNumber(preset, key);
    return value ? limitOrNone(*value) : std::nullopt;
}

// Text that is not a number counts as 0 and a negative value is raised to 0, so a plain test for >
// 0 later decides whether a skip is shaded.
double skipOf(const Prefs& prefs, const char* field)
{
    return std::max(0.0, numtext::toNumber(prefs.text(QString::fromLatin1(field))).value_or(0.0));
}

// The right edge is the later of the file's length and the last point, which takes the points to
// be in time order. The fallback of 1 second keeps the divisor in PlotScale::x above zero.
double lastTime(const PlotInput& in)
{
    double t = in.length;
    if (in.series && !in.series->points.empty())
        t = std::max(t, static_cast<double>(in.series->points.back().t));
    return t > 0 ? t : 1;
}

// The lines the picture must show, so the level range holds them all.
std::vector<double> fixedLevels(const PlotInput& in)
{
    // The target is always in the list, so the searches for its highest and lowest value in
    // plotScale never meet an empty vector.
    std::vector<double> levels {in.target};
    if (in.diff) {
        levels.push_back(in.target + *in.diff);
        levels.push_back(in.target - *in.diff);
    }
    // The M and S limits are distances above I, so without an integrated loudness they have no
    // place on the level axis.
    if (in.I) {
        levels.push_back(*in.I);
        if (in.mLimit)
            levels.push_back(*in.I + *in.mLimit);
        if (in.sLimit)
            levels.push_back(*in.I + *in.sLimit);
    }
    return levels;
}

// The start as a frame count at the working rate; nullopt when the rate does not read.
std::optional<Timecode> startTimecode(const PlotInput& in)
{
    // Frame zero serves twice: it tests whether the rate reads, and it stands in for a start that
    // does not.
    const auto zero = Timecode::trySeconds(in.rate, 0);
    if (!zero)
        return std::nullopt;
    // The start is either a sample count or timecode text. A negative count, such as the default
    // -1, is taken as 0, and a missing sample rate as 48000.
    if (const auto* samples = std::get_if<qint64>(&in.start)) {
        const auto start = Timecode::trySamples(
            in.rate, static_cast<double>(std::max<qint64>(*samples, 0)), in.samrate > 0 ? in.samrate : 48000);
        return start ? *start : *zero;
    }
    const auto start = Timecode::tryText(in.rate, std::get<QString>(in.start));
    return start ? *start : *zero;
}

QString timeLabel(const std::optional<Timecode>& start, const QString& rate, double t)
{
    // The elapsed time is turned into frames and added to the start's count, so the axis shows the
    // file's own timecode. If either conversion fails, the label is plain seconds.
    if (start) {
        if (const auto at = Timecode::trySeconds(rate, t))
            return (*start + at->frames()).toString();
    }
    return numtext::shortest(t) + QStringLiteral(" s");
}

// Picks the finest step that cuts the span into no more intervals than there is room for. With 600
// s and room for 10.4 labels, most is 10 and the step 60. Past the table it goes to whole hours:
// 200000 s in 10 intervals is 5.6 h each, rounded up to 6 h.
double tickStep(double span, double room)
{
    static constexpr std::array<double, 16> steps {
        0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
    const double most = std::max(1.0, std::floor(room));
    for (const double step : steps) {
        if (span / step <= most)
            return step;
    }
    return std::ceil(span / most / 3600) * 3600;
}

// One curve, thinned to the lowest and highest level of each pixel column so a
// two-hour file draws as fast as a short one; a row without a level breaks it.
void drawCurve(QPainter& p, const PlotScale& s, const LoudnessSeries& series, bool momentary, QRgb color)
{
    p.setPen(QPen(QColor::fromRgb(color), momentary ? 1.0 : 1.5));
    QPolygonF line;
    // A polyline needs two points, so a level standing alone between two breaks is drawn as a dot
    // instead of vanishing.
    auto flush = [&] {
        if (line.size() == 1)
            p.drawPoint(line.front());
        else if (line.size() > 1)
            p.drawPolyline(line);
        line.clear();
    };
    // A negative column means that none is open. Times from 0 on land at 52.5 or further right, so
    // no real column is mistaken for it.
    double column = -1;
    double low = 0, high = 0;
    // y grows downwards, so low holds the loudest level of the column and high the quietest. Both
    // points share one x and give a vertical stroke; a column with a single level adds one point.
    auto emitColumn = [&] {
        if (column < 0)
            return;
        line << QPointF(column, low);
        if (high != low)
            line << QPointF(column, high);
    };
    for (const LoudnessPoint& point : series.points) {
        // Below the picture is no level to show: ebur128 prints about -120 until
        // its window has filled.
        const auto level = LoudnessSeries::level(momentary ? point.M : point.S);
        if (!level || *level < s.l0) {
            // The open column has to enter the line before the flush, or the last levels before
            // the gap would be lost. Resetting column keeps the next level from joining it.
            emitColumn();
            column = -1;
            flush();
            continue;
        }
        const double x = std::floor(s.x(point.t)) + 0.5;
        // On pixel centres: a steady level stays one crisp row, not two faint ones.
        const double y = std::floor(s.y(std::min(*level, s.l1))) + 0.5;
        // Comparing doubles exactly works here because both are a whole pixel plus 0.5.
        if (x != column) {
            emitColumn();
            column = x;
            low = high = y;
        } else {
            low = std::min(low, y);
            high = std::max(high, y);
        }
    }
    // A column is stored only when the next one begins, so the last one is still pending here.
    emitColumn();
    flush();
}

QString markLetter(TroubleKind kind)
{
    switch (kind) {
    case TroubleKind::Momentary:
        return QStringLiteral("M");
    case TroubleKind::ShortTerm:
        return QStringLiteral("S");
    case TroubleKind::TruePeak:
        return QStringLiteral("TP");
    case TroubleKind::Clipping:
        return QStringLiteral("Clip");
    case TroubleKind::Silence:
        return QStringLiteral("Sil");
    }
    return {};
}

} // namespace

// Only the address of series is kept, so the series must outlive the returned PlotInput.
PlotInput plotInput(const ClipInfo& clip, const LoudnessSeries& series, const Prefs& prefs)
{
    const Json& preset = prefs.get(QStringLiteral("presetDict"));
    PlotInput in;
    in.title = clip.displayName();
    in.series = &series;
    in.length = clip.length;
    in.skipStart = skipOf(prefs, "skipstart");
    in.skipEnd = skipOf(prefs, "skipend");
    in.I = clip.I;
    in.target = presetTarget(preset);
    in.diff = limitOf(preset, "DIFF");
    in.mLimit = limitOf(preset, "M");
    in.sLimit = limitOf(preset, "S");
    in.rate = workingRate(clip, prefs);
    in.start = clip.tc;
    in.samrate = clip.samrate;
    in.dialogue = clip.dialogueMoments;
    return in;
}

// Linear and not clamped: times outside t0 to t1 land outside the area, and the painter's clip
// cuts them. With 600 s across 1134 pixels, 300 s lies at 52 + 567 = 619.
double PlotScale::x(double t) const
{
    return area.left() + (t - t0) / (t1 - t0) * area.width();
}

// Counted up from the bottom edge, since y grows downwards. With -45 to -10 on 336 pixels one LU
// is 9.6 pixels, so -23 lies at 366 - 22 * 9.6 = 154.8.
double PlotScale::y(double lufs) const
{
    return area.bottom() - (lufs - l0) / (l1 - l0) * area.height();
}

PlotScale plotScale(const PlotInput& in, QSize size)
{
    PlotScale s;
    s.area = QRectF(kLeft, kTop, std::max(1.0, size.width() - kLeft - kRight),
        std::max(1.0, size.height() - kTop - kBottom));
    s.t0 = 0;
    s.t1 = lastTime(in);

    // From 2 LU above the loudest line or level down to 2 below the quietest
    // short-term level, on 5 LU steps, never below ebur128's -70 gate.
    const std::vector<double> levels = fixedLevels(in);
    double top = *std::max_element(levels.begin(), levels.end());
    // The bottom starts 15 LU under the lowest line, which leaves space there even without a
    // series. Momentary levels can only raise the top; short-term levels can move either end.
    double bottom = *std::min_element(levels.begin(), levels.end()) - 15;
    if (in.series) {
        for (const LoudnessPoint& point : in.series->points) {
            if (const auto m = LoudnessSeries::level(point.M))
                top = std::max(top, *m);
            // Below ebur128's -70 gate lie only the filling window and silence.
            if (const auto st = LoudnessSeries::level(point.S); st && *st >= -70) {
                top = std::max(top, *st);
                bottom = std::min(bottom, *st);
            }
        }
    }
    // With lines from -24 to -22 and a loudest moment of -14, the top is -12 rounded up to -10,
    // and the bottom -39 - 2 = -41 rounded down to -45.
    s.l1 = std::ceil((top + 2) / 5) * 5;
    s.l0 = std::max(-70.0, std::floor((bottom - 2) / 5) * 5);
    // At least 20 LU are shown, which also keeps the divisor in PlotScale::y well above zero.
    s.l0 = std::min(s.l0, s.l1 - 20);
    return s;
}

QImage drawLoudnessPlot(const PlotInput& in, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(plotcolor::background));
    const PlotScale s = plotScale(in, size);
    QPainter p(&image);
    QFont font = p.font();
    // Sized in pixels, not points, because the text boxes below have fixed pixel heights.
    font.setPixelSize(11);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const QRectF& a = s.area;
    p.fillRect(a, QColor::fromRgb(plotcolor::area));

    // Grid and axes.
    // As fine as the height leaves room for a label every 16 pixels.
    double levelStep = 5;
    // A range of 60 LU on 100 pixels needs 192 at step 5 but 96 at step 10, so 10 is taken. If
    // none fits, 40 remains.
    for (const double step : {5.0, 10.0, 20.0, 40.0}) {
        levelStep = step;
        if ((s.l1 - s.l0) / step * 16 <= a.height())
            break;
    }
    // The room is counted in full timecode labels with 24 pixels of air between them, measured in
    // the font that draws them.
    const double timeStep
        = tickStep(s.t1 - s.t0, a.width() / (metrics.horizontalAdvance(QStringLiteral("00:00:00:00")) + 24));
    const std::optional<Timecode> start = startTimecode(in);
    p.setPen(QColor::fromRgb(plotcolor::grid));
    // Starts at the first multiple of the step inside the range: from -45 with step 10 that is
    // -40. The half pixel puts each line on a pixel row. The label loop below must keep the same
    // bounds and step.
    for (double l = std::ceil(s.l0 / levelStep) * levelStep; l <= s.l1; l += levelStep)
        p.drawLine(QPointF(a.left(), std::round(s.y(l)) + 0.5), QPointF(a.right(), std::round(s.y(l)) + 0.5));
    // The small allowance keeps a tick that falls on the right edge when repeated adding has
    // drifted slightly past it.
    for (double t = 0; t <= s.t1 + 1e-9; t += timeStep)
        p.drawLine(QPointF(std::round(s.x(t)) + 0.5, a.top()), QPointF(std::round(s.x(t)) + 0.5, a.bottom()));
    p.setPen(QColor::fromRgb(plotcolor::text));
    for (double l = std::ceil(s.l0 / levelStep) * levelStep; l <= s.l1; l += levelStep) {
        p.drawText(QRectF(0, s.y(l) - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
            QString::number(static_cast<int>(l)));
    }
    for (double t = 0; t <= s.t1 + 1e-9; t += timeStep) {
        const QString label = timeLabel(start, in.rate, t);
        const double w = metrics.horizontalAdvance(label) + 4;
        // Centred under its tick, but pushed inwards where it would run over the picture's edge.
        const double left = std::clamp(s.x(t) - w / 2, 0.0, size.width() - w);
        p.drawText(QRectF(left, a.bottom() + 4, w, 16), Qt::AlignCenter, label);
    }
    p.drawText(QRectF(4, 4, kLeft, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("LUFS"));

    // From here on, shading, lines and curves that reach past the ranges are cut at the area's
    // edge instead of running into the labels.
    p.setClipRect(a);
    // The dialogue's moments, the tolerance band over them, then the excluded start and end.
    for (const auto& [from, to] : in.dialogue)
        p.fillRect(QRectF(QPointF(s.x(from), a.top()), QPointF(s.x(to), a.bottom())),
            QColor::fromRgb(plotcolor::dialogue));
    if (in.diff) {
        const double upper = s.y(in.target + *in.diff);
        const double lower = s.y(in.target - *in.diff);
        p.fillRect(QRectF(a.left(), upper, a.width(), lower - upper), QColor::fromRgb(plotcolor::band));
    }
    if (in.skipStart > 0)
        p.fillRect(QRectF(QPointF(a.left(), a.top()), QPointF(s.x(in.skipStart), a.bottom())),
            QColor::fromRgb(plotcolor::excluded));
    // The end skip is measured back from the file's length, so it needs a known one. A skip longer
    // than the file shades from 0.
    if (in.skipEnd > 0 && in.length > 0)
        p.fillRect(QRectF(QPointF(s.x(std::max(0.0, in.length - in.skipEnd)), a.top()),
                       QPointF(a.right(), a.bottom())),
            QColor::fromRgb(plotcolor::excluded));

    auto level = [&](double lufs, QRgb color, Qt::PenStyle style) {
        QPen pen(QColor::fromRgb(color), 1, style);
        p.setPen(pen);
        const double y = std::round(s.y(lufs)) + 0.5;
        p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
    };
    level(in.target, plotcolor::target, Qt::SolidLine);
    if (in.I && in.mLimit)
        level(*in.I + *in.mLimit, plotcolor::mLimit, Qt::DashLine);
    if (in.I && in.sLimit)
        level(*in.I + *in.sLimit, plotcolor::sLimit, Qt::DashLine);

    if (in.series) {
        // Smoothing is on for the curves alone; bars and lines lie on whole pixels and stay sharp
        // without it.
        p.setRenderHint(QPainter::Antialiasing, true);
        drawCurve(p, s, *in.series, true, plotcolor::momentary);
        drawCurve(p, s, *in.series, false, plotcolor::shortTerm);
        p.setRenderHint(QPainter::Antialiasing, false);

        // The marker list's places: a bar over the whole height, its kind on top.
        p.setPen(QColor::fromRgb(plotcolor::marker));
        double lastLabel = -1e9;
        for (const TroubleMark& mark : in.series->marks) {
            const double x = std::floor(s.x(mark.time));
            p.fillRect(QRectF(x - 1, a.top(), 3, a.height()), QColor::fromRgb(plotcolor::marker));
            // Every mark gets its bar, but a letter only when it stands more than 30 pixels right
            // of the last lettered one, so crowded marks do not overprint.
            if (x - lastLabel > 30) {
                p.drawText(QRectF(x + 3, a.top() + 2, 40, 14), Qt::AlignLeft | Qt::AlignVCenter,
                    markLetter(mark.kind));
                lastLabel = x;
            }
        }
    }
    // The title and legend lie above the area, where the clip would swallow them.
    p.setClipping(false);

    // Title and legend on the top line.
    p.setPen(QColor::fromRgb(plotcolor::text));
    QString title = in.title;
    if (in.I)
        title += QStringLiteral("   I ") + numtext::rounded(*in.I, 1) + QStringLiteral(" LUFS");
    title += QStringLiteral("   target ") + numtext::shortest(in.target);
    if (in.diff)
        title += QStringLiteral(" \u00b1 ") + numtext::shortest(*in.diff);
    p.drawText(QRectF(kLeft, 6, a.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, title);

    struct Key {
        QString name;
        QRgb color;
    };
    std::vector<Key> keys {{QStringLiteral("Momentary"), plotcolor::momentary},
        {QStringLiteral("Short-term"), plotcolor::shortTerm}};
    // Limits, dialogue and exclusions are listed under the conditions that draw them; the curves
    // and trouble marks are always listed.
    if (in.I && in.mLimit)
        keys.push_back({QStringLiteral("M limit"), plotcolor::mLimit});
    if (in.I && in.sLimit)
        keys.push_back({QStringLiteral("S limit"), plotcolor::sLimit});
    keys.push_back({QStringLiteral("Trouble"), plotcolor::marker});
    if (!in.dialogue.empty())
        keys.push_back({QStringLiteral("Dialogue"), plotcolor::dialogue});
    if (in.skipStart > 0 || in.skipEnd > 0)
        keys.push_back({QStringLiteral("Excluded"), plotcolor::excluded});
    // Laid out from the right edge leftwards, so the list is walked backwards to read in its own
    // order. Each entry takes its name's width, 14 pixels for the swatch and 12 as a gap.
    double x = a.right();
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        const double w = metrics.horizontalAdvance(key->name);
        x -= w;
        p.drawText(QRectF(x, 6, w + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, key->name);
        x -= 14;
        p.fillRect(QRectF(x, 12, 10, 6), QColor::fromRgb(key->color));
        x -= 12;
    }
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}

Status savePlotPng(const PlotInput& input, const QString& path, QSize size)
{
    if (Status allowed = writableFile(path); !allowed)
        return allowed;
    const QImage image = drawLoudnessPlot(input, size);
    // Written aside and renamed: a failed write never leaves half a picture.
    QSaveFile file(path);
    // The order matters: commit runs only after the whole image was encoded, and without it
    // QSaveFile drops its temporary file and leaves an existing picture untouched.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        return Status::failure(QStringLiteral("Cannot write the loudness plot %1: %2")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return success();
}

// Each forbidden or control character becomes one underscore: "Reel 1/2: mix" gives "Reel 1_2_
// mix.png". Names that are empty or mean a folder become "job.png". plotFiles cuts the last four
// characters off again, so the ending must keep that length.
QString plotFileName(const QString& jobName)
{
    QString name = jobName;
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("job");
    return name + QStringLiteral(".png");
}
