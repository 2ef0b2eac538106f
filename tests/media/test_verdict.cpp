/*
 * Pins the meaning of the verdict codes: whether each is fatal, blocks delivery or counts as not
 * processed, and which status it shows. The three questions are separate: Mono is fatal and blocks
 * delivery but does not count as not processed, while NotMeasured blocks delivery without being
 * fatal.
 */
#include "media/verdict.h"

#include <gtest/gtest.h>

TEST(Verdicts, WhatEachCodeMeans)
{
    const struct {
        int code;
        bool fatal;
        bool blocksDelivery;
        bool notProcessed;
        const char* status;
    } cases[] = {
        {verdict::Conform, false, false, false, "Fine"},
        {verdict::Correctable, false, false, false, "Correctable"},
        {verdict::LraOff, true, true, true, "Trouble"},
        {verdict::PeakTrouble, true, true, true, "Trouble"},
        {verdict::Mono, true, true, false, "Mono"},
        {verdict::PeakLimited, false, false, false, "Limit"},
        {verdict::LimitingRefused, true, true, true, "Trouble"},
        {verdict::BeyondCorrection, true, true, true, "Trouble"},
        {verdict::MappingMismatch, true, true, true, "Trouble"},
        {verdict::NoDialogue, true, true, true, "No DX"},
        {verdict::NotMeasured, false, true, false, "NA"},
        {verdict::ExceptionRule, false, false, false, "NA"},
        {verdict::OrphanPolicy, false, false, false, "NA"},
        {7, false, true, false, "Trouble"}, // unknown, from a measurement
        {250, false, true, false, "NA"},
    };
    for (const auto& c : cases) {
        // An unknown code still yields an entry that carries the number asked for, so a lookup
        // needs no check for a missing row.
        const verdict::Entry e = verdict::entryOf(c.code);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.fatal, c.fatal) << c.code;
        EXPECT_EQ(verdict::isFatal(c.code), c.fatal) << c.code;
        EXPECT_EQ(verdict::blocksDelivery(c.code), c.blocksDelivery) << c.code;
        EXPECT_EQ(verdict::countsNotProcessed(c.code), c.notProcessed) << c.code;
        EXPECT_EQ(e.status, QString::fromLatin1(c.status)) << c.code;
    }
    // The number is put into the text, and the space at its end belongs to the expected value.
    EXPECT_EQ(
        verdict::entryOf(7).text, QStringLiteral("Unknown error value of: 7, please contact support! "));
}

TEST(Verdicts, TheTableKeepsTheStoredTextsFatalAsTheySay)
{
    // Reports and sidecar files were written with these texts; a code was fatal
    // when its text said so, and still is.
    ASSERT_EQ(verdict::table().size(), 14u);
    // The match is case-sensitive. A new row needs both a flag that agrees with its text and a
    // higher count above.
    for (const verdict::Entry& e : verdict::table())
        EXPECT_EQ(e.fatal, e.text.contains(QStringLiteral("Fatal"))) << e.code;
}

TEST(Verdicts, RenderStateTexts)
{
    EXPECT_EQ(renderText(RenderState::ToDo), QStringLiteral("ToDo"));
    EXPECT_EQ(renderText(RenderState::Done), QStringLiteral("Done"));
    EXPECT_EQ(renderText(RenderState::Skipped), QStringLiteral("Skipped"));
}
