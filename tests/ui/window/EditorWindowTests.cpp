// The editor window's layout at its sizes, its painting, its panel colour and what it leaves
// behind when it closes.
#include "ui/window/EditorFixture.h"

#include "domain/PatternText.h"
#include "midimap/LearnTargets.h"
#include "processor/ProcessorTestAccess.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/midimap/MidiLearnCatcher.h"
#include "ui/pattern/AltActionButton.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/sound/MonitorStrip.h"
#include "ui/sound/PresetBar.h"
#include "ui/sound/SynthPanel.h"
#include "ui/support/RepaintCounter.h"

using qarn::test::UiDriver;
using P = qarn::ui::PanelPalette;
using R = juce::Rectangle<int>;

namespace
{
    // Adds nothing to the shared fixture; it gives these tests a suite name of their own.
    class EditorWindowTest : public qarn::test::EditorFixture
    {
    };

    // Where the window's parts lie, in the editor's coordinates. layoutOf and the size table below
    // fill it by position, so swapping two of the rectangles still compiles and would compare the
    // wrong areas.
    struct Layout
    {
        R title, wordmark, subtitle, options, presetBar, synth, strip, pattern, overlay;
        int upperGroove;
    };

    /** The window's Alt-click button that carries the target. */
    qarn::ui::AltActionButton* altButtonIn (juce::Component& window, const juce::String& target)
    {
        // The first component carrying the target decides: if it is not an Alt-click button the
        // cast gives null and the search stops there. An unknown target gives null too, so callers
        // check the result before using it.
        juce::Array<juce::Component*> found;
        qarn::ui::midi::collectMidiTargets (window, found);
        for (auto* c : found)
            if (c->getProperties()[qarn::ui::midi::midiTargetProperty()].toString() == target)
                return dynamic_cast<qarn::ui::AltActionButton*> (c);
        return nullptr;
    }

    // Reads the bounds by value, so a Layout taken before a change stays as it was and can be
    // compared with one taken afterwards.
    Layout layoutOf (VantorelAudioProcessorEditor& e)
    {
        return { e.getTitleLabel().getBounds(),
                 e.getWordmarkArea(),
                 e.getSubtitleLabel().getBounds(),
                 e.getOptionsButton().getBounds(),
                 e.getPresetBar().getBounds(),
                 e.getSynthPanel().getBounds(),
                 e.getMonitorStrip().getBounds(),
                 e.getPatternEditor().getBounds(),
                 e.overlayArea(),
                 e.getUpperGrooveY() };
    }
}

TEST_F (EditorWindowTest, LaysOutTheThreeBandsAtTheLimitsAndTheInitialSize)
{
    // Checked before any setSize, so these two numbers are the size a new window opens at.
    EXPECT_EQ (editor().getWidth(), 1120);
    EXPECT_EQ (editor().getHeight(), 904);

    const struct
    {
        // The left-hand parts keep their place and the others follow the width W and height H. The
        // options button starts at W - 92 (1028, 1008, 2308), the preset bar is W - 496 wide (624,
        // 604, 1904), the synth panel W - 312, and the pattern editor is H - 182 high (722, 642,
        // 1618), which leaves 8 px below it.
        int width, height;
        Layout expected;
    } cases[] = {
        { 1120, 904, { R (12, 8, 128, 32), R (144, 9, 72, 30), R (220, 8, 168, 32), R (1028, 10, 80, 28), R (388, 8, 624, 32), R (12, 52, 808, 112), R (828, 52, 280, 112), R (12, 174, 1096, 722), R (0, 258, 1120, 646), 46 } },
        { 1100, 824, { R (12, 8, 128, 32), R (144, 9, 72, 30), R (220, 8, 168, 32), R (1008, 10, 80, 28), R (388, 8, 604, 32), R (12, 52, 788, 112), R (808, 52, 280, 112), R (12, 174, 1076, 642), R (0, 258, 1100, 566), 46 } },
        { 2400, 1800, { R (12, 8, 128, 32), R (144, 9, 72, 30), R (220, 8, 168, 32), R (2308, 10, 80, 28), R (388, 8, 1904, 32), R (12, 52, 2088, 112), R (2108, 52, 280, 112), R (12, 174, 2376, 1618), R (0, 258, 2400, 1542), 46 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        // The same editor goes through the sizes in turn, so a part that failed to move on a
        // resize would show up against the next row of the table.
        editor().setSize (c.width, c.height);
        const auto got = layoutOf (editor());
        EXPECT_EQ (got.title, c.expected.title);
        EXPECT_EQ (got.wordmark, c.expected.wordmark);
        EXPECT_EQ (got.subtitle, c.expected.subtitle);
        EXPECT_EQ (got.options, c.expected.options);
        EXPECT_EQ (got.presetBar, c.expected.presetBar);
        EXPECT_EQ (got.synth, c.expected.synth);
        EXPECT_EQ (got.strip, c.expected.strip);
        EXPECT_EQ (got.pattern, c.expected.pattern);
        EXPECT_EQ (got.overlay, c.expected.overlay);
        EXPECT_EQ (got.upperGroove, c.expected.upperGroove);
        // The catcher has to span the whole window, since the panels it lies over reach almost to
        // the edges.
        EXPECT_EQ (editor().getLearnCatcher().getBounds(), editor().getLocalBounds());

        const auto image = qarn::test::writeSnapshot (editor(), "editor-" + juce::String (c.width) + "x" + juce::String (c.height));
        // x 4 lies left of the panels, which begin at x 12, so nothing but the bare background
        // should be there at half height.
        EXPECT_TRUE (qarn::test::pixelNear (image, 4, c.height / 2, P::panel)) << "the panel colour in the margin";
        EXPECT_TRUE (qarn::test::grooveAt (image, c.width / 2, 46, true)) << "the upper groove";
        // y 170 falls in the gap between the sound row, which ends at 52 + 112 = 164, and the
        // pattern editor, which starts at 174.
        EXPECT_TRUE (qarn::test::grooveAt (image, 200, 170, true)) << "the groove under the sound row";
        EXPECT_TRUE (qarn::test::pixelNear (image, 10, 45, P::panel)) << "grooves run from x 12";
        // The right end mirrors the left: at a width of 1120 the sampled x is 1109, just past 1120
        // - 12 = 1108, where the monitor strip ends as well.
        EXPECT_TRUE (qarn::test::pixelNear (image, c.width - 11, 45, P::panel)) << "to W - 12";
        // The darkest pixel of the area is enough: one solid glyph pixel proves that the text was
        // painted, without depending on the shape of the letters.
        EXPECT_LT (qarn::test::darkestIn (image, c.expected.title).getBrightness(), 0.2f) << "the title in ink";
        const auto wordmarkInk = qarn::test::darkestIn (image, c.expected.wordmark);
        // A neutral ink has nearly equal red and blue, so a lead of more than 30 for blue tells
        // the coloured wordmark from ordinary dark text.
        EXPECT_GT (wordmarkInk.getBlue(), wordmarkInk.getRed() + 30) << "the wordmark's blue";
    }
}

TEST_F (EditorWindowTest, SizesOutsideTheLimitsEndAtTheLimits)
{
    const struct
    {
        // Width and height are limited separately: the last case asks for 50 x 5000 and gets the
        // smallest width with the largest height.
        R asked;
        int width, height;
    } cases[] = {
        { R (0, 0, 0, 0), 1100, 824 },
        { R (0, 0, 2401, 1801), 2400, 1800 },
        { R (0, 0, 50, 5000), 1100, 1800 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked.toString());
        // setBoundsConstrained goes through the editor's size limits, whereas a plain setSize or
        // setBounds would take the asked size as it is.
        editor().setBoundsConstrained (c.asked);
        EXPECT_EQ (editor().getWidth(), c.width);
        EXPECT_EQ (editor().getHeight(), c.height);
        // The pattern editor's bottom edge shows that the layout ran for the limited size and not
        // for the one asked for.
        EXPECT_EQ (editor().getPatternEditor().getBottom(), c.height - 8);
    }
}

TEST_F (EditorWindowTest, TheSizeLimitsKeepTheWindowInsideTheScreensWorkArea)
{
    // A 2560 x 1600 screen with a 40 px bar along its top.
    screen.area = R (0, 40, 2560, 1560);
    auto& e = editor();

    // On its own, as a host holds it: at most the work area, and a stretched top edge stops at
    // the work area's top while the bottom edge stays.
    e.setBoundsConstrained (R (0, 0, 2600, 2000));
    // The two sides stop at different limits: 2600 is cut to the editor's own 2400, 2000 to the
    // work area's height of 1560. The position stays at y 0, although the work area starts at 40.
    EXPECT_EQ (e.getBounds(), R (0, 0, 2400, 1560));
    e.setBounds (0, 200, 1120, 904);
    // The bottom stays at -1000 + 2104 = 1104, the same as 200 + 904 before. JUCE takes a changed
    // top with an unchanged bottom as a stretch of the top edge, so the limit moves the top to 40
    // and leaves 1104 - 40 = 1064 px of height.
    e.setBoundsConstrained (R (0, -1000, 1120, 2104));
    EXPECT_EQ (e.getBounds(), R (0, 40, 1120, 1064));

    // In a window with JUCE's title bar and border, as the standalone program shows it: the
    // editor's corner dragged far past the screen's bottom right stops where the window's own
    // bottom edge meets the work area's.
    {
        juce::DocumentWindow window ("Vantorel", P::panel, juce::DocumentWindow::closeButton, false);
        window.setUsingNativeTitleBar (false);
        window.setResizable (true, false);
        e.setSize (1120, 904);
        // Non-owned, because the editor belongs to the fixture and is used again after this window
        // is gone. The second argument makes the window fit itself around the editor's size.
        window.setContentNonOwned (&e, true);
        qarn::test::OnDesktop shown (window);
        window.setTopLeftPosition (100, 331);
        // The expected height below counts on this border: 30 px of title bar and 4 px at the
        // bottom make the 34 px the window is taller than the editor.
        ASSERT_EQ (window.getContentComponentBorder(), juce::BorderSize<int> (30, 4, 4, 4));

        // The resize corner has no getter here, so it is found by its type among the editor's
        // direct children.
        juce::Component* corner = nullptr;
        for (auto* child : e.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                corner = child;
        ASSERT_NE (corner, nullptr);
        const auto grip = corner->getLocalBounds().getCentre();
        driver.press (*corner, grip);
        driver.dragTo (window, { 3000, 1500 });
        driver.release (window, { 3000, 1500 });

        EXPECT_EQ (window.getBottom(), 1600) << "the window's bottom edge on the work area's";
        // 1600 - 331 - 34 = 1235 px, well under the editor's own limit of 1800, so it is the
        // screen that stops the height.
        EXPECT_EQ (e.getHeight(), 1600 - 331 - 34);
        // At 2400 px the window with its side borders is 2408 wide and ends at x 2508, still short
        // of the screen's 2560.
        EXPECT_EQ (e.getWidth(), 2400) << "the width stops at the window's own limit first";
        EXPECT_LE (window.getRight(), 2560);
        // Takes the editor out before the window is destroyed at the end of the block, so that the
        // steps below work on an editor without a parent window.
        window.clearContentComponent();
    }

    // A screen smaller than the smallest layout keeps the smallest layout, and a window made
    // there opens within its limits.
    screen.area = R (0, 0, 1024, 768);
    e.setBounds (0, 0, 1120, 904);
    // The work area is smaller than the smallest layout in both directions, so the two limits
    // conflict, and the result shows that the smallest layout wins.
    e.setBoundsConstrained (R (0, 0, 1600, 1000));
    EXPECT_EQ (e.getBounds(), R (0, 0, 1100, 824));
    // With room to spare a window opens at 1120 x 904; here it has to open at the smallest size
    // straight away, without a resize by the user.
    auto small = makeWindow (processor());
    EXPECT_EQ (small->getWidth(), 1100);
    EXPECT_EQ (small->getHeight(), 824);
}

TEST_F (EditorWindowTest, ThePanelsLieInTheirOrderUnderTheLearnCatcherAndTheOptionsKey)
{
    auto& e = editor();
    std::vector<juce::Component*> order;
    // JUCE keeps children from back to front, so a later entry is painted over an earlier one and
    // gets the mouse first. The learn catcher therefore covers the panels, while the options
    // button after it stays clickable.
    for (auto* child : e.getChildren())
        order.push_back (child);
    const std::vector<juce::Component*> expected { &e.getTitleLabel(), &e.getSubtitleLabel(), &e.getPresetBar(), &e.getSynthPanel(), &e.getMonitorStrip(),
                                                   &e.getPatternEditor(), &e.getLearnCatcher(), &e.getOptionsButton() };
    // Checked before the resize below, which would otherwise pad a short list with null pointers.
    // Children beyond the expected ones are cut off and not compared.
    ASSERT_GE (order.size(), expected.size());
    order.resize (expected.size());
    EXPECT_EQ (order, expected);

    EXPECT_EQ (e.getTitleLabel().getText(), "Vantorel");
    EXPECT_EQ (e.getSubtitleLabel().getText(), "Pattern Editor & Librarian");
    EXPECT_EQ (e.getTitleLabel().getTooltip(), "Vantorel v1.1.1 by Kalvex. Click for more.");
    EXPECT_EQ (e.getSubtitleLabel().getTooltip(), e.getTitleLabel().getTooltip());
    EXPECT_EQ (e.getOptionsButton().getButtonText(), "options");
    EXPECT_FALSE (e.getOptionsButton().getWantsKeyboardFocus());
    EXPECT_TRUE (e.getWantsKeyboardFocus());
    EXPECT_NE (e.getTooltipWindow(), nullptr) << "tooltips are on by default";
}

TEST_F (EditorWindowTest, BlackMakesThePanelDarkAndTheTitleLightAndOnlyThisWindowFollows)
{
    // Declared before its window, so the window is destroyed first and does not outlive its
    // processor.
    auto otherProcessor = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3, processorClock, ports);
    auto other = makeWindow (*otherProcessor);

    editor().handleOptionsMenuResult (109);
    UiDriver::pumpPending();
    // The property is read as a signed int, in which an opaque colour is negative; the cast to an
    // unsigned type brings back the bits that getARGB returns.
    EXPECT_EQ (static_cast<std::uint32_t> (static_cast<int> (editor().getProperties()[qarn::ui::panelColourProperty()])), P::hardwareBlack.getARGB());

    const auto image = qarn::test::writeSnapshot (editor(), "editor-black-1120x904");
    EXPECT_TRUE (qarn::test::pixelNear (image, 4, 400, P::hardwareBlack));
    EXPECT_GT (qarn::test::brightestIn (image, editor().getTitleLabel().getBounds()).getBrightness(), 0.85f) << "light ink on the dark panel";

    const auto otherImage = qarn::test::writeSnapshot (*other, "editor-beside-black-1120x904");
    EXPECT_TRUE (qarn::test::pixelNear (otherImage, 4, 400, P::panel)) << "the colour is this instance's own";

    // Shared, every open window repaints in the new colour.
    editor().handleOptionsMenuResult (11);
    // Sharing is turned on first and the colour chosen after it, in this window; the picture is
    // then taken of the other window, which received no menu choice itself.
    editor().handleOptionsMenuResult (112);
    UiDriver::pumpPending();
    EXPECT_TRUE (qarn::test::pixelNear (qarn::test::writeSnapshot (*other, "editor-shared-blue-1120x904"), 4, 400, P::hardwareBlue));
}

TEST_F (EditorWindowTest, AHostRestoreRepaintsTheOpenWindowInTheRestoredColour)
{
    const auto colourOf = [] (VantorelAudioProcessorEditor& window)
    { return static_cast<std::uint32_t> (static_cast<int> (window.getProperties()[qarn::ui::panelColourProperty()])); };
    const auto restore = [this] (const juce::MemoryBlock& block)
    {
        processor().setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        UiDriver::pumpPending();
    };

    auto saved = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3, processorClock, ports);
    // Two states of one processor, saved before and after its colour is set, so that the colour is
    // what the test changes between them.
    juce::MemoryBlock plain, black;
    saved->getStateInformation (plain);
    saved->setSharedPanelColour (P::hardwareBlack.getARGB());
    saved->getStateInformation (black);
    saved.reset();
    UiDriver::pumpPending();
    // The other processor's colour must not have reached this window. Without this check the black
    // seen after the restore could have come from there.
    ASSERT_EQ (colourOf (editor()), P::panel.getARGB());

    restore (black);
    EXPECT_EQ (colourOf (editor()), P::hardwareBlack.getARGB());
    EXPECT_TRUE (qarn::test::pixelNear (qarn::test::writeSnapshot (editor(), "editor-restored-black-1120x904"), 4, 400,
                                        P::hardwareBlack));

    // Restored over black, so a restore that merely skipped a missing colour would leave the
    // window black and fail here.
    restore (plain);
    EXPECT_EQ (colourOf (editor()), P::panel.getARGB()) << "a session without a colour of its own";
}

TEST_F (EditorWindowTest, TwoWindowsOfOneProcessorShareOneLookOneAltWatcherAndTheColour)
{
    look.reset();   // the windows alone hold the look here
    // Asks JUCE for the global default each time it is called; null means that the default is not
    // the panel look.
    const auto panelLookInForce = []
    { return dynamic_cast<qarn::ui::PanelLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()); };
    ASSERT_EQ (panelLookInForce(), nullptr);

    // A weak pointer, because a shared one held here would keep the watcher alive and the check
    // for its end after both windows close could not pass.
    std::weak_ptr<qarn::ui::AltMode> watcher;
    {
        auto first = makeWindow (processor());
        auto* const installed = panelLookInForce();
        ASSERT_NE (installed, nullptr) << "the first window makes the look the default";
        watcher = qarn::ui::AltMode::shared();
        {
            auto second = makeWindow (processor());
            EXPECT_EQ (panelLookInForce(), installed);
            EXPECT_EQ (&first->getLookAndFeel(), installed);
            EXPECT_EQ (&second->getLookAndFeel(), installed);
            EXPECT_EQ (qarn::ui::AltMode::shared(), watcher.lock()) << "one Alt watcher for both";

            // One poll of the watcher reaches the dice of both windows.
            auto* const firstDice = altButtonIn (*first, "ui:tools.generate");
            auto* const secondDice = altButtonIn (*second, "ui:tools.generate");
            // altButtonIn returns null for a missing target, and both pointers are dereferenced
            // below.
            ASSERT_TRUE (firstDice != nullptr && secondDice != nullptr);
            // Sets JUCE's global modifier state instead of pressing a key, and calls the timer by
            // hand instead of waiting for it. The state is cleared again below, or later code
            // would still see Alt held down.
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
            watcher.lock()->timerCallback();
            EXPECT_TRUE (firstDice->showsAlt());
            EXPECT_TRUE (secondDice->showsAlt());
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
            watcher.lock()->timerCallback();
            EXPECT_FALSE (secondDice->showsAlt());
            UiDriver::pumpPending();

            // "Black" chosen in one window: both panels show it, with a light title.
            first->handleOptionsMenuResult (109);
            UiDriver::pumpPending();
            for (auto* window : { first.get(), second.get() })
            {
                SCOPED_TRACE (window == first.get() ? "first" : "second");
                EXPECT_EQ (static_cast<std::uint32_t> (static_cast<int> (window->getProperties()[qarn::ui::panelColourProperty()])), P::hardwareBlack.getARGB());
                const auto image = qarn::test::writeSnapshot (*window, window == first.get() ? "editor-first-of-two-1120x904" : "editor-second-of-two-1120x904");
                EXPECT_TRUE (qarn::test::pixelNear (image, 4, 400, P::hardwareBlack));
                EXPECT_GT (qarn::test::brightestIn (image, window->getTitleLabel().getBounds()).getBrightness(), 0.85f);
            }
        }
        // The second window is already gone at this point, so the first one alone has to hold both
        // the look and the watcher.
        EXPECT_EQ (panelLookInForce(), installed) << "the look stays while a window is open";
        EXPECT_FALSE (watcher.expired());
    }
    UiDriver::pumpPending();
    EXPECT_EQ (panelLookInForce(), nullptr) << "the last window takes the look away";
    EXPECT_TRUE (watcher.expired()) << "and the Alt watcher";
    // Gives the fixture back the look it let go of at the start of the test.
    look = qarn::ui::sharedPanelLookAndFeel();
}

TEST_F (EditorWindowTest, TheEndToEndTestsPointsHitStep3sE2AndTheLitStepHeader)
{
    // The points the standalone program's end-to-end tests click and sample on screen: without
    // the line on a missing audio output and with it (those tests run without one).
    const struct
    {
        const char* name;
        bool line;
        // With the line on, the header moves down by the line's full 24 px but the E2 row by just
        // 11 px, because the pattern editor also gets 24 px shorter.
        int noteY, headerY;
    } cases[] = { { "without the line", false, 566, 366 }, { "with the line", true, 577, 390 } };

    // This object is shared beyond one window, so the silence set in a case would carry on; the
    // test turns it off again at the end.
    auto news = qarn::AudioOutputNews::shared();
    const auto blank = processor().getEditedPattern();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        news->setSilent (c.line);
        // Puts the pattern from before the first click back, so that the second case again ends
        // with exactly one note.
        processor().setEditedPattern (blank);
        auto window = makeWindow (processor());
        qarn::test::OnDesktop shown (*window);
        // Step index 2 spans x 17 + 80 + 125.75 = 222.75 to 285.625, so x 254 is close to its
        // middle.
        driver.click (*window, { 254, c.noteY });
        UiDriver::pumpPending();

        const auto spans = qarn::domain::noteSpans (processor().getEditedPattern());
        ASSERT_EQ (spans.size(), 1u);
        // Steps count from 0 here: first and last both being 2 means a note that covers step 3
        // alone.
        EXPECT_EQ (spans[0].first, 2);
        EXPECT_EQ (spans[0].last, 2);
        EXPECT_EQ (qarn::domain::noteName (spans[0].pitch), "E2");

        // Step k's header is sampled 8 px right of its left edge: 17 + 80 + 62.875 k + 8.
        window->getPatternEditor().roll.setPlayStep (4);
        const auto image = qarn::test::writeSnapshot (*window, c.line ? "editor-step5-silent-1120x904" : "editor-step5-1120x904");
        const auto headerX = [] (int k)
        { return juce::roundToInt (17 + 80 + 62.875 * k + 8); };
        EXPECT_TRUE (qarn::test::pixelNear (image, headerX (4), c.headerY, juce::Colour (0xffd8dade))) << "step 5 lit";
        // The neighbour, sampled at x 294, has to stay dark; a header row lit along its whole
        // length would pass the check above.
        EXPECT_LT (image.getPixelAt (headerX (3), c.headerY).getBrightness(), 0.3f) << "step 4 dark";
    }
    news->setSilent (false);
}

TEST_F (EditorWindowTest, TheLineOnAMissingAudioOutputShowsOnlyWhileTheAudioRunsSilent)
{
    auto news = qarn::AudioOutputNews::shared();
    auto& e = editor();
    auto& line = e.getAudioOutputLine();
    // Taken before the news changes; the layouts with the line shown and after it has gone are
    // both measured against this one.
    const auto without = layoutOf (e);
    EXPECT_FALSE (line.isVisible());

    news->setSilent (true);
    UiDriver::pumpPending();
    ASSERT_TRUE (line.isVisible());
    EXPECT_EQ (line.getText(), "No audio output: the preview is silent. Choose one in Options > Audio/MIDI Settings.");
    EXPECT_EQ (line.getBounds(), R (0, 0, 1120, 24));
    const auto with = layoutOf (e);
    EXPECT_EQ (with.title, without.title.translated (0, 24));
    EXPECT_EQ (with.options, without.options.translated (0, 24));
    EXPECT_EQ (with.synth, without.synth.translated (0, 24));
    EXPECT_EQ (with.upperGroove, without.upperGroove + 24);
    // The top is trimmed and the bottom stays: from y 174 and 722 px high to y 198 and 698 px,
    // ending at 896 in both cases.
    EXPECT_EQ (with.pattern, without.pattern.withTrimmedTop (24)) << "the pattern editor gives up the line's height";
    const auto image = qarn::test::writeSnapshot (e, "editor-silent-1120x904");
    // Sampled close to the right end, away from the text on the left, to get the line's background
    // colour.
    EXPECT_TRUE (qarn::test::pixelNear (image, 1110, 12, P::amber));
    EXPECT_LT (qarn::test::darkestIn (image, R (12, 4, 300, 16)).getBrightness(), 0.2f) << "the line's text in ink";

    // This window opens after the change was announced, so it has to read the current state itself
    // rather than wait for news.
    auto second = makeWindow (processor());
    EXPECT_TRUE (second->getAudioOutputLine().isVisible()) << "a window opened while the audio runs silent shows it at once";
    second.reset();

    news->setSilent (false);
    UiDriver::pumpPending();
    EXPECT_FALSE (line.isVisible());
    const auto after = layoutOf (e);
    EXPECT_EQ (after.title, without.title);
    EXPECT_EQ (after.pattern, without.pattern);
    EXPECT_EQ (after.upperGroove, without.upperGroove);
}

TEST_F (EditorWindowTest, AStateThatCouldNotBeReadIsToldOnceInADialog)
{
    const char garbage[] = "not a state at all";
    // sizeof counts the closing zero as well, so 19 bytes are handed over.
    processor().setStateInformation (garbage, static_cast<int> (sizeof (garbage)));

    const auto dialogs = qarn::test::dialogsOn (editor());
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_TRUE (dialogs[0]->getMessage().startsWith ("Session state: ")) << dialogs[0]->getMessage();
    EXPECT_EQ (dialogs[0]->getButtonTexts(), juce::StringArray ("OK"));

    auto second = makeWindow (processor());
    EXPECT_TRUE (qarn::test::dialogsOn (*second).empty()) << "the sentence is shown once";
}

TEST_F (EditorWindowTest, ClosingWithADialogAMenuALabelEditAndOverlaysOpenLeavesNothingBehind)
{
    // Declared outside the block because the dialog's callback holds a reference to it and the
    // messages pumped after the window has gone could still run that callback.
    bool called = false;
    {
        auto window = makeWindow (processor());
        qarn::test::OnDesktop shown (*window);
        qarn::ui::PanelDialog::show (window.get(), "A question", "Still open?", { "Yes", "No" }, [&called] (int)
                                     { called = true; });
        window->toggleEffectsOverlay();
        window->openMidiMapOverlay();
        window->openAboutPanel();
        window->showOptionsMenu();
        window->getTitleLabel().setEditable (true);
        // Opens a text editor inside the label and leaves it open with changed text, so that the
        // window closes in the middle of an edit.
        window->getTitleLabel().showEditor();
        ASSERT_NE (window->getTitleLabel().getCurrentTextEditor(), nullptr);
        window->getTitleLabel().getCurrentTextEditor()->setText ("typed");
        // The menu must be open and still unanswered here; otherwise the late answer below would
        // test nothing.
        ASSERT_EQ (menus.shown.size(), 1u);
    }
    UiDriver::pumpPending();
    EXPECT_FALSE (called) << "no dialog callback runs as the window goes";
    menus.choose (3);   // an answer after the window is gone does nothing
    UiDriver::pumpPending();
    // The open label editor takes the keyboard focus, and JUCE must not be left pointing at a
    // component that was destroyed with the window.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
}

TEST_F (EditorWindowTest, TheRollAndTheSyncRowFollowTheSizeAndTheWrapper)
{
    const struct
    {
        int width, height;
        // The roll is 34 px narrower than the window at each size. Its height does not follow by a
        // fixed amount: 80 px less window takes 64 px from the roll, from 301 to 237.
        R roll;   // in the pattern editor panel
    } sizes[] = {
        { 1120, 904, R (5, 186, 1086, 301) },
        { 1100, 824, R (5, 186, 1066, 237) },
        { 2400, 1800, R (5, 186, 2366, 985) },
    };

    auto plugInProcessor = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3, processorClock, ports);
    auto plugIn = makeWindow (*plugInProcessor);
    // The entries hold references to the windows, so the plug-in window is made before this table
    // and lives as long as it.
    const struct
    {
        const char* name;
        VantorelAudioProcessorEditor& window;
        bool standalone;
    } wrappers[] = { { "standalone", editor(), true }, { "plug-in", *plugIn, false } };

    for (const auto& w : wrappers)
    {
        auto& panel = w.window.getPatternEditor();
        // Run by hand so that the tempo box has caught up with the wrapper before its text is
        // read, without waiting for the timer.
        panel.transportBar.timerCallback();
        const auto tempoText = panel.transportBar.tempoSlider.getTextFromValue (panel.transportBar.tempoSlider.getValue());
        for (const auto& s : sizes)
        {
            SCOPED_TRACE (juce::String (w.name) + " " + juce::String (s.width) + "x" + juce::String (s.height));
            w.window.setSize (s.width, s.height);
            EXPECT_EQ (panel.getLocalArea (&panel.roll, panel.roll.getLocalBounds()), s.roll);

            // Both buttons are checked in each wrapper: the one that belongs there must show and
            // its counterpart must be hidden.
            auto& shown = w.standalone ? panel.clockOutButton : panel.dawSyncButton;
            auto& hidden = w.standalone ? panel.dawSyncButton : panel.clockOutButton;
            EXPECT_TRUE (shown.isVisible());
            EXPECT_FALSE (hidden.isVisible());
            EXPECT_EQ (shown.getButtonText(), w.standalone ? "clock out" : "daw sync");
            // Comparing two truth values tests both directions: the plug-in must show this text
            // and the standalone must not.
            EXPECT_EQ (tempoText == "DAW tempo", ! w.standalone) << tempoText;

            const auto image = qarn::test::writeSnapshot (w.window, juce::String ("editor-") + (w.standalone ? "standalone-" : "plugin-") + juce::String (s.width) + "x" + juce::String (s.height));
            const auto lamp = w.window.getLocalArea (&shown, shown.getLocalBounds());
            EXPECT_LT (qarn::test::darkestIn (image, lamp).getBrightness(), 0.3f) << "the lamp's label in ink";
            EXPECT_TRUE (qarn::test::pixelNear (image, 4, s.height / 2, P::panel));
        }
    }
}

TEST_F (EditorWindowTest, ARestingWindowAsksForNoRepaintWhateverItsTimersLookAt)
{
    // Stopped, with the Init pattern: every timer of the window and the processor's pump find
    // nothing changed, so nothing in the window asks to be painted again.
    auto& e = editor();
    e.setVisible (true);   // a hidden window passes no repaint on
    std::vector<juce::Timer*> timers;
    // A std::function rather than auto, because the lambda calls itself by this name to go down
    // through the children.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        // Finds components that are timers themselves. A timer held as a member of a component is
        // not a child, which is why the watches below are called by name.
        if (auto* timer = dynamic_cast<juce::Timer*> (&c))
            timers.push_back (timer);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (e);
    // Guards against a search that finds too little, with which the rounds below would pass
    // without having looked at anything.
    ASSERT_GE (timers.size(), 4u) << "the window, the pattern editor, the synth panel and the preset bar";

    // One full turn: the processor's pump first, then the timers that look at its results, and
    // last the pending messages, so that repaints asked for indirectly are counted in the same
    // round.
    const auto everyTimerOnce = [&]
    {
        ProcessorTestAccess::runPumpTurn (processor());
        for (auto* timer : timers)
            timer->timerCallback();
        e.getMappingWatch().timerCallback();
        e.getPatternEditor().unitStrip.getAltWatch().timerCallback();
        qarn::ui::AltMode::shared()->timerCallback();
        UiDriver::pumpPending();
    };
    everyTimerOnce();   // what the first looks bring in line

    auto& repaints = qarn::test::RepaintCounter::attachTo (e);
    repaints.take();   // the repaint a new cached image asks for
    // Many rounds, so that something that asks for a repaint just now and then shows up as well. A
    // failure does not stop the loop, and each round that repainted is reported.
    for (int round = 0; round < 20; ++round)
    {
        everyTimerOnce();
        if (const auto n = repaints.take(); n != 0)
            ADD_FAILURE() << n << " repaints in round " << round;
    }
}
