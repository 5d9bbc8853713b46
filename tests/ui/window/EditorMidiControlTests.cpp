// Mapped controller values driving the window's on-screen controls: sliders inside one gesture,
// buttons on a press, choice boxes over their ordinary items, controls with their own MIDI
// behaviour, and what is never driven.
#include "ui/window/EditorFixture.h"

#include "domain/PatternSketch.h"
#include "domain/Scales.h"
#include "midimap/LearnTargets.h"
#include "ui/kit/Knob.h"
#include "ui/sound/MonitorStrip.h"

#include <stdexcept>

using qarn::test::UiDriver;

namespace
{
    /** A control with its own MIDI behaviour: it writes down what it was handed. */
    class OwnControl : public juce::Component,
                       public qarn::ui::midi::Controllable
    {
    public:
        // Appends rather than overwrites, so a test can tell one delivery from two by the size of
        // got and check that value and press arrived as a pair.
        void setFromMidi (float value, bool press) override { got.push_back ({ value, press }); }
        std::vector<std::pair<float, bool>> got;
    };

    class EditorMidiControlTest : public qarn::test::EditorFixture
    {
    protected:
        EditorMidiControlTest()
        {
            // The lambdas capture the slider pointer by value, because the loop variable is gone
            // by the time a drag is reported. Comparing it with &first picks the text to log.
            for (auto* slider : { &first, &second })
            {
                // An interval of 0.0 means no snapping, so a controller value of 0.25 lands
                // exactly on 2.5 and the tests can compare without a step size getting in the way.
                slider->setRange (0.0, 10.0, 0.0);
                // Start and end go into one shared list, so a test can check the order between the
                // two sliders and not just how often each was dragged.
                slider->onDragStart = [this, slider]
                { events.push_back ((slider == &first ? "start first" : "start second")); };
                slider->onDragEnd = [this, slider]
                { events.push_back ((slider == &first ? "end first" : "end second")); };
            }
            qarn::ui::midi::setMidiTarget (first, "ui:test.first", "first");
            qarn::ui::midi::setMidiTarget (second, "ui:test.second", "second");
            qarn::ui::midi::setMidiTarget (key, "ui:test.key", "key");
            qarn::ui::midi::setMidiTarget (box, "ui:test.box", "box");
            qarn::ui::midi::setMidiTarget (own, "ui:test.own", "own");
            key.onClick = [this]
            { ++clicks; };
            // Ids 1 to 5 are the ordinary items. The two added below with ids 400 and 401 stand
            // for commands inside the same list, which a controller must not reach.
            for (int id = 1; id <= 5; ++id)
                box.addItem ("item " + juce::String (id), id);
            box.addItem ("save as...", 400);
            box.addItem ("delete...", 401);
            // Selected without a notification, so the starting choice is not reported as a change.
            box.setSelectedId (1, juce::dontSendNotification);
            for (auto* c : std::initializer_list<juce::Component*> { &first, &second, &key, &box, &own })
                holder.addAndMakeVisible (c);
            holder.setBounds (0, 0, 400, 100);
            // The holder must sit inside the editor, since the search for targets starts at the
            // editor and walks down to these controls.
            editor().addAndMakeVisible (holder);
        }

        ~EditorMidiControlTest() override
        {
            // The editor belongs to the base fixture and outlives the holder, so the holder is
            // taken out while it is still whole. The pointer is null when a test has already
            // closed the window.
            if (editorInstance != nullptr)
                editorInstance->removeChildComponent (&holder);
        }

        // Moves the test clock first and then runs the timer callback once by hand, so the
        // callback sees the new time. No real time passes, which makes limits such as 399 against
        // 400 ms exact.
        void after (double ms)
        {
            processorClock.advance (ms);
            editor().timerCallback();
        }

        /** The window's control that carries the target, as midiControl finds it. */
        template <typename Control>
        Control& carried (const juce::String& target)
        {
            // A component with the right target but another type is passed over and the search
            // goes on, so the first match of both target and type is returned.
            juce::Array<juce::Component*> found;
            qarn::ui::midi::collectMidiTargets (editor(), found);
            for (auto* c : found)
                if (c->getProperties()[qarn::ui::midi::midiTargetProperty()].toString() == target)
                    if (auto* typed = dynamic_cast<Control*> (c))
                        return *typed;
            // The result is a reference and cannot be null, so a missing target ends the test here
            // with its name in the message.
            throw std::runtime_error (("no control carries " + target).toStdString());
        }

        // Declared before the controls so that it is destroyed after them; each control then
        // leaves a parent that still exists.
        juce::Component holder;
        juce::Slider first, second;
        juce::TextButton key { "key" };
        juce::ComboBox box;
        OwnControl own;
        std::vector<std::string> events;
        int clicks = 0;
    };
}

// The values come at 0, 100 and 400 ms. The gesture therefore has to stay open at 799 ms and end
// at 800 ms, counted from the last value and not from the first.
TEST_F (EditorMidiControlTest, ASliderRunIsOneGestureThatEnds400msAfterItsLastValue)
{
    auto& e = editor();
    e.midiControl ("ui:test.first", 0.25f, false);
    EXPECT_DOUBLE_EQ (first.getValue(), 2.5);
    EXPECT_EQ (e.getMidiDrivenSlider(), &first);
    after (100);
    e.midiControl ("ui:test.first", 0.5f, false);
    after (300);
    // The press flag is set here on purpose: a slider takes the value all the same and starts no
    // second gesture.
    e.midiControl ("ui:test.first", 1.0f, true);
    EXPECT_DOUBLE_EQ (first.getValue(), 10.0);
    after (399);
    EXPECT_EQ (events, std::vector<std::string> ({ "start first" })) << "values closer than 400 ms keep the gesture open";
    after (1);
    EXPECT_EQ (events, std::vector<std::string> ({ "start first", "end first" }));
    EXPECT_EQ (e.getMidiDrivenSlider(), nullptr);
    // More timer calls after the end must not report it again, so the count stays at two.
    after (500);
    EXPECT_EQ (events.size(), 2u) << "ended once";

    // Another slider first ends the gesture that runs.
    events.clear();
    e.midiControl ("ui:test.first", 0.1f, false);
    e.midiControl ("ui:test.second", 0.9f, true);
    // No time has passed between the two calls, so this end comes from the change of slider and
    // not from the 400 ms limit. It must come before the second start, or two drags would overlap.
    EXPECT_EQ (events, std::vector<std::string> ({ "start first", "end first", "start second" }));
    // 0.9f is slightly below 0.9 once widened to double, hence the tolerance.
    EXPECT_NEAR (second.getValue(), 9.0, 1e-5);
    // Ends the open gesture straight away, without the clock being moved.
    e.endMidiGesture();
    EXPECT_EQ (events.back(), "end second");
}

TEST_F (EditorMidiControlTest, ARunOnTheDensityDialIsOneDragAndOneUndoStep)
{
    auto& e = editor();
    processor().setEditedPattern (qarn::test::sketch ("24 26 28 29 31 33 35 36 24 26 28 29 31 33 35 36"));
    UiDriver::pumpPending();
    // Emptied so that the entries counted at the end come from the controller run alone.
    processor().currentHistory().clear();
    const auto before = processor().getEditedPattern();

    auto& density = carried<qarn::ui::Knob> ("ui:tools.density").slider;
    // The panel's own handlers are kept and called from the counting ones. Replacing them outright
    // would cut the panel off from the drag whose undo step is tested here.
    const auto panelStart = density.onDragStart;
    const auto panelEnd = density.onDragEnd;
    int starts = 0, ends = 0;
    density.onDragStart = [&]
    { ++starts; panelStart(); };
    density.onDragEnd = [&]
    { ++ends; panelEnd(); };

    // Four falling values, from about 0.47 down to 0.16, sent 100 ms apart. After the last pass
    // 100 ms have gone by, so the 299 ms that follow make 399 and the final 1 ms reaches the
    // limit.
    for (const auto cc : { 60, 45, 30, 20 })
    {
        e.midiControl ("ui:tools.density", static_cast<float> (cc) / 127.0f, false);
        UiDriver::pumpPending();
        after (100);
    }
    after (299);
    EXPECT_EQ (ends, 0) << "399 ms after the last value the run is still one drag";
    EXPECT_TRUE (processor().currentHistory().undoEntries().empty()) << "the dial writes the pattern live during the run";
    EXPECT_NE (processor().getEditedPattern(), before);
    after (1);
    UiDriver::pumpPending();
    // The counting handlers refer to local variables, so they must be off the dial before this
    // test returns.
    density.onDragStart = panelStart;
    density.onDragEnd = panelEnd;

    EXPECT_EQ (starts, 1);
    EXPECT_EQ (ends, 1);
    // The last value counts: 20 / 127 is about 0.157.
    EXPECT_NEAR (processor().getToolSettings().randomizer.density, 20.0 / 127.0, 0.01);
    ASSERT_EQ (processor().currentHistory().undoEntries().size(), 1u) << "the whole run is one step in the slot's history";
    EXPECT_EQ (processor().undoText(), "Shape pattern");
    ASSERT_TRUE (processor().undo());
    EXPECT_EQ (processor().getEditedPattern(), before);
}

// With the window gone no timer can end the gesture, so closing it has to do so. Otherwise the
// changed pattern would stay without a way to undo it.
TEST_F (EditorMidiControlTest, ClosingTheWindowDuringARunEndsItWithItsUndoStep)
{
    processor().setEditedPattern (qarn::test::sketch ("24 26 28 29 31 33 35 36 24 26 28 29 31 33 35 36"));
    UiDriver::pumpPending();
    processor().currentHistory().clear();
    const auto before = processor().getEditedPattern();

    editor().midiControl ("ui:tools.density", 0.5f, false);
    editor().midiControl ("ui:tools.density", 0.2f, false);
    after (100);
    const auto during = processor().getEditedPattern();
    ASSERT_NE (during, before);
    editorInstance.reset();   // 100 ms after the last value: the run is still open
    UiDriver::pumpPending();

    EXPECT_EQ (processor().getEditedPattern(), during) << "the run's pattern stays";
    ASSERT_EQ (processor().currentHistory().undoEntries().size(), 1u) << "and is one undo step";
    ASSERT_TRUE (processor().undo());
    EXPECT_EQ (processor().getEditedPattern(), before);
}

TEST_F (EditorMidiControlTest, AButtonClicksOnEachPressOnly)
{
    // The press flag decides, not the height of the value: 0.9 without a press does nothing, while
    // 0.6 and 0.7 with one click, which makes two.
    const struct
    {
        float value;
        bool press;
    } values[] = { { 0.2f, false }, { 0.6f, true }, { 0.9f, false }, { 0.3f, false }, { 0.7f, true } };
    for (const auto& v : values)
        editor().midiControl ("ui:test.key", v.value, v.press);
    UiDriver::pumpPending();   // a triggered click arrives as a posted message
    EXPECT_EQ (clicks, 2);
}

TEST_F (EditorMidiControlTest, AChoiceBoxStepsThroughItsOrdinaryItems)
{
    // With five ordinary items the expected ids match the value times 4, rounded to an index: 0.3
    // gives 1.2, so index 1 and id 2; 0.9 gives 3.6, so index 4 and id 5. Full scale stops at id 5
    // and does not run on to 400.
    const struct
    {
        float value;
        int selectedId;
    } cases[] = { { 1.0f, 5 }, { 0.0f, 1 }, { 64.0f / 127.0f, 3 }, { 0.3f, 2 }, { 0.9f, 5 }, { 0.95f, 5 } };
    int changes = 0;
    box.onChange = [&changes]
    { ++changes; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        editor().midiControl ("ui:test.box", c.value, false);
        EXPECT_EQ (box.getSelectedId(), c.selectedId);
    }
    // The box starts on id 1 and goes to 5, 1, 3, 2 and 5, which is five changes. The sixth value
    // picks 5 again. No messages are pumped before counting, so a change must be reported within
    // the call.
    EXPECT_EQ (changes, 5) << "an unchanged pick sends nothing";

    // A box without ordinary items has nothing to step through, so it must keep id 0, which is
    // JUCE's answer for no selection.
    juce::ComboBox onlySpecial;
    onlySpecial.addItem ("save as...", 400);
    qarn::ui::midi::setMidiTarget (onlySpecial, "ui:test.special", "special");
    holder.addAndMakeVisible (onlySpecial);
    editor().midiControl ("ui:test.special", 1.0f, true);
    EXPECT_EQ (onlySpecial.getSelectedId(), 0);
    holder.removeChildComponent (&onlySpecial);
}

TEST_F (EditorMidiControlTest, TheScaleBoxGoesFromItsFirstScaleToItsCustomItemAndNeverToACommand)
{
    // One bit per semitone above the root: 0x0ab5 has bits 0, 2, 4, 5, 7, 9 and 11 set, the steps
    // of the major scale.
    constexpr std::uint16_t major = 0x0ab5, blue = 0x0893;   // blue is in no built-in scale
    ASSERT_TRUE (processor().writeUserScales ({ { "Blue", blue } }).wasOk());
    auto tools = processor().getToolSettings();
    tools.scaleMask = major;
    processor().setToolSettings (tools);
    UiDriver::pumpPending();
    auto& scale = carried<juce::ComboBox> ("ui:tools.scale");
    ASSERT_EQ (scale.getText(), "Major");

    // The ordinary items: every built-in scale, "Blue" and "Custom (notes set by hand)" last;
    // after them come "Save this scale as yours..." and "Delete one of yours...".
    const auto ordinary = static_cast<int> (qarn::domain::scaleTable().size()) + 2;
    // Blue is last but one, so its index is ordinary - 2 and the last index is ordinary - 1. With
    // ten built-in scales that would be 10 / 11.
    const auto blueValue = static_cast<float> (ordinary - 2) / static_cast<float> (ordinary - 1);
    // The order matters, as the custom item keeps whatever notes are set: the first 1.0 follows
    // Major and the last one follows Blue, so the same value shows two different names.
    const struct
    {
        float value;
        const char* shown;
        std::uint16_t mask;
    } cases[] = {
        { 1.0f, "Major", major },   // the custom item keeps the notes, and the box shows their scale again
        { 0.0f, "Chromatic", 0x0fff },
        { blueValue, "Blue", blue },
        { 1.0f, "Blue", blue },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // High values come with a press as well, to show that a press at the end of the list does
        // not run one of the commands after it.
        editor().midiControl ("ui:tools.scale", c.value, c.value > 0.5f);
        UiDriver::pumpPending();
        EXPECT_EQ (scale.getText(), c.shown);
        EXPECT_EQ (processor().getToolSettings().scaleMask & 0x0fff, c.mask);
        EXPECT_TRUE (qarn::test::dialogsOn (editor()).empty()) << "no save dialog";
        EXPECT_TRUE (menus.shown.empty()) << "no delete menu";
    }
}

TEST_F (EditorMidiControlTest, AControlWithItsOwnMidiBehaviourGetsTheValue)
{
    // The value arrives unscaled and the press flag unchanged, in a single call.
    editor().midiControl ("ui:test.own", 0.5f, true);
    ASSERT_EQ (own.got.size(), 1u);
    EXPECT_EQ (own.got[0], std::make_pair (0.5f, true));
}

TEST_F (EditorMidiControlTest, NothingMovesForADisabledOrUnknownTargetABadValueOrAnOpenMidiMap)
{
    auto& e = editor();
    e.midiControl ("ui:no.such.target", 0.5f, true);
    // Values outside 0 to 1 are dropped, not clamped: clamping 1.5 would move the slider to 10.
    // Clamping -0.1 would leave it at 0, so for that one the proof is the empty event list at the
    // end.
    e.midiControl ("ui:test.first", 1.5f, false);
    e.midiControl ("ui:test.first", -0.1f, false);
    e.midiControl ("ui:test.first", std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_DOUBLE_EQ (first.getValue(), 0.0);

    // The parent is disabled and not the controls themselves, since in JUCE a component counts as
    // enabled only if its parents are too.
    holder.setEnabled (false);
    e.midiControl ("ui:test.key", 0.8f, true);
    e.midiControl ("ui:test.first", 0.8f, false);
    // Pumped before the holder is enabled again, so a click that was wrongly posted would be
    // delivered and counted.
    UiDriver::pumpPending();
    holder.setEnabled (true);
    EXPECT_EQ (clicks, 0) << "a disabled parent disables the control";
    EXPECT_DOUBLE_EQ (first.getValue(), 0.0);

    e.openMidiMapOverlay();
    e.midiControl ("ui:test.key", 0.8f, true);
    UiDriver::pumpPending();
    EXPECT_EQ (clicks, 0) << "the MIDI map is open";
    e.closeMidiMapOverlay();
    // The same call as before now clicks, which shows that the earlier zeros came from the
    // disabled parent and the open map and not from a target that never worked.
    e.midiControl ("ui:test.key", 0.8f, true);
    UiDriver::pumpPending();
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (events.empty());
}

TEST_F (EditorMidiControlTest, TheEffectsKeyOpensItsPageFromACarriedTarget)
{
    // Without the holder the test controls are out of the search, so the target has to be found on
    // the window's own effects key.
    editor().removeChildComponent (&holder);
    editor().midiControl ("ui:fx.open", 1.0f, true);
    UiDriver::pumpPending();
    EXPECT_NE (editor().getEffectsOverlay(), nullptr);
    // A second press on the same target closes the page, so the key toggles for a controller as
    // well.
    editor().midiControl ("ui:fx.open", 1.0f, true);
    UiDriver::pumpPending();
    EXPECT_EQ (editor().getEffectsOverlay(), nullptr);
    editor().addAndMakeVisible (holder);
}
