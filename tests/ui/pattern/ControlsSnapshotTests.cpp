// One board with the kit's own controls: dice faces and the Alt back-arrow, shuffle and evolve
// buttons, lamp buttons, number boxes and a knob with both marker rings.
#include "ui/support/UiFixture.h"

#include "ui/kit/Knob.h"
#include "ui/kit/LampButton.h"
#include "ui/pattern/DiceButton.h"
#include "ui/pattern/NumberBox.h"
#include "ui/pattern/ShuffleButton.h"

using namespace qarn::ui;
using qarn::test::over;
using qarn::test::pixelNear;

namespace
{
    using P = PanelPalette;

    // The spread between the strongest and the weakest channel: 0 for a pure grey, more for a
    // purer colour. An amber-like (200, 150, 40) gives 200 - 40 = 160. It tells faded and grey
    // digits from coloured ones whatever their brightness.
    int saturationOf (juce::Colour c)
    {
        return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    }
}

class ControlsSnapshot : public qarn::test::UiFixture
{
protected:
    // The pixel checks rely on this layout. The dice stand 40 apart from x 10, and the die with
    // the alternate action follows at 250 = 10 + 40 * 6, so the test can address it as die number
    // 6.
    ControlsSnapshot()
    {
        board.setSize (640, 240);

        for (int i = 0; i < 6; ++i)
        {
            auto* die = dice.add (new DiceButton (i + 1, ""));
            board.addAndMakeVisible (die);
            die->setBounds (10 + 40 * i, 10, 30, 30);
        }
        // An empty body is enough: what counts is that an action is set, since a button without
        // one keeps its usual face while Alt is down.
        altDie.onAltAction = [] {};
        board.addAndMakeVisible (altDie);
        altDie.setBounds (250, 10, 30, 30);
        board.addAndMakeVisible (labelledDie);
        // 24 high at y 13 puts its middle at 25, level with the 30 high dice at y 10.
        labelledDie.setBounds (300, 13, labelledDie.getIdealWidth (24), 24);

        board.addAndMakeVisible (arrows);
        arrows.setBounds (10, 60, arrows.getIdealWidth (24), 24);
        board.addAndMakeVisible (wave);
        wave.setBounds (130, 60, wave.getIdealWidth (24), 24);
        altShuffle.onAltAction = [] {};
        board.addAndMakeVisible (altShuffle);
        altShuffle.setBounds (250, 60, altShuffle.getIdealWidth (24), 24);

        // The states are set without notification, so no click handling runs while the board is
        // being built.
        lampOn.setToggleState (true, juce::dontSendNotification);
        lampDisabled.setToggleState (true, juce::dontSendNotification);
        lampDisabled.setEnabled (false);
        // Each lamp starts 20 after the right edge of the one before. The widths come from the
        // captions, so the test takes positions from getX() and not from fixed numbers.
        int x = 10;
        for (auto* lamp : { &lampOn, &lampOff, &lampDisabled, &lampTwoLines })
        {
            board.addAndMakeVisible (lamp);
            lamp->setBounds (x, 100, lamp->getPreferredWidth(), 30);
            x += lamp->getPreferredWidth() + 20;
        }

        dimmedBox.setDimmed (true);
        disabledBox.setEnabled (false);
        x = 10;
        for (auto* box : { &plainBox, &dimmedBox, &disabledBox })
        {
            board.addAndMakeVisible (box);
            box->setBounds (x, 150, 40, 22);
            x += 50;
        }

        knob.setMarks (true, true);
        // The range goes in before the value, because a JUCE slider limits a value to the range in
        // force when it is set.
        knob.slider.setRange (0.0, 1.0);
        knob.slider.setValue (0.3);
        board.addAndMakeVisible (knob);
        knob.setBounds (500, 100, 100, 110);
    }

    // The current modifiers are a static of JUCE that outlives the fixture; Alt left down here
    // would reach the tests that run afterwards.
    ~ControlsSnapshot() override { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }

    // Declared before the controls and so destroyed after them: each control is gone before the
    // board that shows it.
    qarn::test::Board board;
    juce::OwnedArray<DiceButton> dice;
    DiceButton altDie { 1, "" }, labelledDie { 3, "roll" };
    ShuffleButton arrows { "shuffle", 0 }, wave { "evolve", 1 }, altShuffle { "shuffle", 0 };
    LampButton lampOn { "on" }, lampOff { "off" }, lampDisabled { "disabled" }, lampTwoLines { "fold\nscale" };
    NumberBox plainBox { 42 }, dimmedBox { 25 }, disabledBox { 7 };
    Knob knob { "Cutoff", P::knobCap, "0", "10" };
};

TEST_F (ControlsSnapshot, DrawsTheKitsControlsInTheirStates)
{
    // Alt must be down before the watcher is ticked, and the tick must come before the snapshot,
    // as the buttons take their Alt face from what the watcher last saw. Ticking by hand avoids
    // waiting for the timer.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    DiceButton::AltMode::shared()->timerCallback();
    // Asserted, not expected: without the Alt faces the picture checks further down would fail for
    // a misleading reason.
    ASSERT_TRUE (altDie.showsAlt());
    ASSERT_TRUE (altShuffle.showsAlt());

    const auto image = qarn::test::writeSnapshot (board, "controls");

    // Dice 30 x 30: the die square is 26.5 at (1.75, 1.75); pip (i, j) sits at 1.75 + i * d / 4.
    const auto pip = [] (int die, int i, int j)
    { return juce::Point<int> (10 + 40 * die + juce::roundToInt (1.75f + static_cast<float> (i) * 26.5f / 4.0f), 10 + juce::roundToInt (1.75f + static_cast<float> (j) * 26.5f / 4.0f)); };
    // The die index counts from 0, so die 4 shows five; i is the column and j the row, with 2 in
    // the middle. For { 4, 3, 1 } the pixel is x 10 + 160 + round (21.625) = 192 and y 10 + round
    // (8.375) = 18.
    const struct
    {
        int die, i, j;
        bool ink;
    } pips[] = {
        { 0, 2, 2, true }, { 0, 1, 1, false },   // one: the centre only
        { 1, 1, 1, true },
        { 1, 3, 3, true },
        { 1, 2, 2, false },   // two: a diagonal
        { 4, 2, 2, true },
        { 4, 3, 1, true },   // five: centre and corners
        { 5, 1, 2, true },
        { 5, 2, 2, false },   // six: two columns
    };
    for (const auto& p : pips)
    {
        SCOPED_TRACE (juce::String (p.die + 1) + " at " + juce::String (p.i) + "," + juce::String (p.j));
        const auto at = pip (p.die, p.i, p.j);
        // A place without a pip must show the face colour itself; merely differing from the ink is
        // not enough.
        EXPECT_TRUE (pixelNear (image, at.x, at.y, p.ink ? P::ink : P::dieFace, 40));
    }

    // Alt held: the die with an alternate action shows the back-arrow and no pips.
    const auto altCentre = pip (6, 2, 2) + juce::Point<int> (0, 0);
    // The centre is (265, 25). This die has one pip, which would sit exactly here if the
    // back-arrow did not replace it.
    EXPECT_TRUE (pixelNear (image, altCentre.x, altCentre.y, P::dieFace, 6)) << "no centre pip under the back-arrow";
    // The arc's radius is 0.32 of the die square: 1.75 + 13.25 + 8.48 = 23.48, so the pixel is
    // (273, 25).
    EXPECT_TRUE (pixelNear (image, 250 + juce::roundToInt (1.75f + 26.5f / 2.0f + 0.32f * 26.5f), 10 + 15, P::ink, 80))
        << "the arc at 3 o'clock";

    // Lamps: lit, dark, and the disabled one at 45 % over the panel.
    const auto lampOnCentre = image.getPixelAt (lampOn.getX() + 5, lampOn.getY() + 15);
    EXPECT_GT (lampOnCentre.getRed(), 200);
    EXPECT_LT (image.getPixelAt (lampOff.getX() + 5, lampOff.getY() + 15).getRed(), 120);
    // The lit lamp's measured pixel is blended with the panel, so the check follows the lamp's
    // real colour. A panel channel of 40 and a lit one of 220 would give 40 + 0.45 * 180 = 121.
    EXPECT_TRUE (pixelNear (image, lampDisabled.getX() + 5, lampDisabled.getY() + 15, P::panel.interpolatedWith (lampOnCentre, 0.45f), 10));

    // The key cap (14, 7, 22, 15): its light front face from y 18.4 when up; an "on" key is
    // drawn pressed, 1 pixel lower with a front face too thin to show at y 19.
    EXPECT_TRUE (pixelNear (image, lampOff.getX() + 25, lampOff.getY() + 19, P::capBody.brighter (0.55f), 6));
    // x 25 is the middle of the cap, 14 + 22 / 2, as for the dark lamp above.
    EXPECT_LT (image.getPixelAt (lampOn.getX() + 25, lampOn.getY() + 19).getRed(), 0x50);

    // Number boxes: the plain and the disabled well; amber digits, faded ones, a grey dash.
    EXPECT_TRUE (pixelNear (image, plainBox.getX() + 4, plainBox.getY() + 11, P::numberWell, 2));
    EXPECT_TRUE (pixelNear (image, disabledBox.getX() + 4, disabledBox.getY() + 11, P::numberWellDisabled, 2));
    // The inset of 3 keeps the box's edge out of the search. The brightest pixel stands for the
    // digit's full colour, not for a softened edge.
    const auto digits = qarn::test::brightestIn (image, plainBox.getBounds().reduced (3));
    // The corner lies outside all the controls, so it shows the bare panel that the 45 % blend
    // assumes.
    EXPECT_TRUE (pixelNear (image, 0, 0, P::panel, 2));
    EXPECT_LT (std::abs (digits.getRed() - P::amber.getRed()) + std::abs (digits.getGreen() - P::amber.getGreen()), 40);
    const auto faded = qarn::test::brightestIn (image, dimmedBox.getBounds().reduced (3));
    // Compared with the plain box, not with a fixed colour: if its digits have a spread of 180,
    // the faded ones must stay below 60.
    EXPECT_LT (saturationOf (faded), saturationOf (digits) / 3);
    // The box holds 7, yet while disabled it shows a dash in place of the number.
    const auto dash = qarn::test::brightestIn (image, disabledBox.getBounds().reduced (3));
    EXPECT_GT (dash.getRed(), 0x80) << "the dash of a disabled box";
    EXPECT_LT (saturationOf (dash), 12);
}

// Passes when no child gets a negative width or height and painting returns; no pixel is compared.
// The sizes are smaller than the controls' margins, where subtracting a margin could go below
// zero.
TEST_F (ControlsSnapshot, EveryControlLaysOutAndPaintsAtZeroAndTinySizes)
{
    // The fader has no parent and is painted directly. It and the knob are named so that a
    // failure's trace tells them apart.
    Fader fader ("Level", P::amber, "-inf", "0 dB");
    fader.setName ("fader");
    knob.setName ("knob");
    juce::Component* controls[] = { dice[0], &labelledDie, &arrows, &wave, &lampOn, &lampTwoLines, &plainBox, &disabledBox, &knob, &fader };

    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (3, 7) })
        for (auto* control : controls)
        {
            SCOPED_TRACE (control->getName() + " at " + size.toString());
            control->setSize (size.x, size.y);
            for (auto* child : control->getChildren())
            {
                EXPECT_GE (child->getWidth(), 0);
                EXPECT_GE (child->getHeight(), 0);
            }
            // 8 x 8 holds the largest size tried, 3 x 7, so the picture's edge cuts nothing off.
            juce::Image image (juce::Image::ARGB, 8, 8, true);
            juce::Graphics g (image);
            control->paintEntireComponent (g, true);
        }
}
