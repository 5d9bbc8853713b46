// The effects panel and its overlay in the real editor: the knobs' bindings and return values,
// the type box against the parameter's choices, the switch for all effects, the distortion's 303
// mode, the preset label, reset, the layout, the snapshot, and the ways the overlay opens and
// closes.
#include "ui/support/UiFixture.h"

#include "storage/FactoryPresets.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/sound/EffectsPanel.h"
#include "ui/sound/MonitorStrip.h"
#include "ui/sound/SoundPanelSupport.h"
#include "ui/window/PluginEditor.h"

using namespace qarn::ui;
using qarn::presets::Kind;
using qarn::test::UiDriver;

namespace
{
    // Only the name and the kind are filled in and every other field keeps its default, which is
    // enough for tests that merely make a preset current.
    qarn::presets::Preset named (const juce::String& name, Kind kind)
    {
        qarn::presets::Preset preset;
        preset.name = name;
        preset.kind = kind;
        return preset;
    }
}

// Every test starts with the overlay already open. The editor is a member with its own
// initialiser, so it exists before the constructor's body toggles the overlay.
class EffectsPanelTest : public qarn::test::UiFixture
{
protected:
    EffectsPanelTest()
    {
        editor->toggleEffectsOverlay();
    }

    // The body of a destructor runs before the members are destroyed, so the dialogs are closed
    // while the editor they belong to still exists.
    ~EffectsPanelTest() override
    {
        PanelDialog::closeAll (*editor);
    }

    // Looked up anew on each call, because tests close and reopen the overlay; it is null while
    // closed. panel() dereferences it unchecked, so call that only with the overlay open, and keep
    // no reference from it across a close.
    EffectsOverlay* overlay() { return editor->getEffectsOverlay(); }
    EffectsPanel& panel() { return overlay()->getPanel(); }

    // The result of the lookup is dereferenced unchecked, so the id has to be one that the
    // parameter tree knows.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor().getParameterTree().getParameter (id); }
    // The value in the parameter's own units. getValue() gives the normalised 0 to 1, which the
    // parameter's range converts back.
    float plain (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    // Takes the value in the parameter's own units and goes through setValueNotifyingHost(), so
    // that listeners such as the bound controls hear of it. For the distortion type, with 18
    // choices numbered 0 to 17, a value of 4 is sent as 4/17.
    void setPlain (const char* id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }

    // Ownership passes from makeEditor()'s pointer to this one through release(). The cast is
    // unchecked, so makeEditor() has to return this editor type. Fixed pixel positions in the
    // tests below rely on the size of 1120 by 904.
    std::unique_ptr<VantorelAudioProcessorEditor> editor { static_cast<VantorelAudioProcessorEditor*> (makeEditor (1120, 904).release()) };
};

TEST_F (EffectsPanelTest, SeventeenKnobsAreBoundWithTheirReturnValues)
{
    ASSERT_NE (overlay(), nullptr);
    // The rows stand in the order of getKnobs(), and other tests index that same order: 0 is the
    // drive, 3 the delay time, 8 the first EQ knob and 13 the mid Q. An empty returnValue means
    // that the knob has no double-click return at all, which differs from a return to 0.0.
    const struct
    {
        const char* id;
        const char* learnName;
        std::optional<double> returnValue;
    } rows[] = {
        { "fxDrive", "drive", 0.5 },
        { "fxDistTone", "distortion tone", 0.6 },
        { "fxDistMix", "distortion mix", 1.0 },
        { "fxDelayTime", "delay time", std::nullopt },
        { "fxDelayFeedback", "delay feedback", std::nullopt },
        { "fxDelayMix", "delay mix", std::nullopt },
        { "fxDelayHighPass", "delay high-pass", std::nullopt },
        { "fxDelayTone", "delay low-pass", std::nullopt },
        { "eqLowCut", "EQ low cut", 20.0 },
        { "eqLowShelfFreq", "EQ low freq", std::nullopt },
        { "eqLowShelfGain", "EQ low", 0.0 },
        { "eqMidFreq", "EQ mid freq", std::nullopt },
        { "eqMidGain", "EQ mid", 0.0 },
        { "eqMidQ", "EQ mid Q", 1.0 },
        { "eqHighShelfFreq", "EQ high freq", std::nullopt },
        { "eqHighShelfGain", "EQ high", 0.0 },
        { "eqHighCut", "EQ high cut", 20000.0 },
    };
    const auto knobs = panel().getKnobs();
    // This has to stop the test on failure, since the loop uses the knob's index to read the table
    // and an extra knob would read past its end.
    ASSERT_EQ (knobs.size(), std::size (rows));
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& r = rows[i];
        SCOPED_TRACE (r.id);
        auto& slider = knobs[i]->slider;
        EXPECT_EQ (knobs[i]->getProperties()["midiTarget"].toString(), juce::String ("param:") + r.id);
        EXPECT_EQ (knobs[i]->getProperties()["midiName"].toString(), r.learnName);
        EXPECT_TRUE (slider.getTooltip().isNotEmpty());

        // Bound: the slider covers the parameter's range and follows it.
        const auto& range = parameter (r.id).getNormalisableRange();
        EXPECT_EQ (slider.getMinimum(), range.start);
        EXPECT_EQ (slider.getMaximum(), range.end);
        // The 0.75 is normalised, not in the parameter's units. With a skewed range it need not
        // lie three quarters of the way along, so the slider is compared with plain(). The
        // tolerance is a thousandth of the range, for instance 0.01 for a range from 0 to 10.
        parameter (r.id).setValueNotifyingHost (0.75f);
        EXPECT_NEAR (slider.getValue(), plain (r.id), 1.0e-3 * (range.end - range.start));

        EXPECT_EQ (slider.isDoubleClickReturnEnabled(), r.returnValue.has_value());
        // The optional may be read only when it holds a value; for the other knobs the check above
        // is the whole test.
        if (r.returnValue)
        {
            EXPECT_EQ (slider.getDoubleClickReturnValue(), *r.returnValue);
        }
    }
}

TEST_F (EffectsPanelTest, AltClickReturnsTheDriveToItsValueAndLeavesTheDelayTime)
{
    qarn::test::OnDesktop window (*editor);
    const auto knobs = panel().getKnobs();
    auto& drive = knobs[0]->slider;
    auto& time = knobs[3]->slider;
    // Both start away from where a return could leave them: the drive from its return value of
    // 0.5, and the delay time at 7, which has to survive because its knob has no return value.
    setPlain ("fxDrive", 0.9f);
    setPlain ("fxDelayTime", 7.0f);

    driver.click (drive, drive.getLocalBounds().getCentre(), UiDriver::alt);
    EXPECT_NEAR (plain ("fxDrive"), 0.5f, 1.0e-4f);
    driver.click (time, time.getLocalBounds().getCentre(), UiDriver::alt);
    EXPECT_EQ (plain ("fxDelayTime"), 7.0f);

    // A double-click does the same as Alt.
    setPlain ("eqMidQ", 4.0f);
    // Index 13 is the mid Q, whose return value in the table above is 1.0.
    auto& q = knobs[13]->slider;
    driver.doubleClick (q, q.getLocalBounds().getCentre());
    EXPECT_NEAR (plain ("eqMidQ"), 1.0f, 1.0e-4f);
}

TEST_F (EffectsPanelTest, TheTypeBoxListsTheParametersChoicesAndSetsIt)
{
    // parameter() returns the general type; the list of choices and getIndex() belong to the
    // choice parameter only.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter ("fxDistType"));
    ASSERT_NE (choice, nullptr);
    auto& box = panel().getTypeBox();
    ASSERT_EQ (box.getNumItems(), 18);
    ASSERT_EQ (choice->choices.size(), 18);
    for (int i = 0; i < 18; ++i)
    {
        // Item ids are the choice's index plus one, because a combo box uses id 0 for nothing
        // selected.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), choice->choices[i]);
    }
    EXPECT_EQ (box.getItemText (0), "soft clip");
    EXPECT_EQ (box.getItemText (17), "harmonic");
    EXPECT_EQ (box.getProperties()["midiTarget"].toString(), "param:fxDistType");

    // The parameter moves the box; a choice from the box's menu sets the parameter.
    setPlain ("fxDistType", 4.0f);
    // Index 4 is the fifth choice, so its id is 5.
    EXPECT_EQ (box.getSelectedId(), 5);

    qarn::test::OnDesktop window (*editor);
    driver.click (box, box.getLocalBounds().getCentre());
    UiDriver::pumpPending();
    ASSERT_EQ (menus.shown.size(), 1u);
    const auto items = menus.shown.back().items();
    ASSERT_EQ (items.size(), 18u);
    // Menu rows count from 0, so row 4 is the item with id 5, the choice set above.
    EXPECT_TRUE (items[4].ticked);
    // The menu is answered with an id, not an index: id 13 has to store index 12 in the parameter
    // and leave 13 selected in the box.
    menus.choose (13);
    EXPECT_EQ (choice->getIndex(), 12);
    EXPECT_EQ (box.getSelectedId(), 13);
}

TEST_F (EffectsPanelTest, TheEffectsLampSwitchesEveryEffectAndFollowsTheBypass)
{
    qarn::test::OnDesktop window (*editor);
    auto& lamp = panel().getEffectsLamp();
    // The lamp shows the opposite of its parameter: a bypass of 0 lights it and a bypass of 1 puts
    // it out.
    setPlain ("fxBypass", 0.0f);
    EXPECT_TRUE (lamp.getToggleState()) << "lit while the effects play";
    EXPECT_EQ (lamp.getProperties()["midiTarget"].toString(), "param:fxBypass");

    // Created after the setup, so that it counts the gestures of the two clicks alone.
    qarn::test::GestureCounter gestures (processor());
    // The click lands 5 px from the left edge at half height, within the 36 px that the snapshot
    // test below takes as the lamp's key.
    driver.click (lamp, { 5, lamp.getHeight() / 2 });
    EXPECT_EQ (plain ("fxBypass"), 1.0f);
    EXPECT_FALSE (lamp.getToggleState());
    driver.click (lamp, { 5, lamp.getHeight() / 2 });
    EXPECT_EQ (plain ("fxBypass"), 0.0f);
    EXPECT_TRUE (lamp.getToggleState());
    EXPECT_EQ (gestures.ended[parameter ("fxBypass").getParameterIndex()], 2) << "each click one complete gesture";

    // Moved elsewhere (a controller, the strip's right-click): the lamp follows.
    setPlain ("fxBypass", 1.0f);
    EXPECT_FALSE (lamp.getToggleState());

    // The section switches are plain bound lamps.
    auto& distortion = panel().getDistortionLamp();
    // The click is judged against the value read here, so the test holds whichever state the
    // section starts in.
    const auto before = plain ("fxDistOn");
    driver.click (distortion, { 5, distortion.getHeight() / 2 });
    EXPECT_NE (plain ("fxDistOn"), before);
    EXPECT_EQ (distortion.getProperties()["midiTarget"].toString(), "param:fxDistOn");
}

TEST_F (EffectsPanelTest, In303ModeThePreFilterLampIsGreyedAndKeepsItsValue)
{
    qarn::test::OnDesktop window (*editor);
    // Held by reference, so each load() below reads the mode as it is at that moment.
    const auto& model = processor().getSoundModelLive();
    auto& preFilter = panel().getPreFilterLamp();
    auto& lamp303 = panel().get303Lamp();
    processor().setDistortion303 (false);
    // The panel picks up changes made through the processor in its timer's callback. Calling it by
    // hand stands for one poll and spares the test a wait.
    panel().timerCallback();
    setPlain ("fxDistPre", 1.0f);

    driver.click (lamp303, { 5, lamp303.getHeight() / 2 });
    EXPECT_TRUE (model.distortion303.load());
    // No timerCallback() comes between the click and this check, so the lamp has to update from
    // the click itself, without waiting for the poll.
    EXPECT_TRUE (lamp303.getToggleState()) << "shown at once";
    EXPECT_FALSE (preFilter.isEnabled());
    driver.click (preFilter, { 5, preFilter.getHeight() / 2 });
    EXPECT_EQ (plain ("fxDistPre"), 1.0f) << "greyed: no response, value kept";

    // Changed elsewhere: within one poll.
    processor().setDistortion303 (false);
    panel().timerCallback();
    EXPECT_FALSE (lamp303.getToggleState());
    EXPECT_TRUE (preFilter.isEnabled());
    driver.click (preFilter, { 5, preFilter.getHeight() / 2 });
    EXPECT_EQ (plain ("fxDistPre"), 0.0f);

    // Right-click: the filter and distortion page, which takes the effects' place.
    // The press deletes the lamp with the overlay, so the gesture ends on the editor.
    const auto at = editor->getLocalPoint (&lamp303, juce::Point<int> (5, lamp303.getHeight() / 2));
    driver.press (*editor, at, UiDriver::right);
    driver.release (*editor, at);
    UiDriver::pumpPending();
    // The mode was switched off above, so a right-click that also toggled the lamp would show up
    // here as true.
    EXPECT_FALSE (model.distortion303.load()) << "the right-click leaves the mode alone";
    EXPECT_NE (editor->getSoundModelOverlay(), nullptr);
    EXPECT_EQ (editor->getEffectsOverlay(), nullptr);
}

TEST_F (EffectsPanelTest, ThePresetLabelNamesOnlyEffectsAndEverythingPresets)
{
    // The last column is the expected text. A modified preset gets a space and an asterisk after
    // its name, while a synth preset leaves the label empty whether modified or not.
    const struct
    {
        const char* name;
        Kind kind;
        bool modified;
        const char* shown;
    } cases[] = {
        { "Dub echo", Kind::effects, false, "Dub echo" },
        { "Acid rave", Kind::everything, true, "Acid rave *" },
        { "Dub echo", Kind::effects, true, "Dub echo *" },
        { "Squelch", Kind::synth, false, "" },
        { "Squelch", Kind::synth, true, "" },
        { "", Kind::effects, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.shown);
        processor().setCurrentPreset (named (c.name, c.kind));
        if (c.modified)
            processor().markPresetModified();
        // The label is read only after a poll, the step at which the panel looks at the current
        // preset.
        panel().timerCallback();
        EXPECT_EQ (panel().getPresetLabel().getText(), c.shown);
    }

    // A board preset is not a sound preset: the label keeps the effects preset.
    processor().setCurrentPreset (named ("Dub echo", Kind::effects));
    processor().setCurrentPreset (named ("Empty", Kind::board));
    panel().timerCallback();
    EXPECT_EQ (panel().getPresetLabel().getText(), "Dub echo");
}

TEST_F (EffectsPanelTest, ResetReturnsEveryEffectAndLeavesALockedModel)
{
    for (const auto locked : { true, false })
    {
        SCOPED_TRACE (locked ? "locked" : "not locked");
        // The lock left by the previous pass comes off first, and the new one goes on only after
        // the model is set, so both passes start with the same mode and voicing.
        processor().setModelLocked (false);
        processor().setDistortion303 (true);
        // Voicing 1 differs from the 2 that an unlocked reset gives, so the two outcomes can be
        // told apart.
        processor().setDistortionVoicing (1);
        processor().setModelLocked (locked);
        for (const auto* id : { "fxDistOn", "fxDelayOn", "eqOn", "fxDelayPingPong" })
            setPlain (id, 1.0f);
        setPlain ("fxDrive", 0.95f);
        setPlain ("eqMidGain", 9.0f);
        setPlain ("fxDistType", 7.0f);
        setPlain ("fxBypass", 1.0f);
        // A synth parameter that the reset has to leave alone. The value goes to the 0 to 1 scale
        // and back, so it is compared below with a tolerance.
        setPlain ("cutoff", 900.0f);

        panel().getResetKey().onClick();
        for (const auto* id : { "fxDistOn", "fxDelayOn", "eqOn", "fxDelayPingPong", "fxDrive", "eqMidGain", "fxDistType" })
            EXPECT_EQ (parameter (id).getValue(), parameter (id).getDefaultValue()) << id;
        EXPECT_EQ (plain ("fxBypass"), 1.0f) << "the bypass is not an effects setting";
        EXPECT_NEAR (plain ("cutoff"), 900.0f, 0.5f) << "the synth stays";
        // The mode was switched on before the reset: the locked pass has to keep it on and the
        // unlocked pass has to turn it off, so the expected value equals the lock.
        EXPECT_EQ (processor().getSoundModelLive().distortion303.load(), locked);
        EXPECT_EQ (processor().getSoundModelLive().distortionVoicing.load(), locked ? 1 : 2);
    }
}

TEST_F (EffectsPanelTest, ThePresetsKeyOpensTheEffectsPresetsAlone)
{
    auto& key = panel().getPresetsKey();
    key.onClick();
    ASSERT_EQ (menus.shown.size(), 1u);
    const auto& menu = menus.shown.back();
    EXPECT_EQ (menu.target.getComponent(), &key);
    EXPECT_EQ (menu.rows.front().text, "Effects");
    EXPECT_EQ (menu.row ("Synth only"), std::nullopt);
    EXPECT_NE (menu.row ("Save effects as a preset..."), std::nullopt);

    // Chosen after the overlay is gone: nothing.
    const auto before = processor().getCurrentPreset();
    // Picks the first row with an id above 0. The test on id == 0 keeps later rows from replacing
    // it, and the assertion below makes sure that there was something to choose.
    int id = 0;
    for (const auto& row : menu.items())
        if (row.id > 0 && id == 0)
            id = row.id;
    ASSERT_GT (id, 0);
    // This destroys the panel, so the key's reference above must not be used from here on.
    editor->closeEffectsOverlay();
    menus.choose (id);
    EXPECT_EQ (processor().getCurrentPreset(), before);
}

TEST_F (EffectsPanelTest, LaysOutTheHeaderAndTheThreeBoxes)
{
    // A panel of its own, at the size it gives itself, so the coordinates below do not depend on
    // the width of the editor's card.
    EffectsPanel built (processor());
    EXPECT_EQ (built.getBounds(), juce::Rectangle<int> (0, 0, 892, 306));
    built.resized();

    EXPECT_EQ (built.getTitle().getBounds(), juce::Rectangle<int> (12, 9, 134, 26));
    // Text widths depend on the font, so they are measured and only the padding is a fixed number.
    // The three lamps labelled "on" share this width.
    const auto lampWidth = labelTextWidth ("on") + 46;
    EXPECT_EQ (built.getEffectsLamp().getBounds(), juce::Rectangle<int> (146, 11, lampWidth, 22));
    // The header's right part is laid from the right with gaps of 8 px: the close key ends at 876,
    // 16 px inside the panel, the reset key at 840, the presets key at 768 and the label at 684.
    EXPECT_EQ (built.getCloseKey().getBounds(), juce::Rectangle<int> (848, 9, 28, 26));
    EXPECT_EQ (built.getResetKey().getBounds(), juce::Rectangle<int> (776, 9, 64, 26));
    EXPECT_EQ (built.getPresetsKey().getBounds(), juce::Rectangle<int> (692, 9, 76, 26));
    EXPECT_EQ (built.getPresetLabel().getBounds(), juce::Rectangle<int> (424, 9, 260, 26));

    // The upper boxes span 16 to 382 and 398 to 876, and the EQ box spans both. The upper row ends
    // at 44 + 122 = 166, 8 px above the EQ box.
    EXPECT_EQ (built.getDistortionBox(), juce::Rectangle<int> (16, 44, 366, 122));
    EXPECT_EQ (built.getDelayBox(), juce::Rectangle<int> (398, 44, 478, 122));
    EXPECT_EQ (built.getEqBox(), juce::Rectangle<int> (16, 174, 860, 122));

    const auto width303 = labelTextWidth ("303") + 46;
    // 382 is the right edge of the distortion box, 16 + 366; the lamp ends 6 px before it.
    EXPECT_EQ (built.get303Lamp().getBounds(), juce::Rectangle<int> (382 - 6 - width303, 39, width303, 18));
    EXPECT_EQ (built.getDistortionLamp().getBounds(), juce::Rectangle<int> (16, 87, lampWidth, 22));
    EXPECT_EQ (built.getPreFilterLamp().getPosition(), juce::Point<int> (16 + lampWidth + 10, 87));
    EXPECT_EQ (built.getTypeBox().getBounds(), juce::Rectangle<int> (16, 117, 150, 26));

    const auto knobs = built.getKnobs();
    // Three knobs of 70 px from 172 end at 382, exactly the box's right edge. They start 20 px
    // below the box's top, under its title, and reach its bottom at 166.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (knobs[static_cast<size_t> (i)]->getBounds(), juce::Rectangle<int> (172 + 70 * i, 64, 70, 102)) << i;
    // The delay's lamps take a column as wide as its longest label needs, and the five knobs start
    // to the right of it.
    const auto delayColumn = labelTextWidth ("ping-pong") + 54;
    EXPECT_EQ (built.getDelayLamp().getPosition(), juce::Point<int> (398, 89));
    EXPECT_EQ (built.getPingPongLamp().getPosition(), juce::Point<int> (398, 119));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (knobs[static_cast<size_t> (3 + i)]->getBounds(), juce::Rectangle<int> (398 + delayColumn + 70 * i, 64, 70, 102)) << i;

    // EQ: the lamp centred in its column; nine knobs of at most 70 px, one to each equal share.
    const auto eqColumn = labelTextWidth ("on") + 56;
    EXPECT_EQ (built.getEqLamp().getBounds(), juce::Rectangle<int> (16 + (eqColumn - lampWidth) / 2, 194 + 40, lampWidth, 22));
    // Whole-number division, so a few pixels may stay unused at the right. With a column of 86 px,
    // for example, each share is 774 / 9 = 86 px and a 70 px knob sits 8 px into it.
    const auto share = (860 - eqColumn) / 9;
    for (int i = 0; i < 9; ++i)
    {
        const auto& b = knobs[static_cast<size_t> (8 + i)]->getBounds();
        EXPECT_EQ (b.getWidth(), 70);
        EXPECT_EQ (b.getX(), 16 + eqColumn + share * i + (share - 70) / 2) << i;
        EXPECT_EQ (b.getY(), 194);
        EXPECT_EQ (b.getHeight(), 102);
    }

    // The overlay: the panel on a 306 px card across the editor.
    EXPECT_EQ (overlay()->getBounds(), editor->overlayArea());
    // The width is the editor's 1120 less 12 px at each side.
    EXPECT_EQ (overlay()->getCardBounds(), juce::Rectangle<int> (12, 8, 1096, 306));
    EXPECT_EQ (panel().getBounds(), overlay()->getCardBounds());

    // Sizes too small for the fixed parts: at 40 px wide not even one 70 px knob fits. The
    // rectangles that the panel and the overlay compute must still not turn negative.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (40, 20), juce::Point<int> (300, 60) })
    {
        SCOPED_TRACE (size.toString());
        built.setSize (size.x, size.y);
        overlay()->setSize (size.x, size.y);
        for (auto* parent : std::initializer_list<juce::Component*> { &built, &panel() })
            for (auto* child : parent->getChildren())
            {
                EXPECT_GE (child->getWidth(), 0);
                EXPECT_GE (child->getHeight(), 0);
            }
        EXPECT_GE (overlay()->getCardBounds().getWidth(), 0);
        for (const auto& box : { built.getDistortionBox(), built.getDelayBox(), built.getEqBox() })
        {
            EXPECT_GE (box.getWidth(), 0);
            EXPECT_GE (box.getHeight(), 0);
        }
    }
}

TEST_F (EffectsPanelTest, SnapshotShowsTheSectionsTitlesAndGrooves)
{
    // The mode and the preset are set before the panel is built, as this test never calls
    // timerCallback() to bring them in later.
    processor().setDistortion303 (true);
    processor().setCurrentPreset (named ("Dub echo", Kind::effects));
    setPlain ("fxBypass", 0.0f);
    // Declared before the panel, so the panel is destroyed first and leaves a parent that still
    // exists. The board has the panel's own size, so positions in the image are positions in the
    // panel.
    qarn::test::Board board;
    board.setSize (892, 306);
    EffectsPanel built (processor());
    board.addAndMakeVisible (built);

    const auto image = qarn::test::writeSnapshot (board, "effects");
    ASSERT_EQ (image.getWidth(), 892);
    ASSERT_EQ (image.getHeight(), 306);

    // Under each section title a groove at the box's top + 16; the distortion's ends before the
    // 303 lamp; a vertical one 8 px left of the delay box.
    const auto distortion = built.getDistortionBox(), delay = built.getDelayBox(), eq = built.getEqBox();
    EXPECT_TRUE (qarn::test::grooveAt (image, distortion.getX() + 20, distortion.getY() + 16, true));
    EXPECT_TRUE (qarn::test::pixelNear (image, built.get303Lamp().getX() - 2, distortion.getY() + 17, PanelPalette::panel, 4))
        << "the distortion's groove stops short of the lamp";
    // The lamp's key and its shadow end above the groove's line, with a free row between.
    for (auto x = built.get303Lamp().getX(); x < built.get303Lamp().getX() + 36; ++x)
        for (const auto y : { distortion.getY() + 14, distortion.getY() + 15 })
            EXPECT_TRUE (qarn::test::pixelNear (image, x, y, PanelPalette::panel, 4)) << "the 303 lamp sits on the rule at " << x << ", " << y;
    EXPECT_TRUE (qarn::test::grooveAt (image, delay.getX() + 20, delay.getY() + 16, true));
    EXPECT_TRUE (qarn::test::grooveAt (image, eq.getX() + 400, eq.getY() + 16, true));
    EXPECT_TRUE (qarn::test::grooveAt (image, delay.getX() - 8, delay.getY() + 60, false));

    // Section titles in the second ink, the panel's title and the preset's name in ink.
    const auto titleInk = qarn::test::darkestIn (image, { distortion.getCentreX() - 30, distortion.getY(), 60, 14 });
    EXPECT_NEAR (titleInk.getBrightness(), juce::Colour (PanelPalette::inkSecondary).getBrightness(), 0.08f);
    EXPECT_LT (qarn::test::darkestIn (image, built.getTitle().getBounds()).getBrightness(), 0.2f);
    // Only the last 60 of the label's 260 px are searched, so the name has to be drawn at the
    // right end.
    EXPECT_LT (qarn::test::darkestIn (image, built.getPresetLabel().getBounds().withTrimmedLeft (200)).getBrightness(), 0.2f);
    EXPECT_EQ (built.getPresetLabel().getText(), "Dub echo");
    EXPECT_TRUE (built.get303Lamp().getToggleState());
    EXPECT_TRUE (built.getEffectsLamp().getToggleState());

    // Over the editor: the veil around the card, the card in the panel colour with its outline.
    const auto overEditor = qarn::test::writeSnapshot (*editor, "effects-overlay-1120x904");
    const auto o = overlay()->getPosition();
    // The point lies outside the card, which starts at x 12 and ends at y 8 + 306 = 314, so it
    // shows the veil blended over the panel colour.
    EXPECT_TRUE (qarn::test::pixelNear (overEditor, o.x + 4, o.y + 390, qarn::test::over (PanelPalette::panel, PanelPalette::overlayVeil)));
    EXPECT_TRUE (qarn::test::pixelNear (overEditor, o.x + 600, o.y + 30, PanelPalette::panel)) << "the card";
    // y 8 is the card's top edge, where a thin line is checked with a wider tolerance than the
    // flat areas.
    EXPECT_TRUE (qarn::test::pixelNear (overEditor, o.x + 600, o.y + 8, PanelPalette::grooveDark, 24)) << "the card's outline";
}

TEST_F (EffectsPanelTest, EscapeTheVeilAndTheCloseKeyCloseOnce)
{
    qarn::test::OnDesktop window (*editor);

    // Escape with Shift held is not taken: the call returns false, and the overlay is still there
    // after pending messages have run.
    EXPECT_FALSE (overlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    UiDriver::pumpPending();
    ASSERT_NE (overlay(), nullptr);
    driver.click (*overlay(), { 600, 30 });   // the card's header, between the title and the keys
    UiDriver::pumpPending();
    ASSERT_NE (overlay(), nullptr);

    // The key counts as handled at once, but the result is checked only after the pump, so a close
    // that is put off to the message loop has taken place by then.
    EXPECT_TRUE (overlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    UiDriver::pumpPending();
    EXPECT_EQ (overlay(), nullptr);

    editor->toggleEffectsOverlay();
    // The card ends at 314, so 380 falls on the veil.
    driver.click (*overlay(), { 600, 380 });   // the veil below the card
    UiDriver::pumpPending();
    EXPECT_EQ (overlay(), nullptr);

    editor->toggleEffectsOverlay();
    int closes = 0;
    // Replaces the overlay's own callback to count the calls, and still closes through the editor
    // so that the overlay really goes.
    overlay()->onClose = [this, &closes]
    {
        ++closes;
        editor->closeEffectsOverlay();
    };
    auto& close = panel().getCloseKey();
    driver.click (close, close.getLocalBounds().getCentre());
    // Both clicks come before the pump. The close key lives in the overlay, so the overlay has to
    // outlast the first click for the second to have a target, and that second click must not ask
    // to close again.
    driver.click (close, close.getLocalBounds().getCentre());
    UiDriver::pumpPending();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (overlay(), nullptr);
}

TEST_F (EffectsPanelTest, TheFxKeyOpensAndClosesTheOverlayInPlaceOfTheFilterPage)
{
    // The fixture opened the overlay; it is closed here so that the first press of the FX key is
    // one that opens.
    editor->closeEffectsOverlay();
    // A local, so it is destroyed before the fixture's editor and takes itself out of that parent.
    MonitorStrip strip (processor());
    editor->connectPanel (strip);
    editor->addAndMakeVisible (strip);
    strip.setBounds (0, 0, 280, 112);

    // Opening the filter page and then the effects: one closes the other.
    editor->toggleSoundModelOverlay();
    ASSERT_NE (editor->getSoundModelOverlay(), nullptr);
    strip.getFxKey().onClick();
    EXPECT_NE (overlay(), nullptr);
    EXPECT_EQ (editor->getSoundModelOverlay(), nullptr);
    EXPECT_EQ (overlay()->getParentComponent(), editor.get());

    strip.getFxKey().onClick();
    EXPECT_EQ (overlay(), nullptr);

    strip.getFxKey().onClick();
    // The other way round: opening the filter page has to close the effects.
    editor->toggleSoundModelOverlay();
    EXPECT_EQ (overlay(), nullptr);
    EXPECT_NE (editor->getSoundModelOverlay(), nullptr);

    // The editor lays the overlay out again when it is resized.
    editor->closeSoundModelOverlay();
    strip.getFxKey().onClick();
    // The check asks the editor for its area after the resize, so it tests that the overlay
    // follows and not one particular size.
    editor->setSize (900, 380);
    EXPECT_EQ (overlay()->getBounds(), editor->overlayArea());
    editor->closeEffectsOverlay();
    // Closing when nothing is open has to do nothing.
    editor->closeEffectsOverlay();
    EXPECT_EQ (overlay(), nullptr);
}

TEST_F (EffectsPanelTest, TheDistortionKnobsOfferTheFilterPage)
{
    const auto knobs = panel().getKnobs();
    // The first three knobs, the distortion's drive, tone and mix, are the only ones to offer the
    // extra menu item.
    for (size_t i = 0; i < knobs.size(); ++i)
        EXPECT_EQ (knobs[i]->hasMenuItems(), i < 3) << i;

    juce::PopupMenu menu;
    // 1000 is the first id the knob may use in the shared menu. The choice below is reported as 0,
    // the item's place among the knob's own items, without that offset.
    knobs[0]->addMenuItems (menu, 1000);
    juce::PopupMenu::MenuItemIterator item (menu);
    ASSERT_TRUE (item.next());
    EXPECT_EQ (item.getItem().text, "Filter and distortion (303 mode)...");

    // Chosen: the page opens in the effects' place, the knob that asked going with them.
    knobs[0]->menuItemChosen (0);
    // After the pump the overlay's knobs are gone, so the pointers in knobs must not be used
    // again.
    UiDriver::pumpPending();
    EXPECT_NE (editor->getSoundModelOverlay(), nullptr);
    EXPECT_EQ (overlay(), nullptr);
}
