/*
 * Pins down how a Timecode reads a rate and a start, holds them as a frame count that may be
 * negative or fractional, and turns that count into text, seconds or samples. Wrapping at midnight
 * belongs to the printed text; the stored count stays as it is. The table-driven tests stream the
 * rate into the failure message, so a failing row can be found. Two entry styles are held side by
 * side: the from functions throw std::invalid_argument on bad input, while the try functions
 * return a Result carrying an error text.
 */
#include "timecode/timecode.h"

#include <QVariantList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// Shared by the sample round trip and the day-long text round trip. Both drop-frame rates are
// listed next to their non-drop partners because the two number the same frames differently.
const char* const kRates[]
    = {"23.976", "24", "25", "29.97", "29.97d", "30", "47.952", "48", "50", "59.94", "59.94d", "60"};

} // namespace

TEST(Timecode, NormalisesRates)
{
    // Each row gives the rate as typed, its normalised text, the whole number of frames counted
    // per second, and the drop-frame and millisecond flags. The normalised text loses the drop
    // mark and resolves fractions, so "30000/1001d" becomes "29.97" with the flag set. The nominal
    // rate is rounded with halves going to even, which is why 12.5 gives 12.
    const struct {
        const char* rate;
        const char* framerate;
        int nominal;
        bool drop;
        bool ms;
    } cases[] = {
        {"23.976", "23.976", 24, false, false},
        {"24", "24", 24, false, false},
        {"25", "25", 25, false, false},
        {"29.97", "29.97", 30, false, false},
        {"29.97d", "29.97", 30, true, false},
        {"29.97D", "29.97", 30, true, false},
        {"30", "30", 30, false, false},
        {"47.952", "47.952", 48, false, false},
        {"48", "48", 48, false, false},
        {"50", "50", 50, false, false},
        {"59.94", "59.94", 60, false, false},
        {"59.94d", "59.94", 60, true, false},
        {"60", "60", 60, false, false},
        {"ms", "1000", 1000, false, true},
        {"1000", "1000", 1000, false, true},
        {"30000/1001", "29.97", 30, false, false},
        {"25/1", "25", 25, false, false},
        {"60000/1001", "59.94", 60, false, false},
        {"24000/1001", "23.976", 24, false, false}, // mapped onto the table, not 23.98
        {"48000/1001", "47.952", 48, false, false},
        {"12.5", "12.5", 12, false, false},
        {"30000/1001d", "29.97", 30, true, false},
        {" 29.97 d", "29.97", 30, true, false},
    };
    for (const auto& c : cases) {
        const Timecode tc {q(c.rate)};
        EXPECT_EQ(tc.framerate(), q(c.framerate)) << c.rate;
        // The text as typed survives normalising, spaces and capitals included.
        EXPECT_EQ(tc.exactFramerate(), q(c.rate)) << c.rate;
        EXPECT_EQ(tc.intFramerate(), c.nominal) << c.rate;
        EXPECT_EQ(tc.dropFrame(), c.drop) << c.rate;
        EXPECT_EQ(tc.msFrame(), c.ms) << c.rate;
        EXPECT_EQ(tc.frames(), 0) << c.rate;
    }
    // A numerator and denominator act like the text "30000/1001", and a Timecode made without
    // arguments runs at 25.
    const Timecode pair(30000, 1001);
    EXPECT_EQ(pair.framerate(), q("29.97"));
    EXPECT_EQ(pair.intFramerate(), 30);
    EXPECT_EQ(pair.exactFramerate(), q("30000/1001"));
    EXPECT_EQ(Timecode(25, 1).framerate(), q("25"));
    EXPECT_EQ(Timecode().framerate(), q("25"));
}

TEST(Timecode, ReadsTextAndPrintsItBack)
{
    // Fields are counted at the nominal rate: 01:02:03:04 at 25 is 3723 x 25 + 4 = 93079.
    // Drop-frame then takes off two labels for each minute except every tenth, or four at 59.94.
    // So 00:01:00;02 is 1802 - 2 = 1800, and 00:10:00;00 is 18000 - 18 = 17982. The dropped label
    // 00:01:00;00 gives 1798, which prints as the frame it really is, 00:00:59;28.
    const struct {
        const char* rate;
        const char* text;
        double frames;
        const char* printed;
    } cases[] = {
        {"25", "00:00:00:00", 0, "00:00:00:00"}, {"25", "01:02:03:04", 93079, "01:02:03:04"},
        {"25", "25:00:00:00", 2250000, "01:00:00:00"}, // hours above 23 read, the day wraps
        {"29.97d", "00:00:59;29", 1799, "00:00:59;29"}, {"29.97d", "00:01:00;02", 1800, "00:01:00;02"},
        {"29.97d", "00:10:00;00", 17982, "00:10:00;00"}, {"29.97d", "01:00:00;00", 107892, "01:00:00;00"},
        {"29.97d", "00:01:00;00", 1798, "00:00:59;28"}, // a dropped label
        {"29.97d", "00:01:00:02", 1800, "00:01:00;02"}, // the rate decides drop-frame, not ";"
        {"59.94d", "00:01:00;04", 3600, "00:01:00;04"}, {"29.97", "00:01:00;02", 1802, "00:01:00:02"},
        {"ms", "00:02:03.456", 123456, "00:02:03.456"}, {"ms", "00:00:00.000", 0, "00:00:00.000"},
        {"25", "00:00:01.48", 37, "00:00:01.480"}, // fraction of a second: round(0.48 x 25) = 12
        {"25", "00:00:01.5", 37, "00:00:01.480"}, // 12.5 frames rounds to even 12
        {"29.97", "00:00:02.5", 75, "00:00:02.500"}, // round(0.5 x 29.97) = 15
        {"30000/1001", "01:00:00:00", 108000, "01:00:00:00"}, {"25", " 10:00:00:00 ", 900000, "10:00:00:00"},
        {"25", "00:00:01:02:99", 27, "00:00:01:02"}, // further fields are ignored
    };
    for (const auto& c : cases) {
        const Timecode tc = Timecode::fromText(q(c.rate), q(c.text));
        // The count isn't wrapped on reading: 25:00:00:00 stays at 2250000 frames, and only the
        // text falls back to 01:00:00:00.
        EXPECT_EQ(tc.frames(), c.frames) << c.rate << " " << c.text;
        EXPECT_EQ(tc.toString(), q(c.printed)) << c.rate << " " << c.text;
    }
}

TEST(Timecode, PrintsFrameCounts)
{
    // A day holds the rate times 3600, rounded, times 24 frames. At 29.97 that is 107892 x 24 =
    // 2589408. Non-drop labels use 30 frames a second, so the last frame, 2589407, is 86313
    // seconds and 17 frames, or 23:58:33:17. Drop-frame labels skip enough numbers for the same
    // count to reach 23:59:59;29. A count of -1 wraps back to the last frame of the day.
    const struct {
        const char* rate;
        double frames;
        const char* printed;
    } cases[] = {
        {"25", -1, "23:59:59:24"}, {"25", 2159999, "23:59:59:24"}, {"25", 2160000, "00:00:00:00"},
        {"24", 2073599, "23:59:59:23"}, {"60", 5183999, "23:59:59:59"},
        {"29.97", 2589407, "23:58:33:17"}, // the day ends early at fractional non-drop rates
        {"29.97", 2589408, "00:00:00:00"}, {"23.976", 2071535, "23:58:33:23"},
        {"47.952", 4143047, "23:58:33:23"}, {"59.94", 5178815, "23:58:33:35"},
        {"29.97d", 2589407, "23:59:59;29"}, {"29.97d", 2589408, "00:00:00;00"}, {"29.97d", -1, "23:59:59;29"},
        {"59.94d", 5178815, "23:59:59;59"}, {"ms", 86399999, "23:59:59.999"},
        {"25", 18.5, "00:00:00:18"}, // a count made fractional by a division
    };
    for (const auto& c : cases)
        EXPECT_EQ(Timecode::fromFrames(q(c.rate), c.frames).toString(), q(c.printed))
            << c.rate << " " << c.frames;

    const Timecode tc = Timecode::fromText(q("25"), q("01:02:03:04"));
    EXPECT_EQ(tc.hrs(), 1);
    EXPECT_EQ(tc.mins(), 2);
    EXPECT_EQ(tc.frs(), 4);
    EXPECT_EQ(tc.frames_to_tc(tc.frames()).secs, 3);
    EXPECT_EQ(tc.frame_number(), 93079);
}

TEST(Timecode, ConstructorTakesTheFirstStartGiven)
{
    const Timecode bare {q("25")};
    EXPECT_EQ(bare.frames(), 0);
    EXPECT_EQ(bare.toString(), q("00:00:00:00"));
    EXPECT_EQ(Timecode(q("ms")).toString(), q("00:00:00.000"));
    EXPECT_EQ(Timecode::fromSeconds(q("25"), 0).frames(), 0);

    // Each source stands for a different count, so the result tells which one was used: the text
    // gives 50 frames, the count 7, the seconds 3 x 25 = 75, and the samples 192000 / 48000 x 25 =
    // 100. Clearing them one after another uncovers the order of precedence, ending at 0 when none
    // is left.
    Timecode::Start all;
    all.timecode = q("00:00:02:00");
    all.frames = 7;
    all.seconds = 3;
    all.samples = 48000 * 4;
    EXPECT_EQ(Timecode(q("25"), all).frames(), 50);
    all.timecode.clear(); // empty text counts as not given
    EXPECT_EQ(Timecode(q("25"), all).frames(), 7);
    all.frames.reset();
    EXPECT_EQ(Timecode(q("25"), all).frames(), 75);
    all.seconds.reset();
    EXPECT_EQ(Timecode(q("25"), all).frames(), 100);
    all.samples.reset();
    EXPECT_EQ(Timecode(q("25"), all).frames(), 0);

    // One second of samples at 44100. Read at the default rate of 48000 it would come to about 23
    // frames, so 25 shows that the given sample rate is used.
    Timecode::Start samples;
    samples.samples = 44100;
    samples.samrate = 44100;
    const Timecode s(q("25"), samples);
    EXPECT_EQ(s.frames(), 25);
    EXPECT_EQ(s.samrate(), 44100);
}

TEST(Timecode, ConvertsSecondsAndSamples)
{
    // Seconds are multiplied by the rate and rounded, halves going to the even number: 12.5 gives
    // 12, 37.5 gives 38 and 62.5 gives 62. At 29.97 one second is 29.97 frames and rounds to 30.
    const struct {
        const char* rate;
        double seconds;
        double frames;
    } toFrames[] = {
        {"29.97", 1.0, 30},
        {"25", 0.5, 12},
        {"25", 1.5, 38},
        {"25", 2.5, 62},
        {"24", 1.0, 24},
        {"30000/1001", 1.001, 30},
        {"59.94d", 60.06, 3600},
        {"ms", 1.2346, 1235},
    };
    for (const auto& c : toFrames)
        EXPECT_EQ(Timecode(q(c.rate)).float_to_frames(c.seconds), c.frames) << c.rate << " " << c.seconds;

    EXPECT_NEAR(Timecode::fromText(q("29.97d"), q("01:00:00;00")).secs(), 3599.9964, 1e-9);
    // Fractional rates go through the nominal rate and the factor 1.001, not through a division by
    // 29.97. That gives 3596.4 x 1.001 = 3599.9964 seconds, where dividing by 29.97 would give
    // 3600. The exact comparison needs the operations in this order.
    EXPECT_EQ(Timecode::fromText(q("29.97d"), q("01:00:00;00")).secs(), 107892.0 / 30 * 1.001);
    EXPECT_EQ(Timecode::fromText(q("25"), q("00:00:01:00")).secs(), 1.0);
    EXPECT_EQ(Timecode::fromFrames(q("30000/1001"), 30).secs(), 1.001);

    // Sample positions count from one, so 00:00:00:00 is sample 1. One second of labels at 29.97
    // is 30 frames, or 1.001 seconds, which makes 48048 samples and position 48049. The drop-frame
    // hour comes to 172799827.2 samples, which gives 172799828.
    const struct {
        const char* rate;
        const char* text;
        int samrate;
        qint64 sam;
    } toSam[] = {
        {"25", "00:00:01:00", 48000, 48001},
        {"25", "00:00:00:00", 48000, 1},
        {"25", "01:00:00:00", 48000, 172800001},
        {"25", "10:00:00:00", 48000, 1728000001},
        {"25", "00:00:01:00", 44100, 44101},
        {"29.97", "00:00:01:00", 48000, 48049},
        {"29.97d", "01:00:00;00", 48000, 172799828},
    };
    for (const auto& c : toSam)
        EXPECT_EQ(Timecode::fromText(q(c.rate), q(c.text), c.samrate).sam(), c.sam)
            << c.rate << " " << c.text;

    // A broadcast-wave time reference comes back to the same frame.
    for (const char* rate : kRates) {
        // A time reference counts from zero, hence the subtraction of one from sam().
        const Timecode tc = Timecode::fromText(q(rate), q("10:00:00:00"));
        EXPECT_EQ(Timecode::fromSamples(q(rate), static_cast<double>(tc.sam() - 1)).frames(), tc.frames())
            << rate;
    }
    EXPECT_EQ(Timecode(q("25")).samples_to_seconds(24000), 0.5);
}

// A single dot before the last field switches the object to fractions of a second, and it stays
// there while the count moves on. Frame 37 is 12 frames into its second, 12 / 25 = 0.48; one frame
// later 13 / 25 prints as .520. Turning the mode off prints the same count as frame 13.
TEST(Timecode, FractionModeStaysOn)
{
    Timecode tc = Timecode::fromText(q("25"), q("00:00:01.48"));
    EXPECT_TRUE(tc.fractionFrame());
    EXPECT_EQ(tc.frame_delimiter(), q("."));
    EXPECT_EQ(tc.frs(), 0.48);
    tc.next();
    EXPECT_EQ(tc.toString(), q("00:00:01.520"));
    tc.set_fractional(false);
    EXPECT_EQ(tc.toString(), q("00:00:01:13"));

    EXPECT_EQ(Timecode(q("25")).frame_delimiter(), q(":"));
    EXPECT_EQ(Timecode(q("ms")).frame_delimiter(), q("."));
    EXPECT_EQ(Timecode(q("29.97d")).frame_delimiter(), q(";"));
    // Millisecond timecode has a dot of its own, so reading one doesn't turn the fraction mode on.
    EXPECT_FALSE(Timecode::fromText(q("ms"), q("00:02:03.456")).fractionFrame());
    EXPECT_FALSE(Timecode::fromText(q("25"), q("00:00.01.48")).fractionFrame()); // two dots: frames
}

// The changes apply to the raw count with no wrapping or rounding: 15 - 20 stays at -5, and 15 / 2
// stays at 7.5. next() and back() return the object itself, which is what makes chaining work.
TEST(Timecode, ChangesInPlace)
{
    Timecode tc = Timecode::fromFrames(q("25"), 10);
    tc.add_frames(5);
    EXPECT_EQ(tc.frames(), 15);
    tc.sub_frames(20);
    EXPECT_EQ(tc.frames(), -5);
    tc.mult_frames(-3);
    EXPECT_EQ(tc.frames(), 15);
    tc.div_frames(2);
    EXPECT_EQ(tc.frames(), 7.5);
    EXPECT_EQ(&tc.next(), &tc);
    EXPECT_EQ(tc.frames(), 8.5);
    EXPECT_EQ(&tc.back().back(), &tc);
    EXPECT_EQ(tc.frames(), 6.5);
    tc.set_timecode(q("00:00:02:00"));
    EXPECT_EQ(tc.frames(), 50);
    // Converts with the object's rate but leaves its own position alone, unlike set_timecode().
    EXPECT_EQ(tc.tc_to_frames(q("00:00:03:00")), 75);
    EXPECT_EQ(tc.frames(), 50);
    // A refused division must leave the count as it was, which the next line checks.
    EXPECT_THROW(tc.div_frames(0), std::invalid_argument);
    EXPECT_EQ(tc.frames(), 50);
}

// Timecodes at different rates have no order: with equal counts at 24 and 25, ==, >= and <= are
// all false. So a false >= doesn't mean that the left side is earlier. Plain numbers are compared
// with the count alone.
TEST(Timecode, ComparesByRateAndCount)
{
    const Timecode a24 = Timecode::fromFrames(q("24"), 100);
    const Timecode a25 = Timecode::fromFrames(q("25"), 100);
    const Timecode b25 = Timecode::fromFrames(q("25"), 120);
    EXPECT_FALSE(a24 == a25);
    EXPECT_FALSE(a24 >= a25);
    EXPECT_FALSE(a24 <= a25);
    EXPECT_TRUE(a25 == Timecode::fromFrames(q("25"), 100));
    EXPECT_TRUE(b25 >= a25);
    EXPECT_FALSE(b25 <= a25);
    EXPECT_TRUE(a25 <= a25);
    EXPECT_TRUE(a25 == 100);
    EXPECT_FALSE(a25 == 101);
    EXPECT_TRUE(a25 >= 99);
    EXPECT_TRUE(a25 <= 100);
    EXPECT_FALSE(a25 <= 99);
    // Same normalised rate, so drop-frame and non-drop counts compare.
    EXPECT_TRUE(Timecode::fromFrames(q("29.97d"), 1800) == Timecode::fromFrames(q("29.97"), 1800));

    // At 25 the text 00:00:04:00 is frame 100 and 00:00:03:24 is frame 99, so these cases lie
    // right on either side of a25.
    EXPECT_TRUE(a25 == q("00:00:04:00"));
    EXPECT_TRUE(b25 >= q("00:00:04:00"));
    EXPECT_TRUE(a25 <= q("00:00:04:01"));
    EXPECT_FALSE(a25 <= q("00:00:03:24"));
    EXPECT_TRUE(a25 == q("00:00:04.00"));
    EXPECT_FALSE(a25.fractionFrame()); // reading the text leaves the operand alone
    // Text is read at the left operand's own rate, drop-frame included.
    EXPECT_TRUE(Timecode::fromFrames(q("29.97d"), 1800) == q("00:01:00;02"));
    // Unreadable text gives no answer.
    EXPECT_FALSE(a25 == q("garbage"));
    // Too few fields make the text unreadable, and then both directions answer false instead of
    // throwing.
    EXPECT_FALSE(a25 >= q("00:00"));
    EXPECT_FALSE(a25 <= q("00:00"));
}

TEST(Timecode, ArithmeticMakesFreshTimecodes)
{
    // A sample rate other than the default, so that it shows when a result falls back to 48000.
    // The drop-frame flag does carry over to the result, and the operand keeps its own values.
    Timecode::Start s;
    s.timecode = q("00:00:10;00");
    s.samrate = 44100;
    const Timecode drop(q("29.97d"), s);
    const Timecode sum = drop + 2;
    EXPECT_EQ(sum.exactFramerate(), q("29.97d"));
    EXPECT_TRUE(sum.dropFrame());
    EXPECT_EQ(sum.samrate(), 48000);
    EXPECT_EQ(sum.frames(), 302);
    EXPECT_EQ(drop.frames(), 300);
    EXPECT_EQ(drop.samrate(), 44100);

    const Timecode frac = Timecode::fromText(q("25"), q("00:00:01.48"));
    const Timecode other = Timecode::fromFrames(q("50"), 13);
    // Operators take the right operand's bare count and ignore its rate: 37 + 13 is 50, although
    // 13 frames at 50 last only as long as 6.5 frames at 25. Results also lose the fraction mode
    // of the left operand.
    const struct {
        Timecode result;
        double frames;
    } cases[] = {
        {frac + other, 50}, {frac - other, 24}, {frac * other, 481}, {frac / other, 37.0 / 13},
        {frac + 3.0, 40}, {frac - 40, -3}, {frac * 2, 74}, {frac / 2, 18.5}, // real quotient, not rounded
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.frames(), c.frames);
        EXPECT_EQ(c.result.framerate(), q("25")); // the left operand's rate
        EXPECT_FALSE(c.result.fractionFrame());
        EXPECT_EQ(c.result.samrate(), 48000);
    }
    EXPECT_EQ(frac.frames(), 37);
    EXPECT_TRUE(frac.fractionFrame());
    EXPECT_TRUE((drop * 2).dropFrame()); // drop-frame kept by every operator
    EXPECT_TRUE((drop / 2).dropFrame());
    EXPECT_THROW(frac / 0, std::invalid_argument);
    // A Timecode made from a rate alone has count 0, so this is a division by zero too.
    EXPECT_THROW(frac / Timecode(q("25")), std::invalid_argument);
}

TEST(Timecode, ArithmeticRefusesOtherTypes)
{
    using Arith = Timecode::Arith;
    // combine() takes its operand as a QVariant, so the type is checked at run time. Signed,
    // unsigned, 64-bit and floating-point numbers pass, as does another Timecode, again by its
    // count: 100 + 3 is 103 despite the rate of 24.
    const Timecode tc = Timecode::fromFrames(q("25"), 100);
    EXPECT_EQ(tc.combine(Arith::Add, QVariant(5)).frames(), 105);
    EXPECT_EQ(tc.combine(Arith::Sub, QVariant(qint64(5))).frames(), 95);
    EXPECT_EQ(tc.combine(Arith::Mult, QVariant(1.5)).frames(), 150);
    EXPECT_EQ(tc.combine(Arith::Div, QVariant(8u)).frames(), 12.5);
    EXPECT_EQ(tc.combine(Arith::Add, QVariant::fromValue(Timecode::fromFrames(q("24"), 3))).frames(), 103);

    // QVariant could convert the text "5" or a bool to a number, but both are refused. The message
    // names the operand's type, and an empty QVariant is reported as invalid.
    const struct {
        QVariant operand;
        const char* message;
    } cases[] = {
        {QVariant(q("5")), "Type QString not supported for arithmetic."},
        {QVariant(true), "Type bool not supported for arithmetic."},
        {QVariant(QVariantList {1, 2}), "Type QVariantList not supported for arithmetic."},
        {QVariant(), "Type invalid not supported for arithmetic."},
    };
    for (const auto& c : cases) {
        for (const Arith op : {Arith::Add, Arith::Sub, Arith::Mult, Arith::Div}) {
            // Caught by hand because the message is compared as well; reaching ADD_FAILURE means
            // that nothing was thrown.
            try {
                tc.combine(op, c.operand);
                ADD_FAILURE() << c.message;
            } catch (const TimecodeError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    EXPECT_EQ(tc.frames(), 100);
}

// Every supported rate reads back every frame of a day from its own text.
TEST(Timecode, TextRoundTripsOverADay)
{
    for (const char* rate : kRates) {
        const Timecode probe {q(rate)};
        const double r = probe.framerate().toDouble();
        // The hour is rounded before it is multiplied by 24. At 23.976 an hour is 86313.6 frames,
        // rounded to 86314, which gives 2071536 for the day.
        const qint64 perDay = static_cast<qint64>(std::nearbyint(r * 3600)) * 24;
        std::vector<qint64> frames;
        // The day is sampled, not walked frame by frame. 997 is prime, so the steps land on
        // changing frame numbers within the second.
        for (qint64 n = 0; n < perDay; n += 997)
            frames.push_back(n);
        // The last 200 frames are taken one by one, since the labels wrap right after them.
        for (qint64 n = perDay - 200; n < perDay; ++n)
            frames.push_back(n);
        // At 29.97 drop-frame the tenth minute starts at frame 17982, so this range also covers
        // the minute that drops no labels.
        for (qint64 n = 0; n < 20000; ++n) // the first ten minutes' drop points
            frames.push_back(n);
        for (const qint64 n : frames) {
            const QString text = Timecode::fromFrames(q(rate), static_cast<double>(n)).toString();
            const Timecode back = Timecode::fromText(q(rate), text);
            // Fatal, so a broken rate stops at its first bad frame instead of reporting thousands.
            ASSERT_EQ(back.frames(), static_cast<double>(n)) << rate << " " << qPrintable(text);
            ASSERT_EQ(back.toString(), text) << rate;
        }
        EXPECT_EQ(Timecode::fromFrames(q(rate), static_cast<double>(perDay)).toString(),
            q(probe.dropFrame() ? "00:00:00;00" : "00:00:00:00"))
            << rate;
    }
}

TEST(Timecode, RefusesBadRatesAndTexts)
{
    // The first rows pair a good rate with malformed text: a missing or empty field, a letter, a
    // sign, or a number too large to hold. From the rate "0" on, the text is good and the rate is
    // at fault: below one frame per second, not a number, not finite, or far too large.
    const struct {
        const char* rate;
        const char* text;
    } cases[] = {
        {"25", "00:00:01"},
        {"25", "00:00:01;"},
        {"25", "aa:00:00:00"},
        {"25", "00:00:00:0x"},
        {"25", "-1:00:00:00"},
        {"25", "00::00:00"},
        {"25", "00:00:01."},
        {"25", "99999999999999999999:00:00:00"},
        {"0", "00:00:00:00"},
        {"abc", "00:00:00:00"},
        {"0.5", "00:00:00:00"},
        {"", "00:00:00:00"},
        {"d", "00:00:00:00"},
        {"30000/0", "00:00:00:00"},
        {"nan", "00:00:00:00"},
        {"inf", "00:00:00:00"},
        {"-25", "00:00:00:00"},
        {"1/2/3", "00:00:00:00"},
        {"unknown", "00:00:00:00"},
        {"1e300", "00:00:00:00"},
    };
    for (const auto& c : cases) {
        const Result<Timecode> r = Timecode::tryText(q(c.rate), q(c.text));
        ASSERT_FALSE(r.ok()) << c.rate << " " << c.text;
        EXPECT_FALSE(r.error().isEmpty());
        // The same input has to fail in both entry styles, as an error in the Result and as an
        // exception.
        EXPECT_THROW(Timecode::fromText(q(c.rate), q(c.text)), std::invalid_argument)
            << c.rate << " " << c.text;
    }
    EXPECT_EQ(Timecode::tryText(q("25"), QString())->frames(), 0); // empty text: not given
    // The wording is compared in full, so changing a message means changing it here too.
    EXPECT_EQ(Timecode::tryText(q("0"), q("00:00:00:00")).error(),
        q("Frame rate \"0\" is below 1 frame per second."));
    EXPECT_EQ(Timecode::tryText(q("25"), q("00:00:01")).error(),
        q("Timecode \"00:00:01\" is not readable: it needs four fields (hh:mm:ss:ff)."));
    EXPECT_THROW(Timecode::parse_timecode(q("1:2:3")), std::invalid_argument);
    EXPECT_THROW(Timecode(0, 0), std::invalid_argument);

    // Each try function gets one good call first, so the refusals that follow come from the
    // changed argument: a NaN or infinite amount, a bad frame rate, or a sample rate of zero.
    EXPECT_TRUE(Timecode::trySeconds(q("25"), 1.0).ok());
    EXPECT_FALSE(Timecode::trySeconds(q("25"), std::nan("")).ok());
    EXPECT_FALSE(Timecode::trySeconds(q("0"), 1.0).ok());
    EXPECT_TRUE(Timecode::trySamples(q("25"), 48000).ok());
    EXPECT_FALSE(Timecode::trySamples(q("25"), 48000, 0).ok());
    EXPECT_FALSE(Timecode::trySamples(q("abc"), 48000).ok());
    EXPECT_FALSE(Timecode::trySamples(q("25"), INFINITY).ok());
}
