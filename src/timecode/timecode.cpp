/*
 * Converts between a frame count and timecode text, seconds and sample positions. The position is
 * stored only as m_frames; fields, text, seconds and samples are computed from it on demand.
 * setRate must run first, because the conversions read the nominal rate, the real rate and the
 * mode flags it fills in. Problems are raised through fail as std::invalid_argument, and the try*
 * factories turn them into a failed Result.
 */
#include "timecode/timecode.h"

#include "timecode/framerates.h"
#include "util/numtext.h"

#include <QStringList>
#include <climits>
#include <cmath>

namespace {

// Rates with a "." in their text run at 1000/1001 of their nominal rate.
constexpr double kPulldown = 1.001;

// Nearest whole number, ties to even (the default rounding mode).
double roundEven(double v)
{
    return std::nearbyint(v);
}

// A remainder in [0, m) for m > 0.
double positiveMod(double v, double m)
{
    // fmod keeps the sign of v, so -1 with m = 2160000 gives -1 and then 2159999; a count before
    // zero thus lands at the end of the previous day.
    double r = std::fmod(v, m);
    if (r < 0)
        r += m;
    if (r >= m) // a tiny negative v rounds up to m
        r = 0;
    return r;
}

[[noreturn]] void fail(const QString& message)
{
    // The message is stored as UTF-8, which attempt reads back with fromUtf8.
    throw std::invalid_argument(message.toStdString());
}

// "30000/1001" -> "29.97", "25/1" -> "25". Two-decimal values of the NTSC
// rates map back onto the project rates so that they count at the right nominal rate.
QString rationalRate(const QString& original, const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    const auto num = parts.size() == 2 ? numtext::toNumber(parts[0]) : std::nullopt;
    const auto den = parts.size() == 2 ? numtext::toNumber(parts[1]) : std::nullopt;
    if (!num || !den || !std::isfinite(*num) || !std::isfinite(*den) || *den == 0)
        fail(QStringLiteral("Frame rate \"%1\" is not a usable rate.").arg(original));
    // Both sides of the comparison below are rounded to two decimals: 24000/1001 becomes 23.98,
    // which equals the rounded 23.976, so "23.976" is returned.
    const double value = numtext::roundTo(*num / *den, 2);
    if (!std::isfinite(value))
        fail(QStringLiteral("Frame rate \"%1\" is not a usable rate.").arg(original));
    // Drop-frame rows are skipped because setRate has already taken the "d" out of the text and
    // remembers it in m_dropFrame.
    for (const FrameRate& rate : frameRates()) {
        if (!rate.dropFrame && value == numtext::roundTo(rate.plainText().toDouble(), 2))
            return rate.plainText();
    }
    // The 1e15 bound keeps the cast within qint64.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return numtext::shortest(value);
}

bool isDigits(const QString& field)
{
    // An empty field, as in "01::02:03", must be refused here, since the loop would accept it.
    // Signs and spaces fail in the loop.
    if (field.isEmpty())
        return false;
    for (const QChar c : field) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The first four fields of a timecode text, checked to be decimal whole numbers.
QStringList splitFields(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(';'), QLatin1Char(':'));
    t.replace(QLatin1Char('.'), QLatin1Char(':'));
    QStringList fields = t.split(QLatin1Char(':'));
    if (fields.size() < 4)
        fail(
            QStringLiteral("Timecode \"%1\" is not readable: it needs four fields (hh:mm:ss:ff).").arg(text));
    // Further fields are dropped before the digit check, so "01:02:03:04:xx" reads as its first
    // four.
    fields = fields.mid(0, 4);
    for (const QString& f : fields) {
        if (!isDigits(f))
            fail(QStringLiteral("Timecode \"%1\" is not readable: \"%2\" is not a whole number.")
                     .arg(text, f));
    }
    return fields;
}

qint64 readField(const QString& text, const QString& field)
{
    bool ok = false;
    // The digits are already checked, so a failure here means that the number exceeds qint64.
    const qint64 v = field.toLongLong(&ok);
    if (!ok)
        fail(QStringLiteral("Timecode \"%1\" is not readable: \"%2\" is too large.").arg(text, field));
    return v;
}

template <typename Make> Result<Timecode> attempt(Make make)
{
    try {
        return make();
    } catch (const std::exception& e) {
        return Result<Timecode>::failure(QString::fromUtf8(e.what()));
    }
}

} // namespace

Timecode::Timecode()
    : Timecode(QStringLiteral("25"))
{
}

// The rate is kept as given beside the normalised m_framerate, because the text comparisons build
// a timecode from it and need its "d" or fraction.
Timecode::Timecode(const QString& framerate)
    : m_exactFramerate(framerate)
{
    setRate(framerate);
}

Timecode::Timecode(qint64 numerator, qint64 denominator)
    : m_exactFramerate(QStringLiteral("%1/%2").arg(numerator).arg(denominator))
{
    setRate(m_exactFramerate);
}

Timecode::Timecode(const QString& framerate, const Start& start)
    : Timecode(framerate)
{
    // Set before the branches below, since the sample branch divides by it.
    m_samrate = start.samrate;
    if (!start.timecode.isEmpty()) {
        set_timecode(start.timecode);
    } else if (start.frames) {
        assignFrames(*start.frames);
    } else if (start.seconds) {
        if (!std::isfinite(*start.seconds))
            fail(QStringLiteral("Start seconds %1 are not a number.").arg(numtext::shortest(*start.seconds)));
        assignFrames(float_to_frames(*start.seconds));
    } else if (start.samples) {
        if (m_samrate < 1)
            fail(QStringLiteral("Sample rate %1 cannot place a sample position.").arg(m_samrate));
        if (!std::isfinite(*start.samples))
            fail(QStringLiteral("Start sample %1 is not a number.").arg(numtext::shortest(*start.samples)));
        // Start samples count from 0, while sam() counts from 1. At "25" and 48000 Hz, 48000
        // samples are 1 s and so frame 25; positions between frames go to the nearest one.
        assignFrames(float_to_frames(samples_to_seconds(*start.samples)));
    }
}

void Timecode::setRate(const QString& rate)
{
    QString text = rate.trimmed();
    // The flag is taken before the "d" is removed, and the text without it is what the number
    // parser and the rate table see.
    m_dropFrame = text.contains(QLatin1Char('d'), Qt::CaseInsensitive);
    text = text.remove(QLatin1Char('d'), Qt::CaseInsensitive).trimmed();
    if (text.contains(QLatin1Char('/')))
        text = rationalRate(rate, text);

    if (text == QLatin1String("ms") || text == QLatin1String("1000")) {
        m_msFrame = true;
        m_framerate = QStringLiteral("1000");
        m_intFramerate = 1000;
        m_realRate = 1000;
        return;
    }
    const auto value = numtext::toNumber(text);
    if (!value || !std::isfinite(*value))
        fail(QStringLiteral("Frame rate \"%1\" is not a supported rate.").arg(rate));
    if (*value < 1)
        fail(QStringLiteral("Frame rate \"%1\" is below 1 frame per second.").arg(rate));
    // Checked before the cast to int below, which could not hold a larger value.
    if (*value >= static_cast<double>(INT_MAX))
        fail(QStringLiteral("Frame rate \"%1\" is too high.").arg(rate));
    m_framerate = text;
    m_realRate = *value;
    // Truncation alone would count "29.97" at 29, so the table supplies 30. A rate outside the
    // table keeps the truncated value: "12.5" counts 12 frames per second.
    m_intFramerate = static_cast<int>(std::trunc(*value));
    if (const FrameRate* known = findFrameRate(text))
        m_intFramerate = known->nominal;
}

Timecode Timecode::fromText(const QString& rate, const QString& text, int samrate)
{
    Start s;
    // An empty text does not fail: the constructor finds no start value and the count stays 0.
    s.timecode = text;
    s.samrate = samrate;
    return Timecode(rate, s);
}

Timecode Timecode::fromSeconds(const QString& rate, double seconds, int samrate)
{
    Start s;
    s.seconds = seconds;
    s.samrate = samrate;
    return Timecode(rate, s);
}

Timecode Timecode::fromFrames(const QString& rate, double frames, int samrate)
{
    Start s;
    s.frames = frames;
    s.samrate = samrate;
    return Timecode(rate, s);
}

Timecode Timecode::fromSamples(const QString& rate, double samples, int samrate)
{
    Start s;
    s.samples = samples;
    s.samrate = samrate;
    return Timecode(rate, s);
}

Result<Timecode> Timecode::tryText(const QString& rate, const QString& text, int samrate)
{
    return attempt([&] { return fromText(rate, text, samrate); });
}

Result<Timecode> Timecode::trySeconds(const QString& rate, double seconds, int samrate)
{
    return attempt([&] { return fromSeconds(rate, seconds, samrate); });
}

Result<Timecode> Timecode::trySamples(const QString& rate, double samples, int samrate)
{
    return attempt([&] { return fromSamples(rate, samples, samrate); });
}

Timecode::Fields Timecode::parse_timecode(const QString& text)
{
    // Fields are not held to clock ranges, so "00:75:00:00" is accepted and tc_to_frames counts
    // its 75 minutes.
    const QStringList f = splitFields(text);
    Fields out;
    out.hrs = readField(text, f[0]);
    out.mins = readField(text, f[1]);
    out.secs = readField(text, f[2]);
    out.frs = static_cast<double>(readField(text, f[3]));
    return out;
}

bool Timecode::pulldown() const
{
    // Decided on the normalised text for every conversion, so that a rational
    // rate such as 30000/1001 converts seconds both ways alike.
    return m_framerate.contains(QLatin1Char('.'));
}

int Timecode::dropCount() const
{
    // The factor is about 1/15: 29.97 gives 1.998 and so 2 dropped numbers a minute, 59.94 gives
    // 3.996 and so 4.
    return m_dropFrame ? static_cast<int>(roundEven(m_realRate * 0.066666)) : 0;
}

double Timecode::tc_to_frames(const QString& text)
{
    const Fields f = parse_timecode(text);
    const double n = m_intFramerate;
    const double d = dropCount();
    const double totalMinutes = 60.0 * static_cast<double>(f.hrs) + static_cast<double>(f.mins);
    double frs = f.frs;
    // One point switches this object to fraction mode, which stays on and changes how later
    // results are shown. At "25", "00:00:01.48" gives 0.48 * 25 = 12 frames after the full second.
    // Millisecond rates are left out because their last field is a plain count.
    if (!m_msFrame && text.count(QLatin1Char('.')) == 1) {
        // The frame field holds the decimals of a second: "01.48" is 0.48 s.
        m_fractionFrame = true;
        const auto part = numtext::toNumber(QStringLiteral("0.") + splitFields(text)[3]);
        frs = roundEven(part.value_or(0) * m_realRate);
    }
    // Numbers are dropped in each minute except every tenth. At "29.97d", "00:01:00;02" is 1800 +
    // 2 - 2 * 1 = 1800, and "00:10:00;00" is 18000 - 2 * 9 = 17982.
    return static_cast<double>(f.hrs) * 3600 * n + static_cast<double>(f.mins) * 60 * n
        + static_cast<double>(f.secs) * n + frs - d * (totalMinutes - std::floor(totalMinutes / 10));
}

Timecode::Fields Timecode::frames_to_tc(double frames) const
{
    if (!std::isfinite(frames))
        fail(QStringLiteral("Frame count %1 is not a number.").arg(numtext::shortest(frames)));
    const double n0 = m_intFramerate;
    const double d = dropCount();
    const double perDay = roundEven(m_realRate * 3600) * 24;
    const double perTen = roundEven(m_realRate * 600);
    const double perMinute = roundEven(m_realRate) * 60 - d;

    // The day wraps at the real rate's length while the fields count at the
    // nominal rate, so "29.97" ends its day at 23:58:33:17.
    double n = positiveMod(frames, perDay);
    // Puts the dropped numbers back so that the plain division below yields the right fields. At
    // "29.97d", frame 1800 becomes 1802, which is 00:01:00;02, and frame 17982 becomes 18000,
    // which is 00:10:00;00.
    if (d > 0) {
        const double tens = std::floor(n / perTen);
        const double rest = std::fmod(n, perTen);
        n += 9 * d * tens;
        // The first minute of each ten drops nothing. Without this test a rest of 0 would give
        // floor(-2 / 1798) = -1 and move the count back by two.
        if (rest > d)
            n += d * std::floor((rest - d) / perMinute);
    }
    Fields out;
    out.frs = std::fmod(n, n0);
    // In fraction mode frame 12 at "25" becomes 0.48 of a second, the form that tc_to_string adds
    // to the seconds.
    if (m_fractionFrame)
        out.frs = numtext::roundTo(out.frs / n0, 3);
    const double totalSecs = std::floor(n / n0);
    out.secs = static_cast<qint64>(std::fmod(totalSecs, 60));
    out.mins = static_cast<qint64>(std::fmod(std::floor(totalSecs / 60), 60));
    out.hrs = static_cast<qint64>(std::floor(totalSecs / 3600));
    return out;
}

QString Timecode::tc_to_string(const Fields& f) const
{
    // The bound keeps the cast to long long below in range.
    if (!std::isfinite(f.frs) || std::fabs(f.frs) > 1e15)
        fail(QStringLiteral("Frame field %1 cannot be shown.").arg(numtext::shortest(f.frs)));
    const QString hm
        = QString::asprintf("%02lld:%02lld:", static_cast<long long>(f.hrs), static_cast<long long>(f.mins));
    if (m_fractionFrame) {
        const double secs = numtext::roundTo(static_cast<double>(f.secs) + f.frs, 3);
        // Padding to six characters gives the seconds two digits: 1.48 is shown as "01.480".
        return hm + QString::number(secs, 'f', 3).rightJustified(6, QLatin1Char('0'));
    }
    // A fractional count (after a division) shows its whole frame.
    const auto frame = static_cast<long long>(std::trunc(f.frs));
    const QString frameText
        = m_msFrame ? QString::asprintf("%03lld", frame) : QString::asprintf("%02lld", frame);
    return hm + QString::asprintf("%02lld", static_cast<long long>(f.secs)) + frame_delimiter() + frameText;
}

double Timecode::float_to_frames(double seconds) const
{
    // At "29.97", 1.001 s is divided down to 1 and gives 30 frames. secs() multiplies by the same
    // factor, so the two must change together.
    const double s = pulldown() ? seconds / kPulldown : seconds;
    return roundEven(s * m_intFramerate);
}

double Timecode::samples_to_seconds(double samples) const
{
    return samples / static_cast<double>(m_samrate);
}

void Timecode::assignFrames(double frames)
{
    // The count is changed only after this check, so a failed operation leaves the old position.
    // Negative and fractional counts are accepted.
    if (!std::isfinite(frames))
        fail(QStringLiteral("Frame count %1 is not a number.").arg(numtext::shortest(frames)));
    m_frames = frames;
}

void Timecode::set_timecode(const QString& text)
{
    assignFrames(tc_to_frames(text));
}

void Timecode::set_fractional(bool on)
{
    // The count itself is untouched; only the fields and text derived from it change.
    m_fractionFrame = on;
}

void Timecode::add_frames(double n)
{
    assignFrames(m_frames + n);
}

void Timecode::sub_frames(double n)
{
    assignFrames(m_frames - n);
}

void Timecode::mult_frames(double n)
{
    assignFrames(m_frames * n);
}

void Timecode::div_frames(double n)
{
    // Tested first so that the message names the division instead of an infinite frame count.
    if (n == 0)
        fail(QStringLiteral("A timecode cannot be divided by zero."));
    assignFrames(m_frames / n);
}

Timecode& Timecode::next()
{
    add_frames(1);
    return *this;
}

Timecode& Timecode::back()
{
    sub_frames(1);
    return *this;
}

QString Timecode::toString() const
{
    return tc_to_string(frames_to_tc(m_frames));
}

QString Timecode::frame_delimiter() const
{
    // Drop-frame is tested first and so wins over the other modes. Text in fraction mode does not
    // pass here, as tc_to_string writes its own point.
    if (m_dropFrame)
        return QStringLiteral(";");
    if (m_msFrame || m_fractionFrame)
        return QStringLiteral(".");
    return QStringLiteral(":");
}

qint64 Timecode::hrs() const
{
    // Like the other field getters, this value has wrapped at the day, whereas frames(), secs()
    // and sam() keep running past it.
    return frames_to_tc(m_frames).hrs;
}

qint64 Timecode::mins() const
{
    return frames_to_tc(m_frames).mins;
}

double Timecode::frs() const
{
    return frames_to_tc(m_frames).frs;
}

double Timecode::secs() const
{
    return m_frames / m_intFramerate * (pulldown() ? kPulldown : 1.0);
}

qint64 Timecode::sam() const
{
    // This order of operations is what earlier deliveries were stamped with.
    double v = m_frames / m_intFramerate;
    // Milliseconds come first, then samples: 30 frames at "29.97" and 48000 Hz give 1001, then
    // 48048, and 48049 after the added 1.
    v *= pulldown() ? 1001.0 : 1000.0;
    v *= static_cast<double>(m_samrate) / 1000.0;
    v += 1;
    v = std::trunc(v);
    // Converting a double outside the qint64 range is undefined, so the result is capped just
    // below that limit.
    if (v >= 9.2e18)
        return LLONG_MAX;
    if (v <= -9.2e18)
        return LLONG_MIN;
    return static_cast<qint64>(v);
}
