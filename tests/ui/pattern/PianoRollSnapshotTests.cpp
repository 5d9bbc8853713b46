// What the piano roll draws at 1086 x 301: beat lines and header numbers, the fold with its
// banner, locked, muted, raw and orphan notes, the steps past the end and the play column.
#include "ui/pattern/RollFixture.h"

using namespace qarn::ui;
using qarn::test::over;
using qarn::test::pixelNear;
using qarn::test::sketch;

namespace
{
    using P = PanelPalette;

    /** How much brighter than the background the area is, summed over its pixels. */
    double inkIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getPerceivedBrightness() - P::gridBackground.getPerceivedBrightness();
        return sum;
    }

    bool isAmberish (juce::Colour c)
    {
        return c.getRed() > 0xa0 && c.getGreen() > 0x70 && c.getBlue() < 0x70;
    }

    /** The leftmost and rightmost x in the area whose pixel passes the test, or -1. */
    template <typename Test>
    juce::Range<int> inkRange (const juce::Image& image, juce::Rectangle<int> area, Test test)
    {
        int lo = -1, hi = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                {
                    lo = lo < 0 ? x : juce::jmin (lo, x);
                    hi = juce::jmax (hi, x);
                }
        return { lo, hi };
    }

    int textWidth (const juce::String& text, float height)
    {
        return juce::roundToInt (juce::Font (height, juce::Font::bold).getStringWidthFloat (text));
    }
}

class RollSnapshot : public qarn::test::RollFixture
{
};

TEST_F (RollSnapshot, TripletPatternsMarkEveryThirdStep)
{
    const auto notes = "24 . . 28 . . 31 . . 24 . . 28 . . 31";
    auto triplet = sketch (notes);
    triplet.triplet = true;
    load (triplet);
    const auto tripletImage = qarn::test::writeSnapshot (*roll, "roll-triplet-1086x301");
    load (notes);
    const auto straightImage = qarn::test::writeSnapshot (*roll, "roll-straight-1086x301");

    // Column lines in the empty top row: strong on steps 1, 4, 7, 10, 13 and 16.
    const auto y = rowY (12);
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i + 1);
        const auto x = static_cast<int> (roll->stepX (i));
        EXPECT_TRUE (pixelNear (tripletImage, x, y, i % 3 == 0 ? P::gridBeatLine : P::gridLine, 2));
        EXPECT_TRUE (pixelNear (straightImage, x, y, i % 4 == 0 ? P::gridBeatLine : P::gridLine, 2));
        EXPECT_TRUE (pixelNear (tripletImage, x + 10, y, P::gridRow, 2));
    }

    // The same numbers drawn bold carry more ink than drawn plain.
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i + 1);
        const juce::Rectangle<int> cellArea (static_cast<int> (roll->stepX (i)) + 2, 2, 58, 22);
        const auto tripletInk = inkIn (tripletImage, cellArea);
        const auto straightInk = inkIn (straightImage, cellArea);
        const auto boldInTriplet = i % 3 == 0, boldStraight = i % 4 == 0;
        if (boldInTriplet == boldStraight)
            EXPECT_NEAR (tripletInk, straightInk, straightInk * 0.02);
        else if (boldInTriplet)
            EXPECT_GT (tripletInk, straightInk * 1.1);
        else
            EXPECT_GT (straightInk, tripletInk * 1.1);
    }
}

TEST_F (RollSnapshot, TheFoldHidesRowsAndCountsTheNotesItHides)
{
    // Root D, a scale without its root: E F G A B C. The D#2 at step 3 has no row.
    setScale (2, 0x6ac, true);
    load ("28 31 27 . 33");

    EXPECT_EQ (roll->getRows(), (std::vector<int> { 10, 9, 7, 5, 3, 2 })) << "no row 12 without the root";
    EXPECT_EQ (roll->getHiddenNotes(), 1);
    EXPECT_EQ (roll->gridTop(), 42.0f);
    EXPECT_EQ (roll->getFoldButton().getBounds(), juce::Rectangle<int> (6, 20, 20, 18));
    EXPECT_TRUE (roll->getFoldButton().getToggleState());

    const auto image = qarn::test::writeSnapshot (*roll, "roll-fold-1086x301");

    // The banner, right-aligned at 1082 in bold 11.
    const auto banner = inkRange (image, { 0, 0, 1086, 16 }, [] (juce::Colour c)
                                  { return c.getPerceivedBrightness() > 0.5f; });
    const auto expectedWidth = textWidth ("1 note hidden by fold", 11.0f);
    EXPECT_NEAR (banner.getEnd(), 1082, 2);
    EXPECT_NEAR (banner.getLength(), expectedWidth, 3);
    EXPECT_TRUE (pixelNear (image, 100, 8, P::gridBackground, 1)) << "nothing else in the banner";

    // The header now runs from 16 to 42, the grid below it: the top row's band starts at 42.
    EXPECT_TRUE (pixelNear (image, 462, 40, P::gridBackground, 1));
    EXPECT_TRUE (pixelNear (image, 462, 44, P::gridRow, 1));
    EXPECT_TRUE (pixelNear (image, 462, 12, P::gridBackground, 1));

    // Six rows of (301 - 42) / 6: E2 (row 2) is the bottom row, G2 (row 5) the third from it.
    const auto rh = (301.0f - 42.0f) / 6.0f;
    EXPECT_TRUE (pixelNear (image, stepX (1) + 20, juce::roundToInt (42.0f + 5.5f * rh), P::amber, 2));
    EXPECT_TRUE (pixelNear (image, stepX (2) + 20, juce::roundToInt (42.0f + 3.5f * rh), P::amber, 2));
    EXPECT_TRUE (pixelNear (image, stepX (5) + 20, juce::roundToInt (42.0f + 2.5f * rh), P::amber, 2));
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (isAmberish (image.getPixelAt (stepX (3) + 20, juce::roundToInt (42.0f + (static_cast<float> (i) + 0.5f) * rh))))
            << "the hidden note is not drawn";
}

TEST_F (RollSnapshot, ALockedAccentedNoteIsDimmedHatchedAndBadged)
{
    load ("24a - . . 24a -");
    auto locks = processor().getLocks (0);
    locks.note = 0b11;
    processor().setLocks (0, locks);
    settle();

    const auto image = qarn::test::writeSnapshot (*roll, "roll-locked-1086x301");

    const auto rect = roll->noteRect (roll->getSpans()[0]);
    const juce::Rectangle<float> inner (rect.getX() + 1.5f, rect.getY() + 1.0f, rect.getWidth() - 3.0f, rect.getHeight() - 2.0f);
    const auto body = lockDimmed (P::noteAccent);

    // The red outline one pixel outside, the light label, the hatch over the dimmed body.
    EXPECT_TRUE (pixelNear (image, 120, static_cast<int> (inner.getY() - 1.0f), P::lockRed, 40));
    const juce::Rectangle<int> label (static_cast<int> (inner.getX() + 6.0f), static_cast<int> (inner.getY()), 24, static_cast<int> (inner.getHeight()));
    EXPECT_GT (qarn::test::brightestIn (image, label).getPerceivedBrightness(), 0.85f) << "the locked label, not black";
    const juce::Rectangle<int> plain (static_cast<int> (inner.getX() + 25.0f), static_cast<int> (inner.getY() + 3.0f), 30, static_cast<int> (inner.getHeight() - 6.0f));
    const auto darkest = qarn::test::darkestIn (image, plain);
    const auto brightest = qarn::test::brightestIn (image, plain);
    EXPECT_LT (std::abs (darkest.getRed() - body.getRed()) + std::abs (darkest.getGreen() - body.getGreen()), 12);
    const auto hatched = over (body, P::white.withAlpha (static_cast<juce::uint8> (56)));
    EXPECT_GE (brightest.getRed(), hatched.getRed() - 8) << "hatch lines, crossing twice as bright";
    EXPECT_LE (brightest.getRed(), over (hatched, P::white.withAlpha (static_cast<juce::uint8> (56))).getRed() + 4);

    // The badge: a dark square at the note's right end.
    const auto s = juce::jlimit (8.0f, 12.0f, juce::jmin (inner.getWidth() / 2.0f, inner.getHeight() - 2.0f));
    const auto badgeX = juce::roundToInt (inner.getRight() - s - 2.0f + 1.0f);
    const auto badgeY = juce::roundToInt (inner.getCentreY() - s / 2.0f + 1.0f);
    EXPECT_LT (image.getPixelAt (badgeX, badgeY).getPerceivedBrightness(), 0.2f);
    const auto lock = qarn::test::brightestIn (image, { badgeX, badgeY, juce::roundToInt (s) - 2, juce::roundToInt (s) - 2 });
    EXPECT_GT (lock.getPerceivedBrightness(), 0.8f) << "the padlock";

    // The tie tick of an accented note without a slide is the dark shade.
    const auto tick = image.getPixelAt (static_cast<int> (roll->stepX (1)), juce::roundToInt (inner.getCentreY()));
    EXPECT_LT (tick.getPerceivedBrightness(), body.getPerceivedBrightness() * 0.7f);
}

TEST_F (RollSnapshot, ANoteMutedFromItsThirdStepIsHollowAndCrossedFromThere)
{
    load (". . . . 28 - - -");
    processor().setMuteMask (0, (1u << 6) | (1u << 7));
    settle();

    const auto image = qarn::test::writeSnapshot (*roll, "roll-muted-1086x301");

    const auto y = rowY (4);
    EXPECT_TRUE (pixelNear (image, stepX (6) - 10, y, P::amber, 2)) << "sounding steps keep their body";
    EXPECT_TRUE (pixelNear (image, static_cast<int> (roll->stepX (6)) - 2, y, P::amber, 2));

    const auto top = juce::roundToInt (roll->noteRect (roll->getSpans()[0]).getY() + 1.0f);
    EXPECT_TRUE (pixelNear (image, stepX (7), top + 4, P::gridBackground, 2)) << "hollow from the first muted step";
    EXPECT_TRUE (pixelNear (image, stepX (8), top + 4, P::gridBackground, 2));
    EXPECT_TRUE (pixelNear (image, stepX (7), y, over (P::gridBackground, P::amber.withAlpha (0.45f)), 30)) << "crossed";
    EXPECT_TRUE (pixelNear (image, stepX (8), y, over (P::gridBackground, P::amber.withAlpha (0.45f)), 30));

    // The label stays as drawn at the note's start, in the dark ink, not redrawn grey.
    const auto labelInk = qarn::test::darkestIn (image, { static_cast<int> (roll->stepX (4)) + 8, y - 5, 14, 10 });
    EXPECT_LT (labelInk.getPerceivedBrightness(), 0.2f);
}

TEST_F (RollSnapshot, RawNoteBytesAndOrphanTiesAreDrawnDashedWithTheirNames)
{
    auto pattern = sketch ("- . . . 24 - -");
    pattern.entries[static_cast<std::size_t> (qarn::domain::unpackSteps (pattern)[4].noteIndex)].note = 0x98;
    load (pattern);
    ASSERT_EQ (roll->getSpans().size(), 2u);

    const auto image = qarn::test::writeSnapshot (*roll, "roll-raw-1086x301");
    const auto y = rowY (0);

    for (const auto& span : roll->getSpans())
    {
        const auto rect = roll->noteRect (span);
        const juce::Rectangle<float> inner (rect.getX() + 1.5f, rect.getY() + 1.0f, rect.getWidth() - 3.0f, rect.getHeight() - 2.0f);
        const auto text = span.startsWithTie ? juce::String ("tie?") : juce::String ("C2 (raw 98)");
        SCOPED_TRACE (text);

        // No body: the middle of the note right of its label shows the row band.
        EXPECT_TRUE (pixelNear (image, juce::roundToInt (inner.getRight() - 6.0f), y, P::gridRow, 2));

        // The label starts 4 px in and is as wide as its text in bold 11.
        const auto ink = inkRange (image, { juce::roundToInt (inner.getX() + 2.0f), y - 3, juce::roundToInt (inner.getWidth() - 6.0f), 6 }, isAmberish);
        EXPECT_NEAR (ink.getStart(), inner.getX() + 4.0f, 2.0);
        EXPECT_NEAR (ink.getLength(), textWidth (text, 11.0f), 3);

        // The outline is dashed: along its top edge some pixels are amber and some are not.
        int lit = 0, dark = 0;
        for (auto x = juce::roundToInt (inner.getX() + 4.0f); x < juce::roundToInt (inner.getRight() - 4.0f); ++x)
            (isAmberish (image.getPixelAt (x, juce::roundToInt (inner.getY()))) ? lit : dark)++;
        EXPECT_GT (lit, 3);
        EXPECT_GT (dark, 3);
    }
}

TEST_F (RollSnapshot, StepsPastTheStepCountAreHatchedAfterAnEndBar)
{
    load ("24 . . . 28 . . . 31 . . . 36 . . .", 12);
    roll->setPlayStep (2);

    const auto image = qarn::test::writeSnapshot (*roll, "roll-steps12-1086x301");
    const auto x0 = roll->stepX (12);
    const auto y = rowY (11);

    EXPECT_TRUE (pixelNear (image, static_cast<int> (x0), y, P::gridBright, 2)) << "the end bar";
    EXPECT_TRUE (pixelNear (image, static_cast<int> (x0), 10, P::gridBright, 2)) << "and its part in the header";

    // Beyond it every pixel of an empty row is the dimmed band or a hatch line.
    const juce::Rectangle<int> beyond (static_cast<int> (x0) + 4, y - 6, 200, 12);
    const auto dimmed = over (P::gridRow, P::gridOutside);
    const auto darkest = qarn::test::darkestIn (image, beyond);
    EXPECT_LT (std::abs (darkest.getRed() - dimmed.getRed()) + std::abs (darkest.getBlue() - dimmed.getBlue()), 6);
    EXPECT_GT (qarn::test::brightestIn (image, beyond).getPerceivedBrightness(), dimmed.getPerceivedBrightness() + 0.05f) << "hatch lines";

    // The step 13 note lies under the veil; "END" stands right of the bar.
    EXPECT_LT (image.getPixelAt (juce::roundToInt (x0 + 40.0f), rowY (0)).getRed(), 0x80);
    EXPECT_GT (qarn::test::brightestIn (image, { static_cast<int> (x0) + 3, 28, 24, 12 }).getPerceivedBrightness(), 0.8f);

    // Header numbers: light up to 12, grey beyond; the play column's cell and marker.
    EXPECT_GT (qarn::test::brightestIn (image, { stepX (12) - 12, 6, 24, 14 }).getPerceivedBrightness(), 0.8f);
    const auto grey = qarn::test::brightestIn (image, { stepX (14) - 12, 6, 24, 14 });
    EXPECT_LT (grey.getPerceivedBrightness(), 0.6f);
    EXPECT_GT (grey.getPerceivedBrightness(), 0.35f);
    EXPECT_TRUE (pixelNear (image, stepX (3) - 28, 5, P::gridInk, 2));
    EXPECT_TRUE (pixelNear (image, stepX (3), 28, P::gridInk, 30)) << "the marker below the header";
}
