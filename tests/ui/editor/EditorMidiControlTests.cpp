// Mapped controller values driving the window's on-screen controls: sliders inside one gesture,
// buttons on a press, choice boxes over their ordinary items, controls with their own MIDI
// behaviour, and what is never driven.
#include "ui/editor/EditorFixture.h"

#include "midimap/LearnTargets.h"
#include "ui/sound/MonitorStrip.h"

using qarn::test::UiDriver;

namespace
{
    /** A control with its own MIDI behaviour: it writes down what it was handed. */
    class OwnControl : public juce::Component,
                       public qarn::ui::midi::Controllable
    {
    public:
        // Writes down each call unfiltered, so a test can see both the exact value and how often
        // it was called.
        void setFromMidi (float value, bool press) override { got.push_back ({ value, press }); }
        std::vector<std::pair<float, bool>> got;
    };

    // Puts five controls of different kinds into a real editor, each under its own target id. The
    // tests then call midiControl with such an id and look at the control, the gesture events or
    // the clicks.
    class EditorMidiControlTest : public qarn::test::EditorFixture
    {
    protected:
        EditorMidiControlTest()
        {
            for (auto* slider : { &first, &second })
            {
                // An interval of 0 means no steps, so 0.25 of the range gives exactly 2.5.
                slider->setRange (0.0, 10.0, 0.0);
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
            // Ids 1 to 5 are the ordinary choices. The two items with ids 400 and 401 are
            // commands, which a controller must never pick.
            for (int id = 1; id <= 5; ++id)
                box.addItem ("item " + juce::String (id), id);
            box.addItem ("save as...", 400);
            box.addItem ("delete...", 401);
            // Selected silently, so that no change is reported before a test begins to count.
            box.setSelectedId (1, juce::dontSendNotification);
            for (auto* c : std::initializer_list<juce::Component*> { &first, &second, &key, &box, &own })
                holder.addAndMakeVisible (c);
            holder.setBounds (0, 0, 400, 100);
            editor().addAndMakeVisible (holder);
        }

        // The editor belongs to the base fixture and outlives this class's members, so the holder
        // is taken out while both still exist.
        ~EditorMidiControlTest() override { editor().removeChildComponent (&holder); }

        // Moves the test clock and runs the editor's timer by hand, so a gesture's end can be
        // checked to the millisecond without waiting.
        void after (double ms)
        {
            processorClock.advance (ms);
            editor().timerCallback();
        }

        juce::Component holder;
        juce::Slider first, second;
        juce::TextButton key { "key" };
        juce::ComboBox box;
        OwnControl own;
        std::vector<std::string> events;
        int clicks = 0;
    };
}

// Covers the three ways a gesture ends: 400 ms without a value, a value for another slider, and
// endMidiGesture.
TEST_F (EditorMidiControlTest, ASliderRunIsOneGestureThatEnds400msAfterItsLastValue)
{
    auto& e = editor();
    e.midiControl ("ui:test.first", 0.25f, false);
    EXPECT_DOUBLE_EQ (first.getValue(), 2.5);
    EXPECT_EQ (e.getMidiDrivenSlider(), &first);
    after (100);
    e.midiControl ("ui:test.first", 0.5f, false);
    // By now 400 ms have passed since the first value but only 300 since the second. The gesture
    // is still open because each value starts the wait again.
    after (300);
    e.midiControl ("ui:test.first", 1.0f, true);
    EXPECT_DOUBLE_EQ (first.getValue(), 10.0);
    // 399 ms is the last moment at which the gesture is open. The 1 ms further down completes the
    // 400 and ends it.
    after (399);
    EXPECT_EQ (events, std::vector<std::string> ({ "start first" })) << "values closer than 400 ms keep the gesture open";
    after (1);
    EXPECT_EQ (events, std::vector<std::string> ({ "start first", "end first" }));
    EXPECT_EQ (e.getMidiDrivenSlider(), nullptr);
    after (500);
    EXPECT_EQ (events.size(), 2u) << "ended once";

    // Another slider first ends the gesture that runs.
    events.clear();
    e.midiControl ("ui:test.first", 0.1f, false);
    e.midiControl ("ui:test.second", 0.9f, true);
    EXPECT_EQ (events, std::vector<std::string> ({ "start first", "end first", "start second" }));
    // 0.9f is not exactly 0.9, so the slider lands only close to 9.
    EXPECT_NEAR (second.getValue(), 9.0, 1e-5);
    e.endMidiGesture();
    EXPECT_EQ (events.back(), "end second");
}

// The press flag decides, not the level: 0.9 without a press does nothing, and the two rows with a
// press give the two clicks.
TEST_F (EditorMidiControlTest, AButtonClicksOnEachPressOnly)
{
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

// The ordinary items share the range from 0 to 1: 0 picks the first, 64/127 the third and 1 the
// last. If the commands counted as well, 1 would land on "delete...".
TEST_F (EditorMidiControlTest, AChoiceBoxStepsThroughItsOrdinaryItems)
{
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
    // Six values give five changes, since 0.95 picks item 5 again right after 0.9 did. No messages
    // are pumped before this check, so the box has to report at once.
    EXPECT_EQ (changes, 5) << "an unchanged pick sends nothing";

    juce::ComboBox onlySpecial;
    onlySpecial.addItem ("save as...", 400);
    qarn::ui::midi::setMidiTarget (onlySpecial, "ui:test.special", "special");
    holder.addAndMakeVisible (onlySpecial);
    editor().midiControl ("ui:test.special", 1.0f, true);
    // Id 0 means nothing is selected: with no ordinary item in the box, even a full value with a
    // press picks nothing.
    EXPECT_EQ (onlySpecial.getSelectedId(), 0);
    holder.removeChildComponent (&onlySpecial);
}

TEST_F (EditorMidiControlTest, AControlWithItsOwnMidiBehaviourGetsTheValue)
{
    editor().midiControl ("ui:test.own", 0.5f, true);
    ASSERT_EQ (own.got.size(), 1u);
    EXPECT_EQ (own.got[0], std::make_pair (0.5f, true));
}

// Every refusal is checked on the control itself, and the empty event list at the end also shows
// that no slider gesture was begun.
TEST_F (EditorMidiControlTest, NothingMovesForADisabledOrUnknownTargetABadValueOrAnOpenMidiMap)
{
    auto& e = editor();
    e.midiControl ("ui:no.such.target", 0.5f, true);
    // Values outside 0 to 1 are dropped, not clamped: a clamped 1.5 would have put the slider at
    // 10.
    e.midiControl ("ui:test.first", 1.5f, false);
    e.midiControl ("ui:test.first", -0.1f, false);
    e.midiControl ("ui:test.first", std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_DOUBLE_EQ (first.getValue(), 0.0);

    holder.setEnabled (false);
    e.midiControl ("ui:test.key", 0.8f, true);
    e.midiControl ("ui:test.first", 0.8f, false);
    // A click would arrive as a posted message, so the count means something only after pumping.
    UiDriver::pumpPending();
    holder.setEnabled (true);
    EXPECT_EQ (clicks, 0) << "a disabled parent disables the control";
    EXPECT_DOUBLE_EQ (first.getValue(), 0.0);

    e.openMidiMapOverlay();
    e.midiControl ("ui:test.key", 0.8f, true);
    UiDriver::pumpPending();
    EXPECT_EQ (clicks, 0) << "the MIDI map is open";
    e.closeMidiMapOverlay();
    // The same press works once the map is closed, so it was the open map that held it back
    // before.
    e.midiControl ("ui:test.key", 0.8f, true);
    UiDriver::pumpPending();
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (events.empty());
}

// Drives one of the window's own keys. The first press opens the effects page and the second
// closes it, each after its posted click is delivered.
TEST_F (EditorMidiControlTest, TheEffectsKeyOpensItsPageFromACarriedTarget)
{
    editor().removeChildComponent (&holder);
    editor().midiControl ("ui:fx.open", 1.0f, true);
    UiDriver::pumpPending();
    EXPECT_NE (editor().getEffectsOverlay(), nullptr);
    editor().midiControl ("ui:fx.open", 1.0f, true);
    UiDriver::pumpPending();
    EXPECT_EQ (editor().getEffectsOverlay(), nullptr);
    editor().addAndMakeVisible (holder);
}
