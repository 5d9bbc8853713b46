// The tools panel as a whole: its layout at the editor's narrowest, a common and its widest
// width and below its minimum, its painting, the Shift+Alt watch, the root and note toggles, the
// scale switches and what the unset-scale prompt disables.
#include "ui/pattern/ToolsPanelFixture.h"

#include "ui/kit/PanelHelpers.h"
#include "ui/support/CacheChecks.h"

using namespace qarn::ui;
using qarn::test::majorMask;
using qarn::test::sketch;
using qarn::test::UiDriver;

namespace
{

    /** The randomizer buttons' width at the panel's height: the widest ideal width at s. */
    int buttonColumnWidth (int height)
    {
        // The panel keeps 4 px free above and below, and four buttons share the rest with three
        // gaps of 3 px. At a height of 118 that is (110 - 9) / 4 = 25, the button height the
        // layout test expects. The jmax keeps the border from taking a very low panel below zero.
        const auto s = (juce::jmax (height - 8, 0) - 9) / 4;
        int d = 0;
        // Measured on real buttons rather than written down as a number, so the expected positions
        // follow the font in use. Everything to the right of the buttons is placed from this
        // width.
        for (const auto& [text, kind] : { std::pair<const char*, int> { "evolve", 1 }, { "notes", 0 }, { "pattern", 0 } })
            d = juce::jmax (d, ShuffleButton (text, kind).getIdealWidth (s));
        return d;
    }
}

class ToolsPanelLayout : public qarn::test::ToolsPanelFixture
{
};

// The expected layout is built from both ends: the buttons, knobs and shift arrows are counted
// from the left edge, the scale section from the right, and the twelve note columns take what is
// left between them. A change to the width of either side therefore moves the columns too.
TEST_F (ToolsPanelLayout, PlacesTheScaleSectionAtTheRightEdgeAndCentresTheNoteColumns)
{
    const struct
    {
        int width;
        bool rowLabels;
    } widths[] = { { 1076, false }, { 1096, false }, { 2376, true } };

    for (const auto& c : widths)
    {
        SCOPED_TRACE (c.width);
        auto& tools = panel (c.width);
        // The pixel checks below read the board's picture with the panel's coordinates, so both
        // get the same size.
        tools.setSize (c.width, panelHeight);
        board.setSize (c.width, panelHeight);

        const auto X0 = c.width - 248;
        EXPECT_EQ (scaleBox().getBounds(), juce::Rectangle<int> (X0, 8, 150, 26));
        EXPECT_EQ (rootBox().getBounds(), juce::Rectangle<int> (X0 + 46, 44, 104, 26));
        EXPECT_EQ (button ("global").getRight(), X0 + 242) << "global scale ends at the right of the section";
        // The prompt starts 4 px left of the section and ends at X0 + 246, 2 px short of the
        // panel's right edge, so it covers the scale controls whole.
        EXPECT_EQ (prompt().getBounds(), juce::Rectangle<int> (X0 - 4, 4, 250, panelHeight - 8));

        const auto d = buttonColumnWidth (panelHeight);
        EXPECT_EQ (button ("evolve").getBounds(), juce::Rectangle<int> (2, 4, d, 25));
        // The fourth button in the stack: 4 + 3 * (25 + 3) = 88.
        EXPECT_EQ (button ("randomize").getBounds(), juce::Rectangle<int> (2, 88, d, 25));
        const auto K = d + 16;
        EXPECT_EQ (knob ("density").getBounds(), juce::Rectangle<int> (K, 4, 70, 94));
        EXPECT_EQ (button ("shiftUp").getBounds(), juce::Rectangle<int> (K + 283, 6, 30, 24));

        // Columns of at most 44 px, centred between the shift section and the scale section.
        const auto N0 = K + 374;
        const auto avail = X0 - N0 - 14;
        // The columns grow with the panel up to 44 px and then stop. At 1076 the space is 424 - d,
        // so they share all of it and the margin is 0; at 2376 it is 1724 - d, so they stay at 44
        // and the surplus is split between the two sides.
        const auto cell = juce::jmin (avail / 12.0, 44.0);
        const auto margin = juce::roundToInt ((avail - 12 * cell) * 0.5);
        for (int k = 0; k < 12; ++k)
        {
            SCOPED_TRACE (k);
            const auto x = N0 + margin + juce::roundToInt (k * cell);
            // The width is the distance to the next column's rounded edge, not a rounded cell.
            // Neighbours therefore meet without gaps or overlaps and the error never adds up: with
            // a cell of 31.3 the edges are 0, 31, 63 and 94, giving widths of 31, 32 and 31.
            const auto w = N0 + margin + juce::roundToInt ((k + 1) * cell) - x;
            EXPECT_LE (w, 44);
            EXPECT_EQ (noteToggle (k).getBounds(), juce::Rectangle<int> (x, 6, w, 26));
            EXPECT_EQ (weightBox (k).getBounds(), juce::Rectangle<int> (x + 2, 36, w - 4, 22));
            EXPECT_EQ (shareBox (k).getBounds(), juce::Rectangle<int> (x + 2, 62, w - 4, 22));
        }
        EXPECT_EQ (noteToggle (11).getRight(), X0 - 14 - margin) << "the last column ends where the margin begins";

        // Asserted rather than expected, because the lines below dereference the pointer.
        ASSERT_NE (label ("weight"), nullptr);
        EXPECT_EQ (label ("weight")->isVisible(), c.rowLabels);
        EXPECT_EQ (label ("octave")->isVisible(), c.rowLabels);
        // The row labels stand in the left margin, from 44 px before the first column to 2 px
        // before it. With a margin of 0 they would lie over the shift section, so they show only
        // on the wide panel.
        if (c.rowLabels)
        {
            EXPECT_EQ (label ("weight")->getBounds(), juce::Rectangle<int> (N0 + margin - 44, 36, 42, 22));
        }

        const auto shot = qarn::test::writeSnapshot (board, "tools-" + juce::String (c.width) + "x118");
        EXPECT_TRUE (qarn::test::pixelNear (shot, X0 - 8, 50, PanelPalette::grooveDark, 2)) << "the groove before the scale section";
        EXPECT_TRUE (qarn::test::pixelNear (shot, X0 - 7, 50, PanelPalette::grooveLight, 2));
        EXPECT_TRUE (qarn::test::pixelNear (shot, d + 8, 50, PanelPalette::grooveDark, 2)) << "the groove after the buttons";
        EXPECT_TRUE (qarn::test::pixelNear (shot, X0 + 120, 100, PanelPalette::panel)) << "the panel behind the scale switches";

        // Every note is in the scale: each key is dark, with the ink bar under it.
        const auto key = noteToggle (5).getBounds();
        // One dark pixel in this strip is enough. The strip covers rows 20 to 23, inside the key
        // but above its bar at row 29, so the bar cannot pass for a dark key.
        EXPECT_LT (qarn::test::darkestIn (shot, { key.getX() + 4, 20, key.getWidth() - 8, 4 }).getBrightness(), 0.25f);
        EXPECT_TRUE (qarn::test::pixelNear (shot, key.getCentreX(), key.getY() + 23, PanelPalette::ink, 8)) << "the bar under the key";
        // The toggle is 26 px high, so this is the first row outside it; the weight boxes start
        // only at 36.
        EXPECT_TRUE (qarn::test::pixelNear (shot, key.getCentreX(), key.getY() + 26, PanelPalette::panel, 8)) << "below the bar";
    }
}

TEST_F (ToolsPanelLayout, AnOutOfScaleNoteIsAnOutlineWithGreyTextAndItsBoxesAreDisabled)
{
    changeSettings ([] (auto& t)
                    { t.scaleMask = majorMask; });
    auto& tools = panel (2376);
    refresh();

    const auto shot = qarn::test::writeSnapshot (tools, "tools-major-2376x118");
    const auto off = noteToggle (1).getBounds();
    EXPECT_FALSE (noteToggle (1).on);
    EXPECT_TRUE (qarn::test::pixelNear (shot, off.getX() + 2, off.getCentreY(), PanelPalette::grooveDark, 40)) << "the outline";
    EXPECT_TRUE (qarn::test::pixelNear (shot, off.getX() + 6, off.getY() + 4, PanelPalette::panel, 4)) << "nothing inside it";
    EXPECT_FALSE (weightBox (1).isEnabled());
    EXPECT_FALSE (shareBox (1).isEnabled());
    EXPECT_EQ (weightBox (1).value, 100) << "disabled boxes keep their values";
    // Note 2 belongs to the major scale, which shows that the boxes are disabled note by note and
    // not as a row.
    EXPECT_TRUE (weightBox (2).isEnabled());
}

// setSize() lays the children out before it returns, so each size can be checked at once without
// settling. Subtracting fixed borders and gaps from such sizes gives negative numbers unless the
// layout limits them.
TEST_F (ToolsPanelLayout, BelowItsMinimumWidthDownToNothingNoControlHasANegativeSize)
{
    auto& tools = panel();
    for (const auto& size : { juce::Point<int> { 600, 118 }, { 300, 40 }, { 80, 12 }, { 1, 1 }, { 0, 0 } })
    {
        SCOPED_TRACE (size.toString());
        tools.setSize (size.x, size.y);
        for (auto* child : tools.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << child->getName();
            EXPECT_GE (child->getHeight(), 0);
        }
        for (auto* child : prompt().getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // An image needs at least one pixel each way, so the size of 0 by 0 is painted into a 1 by
        // 1 image.
        juce::Image image (juce::Image::ARGB, juce::jmax (size.x, 1), juce::jmax (size.y, 1), true);
        juce::Graphics g (image);
        tools.paintEntireComponent (g, true);   // painting a squeezed panel draws nothing outside it
    }

    tools.showUnsetPrompt (true);
    // The title, gaps and borders take 31 px of the usual 110, more than the whole height here, so
    // the fixed row positions cannot be kept.
    prompt().setSize (250, 20);
    for (auto* child : prompt().getChildren())
        EXPECT_LE (child->getBottom(), 20) << "a very low prompt shrinks its rows to fit";
}

//==============================================================================
class ToolsPanelScaleControls : public qarn::test::ToolsPanelFixture
{
};

TEST_F (ToolsPanelScaleControls, EachToggleNamesTheNoteItsSemitonesAboveTheRootAndTheRootRelabelsThem)
{
    panel();
    changeSettings ([] (auto& t)
                    {
        t.scaleMask = majorMask;
        t.rootTransposes = false;
        t.fitNotes = false; });

    EXPECT_EQ (noteToggle (0).noteName, "C");
    // Item ids are the root plus one, since a combo box uses 0 for no selection: id 3 is root 2.
    // The synchronous notification runs the change handler before the call returns.
    rootBox().setSelectedId (3, juce::sendNotificationSync);   // D
    settle();

    EXPECT_EQ (processor().getToolSettings().scaleRoot, 2);
    EXPECT_EQ (processor().getToolSettings().scaleMask, majorMask) << "the mask stays; the toggles are renamed";
    EXPECT_EQ (noteToggle (0).noteName, "D");
    // Toggle k shows the pitch (root + k) % 12, so the last one is (2 + 11) % 12 = 1. Bit k of the
    // mask means k semitones above the root, which is why a new root renames the toggles and
    // leaves the mask alone.
    EXPECT_EQ (noteToggle (11).noteName, "C#");
    EXPECT_TRUE (noteToggle (0).on);
    EXPECT_FALSE (noteToggle (1).on);
}

TEST_F (ToolsPanelScaleControls, SwitchingANoteOffWithANoteOnItAndSnapOnFitsTheNotes)
{
    usePattern (sketch ("28 24 28 31"));   // E on steps 1 and 3
    qarn::test::OnDesktop window (panel());
    changeSettings ([] (auto& t)
                    { t.scaleMask = majorMask; });

    driver.click (noteToggle (4), { 10, 10 });   // E
    settle();

    EXPECT_EQ (processor().getToolSettings().scaleMask, majorMask & ~(1 << 4));
    EXPECT_EQ (processor().undoText(), "Fit notes to scale");
    // With the root at C, a pitch class of 4 is the note just switched off. Steps that hold no
    // note pass whatever number they carry.
    for (const auto& step : qarn::domain::unpackSteps (edited()))
        EXPECT_TRUE (step.state != qarn::domain::StepState::note || step.note % 12 != 4) << "no E is left";
}

// A mask of 0 and a mask without bit 0 are both valid settings, so code that reads the scale must
// cope with having no notes or no root. The handler is called directly, without a release, because
// the toggle flips on the press itself.
TEST_F (ToolsPanelScaleControls, AllTogglesOffOrTheRootOffAreKeptAsTheyAre)
{
    panel();
    changeSettings ([] (auto& t)
                    { t.scaleMask = 1; });   // only the root
    noteToggle (0).mouseDown (driver.eventFor (noteToggle (0), { 5, 5 }));
    settle();
    EXPECT_EQ (processor().getToolSettings().scaleMask, 0) << "no note at all";

    changeSettings ([] (auto& t)
                    { t.scaleMask = majorMask; });
    noteToggle (0).mouseDown (driver.eventFor (noteToggle (0), { 5, 5 }, UiDriver::right));
    settle();
    EXPECT_EQ (processor().getToolSettings().scaleMask, majorMask & ~1) << "any button flips it; the root may leave the scale";
}

// The press flag alone decides and the value is ignored: 1.0 without a press does nothing, while
// 0.9 and even 3.0 with one flip the toggle. Flips add up from row to row, so each row compares
// with the mask it found.
TEST_F (ToolsPanelScaleControls, AMidiValueFlipsAToggleOnlyWhenItPresses)
{
    panel();
    auto& toggle = noteToggle (3);
    const struct
    {
        float value;
        bool press;
        bool flips;
    } cases[] = { { 1.0f, false, false }, { 0.9f, true, true }, { -4.0f, false, false }, { 3.0f, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto before = processor().getToolSettings().scaleMask;
        toggle.setFromMidi (c.value, c.press);
        settle();
        EXPECT_EQ (processor().getToolSettings().scaleMask != before, c.flips);
        EXPECT_EQ (toggle.on, ((processor().getToolSettings().scaleMask >> 3) & 1) != 0);
    }
}

TEST_F (ToolsPanelScaleControls, TheSwitchesSetTheirSettingAndAFillMakesNoChange)
{
    qarn::test::OnDesktop window (panel());
    const struct
    {
        // The control's name and the setting it drives often differ, such as "snap" for fitNotes
        // and "transpose" for rootTransposes. The pair in each row ties them together.
        const char* target;
        bool qarn::domain::ToolSettings::*field;
    } switches[] = {
        { "fold", &qarn::domain::ToolSettings::foldScale },
        { "byDegree", &qarn::domain::ToolSettings::byDegree },
        { "global", &qarn::domain::ToolSettings::scaleGlobal },
        { "snap", &qarn::domain::ToolSettings::fitNotes },
        { "transpose", &qarn::domain::ToolSettings::rootTransposes },
        { "evolveKeepRoots", &qarn::domain::ToolSettings::evolveKeepRoots },
    };

    for (const auto& s : switches)
    {
        SCOPED_TRACE (s.target);
        // Comparing with the value found, not with a fixed one, keeps the test independent of the
        // default settings.
        const auto was = processor().getToolSettings().*s.field;
        driver.click (button (s.target), { 8, button (s.target).getHeight() / 2 });
        settle();
        EXPECT_EQ (processor().getToolSettings().*s.field, ! was);
        EXPECT_EQ (button (s.target).getToggleState(), ! was);
    }

    // Showing the settings again changes nothing and writes nothing back.
    const auto before = processor().getToolSettings();
    // Filling the controls must not fire their change handlers, or every refresh would write
    // settings back. The canUndo() check also covers the six clicks above: switching a setting is
    // not an undo step here.
    panel().showToolSettings (before);
    EXPECT_EQ (processor().getToolSettings(), before);
    EXPECT_FALSE (processor().canUndo());
}

TEST_F (ToolsPanelScaleControls, ShiftAndAltTogetherShowTheSetOnlyLookAfterOneTickWhileShowing)
{
    auto& tools = panel();
    // One label shows both texts, so the pointer is fetched once and its text compared from then
    // on.
    auto* hint = label ("Shift+Alt+drag: set only");
    ASSERT_NE (hint, nullptr);

    holdKeys (UiDriver::shift | UiDriver::alt);
    // Calling the callback by hand makes exactly one tick pass, with no waiting on a real timer.
    // The keys are already held here, so only the missing window keeps the look from changing.
    tools.timerCallback();
    EXPECT_EQ (hint->getText(), "Shift+Alt+drag: set only") << "not on screen: no set-only look";

    qarn::test::OnDesktop window (board);
    tools.timerCallback();
    EXPECT_EQ (hint->getText(), "SET ONLY: pattern stays");
    EXPECT_TRUE (hint->getFont().isBold());
    const auto shot = qarn::test::writeSnapshot (board, "tools-setonly-1096x118");
    const auto density = knob ("density").getBounds();
    // The knob starts at row 4 and this reads row 3, so the outline lies outside the knob's own
    // bounds.
    EXPECT_TRUE (qarn::test::pixelNear (shot, density.getCentreX(), density.getY() - 1, PanelPalette::hintOutline, 40)) << "the outline";

    holdKeys (UiDriver::alt);
    tools.timerCallback();
    EXPECT_EQ (hint->getText(), "Shift+Alt+drag: set only") << "releasing one key ends it on the next tick";
    EXPECT_FALSE (hint->getFont().isBold());
}

// The flag is set on the current slot and the panel picks it up in the refresh that settle() lets
// through. The note toggles, their weights and byDegree must stay usable while the question is
// open.
TEST_F (ToolsPanelScaleControls, TheUnsetPromptDisablesTheSixScaleControlsAndNothingElse)
{
    panel (1096);
    usePattern (sketch ("26 28 30"));
    processor().setSlotScaleUnset (processor().getCurrentSlot(), true);
    settle();

    EXPECT_TRUE (prompt().isVisible());
    for (const auto* target : { "ui:tools.scale", "ui:tools.root", "ui:tools.global", "ui:tools.snap", "ui:tools.transpose", "ui:tools.fold" })
        EXPECT_FALSE (control<juce::Component> (target).isEnabled()) << target;
    EXPECT_TRUE (noteToggle (0).isEnabled());
    EXPECT_TRUE (weightBox (0).isEnabled());
    EXPECT_TRUE (button ("byDegree").isEnabled());

    const auto shot = qarn::test::writeSnapshot (board, "tools-unset-1096x118");
    const auto area = prompt().getBounds();
    EXPECT_TRUE (qarn::test::pixelNear (shot, area.getCentreX(), area.getY() + 1, PanelPalette::hintOutline, 40)) << "the amber outline";
    // 110 px high: a title of 18, a gap of 3, then three rows of (79 - 8) / 3 = 23 px 4 apart;
    // the third shared with "don't ask again" at its right half.
    EXPECT_EQ (promptButton ("1. its original root...").getBounds(), juce::Rectangle<int> (8, 26, 234, 23));
    EXPECT_EQ (promptButton ("2. ignore its root").getBounds(), juce::Rectangle<int> (8, 53, 234, 23));
    // The two buttons split the row's 234 px with 4 px between them: (234 - 4) / 2 = 115, so the
    // second starts at 8 + 115 + 4 = 127.
    EXPECT_EQ (promptButton ("3. ignore all").getBounds(), juce::Rectangle<int> (8, 80, 115, 23));
    EXPECT_EQ (promptButton ("don't ask again").getBounds(), juce::Rectangle<int> (127, 80, 115, 23));

    promptButton ("3. ignore all").triggerClick();
    settle();
    EXPECT_FALSE (prompt().isVisible()) << "the answer clears the flag, and the refresh hides the prompt";
    EXPECT_TRUE (scaleBox().isEnabled());
    EXPECT_FALSE (processor().canUndo()) << "ignore all leaves the notes";
}

TEST_F (ToolsPanelScaleControls, TheUnsetPromptIsAnOpaqueCardOverTheScaleControls)
{
    panel (1096);
    processor().setSlotScaleUnset (processor().getCurrentSlot(), true);
    settle();
    ASSERT_TRUE (prompt().isVisible());

    // The scale section under the prompt, and then without it: inside the card and inside each
    // of its buttons the two pictures are the same, so nothing under the card shows through.
    const auto busy = qarn::test::writeSnapshot (board, "tools-unset-over-scale-1096x118");
    std::vector<juce::Component*> under;
    for (auto* c : panel().getChildren())
        if (c != &prompt() && c->isVisible() && c->getBounds().intersects (prompt().getBounds()))
            under.push_back (c);
    // Without this check the test could pass for nothing: with no control under the card, the two
    // pictures would match even if it were transparent.
    ASSERT_GE (under.size(), 7u) << "the scale box, root, its label and the four switches lie under it";
    for (auto* c : under)
        c->setVisible (false);
    // Drawn at a scale of 1, so component bounds can be used directly to cut areas out of the
    // picture.
    const auto plain = board.createComponentSnapshot (board.getLocalBounds(), true, 1.0f);
    // Only components that were visible were collected, so showing them all again restores the
    // earlier state exactly.
    for (auto* c : under)
        c->setVisible (true);

    // The two pictures may differ by the few levels blending rounds to at anti-aliased edges, as
    // any picture drawn through a cache may; what shows through differs by far more.
    const auto same = [&] (juce::Rectangle<int> area)
    { return qarn::test::imagesMatch (busy.getClippedImage (area), plain.getClippedImage (area)); };

    const auto card = prompt().getBounds();
    // The outer 5 px, with the card's outline, are left out of the comparison.
    EXPECT_TRUE (same (card.reduced (5))) << "the card";
    for (auto* c : prompt().getChildren())
    {
        if (auto* b = dynamic_cast<juce::Button*> (c))
        {
            // Button bounds are relative to the prompt, so they are moved by the card's origin to
            // match the pictures. The buttons start 8 px in and so lie within the area compared
            // above; checking them one by one names the button that lets something through.
            EXPECT_TRUE (same (b->getBounds().translated (card.getX(), card.getY()))) << b->getButtonText();
        }
    }
}
