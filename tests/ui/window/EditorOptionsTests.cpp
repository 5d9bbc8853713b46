// The editor window's keys, options menu, title-block link, manual and overlays with their veil.
#include "ui/window/EditorFixture.h"

#include "support/ScopedEnvironment.h"

#include "ui/kit/LampButton.h"
#include "ui/kit/PanelPalette.h"
#include "ui/midimap/MidiMapOverlay.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/sound/EffectsPanel.h"
#include "ui/sound/MonitorStrip.h"
#include "ui/sound/SoundModelPage.h"
#include "ui/sound/SynthPanel.h"
#include "ui/window/AboutPanel.h"
#include "ui/window/MakerAddresses.h"

using qarn::test::UiDriver;
using P = qarn::ui::PanelPalette;
using R = juce::Rectangle<int>;

namespace
{
    class EditorOptionsTest : public qarn::test::EditorFixture
    {
    protected:
        /** The options menu as the options key shows it. */
        const qarn::test::TestMenus::Shown& openOptions()
        {
            // The newest recorded menu is returned. A test that only reads it answers with
            // menus.choose (0) afterwards, which in JUCE means that nothing was picked.
            editor().showOptionsMenu();
            return menus.shown.back();
        }

        // Goes through the menu instead of calling the result handler, then pumps messages so that
        // dialogs and overlays opened by the item are there when it returns.
        void choose (int id)
        {
            editor().showOptionsMenu();
            menus.choose (id);
            UiDriver::pumpPending();
        }

        /** A pattern edit with its one undo step. */
        void makeOneEdit()
        {
            // Works on a copy and hands it over in one call, which is what makes it one undo step.
            // Adding 5 to the third note makes sure that the result differs from the pattern
            // before.
            auto pattern = processor().getEditedPattern();
            pattern.entries[2].note = static_cast<std::uint8_t> (pattern.entries[2].note + 5);
            pattern.entries[2].rest = 0;
            processor().editPattern (pattern, "Paint notes");
        }

        static juce::KeyPress ctrl (char letter, bool shift = false)
        {
            const auto mods = juce::ModifierKeys::ctrlModifier | (shift ? juce::ModifierKeys::shiftModifier : 0);
            // A text character of 0 means unspecified, and JUCE then compares the key code and the
            // modifiers alone.
            return juce::KeyPress (letter, juce::ModifierKeys (mods), 0);
        }
    };

    // What a test expects of one menu row. Headings and rows that open a submenu have id 0, and
    // depth is 0 for the top menu and 1 for rows inside a submenu.
    struct Row
    {
        int id;
        const char* text;
        bool ticked;
        bool enabled;
        int depth;
    };

    void expectRows (const qarn::test::TestMenus::Shown& menu, const std::vector<Row>& expected)
    {
        // Separators are dropped first, so the expected lists hold just the rows with text and a
        // moved divider breaks no test.
        std::vector<qarn::test::MenuRow> rows;
        for (const auto& row : menu.rows)
            if (! row.separator)
                rows.push_back (row);
        // Must be a fatal check, because the loop below indexes both lists up to the expected
        // size. It leaves this helper only; the calling test goes on.
        ASSERT_EQ (rows.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (expected[i].text);
            EXPECT_EQ (rows[i].id, expected[i].id);
            EXPECT_EQ (rows[i].text, expected[i].text);
            EXPECT_EQ (rows[i].ticked, expected[i].ticked);
            EXPECT_EQ (rows[i].enabled, expected[i].enabled);
            EXPECT_EQ (rows[i].depth, expected[i].depth);
        }
    }
}

TEST_F (EditorOptionsTest, TheOptionsMenuListsItsItemsWithTheirTicksAtTheDefaults)
{
    // This test opens the menu with a real click on the options key, so it also covers the path
    // from the key to the menu. The others call showOptionsMenu directly.
    qarn::test::OnDesktop window (editor());
    driver.click (editor().getOptionsButton(), { 40, 14 });
    UiDriver::pumpPending();
    ASSERT_EQ (menus.shown.size(), 1u);
    EXPECT_EQ (menus.shown[0].target.getComponent(), &editor().getOptionsButton());

    // A submenu's row at depth 0 is followed by its contents at depth 1. The colour ids run from
    // 100 to 115 through both groups, and "Silver" appears in each, as 100 and 108, so it takes
    // the id to tell them apart. "Use factory defaults..." is disabled because no defaults have
    // been saved yet.
    expectRows (menus.shown[0], {
                                    { 0, "Vantorel", false, true, 0 },
                                    { 3, "About Vantorel...", false, true, 0 },
                                    { 6, "Manual", false, true, 0 },
                                    { 7, "Show help tooltips", true, true, 0 },
                                    { 8, "MIDI map...", false, true, 0 },
                                    { 0, "MIDI mappings in other Vantorels", false, true, 0 },
                                    { 0, "After you change the MIDI mappings", false, true, 1 },
                                    { 16, "Ask each time", true, true, 1 },
                                    { 17, "Use them in all Vantorels", false, true, 1 },
                                    { 18, "Use them in new Vantorels", false, true, 1 },
                                    { 19, "Keep them in this one only", false, true, 1 },
                                    { 20, "MIDI learn ignores inputs playing notes", true, true, 0 },
                                    { 0, "Patterns", false, true, 0 },
                                    { 12, "Ask for the root of new patterns", true, true, 0 },
                                    { 13, "Change pattern at once", true, true, 0 },
                                    { 14, "Change pattern at the end of the pattern", false, true, 0 },
                                    { 0, "Sound", false, true, 0 },
                                    { 15, "Preview synth or MIDI out, not both (every instance)", false, true, 0 },
                                    { 21, "Filter and distortion (303 mode, what the knobs cover)...", false, true, 0 },
                                    { 0, "Look", false, true, 0 },
                                    { 0, "Background colour (this instance)", false, true, 0 },
                                    { 0, "Soft colours", false, true, 1 },
                                    { 100, "Silver", true, true, 1 },
                                    { 101, "Ivory", false, true, 1 },
                                    { 102, "Sand", false, true, 1 },
                                    { 103, "Rose", false, true, 1 },
                                    { 104, "Lavender", false, true, 1 },
                                    { 105, "Mist blue", false, true, 1 },
                                    { 106, "Sage", false, true, 1 },
                                    { 107, "Stone", false, true, 1 },
                                    { 0, "Hardware colours", false, true, 1 },
                                    { 108, "Silver", false, true, 1 },
                                    { 109, "Black", false, true, 1 },
                                    { 110, "Red", false, true, 1 },
                                    { 111, "Yellow", false, true, 1 },
                                    { 112, "Blue", false, true, 1 },
                                    { 113, "Green", false, true, 1 },
                                    { 114, "Orange", false, true, 1 },
                                    { 115, "Purple", false, true, 1 },
                                    { 0, "Where", false, true, 1 },
                                    { 11, "Same colour for every instance", false, true, 1 },
                                    { 0, "Defaults", false, true, 0 },
                                    { 9, "Save tool settings as default...", false, true, 0 },
                                    { 10, "Use factory defaults...", false, false, 0 },
                                    { 0, "Kalvex", false, true, 0 },
                                    { 4, "kalvex.audio", false, true, 0 },
                                    { 5, "Email support@kalvex.audio", false, true, 0 },
                                });
    menus.choose (0);
}

TEST_F (EditorOptionsTest, EachItemSwitchesItsSettingAndTheTicksFollow)
{
    // Pairs each menu item with the processor getter that must change with it, so the setting and
    // its tick are checked separately.
    const struct
    {
        int id;
        const char* text;
        std::function<bool (VantorelAudioProcessor&)> setting;
    } switches[] = {
        { 7, "Show help tooltips", [] (VantorelAudioProcessor& p)
          { return p.getShowTooltips(); } },
        { 20, "MIDI learn ignores inputs playing notes", [] (VantorelAudioProcessor& p)
          { return p.learnIgnoresNotes(); } },
        { 12, "Ask for the root of new patterns", [] (VantorelAudioProcessor& p)
          { return p.getAskUnsetScale(); } },
        { 15, "Preview synth or MIDI out, not both (every instance)", [] (VantorelAudioProcessor& p)
          { return p.isSynthOrMidiExclusive(); } },
        { 11, "Same colour for every instance", [] (VantorelAudioProcessor& p)
          { return p.isPanelColourShared(); } },
    };
    for (const auto& s : switches)
    {
        SCOPED_TRACE (s.text);
        // Compared with the value before and not with a fixed one, as some of these settings start
        // on and others off.
        const auto before = s.setting (processor());
        choose (s.id);
        EXPECT_EQ (s.setting (processor()), ! before);
        // The menu is opened anew for this, since the ticks are set when it is built. The 0 below
        // then dismisses it.
        EXPECT_EQ (openOptions().row (s.text)->ticked, ! before);
        menus.choose (0);
    }
    // The loop has switched the tooltips off and the shared colour on, which the next two checks
    // rely on. The colour heading names its reach, so it now reads "every instance".
    EXPECT_EQ (editor().getTooltipWindow(), nullptr) << "tooltips off: no tooltip window";
    EXPECT_TRUE (openOptions().row ("Background colour (every instance)").has_value());
    menus.choose (0);
    choose (7);
    EXPECT_NE (editor().getTooltipWindow(), nullptr) << "on again: the window is back at once";

    // Items 13 and 14 are two answers to one question: ticking one must clear the other, and both
    // are read from the same opened menu.
    choose (14);
    EXPECT_TRUE (processor().getChangeAtEnd());
    EXPECT_TRUE (openOptions().row ("Change pattern at the end of the pattern")->ticked);
    EXPECT_FALSE (menus.shown.back().row ("Change pattern at once")->ticked);
    menus.choose (0);
    choose (13);
    EXPECT_FALSE (processor().getChangeAtEnd());

    // The stored choice is the id less 17: 16 gives -1, 17 gives 0, 18 gives 1 and 19 gives 2.
    // Since 16 is ticked at the start, this order makes every pick a real change and ends on the
    // default.
    for (const int id : { 19, 17, 18, 16 })
    {
        choose (id);
        EXPECT_EQ (processor().getMappingShareChoice(), id - 17);
    }
}

TEST_F (EditorOptionsTest, ExclusiveSoundSwitchesMidiOutOffWhenBothAreOn)
{
    auto& tree = processor().getParameterTree();
    // Both outputs are switched on before the exclusive option is, as the case to settle is the
    // one where they already run together. The preview stays and MIDI out gives way.
    tree.getParameter ("previewOn")->setValueNotifyingHost (1.0f);
    tree.getParameter ("midiOut")->setValueNotifyingHost (1.0f);
    choose (15);
    EXPECT_TRUE (processor().isSynthOrMidiExclusive());
    // Raw parameter values are floats, so on and off are told apart at 0.5.
    EXPECT_LT (tree.getRawParameterValue ("midiOut")->load(), 0.5f);
    EXPECT_GE (tree.getRawParameterValue ("previewOn")->load(), 0.5f);
}

TEST_F (EditorOptionsTest, TheDefaultsDialogsSaveAndForgetTheToolSettings)
{
    choose (9);
    auto dialogs = qarn::test::dialogsOn (editor());
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0]->getTitle(), "Save tool settings as default");
    EXPECT_EQ (dialogs[0]->getButtonTexts(), juce::StringArray ({ "Save", "Cancel" }));
    // Buttons are pressed by their position in the texts checked above: 0 is "Save" and 1 is
    // "Cancel".
    dialogs[0]->buttonPressed (0);
    UiDriver::pumpPending();
    EXPECT_TRUE (processor().hasDefaultToolSettings());
    // The item was disabled at the start; saved defaults are what make it available.
    EXPECT_TRUE (openOptions().row ("Use factory defaults...")->enabled);
    menus.choose (0);

    choose (10);
    // Fetched again, because the dialog found earlier has been answered.
    dialogs = qarn::test::dialogsOn (editor());
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0]->getTitle(), "Use factory defaults");
    EXPECT_EQ (dialogs[0]->getButtonTexts(), juce::StringArray ({ "Forget", "Cancel" }));
    dialogs[0]->buttonPressed (1);
    UiDriver::pumpPending();
    EXPECT_TRUE (processor().hasDefaultToolSettings()) << "Cancel keeps them";
    // Cancel has to leave the item usable, so the same dialog is opened a second time and now
    // answered with "Forget".
    choose (10);
    qarn::test::dialogsOn (editor())[0]->buttonPressed (0);
    UiDriver::pumpPending();
    EXPECT_FALSE (processor().hasDefaultToolSettings());
}

TEST_F (EditorOptionsTest, TheManualAndTheMakersLinksReachTheLauncher)
{
    const auto common = home.home().getChildFile ("common");
    // While this object lives, the manual is looked for below the test's own folder, so a copy
    // installed on the machine cannot change the result.
    qarn::ui::ScopedCommonDataFolder folder (common);
    using Kind = qarn::platform::LoggingLauncher::Kind;

    // The manual's file does not exist yet, so this first request has to go to the online one.
    choose (6);
    choose (4);
    choose (5);
    const auto manual = common.getChildFile ("Kalvex/Vantorel/Vantorel Manual.pdf");
    ASSERT_TRUE (manual.getParentDirectory().createDirectory());
    // A stub is enough: the test looks at the calls that were logged, not at what a reader would
    // make of the file.
    ASSERT_TRUE (manual.replaceWithText ("%PDF"));
    choose (6);
    // From here the launcher reports failure. One choice then makes two calls, first the file and
    // then the online manual as the fallback.
    launcher.answer = false;
    choose (6);

    using Call = qarn::platform::LoggingLauncher::Call;
    // Five choices give six calls. The addresses go through juce::URL here too, so both sides are
    // written in the same form.
    const std::vector<Call> expected {
        Call { Kind::url, juce::URL (qarn::ui::onlineManual).toString (true) },
        Call { Kind::url, juce::URL (qarn::ui::makerWebsite).toString (true) },
        Call { Kind::url, juce::URL ("mailto:support@kalvex.audio").toString (true) },
        Call { Kind::file, manual.getFullPathName() },
        Call { Kind::file, manual.getFullPathName() },
        Call { Kind::url, juce::URL (qarn::ui::onlineManual).toString (true) },
    };
    EXPECT_EQ (launcher.calls, expected);
}

TEST_F (EditorOptionsTest, ALinkNoProgramOpensIsOfferedToCopy)
{
    const auto common = home.home().getChildFile ("common");
    qarn::ui::ScopedCommonDataFolder folder (common);
    // Every attempt fails from here on, and as there is no local manual yet, item 6 goes straight
    // to the online address.
    launcher.answer = false;

    // The addresses are written out as the user should see them. For the mail item that is the
    // bare address, without the mailto: that the launcher is given.
    const struct
    {
        int id;
        const char* address;
    } cases[] = { { 6, "https://kalvex.audio/vantorel/manual" }, { 4, "https://kalvex.audio" }, { 5, "support@kalvex.audio" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        choose (c.id);
        const auto dialogs = qarn::test::dialogsOn (editor());
        ASSERT_EQ (dialogs.size(), 1u);
        EXPECT_EQ (dialogs[0]->getMessage(), "Could not open " + juce::String (c.address) + ". Copy it from here:");
        EXPECT_EQ (dialogs[0]->getButtonTexts(), juce::StringArray ("OK"));
        auto* field = dialogs[0]->getTextField();
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), c.address);
        EXPECT_TRUE (field->isReadOnly()) << "selectable, not editable";
        EXPECT_EQ (field->getHighlightedText(), c.address) << "selected, ready to copy";
        if (c.id == 6)
            qarn::test::writeSnapshot (editor(), "link-not-opened-1120x904");
        // Closed before the next pass, so that finding exactly one dialog there means a new one
        // was opened.
        dialogs[0]->buttonPressed (0);
        UiDriver::pumpPending();
        EXPECT_TRUE (qarn::test::dialogsOn (editor()).empty());
    }

    // A local manual that no program opens falls back to the online one; only that is offered.
    const auto manual = common.getChildFile ("Kalvex/Vantorel/Vantorel Manual.pdf");
    ASSERT_TRUE (manual.getParentDirectory().createDirectory());
    ASSERT_TRUE (manual.replaceWithText ("%PDF"));
    // Two attempts fail here, the file and then the online manual, but they must lead to a single
    // dialog, and a local path would be no use as a link to copy.
    choose (6);
    const auto dialogs = qarn::test::dialogsOn (editor());
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0]->getMessage(), "Could not open https://kalvex.audio/vantorel/manual. Copy it from here:");

    // Opened: nothing is said.
    qarn::ui::PanelDialog::closeAll (editor());
    launcher.answer = true;
    choose (4);
    EXPECT_TRUE (qarn::test::dialogsOn (editor()).empty());
}

TEST_F (EditorOptionsTest, EscapeClosesTheOpenLowerOverlayAndIsLeftAloneWithoutOne)
{
    auto& e = editor();
    // Returning false passes the key on, so a window with nothing to close does not swallow it.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    // Both pages go through the same steps. The first has been closed by the end of its pass, so
    // the second starts with nothing open.
    for (const bool effects : { true, false })
    {
        SCOPED_TRACE (effects ? "effects" : "filter and distortion");
        effects ? e.toggleEffectsOverlay() : e.toggleSoundModelOverlay();
        // Escape with a modifier is a different key press and must not close the page.
        EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        // The page still exists right after the key was handled and goes with the next messages.
        // Deleting it at once could destroy a component in the middle of its own key event.
        EXPECT_TRUE (e.getEffectsOverlay() != nullptr || e.getSoundModelOverlay() != nullptr) << "closed after the key event";
        UiDriver::pumpPending();
        EXPECT_EQ (e.getEffectsOverlay(), nullptr);
        EXPECT_EQ (e.getSoundModelOverlay(), nullptr);
        EXPECT_FALSE (e.getTopDim().isVisible());
    }
}

TEST_F (EditorOptionsTest, SpaceStartsAndStopsThePatternOnlyInTheStandalone)
{
    using State = qarn::PatternPlayState;
    const juce::KeyPress space (juce::KeyPress::spaceKey);

    // From stopped, space starts and then stops. From armed it starts at once, instead of going
    // back to stopped.
    ASSERT_EQ (processor().getPatternPlayState(), State::stopped);
    EXPECT_TRUE (editor().keyPressed (space));
    EXPECT_EQ (processor().getPatternPlayState(), State::playing);
    EXPECT_TRUE (editor().keyPressed (space));
    EXPECT_EQ (processor().getPatternPlayState(), State::stopped);
    processor().setPatternPlayState (State::armed);
    EXPECT_TRUE (editor().keyPressed (space));
    EXPECT_EQ (processor().getPatternPlayState(), State::playing);

    // The same window is built over a processor that reports itself as a VST3 plugin. Space must
    // come back unhandled there, because hosts commonly use it for their own transport.
    auto plugin = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3, processorClock, ports);
    // Declared after its processor, so the window is destroyed first.
    auto inHost = makeWindow (*plugin);
    const auto before = plugin->getPatternPlayState();
    EXPECT_FALSE (inHost->keyPressed (space));
    EXPECT_EQ (plugin->getPatternPlayState(), before);
}

TEST_F (EditorOptionsTest, TheUndoAndRedoKeysWorkOnTheCurrentSlotButNotDuringADrag)
{
    const auto original = processor().getEditedPattern();
    makeOneEdit();
    const auto edited = processor().getEditedPattern();
    ASSERT_NE (edited, original);

    // Each row starts from the state the row before it left. Ctrl+Z undoes, Ctrl+Y and
    // Ctrl+Shift+Z redo. The last two rows are not shortcuts, so they must be reported as
    // unhandled and leave the edit in place.
    const struct
    {
        juce::KeyPress key;
        bool handled;
        bool showsEdit;
    } steps[] = {
        { ctrl ('z'), true, false },
        { ctrl ('y'), true, true },
        { ctrl ('z'), true, false },
        { ctrl ('z', true), true, true },
        { ctrl ('y', true), false, true },
        { juce::KeyPress ('z'), false, true },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.key.getTextDescription());
        EXPECT_EQ (editor().keyPressed (s.key), s.handled);
        EXPECT_EQ (processor().getEditedPattern(), s.showsEdit ? edited : original);
    }

    // A held button: a view may be writing the pattern live.
    qarn::test::OnDesktop window (editor());
    auto& pattern = editor().getPatternEditor();
    // Nothing is left to redo here, yet the key still counts as handled and the pattern stays as
    // it was.
    EXPECT_TRUE (editor().keyPressed (ctrl ('y')));
    ASSERT_EQ (processor().getEditedPattern(), edited);
    driver.press (pattern, { 300, 300 });
    // Taken after the press, because the press itself may already have changed the pattern.
    const auto duringDrag = processor().getEditedPattern();
    // The shortcut is swallowed during the drag: it returns true but undoes nothing. An undo now
    // would change the pattern under the gesture that is writing it.
    EXPECT_TRUE (editor().keyPressed (ctrl ('z')));
    EXPECT_EQ (processor().getEditedPattern(), duringDrag) << "no undo under a drag";
    driver.release (pattern, { 300, 300 });
    // One undo takes back the whole gesture. This relies on the press having changed the pattern;
    // otherwise the step undone would be the earlier edit, and the original would come back.
    EXPECT_TRUE (editor().keyPressed (ctrl ('z')));
    EXPECT_EQ (processor().getEditedPattern(), edited) << "the drag's gesture is one step";
}

TEST_F (EditorOptionsTest, AClickOnTheTitleBlockOpensTheAboutPageButADragDoesNot)
{
    qarn::test::OnDesktop window (editor());
    auto& e = editor();

    // The press starts at a point that opens the page when clicked, as the loop below shows, so
    // the movement of 60 by 6 pixels is what makes the difference.
    driver.press (e, { 30, 20 });
    driver.dragTo (e, { 90, 26 });
    driver.release (e, { 90, 26 });
    UiDriver::pumpPending();
    EXPECT_EQ (e.getAboutPanel(), nullptr) << "a drag";

    driver.click (e, { 600, 48 });
    EXPECT_EQ (e.getAboutPanel(), nullptr) << "outside the title block";

    // Three points spread over the block, among them the middle of the wordmark, so the whole area
    // is a link and not just the lettering.
    for (const auto at : { juce::Point<int> (30, 20), e.getWordmarkArea().getCentre(), juce::Point<int> (300, 24) })
    {
        SCOPED_TRACE (at.toString());
        EXPECT_TRUE (e.isInTitleBlock (at));
        driver.click (e, at);
        ASSERT_NE (e.getAboutPanel(), nullptr);
        EXPECT_EQ (e.getAboutPanel()->getBounds(), e.getLocalBounds());
        EXPECT_EQ (e.getAboutPanel()->getVersionLine(), "Version 1.1.1  (Standalone)");
        // The path starts at the test's own configuration folder, which shows that the page names
        // the log in real use and not a fixed text.
        EXPECT_EQ (e.getAboutPanel()->getLogLine(), "Log: " + home.configHome().getChildFile ("Kalvex/Vantorel/Vantorel.log").getFullPathName());
        // Closing takes effect with the next messages. The page has to be gone before the next
        // point is clicked, or that click would land on the page.
        e.getAboutPanel()->close();
        UiDriver::pumpPending();
        EXPECT_EQ (e.getAboutPanel(), nullptr);
    }
}

TEST_F (EditorOptionsTest, TheVeilLightsTheKeyThatOpenedTheOverlayAndMovesWithIt)
{
    auto& e = editor();
    e.toggleSoundModelOverlay();
    ASSERT_NE (e.getSoundModelOverlay(), nullptr);
    EXPECT_EQ (e.getSoundModelOverlay()->getBounds(), e.overlayArea());
    auto& dim = e.getTopDim();
    EXPECT_TRUE (dim.isVisible());
    // The veil covers the full width of the window, but just the strip above the overlay, down to
    // y = 258.
    EXPECT_EQ (dim.getBounds(), R (0, 0, 1120, 258));
    // The section's bounds are relative to the synth panel, so the panel's position is added to
    // get window coordinates, in which the cut-out is given.
    const auto filter = e.getSynthPanel().filterSectionBounds() + e.getSynthPanel().getPosition();
    EXPECT_EQ (dim.cutOut, filter);
    EXPECT_TRUE (e.getSynthPanel().isSoundModelPageOpen());
    EXPECT_TRUE (e.getSynthPanel().getOptionsLamp().getToggleState());

    // The effects page takes the filter page's place: the cut-out moves to the effects key.
    e.toggleEffectsOverlay();
    EXPECT_EQ (e.getSoundModelOverlay(), nullptr);
    ASSERT_NE (e.getEffectsOverlay(), nullptr);
    EXPECT_FALSE (e.getSynthPanel().isSoundModelPageOpen());
    auto& fx = e.getMonitorStrip().getFxKey();
    // Two steps of nesting: the lamp's bounds are relative to the key and the key's to the monitor
    // strip, so both positions are added.
    const auto lamp = fx.getLampAndTextBounds() + fx.getPosition() + e.getMonitorStrip().getPosition();
    // The lit area is larger than the lamp and its text, by 5 pixels at each side and 3 above and
    // below.
    EXPECT_EQ (dim.cutOut, lamp.expanded (5, 3));

    const auto image = qarn::test::writeSnapshot (e, "editor-effects-veil-1120x904");
    // The colour expected on screen is the panel colour with the veil blended over it, since the
    // veil is translucent.
    const auto veiled = qarn::test::over (P::panel, P::overlayVeil);
    // Two heights near the left edge, at 100 and 250, show that the veil reaches from the upper
    // part almost to its lower end at 258.
    EXPECT_TRUE (qarn::test::pixelNear (image, 4, 100, veiled, 24)) << "the strip above the overlay is dark";
    EXPECT_TRUE (qarn::test::pixelNear (image, 4, 250, veiled, 24));
    const auto c = dim.cutOut;
    // One pixel is trimmed off at each edge to keep the frame out of the measurement. The
    // brightest pixel is enough, because under the veil even that one would be dark.
    EXPECT_GT (qarn::test::brightestIn (image, c.reduced (1)).getBrightness(), 0.6f) << "the cut-out stays lit";
    EXPECT_TRUE (qarn::test::pixelNear (image, c.getCentreX(), c.getY() - 3, P::cutOutFrame, 60)) << "the frame";

    // The veil takes no clicks: the lit key closes its overlay again.
    qarn::test::OnDesktop window (e);
    // The click is aimed at the key under the cut-out. If the veil caught it, the page would stay
    // open.
    driver.click (fx, fx.getLampAndTextBounds().getCentre());
    UiDriver::pumpPending();
    EXPECT_EQ (e.getEffectsOverlay(), nullptr);
    EXPECT_FALSE (dim.isVisible());
}

TEST_F (EditorOptionsTest, TheMidiMapAndTheAboutPageStayAboveTheLowerOverlays)
{
    auto& e = editor();
    choose (8);
    ASSERT_NE (e.getMidiMapOverlay(), nullptr);
    EXPECT_EQ (e.getMidiMapOverlay()->getBounds(), e.getLocalBounds());
    e.openMidiMapOverlay();   // a second request opens no second map
    choose (3);
    ASSERT_NE (e.getAboutPanel(), nullptr);
    // The sound page is opened last and would normally come to the front, so this order tests that
    // it is put below the two pages already open.
    choose (21);
    ASSERT_NE (e.getSoundModelOverlay(), nullptr);

    const auto indexOf = [&e] (juce::Component* c)
    { return e.getIndexOfChildComponent (c); };
    // In JUCE a higher child index is nearer the front. From back to front the order is sound
    // page, veil, MIDI map, about page, so the veil does not darken the two upper ones.
    EXPECT_LT (indexOf (e.getSoundModelOverlay()), indexOf (&e.getTopDim()));
    EXPECT_LT (indexOf (&e.getTopDim()), indexOf (e.getMidiMapOverlay()));
    EXPECT_LT (indexOf (e.getMidiMapOverlay()), indexOf (e.getAboutPanel()));

    // The close is asynchronous, so the map is gone only after the pump.
    e.getMidiMapOverlay()->closeAsync();
    UiDriver::pumpPending();
    EXPECT_EQ (e.getMidiMapOverlay(), nullptr);
    choose (21);
    EXPECT_EQ (e.getSoundModelOverlay(), nullptr) << "the item toggles the page";
}

TEST_F (EditorOptionsTest, WithoutASettingsFileTheOptionsStayAtTheirDefaultsAndTheTooltipsOn)
{
    // With no configuration folder set and a home that is not an absolute path, there is no place
    // for a settings file. Both must be set before the processor is made, and being declared first
    // they are put back after it and its window are gone.
    qarn::test::ScopedEnvironment noConfig ("XDG_CONFIG_HOME", nullptr);
    qarn::test::ScopedEnvironment relativeHome ("HOME", "not/an/absolute/home");
    auto alone = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone, processorClock, ports);
    auto window = makeWindow (*alone);

    // Each of these would change a default if it could be stored: 7, 20 and 12 would switch
    // something off, 15 and 11 something on, and 18 would move the tick away from "Ask each time".
    // The handler is called directly because choose works on the fixture's own window.
    for (const int id : { 7, 20, 12, 15, 11, 18 })
        window->handleOptionsMenuResult (id);
    UiDriver::pumpPending();

    window->showOptionsMenu();
    const auto& menu = menus.shown.back();
    const struct
    {
        const char* text;
        bool ticked;
    } ticks[] = {
        { "Show help tooltips", true },
        { "MIDI learn ignores inputs playing notes", true },
        { "Ask for the root of new patterns", true },
        { "Preview synth or MIDI out, not both (every instance)", false },
        { "Same colour for every instance", false },
        { "Ask each time", true },
    };
    for (const auto& t : ticks)
    {
        SCOPED_TRACE (t.text);
        // Checked first, as the row is optional and reading it when absent would be undefined.
        ASSERT_TRUE (menu.row (t.text).has_value());
        EXPECT_EQ (menu.row (t.text)->ticked, t.ticked);
    }
    EXPECT_FALSE (menu.row ("Use factory defaults...")->enabled);
    // The heading follows the shared colour setting, so "this instance" confirms that item 11 did
    // not take effect.
    EXPECT_TRUE (menu.row ("Background colour (this instance)").has_value());
    menus.choose (0);
    EXPECT_NE (window->getTooltipWindow(), nullptr);

    // The colour still changes: it stays with the session.
    window->handleOptionsMenuResult (109);
    UiDriver::pumpPending();
    EXPECT_EQ (alone->getSharedPanelColour(), P::hardwareBlack.getARGB());
}
