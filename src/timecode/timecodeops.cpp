// Arithmetic and comparisons of Timecode.
#include "timecode/timecode.h"

#include <stdexcept>

namespace {

// Text read at a rate, drop-frame included; nullopt when it is not a timecode.
std::optional<double> framesOfText(const QString& rate, const QString& text)
{
    try {
        // A temporary does the reading because tc_to_frames can switch on fraction mode, which
        // must not reach the timecode being compared.
        Timecode at(rate);
        return at.tc_to_frames(text);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

} // namespace

Timecode Timecode::fresh(double frames) const
{
    // A result is a new timecode at this rate: default sample rate, no fraction mode.
    Timecode out(*this);
    // The copy carries the rate and its flags over without parsing them again; only the members
    // set here differ from the source.
    out.m_samrate = 48000;
    out.m_fractionFrame = false;
    out.assignFrames(frames);
    return out;
}

Timecode Timecode::operator+(const Timecode& other) const
{
    // Counts are added without converting rates: 25 frames at "25" plus 30 frames at "30" give 55
    // frames at "25".
    return fresh(m_frames + other.m_frames);
}

Timecode Timecode::operator+(double frames) const
{
    return fresh(m_frames + frames);
}

Timecode Timecode::operator-(const Timecode& other) const
{
    return fresh(m_frames - other.m_frames);
}

Timecode Timecode::operator-(double frames) const
{
    return fresh(m_frames - frames);
}

Timecode Timecode::operator*(const Timecode& other) const
{
    return fresh(m_frames * other.m_frames);
}

Timecode Timecode::operator*(double factor) const
{
    return fresh(m_frames * factor);
}

Timecode Timecode::operator/(const Timecode& other) const
{
    // Passing the count on applies the zero test there, so a timecode at frame 0 is refused as
    // divisor.
    return *this / other.m_frames;
}

Timecode Timecode::operator/(double divisor) const
{
    if (divisor == 0)
        throw std::invalid_argument("A timecode cannot be divided by zero.");
    return fresh(m_frames / divisor);
}

Timecode Timecode::combine(Arith op, const QVariant& operand) const
{
    double value = 0;
    const int type = operand.userType();
    // The id of Timecode is assigned at run time, so it cannot be a case label in the switch
    // below.
    if (type == qMetaTypeId<Timecode>()) {
        value = operand.value<Timecode>().m_frames;
    } else {
        // The type is matched rather than tried for conversion, so a text such as "5" or a bool is
        // refused although QVariant could turn it into a number.
        switch (type) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Float:
        case QMetaType::Double:
            value = operand.toDouble();
            break;
        default: {
            // An invalid QVariant has no type name, hence the fallback.
            const char* name = operand.typeName();
            throw TimecodeError(QStringLiteral("Type %1 not supported for arithmetic.")
                                    .arg(QString::fromLatin1(name ? name : "invalid"))
                                    .toStdString());
        }
        }
    }
    switch (op) {
    case Arith::Add:
        return *this + value;
    case Arith::Sub:
        return *this - value;
    case Arith::Mult:
        return *this * value;
    case Arith::Div:
        // A zero operand throws std::invalid_argument here, not TimecodeError.
        return *this / value;
    }
    return *this + value;
}

bool Timecode::operator==(const Timecode& other) const
{
    // m_framerate carries no "d", so "29.97" and "29.97d" at the same count are equal, as are
    // "30000/1001" and "29.97".
    return m_framerate == other.m_framerate && m_frames == other.m_frames;
}

bool Timecode::operator>=(const Timecode& other) const
{
    // Different rates make >=, <= and == all false, so a false result does not mean that this
    // timecode is the earlier one.
    return m_framerate == other.m_framerate && m_frames >= other.m_frames;
}

bool Timecode::operator<=(const Timecode& other) const
{
    return m_framerate == other.m_framerate && m_frames <= other.m_frames;
}

bool Timecode::operator==(const QString& text) const
{
    // The exact rate keeps the drop-frame mark: "00:01:00;02" is 1800 at "29.97d" but 1802 at
    // "29.97".
    const auto other = framesOfText(m_exactFramerate, text);
    return other && m_frames == *other;
}

bool Timecode::operator>=(const QString& text) const
{
    const auto other = framesOfText(m_exactFramerate, text);
    return other && m_frames >= *other;
}

bool Timecode::operator<=(const QString& text) const
{
    const auto other = framesOfText(m_exactFramerate, text);
    return other && m_frames <= *other;
}

bool Timecode::operator==(double frames) const
{
    // The comparison is exact and ignores the rate; a count of 2.5 does not equal 2, although both
    // show frame 2.
    return m_frames == frames;
}

bool Timecode::operator>=(double frames) const
{
    return m_frames >= frames;
}

bool Timecode::operator<=(double frames) const
{
    return m_frames <= frames;
}
