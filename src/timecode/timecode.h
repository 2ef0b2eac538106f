#pragma once

#include "util/result.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

// Raised by arithmetic with an operand that is neither a Timecode nor a number.
class TimecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A frame count at a frame rate ("25", "29.97d", "30000/1001", "ms"), convertible
// to and from timecode text, elapsed seconds and sample positions.
// Construction throws std::invalid_argument for an unreadable rate or text; the
// try* factories return the reason instead, for data that comes from outside.
class Timecode {
public:
    Timecode(); // frame 0 at "25"; for containers and QVariant
    explicit Timecode(const QString& framerate);
    Timecode(qint64 numerator, qint64 denominator);

    // The constructor's precedence: text (if non-empty), frames, seconds, samples, else 0.
    struct Start {
        QString timecode;
        std::optional<double> seconds;
        std::optional<double> frames;
        std::optional<double> samples;
        int samrate = 48000;
    };
    Timecode(const QString& framerate, const Start& start);

    static Timecode fromText(const QString& rate, const QString& text, int samrate = 48000);
    static Timecode fromSeconds(const QString& rate, double seconds, int samrate = 48000);
    static Timecode fromFrames(const QString& rate, double frames, int samrate = 48000);
    static Timecode fromSamples(const QString& rate, double samples, int samrate = 48000);
    static Result<Timecode> tryText(const QString& rate, const QString& text, int samrate = 48000);
    static Result<Timecode> trySeconds(const QString& rate, double seconds, int samrate = 48000);
    static Result<Timecode> trySamples(const QString& rate, double samples, int samrate = 48000);

    // Four whole numbers h, m, s, f; throws std::invalid_argument on bad text.
    struct Fields {
        qint64 hrs = 0;
        qint64 mins = 0;
        qint64 secs = 0;
        double frs = 0; // a fraction of a second in fraction mode
    };
    static Fields parse_timecode(const QString& text);

    double tc_to_frames(const QString& text);
    Fields frames_to_tc(double frames) const;
    QString tc_to_string(const Fields& f) const;
    double float_to_frames(double seconds) const;
    double samples_to_seconds(double samples) const;
    void set_timecode(const QString& text);
    void set_fractional(bool on);
    void add_frames(double n);
    void sub_frames(double n);
    void mult_frames(double n);
    void div_frames(double n);
    Timecode& next();
    Timecode& back();

    QString toString() const; // the text form
    double frames() const { return m_frames; }
    double frame_number() const { return m_frames; }
    QString framerate() const { return m_framerate; }
    QString exactFramerate() const { return m_exactFramerate; }
    int intFramerate() const { return m_intFramerate; }
    bool dropFrame() const { return m_dropFrame; }
    bool msFrame() const { return m_msFrame; }
    bool fractionFrame() const { return m_fractionFrame; }
    int samrate() const { return m_samrate; }
    void setSamrate(int rate) { m_samrate = rate; }
    QString frame_delimiter() const;
    qint64 hrs() const;
    qint64 mins() const;
    double frs() const;
    double secs() const; // elapsed seconds
    qint64 sam() const; // sample position, one more than the elapsed sample count

    Timecode operator+(const Timecode& other) const;
    Timecode operator+(double frames) const;
    Timecode operator-(const Timecode& other) const;
    Timecode operator-(double frames) const;
    Timecode operator*(const Timecode& other) const;
    Timecode operator*(double factor) const;
    Timecode operator/(const Timecode& other) const;
    Timecode operator/(double divisor) const;

    // The operators above for an operand of any type: a Timecode or a number is
    // combined, anything else raises TimecodeError and changes nothing.
    enum class Arith { Add, Sub, Mult, Div };
    Timecode combine(Arith op, const QVariant& operand) const;

    // Texts are read at this timecode's own rate; unreadable text compares false.
    bool operator==(const Timecode& other) const;
    bool operator==(const QString& text) const;
    bool operator==(double frames) const;
    bool operator>=(const Timecode& other) const;
    bool operator>=(const QString& text) const;
    bool operator>=(double frames) const;
    bool operator<=(const Timecode& other) const;
    bool operator<=(const QString& text) const;
    bool operator<=(double frames) const;

private:
    void setRate(const QString& rate);
    void assignFrames(double frames);
    Timecode fresh(double frames) const;
    bool pulldown() const;
    int dropCount() const;
    QString m_framerate;
    QString m_exactFramerate;
    int m_intFramerate = 25;
    double m_realRate = 25;
    bool m_dropFrame = false;
    bool m_msFrame = false;
    bool m_fractionFrame = false;
    int m_samrate = 48000;
    double m_frames = 0;
};

Q_DECLARE_METATYPE(Timecode)
