// The synth panel in the real editor: bindings and learn marks, the waveform lamps' gestures,
// the layout at the heights and widths that matter, the controller rings and tooltips, the
// options lamp and the filter section's part in the filter and distortion page.
#include "ui/support/UiFixture.h"

#include "midimap/LearnTargets.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/sound/SoundModelPage.h"
#include "ui/sound/SoundPanelSupport.h"
#include "ui/sound/SynthPanel.h"
#include "ui/window/PluginEditor.h"

using namespace qarn::ui;
using qarn::test::UiDriver;

namespace
{
    // The widest of the four captions plus 50 pixels. The width is measured with labelTextWidth,
    // so the expected bounds follow the font instead of holding fixed pixel numbers.
    int lampWidth()
    {
        auto widest = 0;
        for (auto* text : { "saw", "square", "retrig", "invert" })
            widest = juce::jmax (widest, labelTextWidth (text));
        return widest + 50;
    }

    // Two lamp columns plus 17 pixels: a 4-pixel left margin and the 13-pixel bracket between the
    // columns. The bounds checked in the column test add up the same way: 4 + lamp + 13 + lamp.
    int oscWidth()
    {
        return 2 * lampWidth() + 17;
    }
}

// The panel sits inside a real editor because a press on it has to reach the editor's sound model
// page. Both are members, so they exist before the constructor body runs.
class SynthPanelTest : public qarn::test::UiFixture
{
protected:
    SynthPanelTest()
    {
        editor->connectPanel (panel);
        editor->addAndMakeVisible (panel);
        // Tests that need another size call setSize, which keeps this position 40 pixels down the
        // editor.
        panel.setBounds (0, 40, 840, 112);
    }

    ~SynthPanelTest() override
    {
        // The editor holds a plain pointer to the panel, not ownership. The destructor body runs
        // before the members go, so both objects still exist here.
        editor->removeChildComponent (&panel);
    }

    // The pointer is dereferenced unchecked, so the id must exist. getValue and
    // setValueNotifyingHost work on the normalised 0 to 1 value, not on the parameter's own units.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor().getParameterTree().getParameter (id); }

    // Declared before the panel, so it is destroyed after it. release() hands the ownership to the
    // more derived pointer, and the static_cast relies on the fixture making this editor type.
    std::unique_ptr<VantorelAudioProcessorEditor> editor { static_cast<VantorelAudioProcessorEditor*> (makeEditor (1120, 400).release()) };
    SynthPanel panel { processor() };
};

TEST_F (SynthPanelTest, ControlsAreBoundAndLearnable)
{
    // Both waveform lamps point at one parameter, so their targets also carry the value to set, as
    // in "=0" and "=1". The other targets are a parameter id alone.
    const struct
    {
        juce::Component* control;
        const char* target;
        const char* name;
    } marks[] = {
        { &panel.getSawLamp(), "param:waveform=0", "saw" },
        { &panel.getSquareLamp(), "param:waveform=1", "square" },
        { &panel.getRetrigLamp(), "param:oscRetrigger", "retrig" },
        { &panel.getInvertLamp(), "param:outInvert", "invert" },
        { &panel.getGlideKnob(), "param:glide", "glide" },
        { &panel.getCutoffKnob(), "param:cutoff", "cutoff" },
        { &panel.getResonanceKnob(), "param:resonance", "resonance" },
        { &panel.getEnvModKnob(), "param:envAmount", "env mod" },
        { &panel.getDecayKnob(), "param:decay", "decay" },
        { &panel.getAccentKnob(), "param:accent", "accent" },
        { &panel.getLevelFader(), "param:level", "level" },
    };
    for (const auto& m : marks)
    {
        SCOPED_TRACE (m.target);
        // A property that was not set reads as a void var, whose text is empty, so a control
        // without its mark fails this comparison.
        EXPECT_EQ (m.control->getProperties()[midi::midiTargetProperty()].toString(), m.target);
        EXPECT_EQ (m.control->getProperties()[midi::midiNameProperty()].toString(), m.name);
    }
    EXPECT_TRUE (panel.getOptionsLamp().getProperties()[midi::midiTargetProperty()].toString().isEmpty());

    // The knobs move their parameters, and the switches theirs.
    panel.getResonanceKnob().slider.setValue (panel.getResonanceKnob().slider.getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ (parameter ("resonance").getValue(), 1.0f);
    // The state is read first and then inverted, so the check does not depend on the switch's
    // default.
    const auto wasOn = parameter ("oscRetrigger").getValue() >= 0.5f;
    panel.getRetrigLamp().setToggleState (! wasOn, juce::sendNotificationSync);
    EXPECT_EQ (parameter ("oscRetrigger").getValue() >= 0.5f, ! wasOn);
    parameter ("level").setValueNotifyingHost (0.0f);
    // The other direction, from parameter to control. No messages are pumped in between, so the
    // fader has to follow within the call that set the parameter.
    EXPECT_EQ (panel.getLevelFader().slider.getValue(), panel.getLevelFader().slider.getMinimum());

    // Only the four filter knobs carry the page's menu item.
    EXPECT_FALSE (panel.getGlideKnob().hasMenuItems());
    EXPECT_FALSE (panel.getDecayKnob().hasMenuItems());
    for (auto* knob : { &panel.getCutoffKnob(), &panel.getResonanceKnob(), &panel.getEnvModKnob(), &panel.getAccentKnob() })
        EXPECT_TRUE (knob->hasMenuItems());
}

TEST_F (SynthPanelTest, WaveformLampsSetTheParameterInOneGestureAndFollowIt)
{
    qarn::test::OnDesktop window (*editor);
    qarn::test::GestureCounter gestures (processor());
    // The counter's maps are keyed by parameter index. Reading an index that had no gesture gives
    // 0.
    const auto index = parameter ("waveform").getParameterIndex();

    // Setting the value this way opens no gesture, so the single gesture counted below belongs to
    // the click.
    parameter ("waveform").setValueNotifyingHost (0.0f);
    EXPECT_TRUE (panel.getSawLamp().getToggleState());
    EXPECT_FALSE (panel.getSquareLamp().getToggleState());

    driver.click (panel.getSquareLamp(), { 5, 11 });
    EXPECT_EQ (parameter ("waveform").getValue(), 1.0f);
    EXPECT_EQ (gestures.begun[index], 1);
    EXPECT_EQ (gestures.ended[index], 1);
    EXPECT_FALSE (panel.getSawLamp().getToggleState());
    EXPECT_TRUE (panel.getSquareLamp().getToggleState());

    // The counts are totals since the counter was made, so a begun count that stays at 1 means
    // this second click added nothing.
    driver.click (panel.getSquareLamp(), { 5, 11 });
    EXPECT_EQ (gestures.begun[index], 1) << "the lit lamp sets nothing";
    EXPECT_TRUE (panel.getSquareLamp().getToggleState()) << "a click does not toggle the lamp itself";

    parameter ("waveform").setValueNotifyingHost (0.0f);   // a preset, the host, a controller
    EXPECT_TRUE (panel.getSawLamp().getToggleState());
    EXPECT_FALSE (panel.getSquareLamp().getToggleState());
}

TEST_F (SynthPanelTest, KnobWidthFollowsTheHeightAndNarrowPanelsCutTheRightSections)
{
    // At this width the height decides the knob size: 67 at 112 and 130 at 200, while 80 and 20
    // both give 60, the floor that the narrow case below also meets.
    const struct
    {
        int w, h;
        int knob;
    } heights[] = { { 1400, 112, 67 }, { 1400, 80, 60 }, { 1400, 200, 130 }, { 1400, 20, 60 } };
    for (const auto& c : heights)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.getCutoffKnob().getWidth(), c.knob);
        EXPECT_EQ (panel.getAccentKnob().getWidth(), c.knob);
        // The first section holds the oscillator block and one knob, so whatever is left of its
        // width is its share of the spare space. The other sections must show the same share on
        // top of their own content.
        const auto spare = panel.getSections()[0].bounds.getWidth() - oscWidth() - c.knob;
        EXPECT_EQ (panel.getSections()[1].bounds.getWidth(), 3 * c.knob + spare) << "spare space goes to every section alike";
        EXPECT_EQ (panel.getSections()[3].bounds.getWidth(), 52 + spare);
    }

    // Narrower than the oscillator section, three 60 px knob sections and the output: the knobs
    // stay 60 wide and the sections on the right are cut.
    const auto narrow = oscWidth() + 60 + 14 + 180 + 14 + 90;
    // The height alone would give knobs of 67, as in the table above, but the width forces them
    // down to 60.
    panel.setSize (narrow, 112);
    const auto& s = panel.getSections();
    // An ASSERT, because the lines below index up to s[3] and must not run on a shorter list.
    ASSERT_EQ (s.size(), 4u);
    EXPECT_EQ (s[0].bounds, juce::Rectangle<int> (0, 0, oscWidth() + 60, 112));
    EXPECT_EQ (s[1].bounds, juce::Rectangle<int> (oscWidth() + 74, 0, 180, 112));
    // Two 60-pixel knobs need 120 and only 90 are left. The decay knob keeps its full 60, the
    // accent knob gets the remaining 30 and the output section gets nothing.
    EXPECT_EQ (s[2].bounds.getWidth(), 90);
    EXPECT_EQ (s[3].bounds.getWidth(), 0);
    EXPECT_EQ (panel.getEnvModKnob().getWidth(), 60);
    EXPECT_EQ (panel.getDecayKnob().getWidth(), 60);
    EXPECT_EQ (panel.getAccentKnob().getWidth(), 30);
    EXPECT_EQ (panel.getLevelFader().getWidth(), 0);
}

TEST_F (SynthPanelTest, OscillatorColumnsAndTheBracket)
{
    panel.setSize (1400, 112);   // spare = (1400 - 6 x 67 - osc - 94) / 4, half of it on each side
    // 94 is the 52-pixel output content plus three gaps of 14. The six knobs are glide, three in
    // the filter section and two in the third.
    const auto spare = (1400 - 6 * 67 - oscWidth() - 94) / 4;
    // The title takes 20 of the 112 pixels and leaves 92. Two 22-pixel lamps with 8 between them
    // are 52 high, so centring puts the first at 20 + 20 = 40 and the second at 70.
    const auto x = spare / 2, lampTop = 20 + (92 - 52) / 2;
    EXPECT_EQ (panel.getSawLamp().getBounds(), juce::Rectangle<int> (x + 4, lampTop, lampWidth(), 22));
    EXPECT_EQ (panel.getSquareLamp().getBounds(), juce::Rectangle<int> (x + 4, lampTop + 30, lampWidth(), 22));
    // The bracket reaches 4 pixels past the lamps at both ends: from 36 to 96 around lamps that
    // span 40 to 92.
    EXPECT_EQ (panel.getWaveformBracket(), juce::Rectangle<int> (x + 4 + lampWidth(), lampTop - 4, 13, 60));
    // The width expression reduces to one lamp width, because oscWidth() is two of them plus 17.
    EXPECT_EQ (panel.getRetrigLamp().getBounds(), juce::Rectangle<int> (x + 17 + lampWidth(), lampTop, oscWidth() - 4 - lampWidth() - 13, 22));
    // Halving drops the odd pixel: a spare of 151 takes 75 off each side. The pixel left over goes
    // to the glide knob, which fills the rest of the inner width.
    const auto innerWidth = panel.getSections()[0].bounds.getWidth() - 2 * (spare / 2);
    EXPECT_EQ (panel.getGlideKnob().getBounds(), juce::Rectangle<int> (x + oscWidth(), 20, innerWidth - oscWidth(), 92));
    // The lamp ends 8 pixels short of the section's right edge (54 - 46) and starts 2 pixels above
    // the panel's top.
    EXPECT_EQ (panel.getOptionsLamp().getBounds(),
               juce::Rectangle<int> (panel.getSections()[1].bounds.getRight() - labelTextWidth ("options") - 54, -2,
                                     labelTextWidth ("options") + 46, 18));

    // Too narrow for the switch column: no bracket, and retrig and invert get no width.
    panel.setSize (lampWidth() + 4, 112);
    // The margin and the first lamp column use up the whole width, so what lies to their right
    // must come out as zero.
    EXPECT_EQ (panel.getWaveformBracket().getWidth(), 0);
    EXPECT_EQ (panel.getRetrigLamp().getWidth(), 0);
    EXPECT_EQ (panel.getInvertLamp().getWidth(), 0);

    // The second size is lower than the 20-pixel title strip: the space under the title would be 5
    // - 20 = -15 if it were not held at zero.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (10, 5) })
    {
        panel.setSize (size.x, size.y);
        for (auto* child : panel.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        EXPECT_GE (panel.filterSectionBounds().getHeight(), 0);
    }
}

TEST_F (SynthPanelTest, RingsAndTooltipsFollowTheControllerModes)
{
    const char* const both = "Controller mode: sent to the TD-3-MO (CC 74, blue ring, inner) and the TB-03 (purple ring, outer).";
    const char* const td3 = "Controller mode: sent to the TD-3-MO as CC 74 (blue ring).";
    const char* const tb03 = "Controller mode: sent to the TB-03 (purple ring).";
    // All four combinations of the two modes. The step from the second row to the third switches
    // one mode off and the other on, so marks must also disappear. The last column belongs to the
    // four knobs that know only the second mode.
    const struct
    {
        bool td3Mode, tb03Mode;
        const char* cutoffTip;
        const char* otherTip;
    } cases[] = { { false, false, "", "" }, { true, false, td3, "" }, { false, true, tb03, tb03 }, { true, true, both, tb03 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.td3Mode ? "TD-3-MO " : "") + (c.tb03Mode ? "TB-03" : ""));
        processor().setTd3Controller (c.td3Mode);
        processor().setTb03Controller (c.tb03Mode);
        // Called by hand, so the checks do not wait for a running timer.
        panel.timerCallback();

        EXPECT_EQ (panel.getCutoffKnob().hasFirstMark(), c.td3Mode);
        EXPECT_EQ (panel.getCutoffKnob().hasSecondMark(), c.tb03Mode);
        EXPECT_EQ (panel.getCutoffKnob().slider.getTooltip(), c.cutoffTip);
        for (auto* knob : { &panel.getResonanceKnob(), &panel.getEnvModKnob(), &panel.getDecayKnob(), &panel.getAccentKnob() })
        {
            // The first mark belongs to the cutoff knob, so these four must stay without it even
            // when both modes are on.
            EXPECT_FALSE (knob->hasFirstMark());
            EXPECT_EQ (knob->hasSecondMark(), c.tb03Mode);
            EXPECT_EQ (knob->slider.getTooltip(), c.otherTip);
        }
        EXPECT_FALSE (panel.getGlideKnob().hasFirstMark() || panel.getGlideKnob().hasSecondMark());
    }
}

TEST_F (SynthPanelTest, TheCutoffTextFollowsTheSoundModelWithinOneTick)
{
    auto& cutoff = panel.getCutoffKnob();
    // Sets a known filter state, and the tick brings the label in line with it before the text is
    // kept for comparison.
    processor().setFilter303 (false);
    panel.timerCallback();
    const auto before = cutoff.getValueLabel().getText();

    processor().setCalibration ({ 125.0f, 5000.0f, 0.0f, 6.0f, 0.0f, 2.0f }, false);
    panel.timerCallback();
    const auto afterCalibration = cutoff.getValueLabel().getText();
    EXPECT_NE (afterCalibration, before);
    // The slider was not moved. What changed is the text made from its value, and the label must
    // show the new text.
    EXPECT_EQ (afterCalibration, cutoff.slider.getTextFromValue (cutoff.slider.getValue()));

    processor().setFilter303 (true);
    panel.timerCallback();
    // Only agreement between label and slider is asked for here, since the two filters may print
    // the same text for a value.
    EXPECT_EQ (cutoff.getValueLabel().getText(), cutoff.slider.getTextFromValue (cutoff.slider.getValue()));
}

TEST_F (SynthPanelTest, OptionsLampAndTheFilterSectionOpenAndCloseThePage)
{
    qarn::test::OnDesktop window (*editor);
    auto& options = panel.getOptionsLamp();
    driver.click (options, { 5, 9 });
    // An ASSERT, because closing the page below proves nothing unless it was open.
    ASSERT_NE (editor->getSoundModelOverlay(), nullptr);
    EXPECT_FALSE (options.getToggleState()) << "the lamp shows what the editor tells it";

    // The test plays the editor's part here: the lamp lights on this call and not on the click.
    panel.setSoundModelPageOpen (true);
    EXPECT_TRUE (options.getToggleState());

    const auto filter = panel.getSections()[1].bounds;
    // The area begins 4 pixels above the panel, so it also takes in the options lamp, which starts
    // at -2. Down to the bottom at 112 that makes 116.
    EXPECT_EQ (panel.filterSectionBounds(), juce::Rectangle<int> (filter.getX(), -4, filter.getWidth(), 116));

    // While the page is open a press anywhere on the section, its title strip included, closes it.
    panel.mouseDown (driver.eventFor (panel, { filter.getX() + 3, 3 }));
    EXPECT_EQ (editor->getSoundModelOverlay(), nullptr);

    panel.setSoundModelPageOpen (false);
    EXPECT_FALSE (options.getToggleState());
    // The same press as before, so the different result comes from the open state alone.
    panel.mouseDown (driver.eventFor (panel, { filter.getX() + 3, 3 }));
    EXPECT_EQ (editor->getSoundModelOverlay(), nullptr) << "while closed, the section's empty area does nothing";

    options.onRightClick();
    EXPECT_NE (editor->getSoundModelOverlay(), nullptr);

    // Outside an editor the lamp does nothing.
    SynthPanel loose (processor());
    // This panel has no parent, so its calls find no editor. Getting through them without a crash
    // is the whole check.
    loose.setSize (840, 112);
    loose.getOptionsLamp().onClick();
    loose.setSoundModelPageOpen (true);
    loose.mouseDown (driver.eventFor (loose, loose.filterSectionBounds().getCentre()));
}

TEST_F (SynthPanelTest, SnapshotShowsSectionsGroovesAndTheBracket)
{
    qarn::test::Board board;
    board.setSize (840, 112);
    // Adding the panel to the board takes it away from the editor, and the bounds below move it
    // from y 40 to the board's top left corner.
    board.addAndMakeVisible (panel);
    panel.setBounds (board.getLocalBounds());
    processor().setTb03Controller (true);
    panel.timerCallback();

    const auto image = qarn::test::writeSnapshot (board, "synth-840x112");
    const auto& s = panel.getSections();
    // grooveAt reads the rows on both sides of the line, here 15 and 17.
    EXPECT_TRUE (qarn::test::grooveAt (image, s[0].bounds.getX() + 10, 16, true)) << "under the title";
    // The gap between sections is 14 pixels wide, so its middle is 7 past the section's right
    // edge.
    EXPECT_TRUE (qarn::test::grooveAt (image, s[0].bounds.getRight() + 7, 60, false)) << "between the sections";
    // Row 15 is where the groove's dark half shows further left, so plain panel colour here means
    // the line has ended.
    EXPECT_TRUE (qarn::test::pixelNear (image, panel.getOptionsLamp().getX() - 2, 15, PanelPalette::panel))
        << "the filter groove stops short of the options lamp";

    const auto bracket = panel.getWaveformBracket();
    EXPECT_TRUE (qarn::test::grooveAt (image, bracket.getX() + bracket.getWidth() / 2, bracket.getCentreY(), false));

    // The board is local to this test. The panel goes back to the editor, where the fixture's
    // destructor expects it.
    board.removeChildComponent (&panel);
    editor->addAndMakeVisible (panel);
}
