// The pedal board's control kit on the real board: meter ballistics and colours, the knob's
// layout, value arcs, tooltips, defaults and gestures, the text toggle, the board look's colours
// and key shading, and the help texts.
#include "ui/support/UiFixture.h"

#include "ui/sound/SoundPanelSupport.h"
#include "ui/sound/stomp/BoardControls.h"
#include "ui/sound/stomp/BoardLookAndFeel.h"
#include "ui/sound/stomp/BoardTestSupport.h"
#include "ui/support/RepaintCounter.h"

#include <cmath>
#include <limits>

using qarn::test::slotRow;
using qarn::test::UiDriver;
namespace row = stomp::boardRow;

namespace
{
    /** Each channel c becomes 255 - (255 - c) / (1 + amount), alpha kept. */
    juce::Colour brightened (juce::Colour c, float amount)
    {
        // For example, a channel of 200 with an amount of 0.12 becomes 255 - 55 / 1.12 = 205.9,
        // rounded to 206. A channel of 255 stays as it is.
        const auto channel = [amount] (juce::uint8 v)
        { return static_cast<juce::uint8> (std::lround (255.0f - (255.0f - static_cast<float> (v)) / (1.0f + amount))); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    /** The point of a dial's arc at an angle (clockwise from 12 o'clock), for a 60 x 84 knob. */
    juce::Point<int> arcPoint (float angle)
    {
        // The centre of the dial in a 60 x 84 knob, whose slider lies at (0, 14) and measures 60 x
        // 56: 30 across and 14 + 28 = 42 down.
        constexpr float cx = 30.0f, cy = 42.0f, radius = 22.0f;
        // The cosine is subtracted because y grows downwards: angle 0 gives (30, 20), the top, and
        // a quarter turn gives (52, 42), the right.
        return { juce::roundToInt (cx + radius * std::sin (angle)), juce::roundToInt (cy - radius * std::cos (angle)) };
    }

    constexpr float pi = juce::MathConstants<float>::pi;
}

class BoardControlsTest : public qarn::test::UiFixture
{
protected:
    stomp::Host& host() { return processor().getBoardHost(); }
    // Translates a board row to the index the processor's listeners receive. GestureCounter counts
    // by that index, so a row number must not be used to read its maps.
    int processorIndexOf (int boardRow) { return host().parameter (boardRow)->getParameterIndex(); }

    // A fixture member, so it outlives the controls a test makes on its stack and hands it to.
    stomp::ui::LookAndFeel look;
};

//==============================================================================
TEST_F (BoardControlsTest, MeterJumpsUpAndFallsOnePointFiveDbATick)
{
    // The meter's source plays these levels one per tick and then gives -120 dB. Refilling the
    // list and resetting next starts a new sequence on the same meter.
    std::vector<float> levels { 0.0f };
    size_t next = 0;
    stomp::ui::Meter meter ([&]
                            { return next < levels.size() ? levels[next++] : -120.0f; },
                            48.0f);
    meter.setSize (8, 56);

    // An unused meter shows -120 dB, so reaching 0 in a single tick proves that rises are not
    // slowed down.
    meter.tick();
    EXPECT_FLOAT_EQ (meter.getShownLevel(), 0.0f);
    // 32 ticks at 1.5 dB each are 48 dB.
    for (int i = 0; i < 32; ++i)
        meter.tick();
    EXPECT_NEAR (meter.getShownLevel(), -48.0f, 0.001f) << "32 ticks of silence after 0 dB";

    // Levels that are not numbers count as silence: the bar keeps falling, and never jumps up.
    const struct
    {
        const char* name;
        float level;
    } silent[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "plus infinity", std::numeric_limits<float>::infinity() },
        { "minus infinity", -std::numeric_limits<float>::infinity() },
    };
    for (const auto& c : silent)
    {
        SCOPED_TRACE (c.name);
        // The first tick jumps up to -6 dB, and the second must fall one step to -7.5. An infinity
        // taken at face value would send the bar to the top instead.
        levels = { -6.0f, c.level };
        next = 0;
        meter.tick();
        meter.tick();
        EXPECT_NEAR (meter.getShownLevel(), -7.5f, 0.001f);
        // From -7.5 dB, 100 steps would lead to -157.5, so the bar has to stop at its floor of
        // -120. Starting from there, the next case's -6 dB is a rise again.
        for (int i = 0; i < 100; ++i)
            meter.tick();
    }
    EXPECT_FLOAT_EQ (meter.getShownLevel(), -120.0f) << "the bottom of the ballistics";

    stomp::ui::Meter still ([]
                            { return -120.0f; },
                            48.0f);
    // Read before any tick: the meter starts at the bottom and not at 0 dB, which would flash a
    // full bar.
    EXPECT_FLOAT_EQ (still.getShownLevel(), -120.0f);
}

TEST_F (BoardControlsTest, MeterRepaintsOnlyWhenItsLevelMovesMoreThanATwentiethOfADb)
{
    float level = -10.0f;
    stomp::ui::Meter meter ([&]
                            { return level; },
                            48.0f);
    meter.setSize (8, 56);
    // JUCE ignores repaint calls on a hidden component, so without this the counter would stay at
    // zero.
    meter.setVisible (true);
    auto& repaints = qarn::test::RepaintCounter::attachTo (meter);
    // take() returns the count and clears it, so this drops the repaints caused by the set-up.
    repaints.take();

    meter.tick();
    EXPECT_EQ (repaints.take(), 1);
    level = -9.96f;
    meter.tick();
    EXPECT_EQ (repaints.take(), 0) << "0.04 dB up";
    // The small step is not stored either. The next level is compared with -10 and not with -9.96,
    // so slow rises add up until they pass the threshold.
    EXPECT_FLOAT_EQ (meter.getShownLevel(), -10.0f);
    level = -9.9f;
    meter.tick();
    EXPECT_EQ (repaints.take(), 1) << "0.1 dB up";
}

TEST_F (BoardControlsTest, MeterIsRedAboveMinusHalfADbAndFillsItsRange)
{
    // The bar fills the range from the bottom: -24 dB is half of 48, so it covers the lower 28 of
    // the 56 rows, green at y 53 and bare track at y 2. At -48 dB the bar is empty.
    const struct
    {
        float level;
        juce::Colour top, bottom;   // at y 2 and y 53 of the 8 x 56 meter
    } cases[] = {
        { -0.4f, stomp::ui::BoardPalette::red, stomp::ui::BoardPalette::red },
        { -0.6f, stomp::ui::BoardPalette::green, stomp::ui::BoardPalette::green },
        { -24.0f, stomp::ui::BoardPalette::track, stomp::ui::BoardPalette::green },
        { -48.0f, stomp::ui::BoardPalette::track, stomp::ui::BoardPalette::track },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        stomp::ui::Meter meter ([&c]
                                { return c.level; },
                                48.0f);
        meter.setSize (8, 56);
        // One tick is enough, since the meter starts at -120 dB and jumps up to each of these
        // levels.
        meter.tick();
        const auto image = qarn::test::writeSnapshot (meter, "board-meter-8x56");
        EXPECT_TRUE (qarn::test::pixelNear (image, 4, 2, c.top));
        EXPECT_TRUE (qarn::test::pixelNear (image, 4, 53, c.bottom));
    }
}

//==============================================================================
TEST_F (BoardControlsTest, KnobPutsItsDialBetweenLabelAndValue)
{
    stomp::ui::Knob knob (host(), row::input, "Input");
    // The knob gives itself this size when it is made, before anyone calls setSize.
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 60, 84));
    // 14 pixels for the label above and 14 for the value below leave 84 - 28 = 56 for the dial.
    EXPECT_EQ (knob.getSlider().getBounds(), juce::Rectangle<int> (0, 14, 60, 56));

    // In each row the dial is 4 wider than high and centred across the knob: at 80 wide, x is (80
    // - 60) / 2 = 10. With no height left its width stays at 4, which puts x at 28 in a 60-pixel
    // knob and at -2 in an empty one.
    const struct
    {
        int w, h;
        juce::Rectangle<int> dial;
    } sizes[] = {
        { 80, 84, { 10, 14, 60, 56 } },
        { 60, 20, { 28, 14, 4, 0 } },
        { 0, 0, { -2, 0, 4, 0 } },
    };
    for (const auto& s : sizes)
    {
        SCOPED_TRACE (juce::String (s.w) + "x" + juce::String (s.h));
        knob.setSize (s.w, s.h);
        EXPECT_EQ (knob.getSlider().getBounds(), s.dial);
    }
}

TEST_F (BoardControlsTest, ValueArcStartsAtTheTopMiddleOnlyForRangesSymmetricAroundZero)
{
    const auto arc = stomp::ui::BoardPalette::accent, track = stomp::ui::BoardPalette::track;
    // On the 60 x 84 knob these angles land on (9, 35), left of the centre, and (43, 24), right of
    // the top.
    const auto startSide = 1.6f * pi, topRight = 2.2f * pi;   // between the start and the top; just right of the top
    // The input's arc grows from the top, to the right for gain and to the left for cut, so 0 dB
    // lights neither point. The slot level's arc grows from the dial's start, so at 0 dB it has
    // already passed both points.
    const struct
    {
        const char* name;
        int index;
        float value;
        juce::Colour atStartSide, atTopRight;
    } cases[] = {
        { "input at +12 dB", row::input, 12.0f, track, arc },
        { "input at 0 dB", row::input, 0.0f, track, track },
        { "input at -12 dB", row::input, -12.0f, arc, track },
        { "slot level at 0 dB", slotRow (0, row::slotLevel), 0.0f, arc, arc },
        { "slot level at -24 dB", slotRow (0, row::slotLevel), -24.0f, track, track },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set before the knob is made, so the knob has to pick up the current value by itself,
        // without a poll.
        host().setValue (c.index, c.value);
        stomp::ui::Knob knob (host(), c.index, "Knob");
        knob.setLookAndFeel (&look);
        const auto image = qarn::test::writeSnapshot (knob, "board-knob-60x84");
        const auto start = arcPoint (startSide), right = arcPoint (topRight);
        EXPECT_TRUE (qarn::test::pixelNear (image, start.x, start.y, c.atStartSide, 12));
        EXPECT_TRUE (qarn::test::pixelNear (image, right.x, right.y, c.atTopRight, 12));
        // The body (radius 17.5 round (30, 42)) and its 1-pixel outline, below the pointer's reach.
        EXPECT_TRUE (qarn::test::pixelNear (image, 30, 52, stomp::ui::BoardPalette::body, 2));
        // The body ends at 42 + 17.5 = 59.5, so row 59 lies on its rim and is partly transparent
        // in the picture.
        const auto outline = image.getPixelAt (30, 59);   // anti-aliased at its outer edge
        EXPECT_GT (outline.getAlpha(), 0xc0);
        // The expected colour borrows the pixel's own alpha, so this compares the hue alone. The
        // alpha check before it makes sure there is a line to compare.
        EXPECT_TRUE (qarn::test::pixelNear (image, 30, 59, stomp::ui::BoardPalette::line.withAlpha (outline.getAlpha()), 3))
            << "the outline's colour";
        knob.setLookAndFeel (nullptr);
    }
}

TEST_F (BoardControlsTest, DisabledArcLosesItsColour)
{
    // At 0 dB the slot level's arc covers the point sampled below, so the test sees the arc and
    // not bare track.
    host().setValue (slotRow (0, row::slotLevel), 0.0f);
    stomp::ui::Knob knob (host(), slotRow (0, row::slotLevel), "Level");
    knob.setLookAndFeel (&look);
    knob.setArcColour (juce::Colour (0xffe05252));
    knob.setEnabled (false);
    const auto image = qarn::test::writeSnapshot (knob, "board-knob-disabled-60x84");
    const auto p = arcPoint (1.6f * pi);
    // Dropping the saturation keeps the brightness, which turns this red into a grey of 224 in
    // each channel. The arc is drawn over the track, so the expected pixel is that grey at 0.4 on
    // the track's colour.
    const auto grey = juce::Colour (0xffe05252).withSaturation (0.0f).withAlpha (0.4f);
    EXPECT_TRUE (qarn::test::pixelNear (image, p.x, p.y, qarn::test::over (stomp::ui::BoardPalette::track, grey), 12));
    knob.setLookAndFeel (nullptr);
}

TEST_F (BoardControlsTest, KnobTooltipEndsWithTheDefaultNoteAndTitleNamesTheParameter)
{
    stomp::ui::Knob knob (host(), row::gate, "Gate");
    EXPECT_EQ (knob.getSlider().getTooltip(), stomp::ui::boardHelpText (row::gate) + ".  Double-click: back to the default");
    EXPECT_EQ (knob.getSlider().getTitle(), "Pedals Gate");
    // A new help text replaces only the first part. The double-click note is added again after it.
    knob.setHelpText ("Tone: the top");
    EXPECT_EQ (knob.getSlider().getTooltip(), "Tone: the top.  Double-click: back to the default");

    // The value text is refreshed by polling, so each change of the parameter is followed by a
    // poll before the text is read.
    knob.pollValue();
    EXPECT_EQ (knob.getValueText(), "Off") << "the board's own text at the bottom of the gate";
    host().setValue (row::gate, -40.0f);
    knob.pollValue();
    // The text comes from the parameter itself, so the knob and the host show the same wording.
    EXPECT_EQ (knob.getValueText(), host().parameter (row::gate)->getCurrentValueAsText());
    EXPECT_NE (knob.getValueText(), "Off");
}

TEST_F (BoardControlsTest, DoubleClickAndAltClickReturnToTheRowDefault)
{
    // Values are in each row's own units, not normalised. Every starting value differs from its
    // default, so a click that did nothing would fail.
    const struct
    {
        const char* name;
        int index;
        float away, defaultValue;
    } cases[] = {
        { "drive", slotRow (2, row::slotDrive), 0.9f, 0.5f },
        { "level", slotRow (2, row::slotLevel), -12.0f, 0.0f },
        { "mix", row::mix, 0.25f, 1.0f },
        { "low keep", row::lowKeep, 200.0f, 20.0f },
        { "gate", row::gate, -20.0f, -80.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        stomp::ui::Knob knob (host(), c.index, c.name);
        qarn::test::OnDesktop window (knob);
        // The middle of the dial, in the knob's coordinates.
        const juce::Point<int> dial { 30, 42 };

        host().setValue (c.index, c.away);
        driver.doubleClick (knob, dial);
        EXPECT_NEAR (host().getValue (c.index), c.defaultValue, 0.001f) << "double-click";

        // Moved away again, otherwise the Alt-click would find the default already restored and
        // prove nothing.
        host().setValue (c.index, c.away);
        driver.click (knob, dial, UiDriver::alt);
        EXPECT_NEAR (host().getValue (c.index), c.defaultValue, 0.001f) << "Alt-click";
    }
}

TEST_F (BoardControlsTest, KnobDestroyedMidDragEndsTheGestureItOpened)
{
    qarn::test::GestureCounter gestures (processor());
    // The counter is asked by the processor's index, not by the board row.
    const auto index = processorIndexOf (row::mix);
    qarn::test::Board holder;
    holder.setSize (100, 100);
    auto knob = std::make_unique<stomp::ui::Knob> (host(), row::mix, "Mix");
    holder.addAndMakeVisible (*knob);
    qarn::test::OnDesktop window (holder);

    driver.press (*knob, { 30, 42 });
    driver.dragTo (*knob, { 30, 20 });
    // The button is still held, so the gesture is open: one begin and no end.
    EXPECT_EQ (gestures.begun[index], 1);
    EXPECT_EQ (gestures.ended[index], 0);
    EXPECT_LT (host().getValue (row::mix), 1.0f + 0.001f);

    // The destructor has to send the missing end. Without it the host would go on believing that
    // the parameter is being held.
    knob.reset();
    EXPECT_EQ (gestures.ended[index], 1) << "the host sees the gesture end";
    // The knob is gone, so the release goes to the holder. It must not produce a second end.
    driver.release (holder, { 30, 20 });
    EXPECT_EQ (gestures.begun[index], 1);
    EXPECT_EQ (gestures.ended[index], 1);

    // A finished drag leaves nothing for the destructor to end.
    knob = std::make_unique<stomp::ui::Knob> (host(), row::mix, "Mix");
    holder.addAndMakeVisible (*knob);
    driver.press (*knob, { 30, 42 });
    driver.dragTo (*knob, { 30, 60 });
    driver.release (*knob, { 30, 60 });
    knob.reset();
    // The counts go on from the first half, so one complete drag brings both to 2. A destructor
    // that ended the gesture again would make the second count 3.
    EXPECT_EQ (gestures.begun[index], 2);
    EXPECT_EQ (gestures.ended[index], 2);
}

TEST_F (BoardControlsTest, ControlsOutsideTheTableBindToNothing)
{
    // Reads every row of the table, so a write that landed on some other row would show up as
    // well.
    const auto valuesOfAllRows = [this]
    {
        std::vector<float> values;
        for (int i = 0; i < row::count; ++i)
            values.push_back (host().getValue (i));
        return values;
    };
    const auto before = valuesOfAllRows();

    // Both sides of the table: 39 is the last row, so 40 is the first index past the end.
    for (const auto index : { -5, -1, 40, 99 })
    {
        SCOPED_TRACE (index);
        stomp::ui::Knob knob (host(), index, "Knob");
        // The notification is synchronous, so a control that was bound to a row would write its
        // value before the next line runs.
        knob.getSlider().setValue (knob.getSlider().getMaximum() * 0.3 + 0.7, juce::sendNotificationSync);
        knob.pollValue();
        EXPECT_TRUE (knob.getValueText().isEmpty());
        stomp::ui::ToggleText toggle (host(), index, "Toggle");
        toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
        // Help texts clamp the index, so the toggle still has a tooltip although it controls
        // nothing.
        EXPECT_EQ (toggle.getTooltip(), stomp::ui::boardHelpText (index));
    }
    EXPECT_EQ (valuesOfAllRows(), before);
}

TEST_F (BoardControlsTest, ToggleTextFollowsAndSetsItsSwitch)
{
    stomp::ui::ToggleText toggle (host(), row::limiter, "Limiter");
    EXPECT_EQ (toggle.getTitle(), "Pedals Limiter");
    EXPECT_EQ (toggle.getTooltip(), stomp::ui::boardHelpText (row::limiter));
    EXPECT_TRUE (toggle.getToggleState()) << "the limiter is on by default";

    // The size makes (42, 13) the middle of the toggle for the click below.
    toggle.setSize (84, 26);
    qarn::test::OnDesktop window (toggle);
    driver.click (toggle, { 42, 13 });
    EXPECT_FLOAT_EQ (host().getValue (row::limiter), 0.0f);
    host().setValue (row::limiter, 1.0f);
    // No poll here, unlike the knob's value text: the toggle follows the switch as soon as the
    // value is set.
    EXPECT_TRUE (toggle.getToggleState());
}

//==============================================================================
TEST_F (BoardControlsTest, LookHasTheBoardColours)
{
    using P = stomp::ui::BoardPalette;
    // The text of a lit button takes the background colour, because its fill is the accent.
    const struct
    {
        int id;
        juce::Colour colour;
    } colours[] = {
        { juce::ResizableWindow::backgroundColourId, P::background },
        { juce::Slider::rotarySliderFillColourId, P::accent },
        { juce::Slider::thumbColourId, P::text },
        { juce::Slider::trackColourId, P::accent },
        { juce::Slider::backgroundColourId, P::track },
        { juce::TextButton::buttonColourId, P::key },
        { juce::TextButton::textColourOffId, P::text },
        { juce::TextButton::buttonOnColourId, P::accent },
        { juce::TextButton::textColourOnId, P::background },
        { juce::Label::textColourId, P::text },
    };
    for (const auto& c : colours)
    {
        SCOPED_TRACE (juce::String::toHexString (c.id));
        EXPECT_EQ (look.findColour (c.id), c.colour);
    }

    juce::TextButton key ("key");
    // The font is not a fixed share of the button: 12 of 20 is 0.6, but 13.5 of 24 is 0.5625.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (key, 24).getHeight(), 13.5f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (key, 20).getHeight(), 12.0f);
}

TEST_F (BoardControlsTest, KeyBackgroundBrightensForHoverAndPressAndFadesWhenDisabled)
{
    const auto key = stomp::ui::BoardPalette::key, on = stomp::ui::BoardPalette::accent, line = stomp::ui::BoardPalette::line;
    // Hover and press stack, hover first: 1.12 x 1.2 = 1.344, as if brightened once by 0.344. A
    // lit key's outline is its current fill brightened by another 0.2, so it changes with hover as
    // well.
    const struct
    {
        const char* name;
        bool toggled, enabled, over, down;
        juce::Colour fill, outline;
    } cases[] = {
        { "at rest", false, true, false, false, key, line },
        { "under the mouse", false, true, true, false, brightened (key, 0.12f), line },
        { "pressed", false, true, false, true, brightened (key, 0.2f), line },
        { "pressed under the mouse", false, true, true, true, brightened (brightened (key, 0.12f), 0.2f), line },
        { "disabled", false, false, false, false, key.withAlpha (0.4f), line },
        { "on", true, true, false, false, on, brightened (on, 0.2f) },
        { "on under the mouse", true, true, true, false, brightened (on, 0.12f), brightened (brightened (on, 0.12f), 0.2f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button;
        button.setLookAndFeel (&look);
        button.setSize (40, 20);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // The image starts out transparent, so a faded fill keeps its alpha of 0.4 in the pixel.
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        {
            // The inner block ends the drawing context before the pixels are read.
            juce::Graphics g (image);
            // Hover and press are passed in directly, so no mouse is needed. The toggled and
            // enabled states are read from the button.
            look.drawButtonBackground (g, button, {}, c.over, c.down);
        }
        EXPECT_TRUE (qarn::test::pixelNear (image, 20, 10, c.fill, 2));
        // The outline in the disabled row of the table is not compared.
        if (c.enabled)
        {
            EXPECT_TRUE (qarn::test::pixelNear (image, 0, 10, c.outline, 2));
        }
        button.setLookAndFeel (nullptr);
    }
}

TEST_F (BoardControlsTest, HelpTextsOfTheStripAndClampedRows)
{
    // Rows 0 to 29 are six slots of five rows each and the strip begins at 30. Indexes outside the
    // table are clamped to the nearest end: -1 reads as row 0, and 40 and 99 read as row 39.
    const struct
    {
        int index;
        const char* begins;
    } cases[] = {
        { 30, "Input: the level going into the first pedal in use." },
        { 33, "Low Keep: everything below this frequency goes round the pedals" },
        { 35, "Limiter: a safety net on the board's output, just under 0 dB." },
        { 38, "The pedalboard in the synth's path, or not (its settings kept)." },
        { 0, "Pedal Slot 1 Pedal" },
        { -1, "Pedal Slot 1 Pedal" },
        { 29, "Pedal Slot 6 Level" },
        { 39, "How many slots, from the left, run before the synth's filter" },
        { 40, "How many slots, from the left, run before the synth's filter" },
        { 99, "How many slots, from the left, run before the synth's filter" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_TRUE (stomp::ui::boardHelpText (c.index).startsWith (c.begins)) << stomp::ui::boardHelpText (c.index);
    }
    // Row 7 is 5 + 2, the third row of the second slot. The whole text is compared here, so
    // nothing may follow the name.
    EXPECT_EQ (stomp::ui::boardHelpText (7), "Pedal Slot 2 Drive") << "a slot row gives its parameter's name";
}
