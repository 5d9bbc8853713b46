// The monitor strip in the real editor: the keys and knobs bound to their parameters, the kick
// style lamps, the fx and pedals keys' two actions, the decay's return value, the layout down to
// nothing, and a strip on a processor without a pedal board.
#include "ui/support/UiFixture.h"

#include "midimap/LearnTargets.h"
#include "processor/ProcessorTestAccess.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/sound/MonitorStrip.h"
#include "ui/sound/SoundModelPage.h"
#include "ui/sound/SoundPanelSupport.h"
#include "ui/window/PluginEditor.h"

using namespace qarn::ui;
using qarn::test::UiDriver;

// Puts a strip on the fixture's processor into a real editor, so a click travels the whole way:
// key, then parameter or editor toggle, then back to the lamp. The tests check both directions,
// setting values from outside through parameter() and reading them back through plain().
class MonitorStripTest : public qarn::test::UiFixture
{
protected:
    // The strip is 280 wide and starts at 840, so its right edge meets the editor's 1120. The
    // plain clicks on the fx and pedals keys rely on connectPanel, since the tests below expect
    // the editor to answer them.
    MonitorStripTest()
    {
        editor->connectPanel (strip);
        editor->addAndMakeVisible (strip);
        strip.setBounds (840, 40, 280, 112);
    }

    // Takes the strip off the editor while both still exist. The members are destroyed after this
    // body, the strip first and then the editor.
    ~MonitorStripTest() override
    {
        editor->removeChildComponent (&strip);
    }

    // The id has to name an existing parameter, as the pointer is dereferenced unchecked. Values
    // set through the result are normalised from 0 to 1, while plain() reads in the parameter's
    // own units: kickDecay is set with 1.0 for the top of its range but compared with 500.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor().getParameterTree().getParameter (id); }
    float plain (const juce::String& id) { return processor().getParameterTree().getRawParameterValue (id)->load(); }

    // Clicks 5 from the left edge at half height, a spot inside the key whatever the width of its
    // caption.
    void clickKey (LampButton& key, int modifiers = 0) { driver.click (key, { 5, key.getHeight() / 2 }, modifiers); }

    // The released pointer and the cast move ownership into the derived type. The cast is
    // unchecked, so makeEditor must really make this editor. Declared before the strip, it is
    // built first and destroyed after it.
    std::unique_ptr<VantorelAudioProcessorEditor> editor { static_cast<VantorelAudioProcessorEditor*> (makeEditor (1120, 400).release()) };
    MonitorStrip strip { processor() };
};

TEST_F (MonitorStripTest, KeysAndKnobsAreBoundAndLearnable)
{
    // The 808 and 909 keys share one parameter, so their targets carry the value each stands for
    // after the equals sign. The fx key has a ui target because its plain click goes to the editor
    // and sets no parameter.
    const struct
    {
        juce::Component* control;
        const char* target;
        const char* name;
    } marks[] = {
        { &strip.getSynthKey(), "param:previewOn", "synth on" },
        { &strip.getKickKey(), "param:kickOn", "kick on" },
        { &strip.get808Key(), "param:kickStyle=0", "808" },
        { &strip.get909Key(), "param:kickStyle=1", "909" },
        { &strip.getDecayKnob(), "param:kickDecay", "kick decay" },
        { &strip.getLevelKnob(), "param:kickLevel", "kick level" },
        { &strip.getFxKey(), "ui:fx.open", "effects panel" },
    };
    for (const auto& m : marks)
    {
        SCOPED_TRACE (m.target);
        EXPECT_EQ (m.control->getProperties()[midi::midiTargetProperty()].toString(), m.target);
        EXPECT_EQ (m.control->getProperties()[midi::midiNameProperty()].toString(), m.name);
    }
    EXPECT_FALSE (strip.getPedalsKey().getProperties().contains (midi::midiTargetProperty())) << "the pedals key is not learnable";

    qarn::test::OnDesktop window (*editor);
    // The starting state is read, not assumed, so the check holds for either default: the click
    // must leave the opposite, in the parameter and in the lamp.
    const auto previewWasOn = plain ("previewOn") >= 0.5f;
    clickKey (strip.getSynthKey());
    EXPECT_EQ (plain ("previewOn") >= 0.5f, ! previewWasOn);
    EXPECT_EQ (strip.getSynthKey().getToggleState(), ! previewWasOn);
    parameter ("kickOn").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (strip.getKickKey().getToggleState());
    // A normalised 1.0 is the top of whatever range the parameter has, so the knob is compared
    // with its own maximum and no figure is needed here.
    parameter ("kickLevel").setValueNotifyingHost (1.0f);
    EXPECT_EQ (strip.getLevelKnob().slider.getValue(), strip.getLevelKnob().slider.getMaximum());
}

TEST_F (MonitorStripTest, KickStyleLampsFollowTheParameterAndSetItInOneGesture)
{
    qarn::test::OnDesktop window (*editor);
    // Gestures are counted by parameter index. Setting the value from code below opens no gesture,
    // so the first click on a key has to bring the count from 0 to exactly 1.
    qarn::test::GestureCounter gestures (processor());
    const auto index = parameter ("kickStyle").getParameterIndex();

    parameter ("kickStyle").setValueNotifyingHost (1.0f);
    EXPECT_FALSE (strip.get808Key().getToggleState());
    EXPECT_TRUE (strip.get909Key().getToggleState());

    clickKey (strip.get808Key());
    EXPECT_EQ (plain ("kickStyle"), 0.0f);
    EXPECT_EQ (gestures.begun[index], 1);
    EXPECT_EQ (gestures.ended[index], 1);
    EXPECT_TRUE (strip.get808Key().getToggleState());
    EXPECT_FALSE (strip.get909Key().getToggleState());

    // An ordinary toggle button would go dark on this second click. The lamp has to show the
    // parameter, which is still 0, so it stays lit and the gesture count stays at 1.
    clickKey (strip.get808Key());
    EXPECT_EQ (plain ("kickStyle"), 0.0f);
    EXPECT_EQ (gestures.begun[index], 1) << "the lit key sets nothing";
    EXPECT_TRUE (strip.get808Key().getToggleState());

    clickKey (strip.get909Key());
    EXPECT_EQ (plain ("kickStyle"), 1.0f);
    EXPECT_TRUE (strip.get909Key().getToggleState());
    EXPECT_FALSE (strip.get808Key().getToggleState());
}

TEST_F (MonitorStripTest, FxRightOrAltClickSwitchesTheEffectsWithoutTheOverlay)
{
    qarn::test::OnDesktop window (*editor);
    // The lamp shows the opposite of this parameter: bypass 0 lights it, bypass 1 puts it out.
    parameter ("fxBypass").setValueNotifyingHost (0.0f);
    EXPECT_TRUE (strip.getFxKey().getToggleState()) << "lit while the effects are in";

    // The filter and distortion page stands in for any open overlay: opening the effects would close it.
    editor->toggleSoundModelOverlay();
    ASSERT_NE (editor->getSoundModelOverlay(), nullptr);
    // The pointer is kept to compare identity: finding the same object after a right or Alt-click
    // shows that the overlay was neither closed nor replaced. Hiding it does not close it, so the
    // editor still reports it.
    auto* overlay = editor->getSoundModelOverlay();
    overlay->setVisible (false);   // keeps the strip reachable through the window

    clickKey (strip.getFxKey(), UiDriver::right);
    EXPECT_EQ (plain ("fxBypass"), 1.0f);
    EXPECT_FALSE (strip.getFxKey().getToggleState());
    EXPECT_EQ (editor->getSoundModelOverlay(), overlay);

    clickKey (strip.getFxKey(), UiDriver::alt);
    EXPECT_EQ (plain ("fxBypass"), 0.0f);
    EXPECT_TRUE (strip.getFxKey().getToggleState());
    EXPECT_EQ (editor->getSoundModelOverlay(), overlay);

    // The lamp and the bypass stay as they were, so the vanished overlay is the sign that this
    // click reached the editor.
    clickKey (strip.getFxKey());
    EXPECT_EQ (plain ("fxBypass"), 0.0f) << "a plain click leaves the bypass alone";
    EXPECT_TRUE (strip.getFxKey().getToggleState());
    EXPECT_EQ (editor->getSoundModelOverlay(), nullptr) << "and goes to the editor's effects toggle";

    parameter ("fxBypass").setValueNotifyingHost (1.0f);   // the effects panel's on switch, a preset
    EXPECT_FALSE (strip.getFxKey().getToggleState());
}

TEST_F (MonitorStripTest, PedalsRightOrAltClickSwitchesTheBoard)
{
    qarn::test::OnDesktop window (*editor);
    ASSERT_EQ (strip.getPedalsKey().getParentComponent(), &strip);
    EXPECT_TRUE (strip.getPedalsKey().isVisible());

    // Here the lamp follows the parameter directly, unlike the fx key's. The right click takes it
    // from 0 to 1 and the Alt-click back to 0, which shows that both switch to the other state and
    // neither just turns it on.
    parameter ("stompOn").setValueNotifyingHost (0.0f);
    EXPECT_FALSE (strip.getPedalsKey().getToggleState());
    clickKey (strip.getPedalsKey(), UiDriver::right);
    EXPECT_EQ (plain ("stompOn"), 1.0f);
    EXPECT_TRUE (strip.getPedalsKey().getToggleState());
    clickKey (strip.getPedalsKey(), UiDriver::alt);
    EXPECT_EQ (plain ("stompOn"), 0.0f);
    EXPECT_FALSE (strip.getPedalsKey().getToggleState());

    // The open but hidden overlay again serves as a witness: a plain click that reaches the editor
    // closes it.
    editor->toggleSoundModelOverlay();
    editor->getSoundModelOverlay()->setVisible (false);
    clickKey (strip.getPedalsKey());
    EXPECT_EQ (plain ("stompOn"), 0.0f);
    EXPECT_FALSE (strip.getPedalsKey().getToggleState()) << "a click does not toggle the lamp";
    EXPECT_EQ (editor->getSoundModelOverlay(), nullptr) << "the click goes to the editor's pedal-board toggle";
}

TEST_F (MonitorStripTest, WithoutAPedalBoardThereIsNoPedalsKey)
{
    // Locals are destroyed in reverse order, so the strip goes before the processor it was built
    // on, and that processor before the ports and clock it was given. Keep these declarations in
    // this order.
    qarn::platform::ManualClock bareClock;
    qarn::platform::VirtualMidiPorts barePorts { bareClock };
    auto bare = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone, bareClock, barePorts);
    ProcessorTestAccess::dropPedalBoard (*bare);
    ASSERT_FALSE (bare->hasPedalBoard());

    // Built after the board is dropped, so the strip meets a processor without one from its
    // constructor on. The resize then has to lay out the other keys with the pedals key left out.
    MonitorStrip lean (*bare);
    lean.setSize (280, 112);
    EXPECT_EQ (lean.getPedalsKey().getParentComponent(), nullptr);
    EXPECT_FALSE (lean.getPedalsKey().isVisible());
    EXPECT_NE (lean.getFxKey().getParentComponent(), nullptr);
    EXPECT_TRUE (lean.getPedalsKey().onRightClick == nullptr) << "the unbound key has no second action";
}

TEST_F (MonitorStripTest, DecayReturnsTo500OnDoubleOrAltClick)
{
    qarn::test::OnDesktop window (*editor);
    auto& decay = strip.getDecayKnob();
    const auto dial = decay.slider.getLocalBounds().getCentre();

    for (const auto alt : { false, true })
    {
        SCOPED_TRACE (alt ? "Alt-click" : "double-click");
        // Each round starts away from 500. Without this the second round would begin on the value
        // the first one left, and an Alt-click that did nothing would pass.
        parameter ("kickDecay").setValueNotifyingHost (1.0f);
        ASSERT_NE (plain ("kickDecay"), 500.0f);
        if (alt)
            driver.click (decay.slider, dial, UiDriver::alt);
        else
            driver.doubleClick (decay.slider, dial);
        EXPECT_NEAR (plain ("kickDecay"), 500.0f, 0.5f);
    }
    EXPECT_EQ (decay.slider.getTooltip(), "Kick decay: how long each hit takes to fade away (to -60 dB). Same for 808 and 909. "
                                          "Double-click: 500 ms.");
}

TEST_F (MonitorStripTest, LayoutStacksTheKeysAndClampsNarrowStrips)
{
    // The 54 is the key's own 46 beside its caption plus 4 on either side, so the widest caption
    // sets the column and a narrower key leaves space at its right.
    const auto column1 = juce::jmax (labelTextWidth ("fx"), labelTextWidth ("pedals"), labelTextWidth ("synth")) + 54;
    const auto column2 = juce::jmax (labelTextWidth ("kick"), labelTextWidth ("808"), labelTextWidth ("909")) + 54;
    const auto keyWidth = [] (const char* caption)
    { return labelTextWidth (caption) + 46; };

    // Held by reference, as the checks after each later setSize read the new layout through it.
    const auto& sections = strip.getSections();
    ASSERT_EQ (sections.size(), 2u);
    EXPECT_EQ (sections[0].title, "synth");
    EXPECT_EQ (sections[0].area, juce::Rectangle<int> (8, 0, column1, 112));
    // The first section starts 8 from the left and a gap of 14 separates the two; the kick section
    // takes everything up to the right edge.
    const auto kickX = 8 + column1 + 14;
    EXPECT_EQ (sections[1].title, "kick");
    EXPECT_EQ (sections[1].area, juce::Rectangle<int> (kickX, 0, 280 - kickX, 112));

    // Three keys of 22 with gaps of 4 take 74 of the 92 below the titles, leaving 9 above and
    // below: rows at 29, 55 and 81, the last ending at 103 of 112.
    EXPECT_EQ (strip.getSynthKey().getBounds(), juce::Rectangle<int> (12, 29, keyWidth ("synth"), 22));
    EXPECT_EQ (strip.getPedalsKey().getBounds(), juce::Rectangle<int> (12, 55, keyWidth ("pedals"), 22));
    EXPECT_EQ (strip.getFxKey().getBounds(), juce::Rectangle<int> (12, 81, keyWidth ("fx"), 22));
    EXPECT_EQ (strip.getKickKey().getBounds(), juce::Rectangle<int> (kickX + 4, 29, keyWidth ("kick"), 22));
    EXPECT_EQ (strip.get909Key().getBounds(), juce::Rectangle<int> (kickX + 4, 81, keyWidth ("909"), 22));

    // The level knob takes what the halving leaves, so no pixel is lost on an odd width: a rest of
    // 101 gives 50 and 51.
    const auto knobsX = kickX + column2 + 4, rest = 280 - knobsX;
    EXPECT_EQ (strip.getDecayKnob().getBounds(), juce::Rectangle<int> (knobsX, 20, rest / 2, 92));
    EXPECT_EQ (strip.getLevelKnob().getBounds(), juce::Rectangle<int> (knobsX + rest / 2, 20, rest - rest / 2, 92));

    strip.setSize (60, 112);   // narrower than the first column: everything after it is zero wide
    // 60 less the margin of 8 gives 52, under the 54 the column needs before any caption text. The
    // knobs then collapse onto the right edge at 60, not beyond it.
    EXPECT_EQ (sections[0].area.getWidth(), 52);
    EXPECT_EQ (sections[1].area.getWidth(), 0);
    EXPECT_EQ (strip.getDecayKnob().getWidth(), 0);
    EXPECT_EQ (strip.getLevelKnob().getWidth(), 0);
    EXPECT_EQ (strip.getLevelKnob().getX(), 60);

    strip.setSize (280, 20);   // no room below the titles
    for (auto* c : std::initializer_list<juce::Component*> { &strip.getSynthKey(), &strip.getFxKey(), &strip.get909Key(),
                                                             &strip.getDecayKnob(), &strip.getLevelKnob() })
        EXPECT_EQ (c->getHeight(), 0);

    // With nothing to share out, the margins and gaps exceed the space; no child may come out with
    // a negative size.
    strip.setSize (0, 0);
    for (auto* child : strip.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
}

TEST_F (MonitorStripTest, SnapshotShowsTitlesAndGrooves)
{
    qarn::test::Board board;
    board.setSize (280, 112);
    // Adding the strip here takes it away from the editor, since a component has one parent. It
    // goes back at the end, where the fixture's destructor expects it.
    board.addAndMakeVisible (strip);
    strip.setBounds (board.getLocalBounds());

    const auto image = qarn::test::writeSnapshot (board, "monitor-280x112");
    const auto& kick = strip.getSections()[1].area;
    EXPECT_TRUE (qarn::test::grooveAt (image, kick.getX() + 8, 16, true)) << "under the title";
    // The upright groove stands 7 left of its section, the middle of the gap of 14. For the first
    // section, which starts at 8, that is x = 1.
    EXPECT_TRUE (qarn::test::grooveAt (image, kick.getX() - 7, 60, false)) << "left of the section";
    EXPECT_TRUE (qarn::test::grooveAt (image, 1, 60, false)) << "left of the first section too";
    // The top 14 rows end above the groove at 16, so the dark pixel found here comes from the
    // title and not from the line under it.
    EXPECT_LT (qarn::test::darkestIn (image, kick.withHeight (14)).getBrightness(), 0.55f) << "the title is written";

    board.removeChildComponent (&strip);
    editor->addAndMakeVisible (strip);
}
