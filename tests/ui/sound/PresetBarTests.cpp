// The preset bar on the real processor and the pattern editor panel: the name key's two lines and
// the place among the presets of a kind, the lock key and its menu, the Init menu, the undo and
// redo keys with their tooltips and drawing, the layout, and menu answers after the bar is gone.
#include "ui/support/UiFixture.h"

#include "domain/NoteEdits.h"
#include "storage/FactoryPresets.h"
#include "storage/PresetFiles.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/sound/PresetBar.h"
#include "ui/sound/SoundPanelSupport.h"
#include "ui/window/PanelHooks.h"

#include <map>

using namespace qarn::ui;
using qarn::presets::Kind;
using qarn::presets::Preset;
using qarn::test::UiDriver;

namespace
{
    const juce::Colour lockRed { 0xffdd3329 };   // the lock red darkened by 0.15, worked out by hand

    // Fills in the name and kind alone, enough to be made current or looked up in a list; these
    // presets are not meant to be applied.
    Preset named (const juce::String& name, Kind kind)
    {
        Preset preset;
        preset.name = name;
        preset.kind = kind;
        return preset;
    }

    // placeNote returns a changed copy, so the result is assigned back at each step. Every note
    // gets the same value 24, which makes two patterns built from the same steps equal entry by
    // entry.
    qarn::domain::Pattern patternWithNotes (std::initializer_list<int> steps)
    {
        auto pattern = qarn::domain::makeEmptyPattern();
        for (const auto step : steps)
            pattern = qarn::domain::placeNote (pattern, step, 24);
        return pattern;
    }
}

// Holds a bar and the pattern editor that carries out its slot commands, both on one board and one
// processor. Menus opened by the bar are recorded by the fixture's menus object, and a test
// answers them with choose(). The bar is declared last and so destroyed first.
class PresetBarTest : public qarn::test::UiFixture
{
protected:
    // The bar is 28 high at y = 16 in a board of 60, so 16 remain below it too. Snapshot checks
    // have to add this position to a key's bounds, which are relative to the bar.
    PresetBarTest()
    {
        connectSlotCommands (bar, patternEditor);
        board.setSize (800, 60);
        board.addAndMakeVisible (patternEditor);
        board.addAndMakeVisible (bar);
        bar.setBounds (0, 16, 800, 28);
    }

    // Dialogs are closed while the board, the pattern editor and the bar still exist, because the
    // members are destroyed after this body.
    ~PresetBarTest() override
    {
        PanelDialog::closeAll (board);
    }

    juce::File writeUserPreset (Kind kind, const juce::String& name) { return qarn::test::writeUserPreset (processor(), kind, name); }

    /** The name key's two lines after a refresh. */
    std::pair<juce::String, juce::String> shownLines()
    {
        // The refresh comes first because the tests change the processor directly, and the key's
        // text is what the last refresh wrote.
        bar.refresh();
        return { bar.getNameKey().nameText, bar.getNameKey().kindText };
    }

    qarn::test::Board board;
    PatternEditor patternEditor { processor() };
    PresetBar bar { processor() };
};

TEST_F (PresetBarTest, TheNameKeyShowsThePresetAndItsPlaceAmongItsKind)
{
    const auto synth = qarn::presets::factoryPresets (Kind::synth);
    // The checks below use synth[2], so a shorter list has to stop the test here.
    ASSERT_GE (synth.size(), 3u);

    processor().setCurrentPreset (named ("", Kind::synth));
    EXPECT_EQ (shownLines(), std::make_pair (juce::String ("no preset"), juce::String()));

    (void) processor().applyPreset (synth[2]);
    // The place shown counts from 1: index 2 reads as 3.
    EXPECT_EQ (shownLines(), std::make_pair (synth[2].name, "synth   3 / " + juce::String (synth.size())));

    processor().markPresetModified();
    EXPECT_EQ (shownLines().first, synth[2].name + " *");

    // User presets count after the factory ones; one named like a factory preset takes its place.
    writeUserPreset (Kind::synth, "Zz my own");
    writeUserPreset (Kind::synth, synth[2].name);
    processor().setCurrentPreset (named ("Zz my own", Kind::synth));
    // Both files add to the total, even the one that shares a factory name. With 10 factory
    // presets the total is 12, "Zz my own" shows 12 / 12, and the shared name still shows the
    // factory place, 3 / 12.
    const auto total = juce::String (synth.size() + 2);
    EXPECT_EQ (shownLines().second, "synth   " + total + " / " + total);
    processor().setCurrentPreset (named (synth[2].name, Kind::synth));
    EXPECT_EQ (shownLines().second, "synth   3 / " + total);

    // The folder is looked at on every refresh: a file renamed inside, or gone, shows at once.
    const auto own = qarn::presets::presetFileFor (Kind::synth, "Zz my own");
    // The name is changed inside the file while the file keeps its path, so the old name can no
    // longer be found and the new one takes the last place. Places go by the stored name, not by
    // the file's.
    ASSERT_TRUE (own.replaceWithText (own.loadFileAsString().replace ("name=\"Zz my own\"", "name=\"Zz renamed\"")));
    processor().setCurrentPreset (named ("Zz my own", Kind::synth));
    EXPECT_EQ (shownLines().second, "synth");
    processor().setCurrentPreset (named ("Zz renamed", Kind::synth));
    EXPECT_EQ (shownLines().second, "synth   " + total + " / " + total);
    ASSERT_TRUE (own.deleteFile());
    EXPECT_EQ (shownLines().second, "synth");

    // A name no list holds shows the kind alone; every kind other than synth and everything reads "effects".
    processor().setCurrentPreset (named ("Nowhere", Kind::everything));
    EXPECT_EQ (shownLines().second, "everything");
    processor().setCurrentPreset (named ("Nowhere", Kind::effects));
    EXPECT_EQ (shownLines().second, "effects");
}

// Places count from 0 across both lists, the factory presets first. "Twin" sits at 1 and 3 and
// gives 3; "Acid" is in both lists and gives the factory's 0; "Mine" gives 5 factory presets plus
// index 1, so 6 and not the later 7. An empty or unknown name gives no place.
TEST (PresetPlace, TheLastFactoryNameCountsElseTheFirstOfYours)
{
    const auto list = [] (std::initializer_list<const char*> names)
    {
        std::vector<Preset> presets;
        for (const auto* n : names)
            presets.push_back (named (n, Kind::synth));
        return presets;
    };
    const auto factory = list ({ "Acid", "Twin", "Deep", "Twin", "Init" });
    const struct
    {
        const char* name;
        std::vector<Preset> yours;
        std::optional<int> place;
    } cases[] = {
        { "Twin", {}, 3 },
        { "Acid", list ({ "Acid" }), 0 },
        { "Mine", list ({ "Other", "Mine", "Mine" }), 6 },
        { "Nowhere", list ({ "Mine" }), std::nullopt },
        { "", list ({ "Mine" }), std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (presetPlace (factory, c.yours, c.name), c.place);
    }
}

TEST_F (PresetBarTest, PreviousAndNextStepThroughTheKindEvenWithoutAName)
{
    const auto synth = qarn::presets::factoryPresets (Kind::synth);
    processor().setCurrentPreset (named ("", Kind::synth));
    // The handler is called directly, without a mouse. From no name, next lands on the first
    // preset of the kind that the empty status still carries.
    bar.getNextKey().onClick();
    EXPECT_EQ (processor().getCurrentPreset().name, synth.front().name);
    EXPECT_EQ (bar.getNameKey().kindText, "synth   1 / " + juce::String (synth.size())) << "the key refreshes at once";

    // The first step goes from index 0 round to the last preset and the second to the one before
    // it, so the wrap is checked together with an ordinary step back.
    bar.getPreviousKey().onClick();
    bar.getPreviousKey().onClick();
    EXPECT_EQ (processor().getCurrentPreset().name, synth[synth.size() - 2].name) << "wraps round";

    // A user preset that no longer reads: nothing applies, the bar shows what is current.
    const auto file = writeUserPreset (Kind::synth, "Zz last");
    processor().setCurrentPreset (named (synth.back().name, Kind::synth));
    // The name still reads but the cutoff value does not. Starting from the last factory preset
    // makes next aim at this file, and the bar has to stay where it is: wrapping on to the first
    // preset would fail the check below.
    ASSERT_TRUE (file.replaceWithText ("<VantorelPreset version=\"1\" kind=\"synth\" name=\"Zz last\"><Param id=\"cutoff\" value=\"x\"/></VantorelPreset>"));
    bar.getNextKey().onClick();
    EXPECT_EQ (bar.getNameKey().nameText, synth.back().name);
}

TEST_F (PresetBarTest, LockKeyCountsLocksAndItsMenuUnlocksByPart)
{
    const auto slot = processor().getCurrentSlot();
    qarn::domain::StepLocks locks;
    // Three note locks and, below, two muted steps: different counts, so a row showing the wrong
    // one is noticed. The key's own count leaves the mutes out and shows 3.
    locks.note = 0b0111;
    processor().setLocks (slot, locks);
    processor().setMuteMask (slot, 0b11u << 8);
    bar.refresh();
    EXPECT_EQ (bar.getLockKey().lockCount, 3);

    // The count in the darker lock red, the glyph's body too.
    const auto image = qarn::test::writeSnapshot (board, "preset-bar-800x60");
    // The key's bounds are relative to the bar, so the bar's position is added to find the key in
    // the board's image.
    const auto key = bar.getLockKey().getBounds() + bar.getPosition();
    EXPECT_TRUE (qarn::test::pixelNear (image, key.getX() + 13, key.getY() + 17, lockRed, 8));
    // The darkest pixel is the strongest test of the text's colour: the lock red has a red part of
    // 221, while dark ink would pull the minimum well below 150.
    EXPECT_GT (qarn::test::darkestIn (image, { key.getX() + 23, key.getY() + 8, 8, 12 }).getRed(), 150) << "the count is red, not ink";

    bar.getLockKey().onClick();
    ASSERT_EQ (menus.shown.size(), 1u);
    const auto& menu = menus.shown.back();
    EXPECT_EQ (menu.target.getComponent(), &bar.getLockKey());
    EXPECT_GE (menu.minimumWidth, 260);
    EXPECT_EQ (menu.rows.front().text, "Locks and mutes, slot 1-A1");

    // A row shows its count and is enabled while there is something to clear, otherwise "none" and
    // disabled. The last count adds both sorts, 3 locks and 2 mutes making 5. The row for all
    // slots carries no count and leads to a question first.
    const struct
    {
        const char* text;
        int id;
        const char* right;
        bool enabled, icon;
    } rows[] = {
        { "Unlock notes", 1, "3", true, true },
        { "Unlock octaves", 2, "none", false, true },
        { "Unlock accents", 3, "none", false, true },
        { "Unlock slides", 4, "none", false, true },
        { "Unlock ties", 5, "none", false, true },
        { "Unlock whole steps", 6, "none", false, true },
        { "Unmute all steps", 7, "2", true, false },
        { "Unlock and unmute everything", 8, "5", true, true },
        { "The same in all 64 slots...", 1000, "", true, false },
    };
    const auto items = menu.items();
    ASSERT_EQ (items.size(), std::size (rows));
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (rows[i].text);
        EXPECT_EQ (items[i].text, rows[i].text);
        EXPECT_EQ (items[i].id, rows[i].id);
        EXPECT_EQ (items[i].rightText, rows[i].right);
        EXPECT_EQ (items[i].enabled, rows[i].enabled);
        EXPECT_EQ (items[i].icon != nullptr, rows[i].icon);
    }

    // The icon: red with locks, grey without.
    const auto iconPixel = [] (const qarn::test::MenuRow& row)
    {
        // The image starts transparent, so an icon that draws nothing at the sampled point matches
        // neither of the two expected colours.
        juce::Image icon (juce::Image::ARGB, 28, 28, true);
        juce::Graphics g (icon);
        row.icon->draw (g, 1.0f);
        return icon.getPixelAt (14, 18);
    };
    EXPECT_EQ (iconPixel (items[0]), lockRed);
    EXPECT_EQ (iconPixel (items[1]), juce::Colour (PanelPalette::inkSecondary));

    menus.choose (1);
    // The note locks are gone while the two mutes remain, and the undo step bears the same text as
    // the menu row.
    EXPECT_EQ (processor().getLocks (slot).note, 0u);
    EXPECT_EQ (processor().getMuteMask (slot), 0b11u << 8) << "only that part";
    EXPECT_EQ (processor().undoText(), "Unlock notes");
    EXPECT_EQ (bar.getLockKey().lockCount, 0) << "the result refreshes the bar";

    bar.getLockKey().onClick();
    menus.choose (1000);
    auto* question = qarn::test::newestDialogOn (board);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getTitle(), "Unlock and unmute every slot?");
    // Answer 0 is the one that confirms: the mutes left over from the first choice are cleared
    // after it.
    qarn::test::answer (*question, 0);
    EXPECT_EQ (processor().getMuteMask (slot), 0u);

    // A dismissed menu, or one answered after the bar is gone, does nothing.
    processor().setMuteMask (slot, 1);
    // The menu outlives the bar that opened it. Choice 7 would clear the mute mask if it were
    // still carried out, so the mask staying at 1 shows that the late answer was dropped.
    auto shortLived = std::make_unique<PresetBar> (processor());
    connectSlotCommands (*shortLived, patternEditor);
    shortLived->getLockKey().onClick();
    shortLived.reset();
    menus.choose (7);
    bar.getLockKey().onClick();
    menus.choose (0);
    EXPECT_EQ (processor().getMuteMask (slot), 1u);
}

TEST_F (PresetBarTest, TheInitMenuInitsAndResetsOnePartOfTheSlot)
{
    // Slot indexes count from 0: 17 is 16 + 1 and reads as 2-A2, in the header as well as in the
    // row for the pattern.
    processor().selectSlot (17);
    bar.getResetKey().onClick();
    ASSERT_EQ (menus.shown.size(), 1u);
    const auto& menu = menus.shown.back();
    EXPECT_EQ (menu.target.getComponent(), &bar.getResetKey());
    EXPECT_GE (menu.minimumWidth, 300);

    // Each row becomes one string, with "--" for a separator, brackets for a header, and otherwise
    // the id, the text and any right-hand text. A single comparison then covers the order, the ids
    // and the wording. Init choices take ids 1 to 5, resets 100 to 107.
    juce::StringArray shown;
    for (const auto& row : menu.rows)
        shown.add (row.separator ? juce::String ("--") : (row.header ? "[" + row.text + "]" : juce::String (row.id) + " " + row.text + (row.rightText.isEmpty() ? "" : " | " + row.rightText)));
    EXPECT_EQ (shown, juce::StringArray ({ "[Init]", "1 Init all | pattern, synth, fx, kick", "2 Init pattern | slot 2-A2", "3 Init synth", "4 Init fx",
                                           "5 Init kick", "--", "[Reset in slot 2-A2]", "100 Notes | rests", "101 Accents | off", "102 Slides | off",
                                           "103 Ties | off", "104 Mutes | none", "105 Octaves | home octave", "106 Locks | none",
                                           "107 Step count and triplet | 16, off" }));

    // Init pattern: one undo step "Reset".
    processor().editPattern (patternWithNotes ({ 0, 4 }), "Paint notes");
    menus.choose (2);
    EXPECT_EQ (processor().getEditedPattern().entries, qarn::domain::makeEmptyPattern().entries);
    EXPECT_EQ (processor().undoText(), "Reset");
    EXPECT_EQ (bar.getUndoKey().getTooltip(), "Undo Reset (Ctrl+Z)") << "the result refreshes the bar";

    // Reset in slot: the ties off.
    auto tied = qarn::domain::setTie (patternWithNotes ({ 0 }), 1, true);
    processor().editPattern (tied, "Paint notes");
    bar.getResetKey().onClick();
    menus.choose (103);
    EXPECT_EQ (processor().undoText(), "Reset ties");

    // Init synth sets the synth's parameters back; Init all makes "Init" current.
    auto* cutoff = processor().getParameterTree().getParameter ("cutoff");
    cutoff->setValueNotifyingHost (0.9f);
    bar.getResetKey().onClick();
    menus.choose (3);
    // Both values are normalised, so they can be compared directly, whatever range the cutoff has.
    EXPECT_EQ (cutoff->getValue(), cutoff->getDefaultValue());
    // Another name is made current first, so "Init" below can have come from the menu choice
    // alone.
    processor().setCurrentPreset (named ("Something", Kind::synth));
    bar.getResetKey().onClick();
    menus.choose (1);
    EXPECT_EQ (processor().getCurrentPreset(), (qarn::PresetStatus { "Init", Kind::everything, false }));

    // Ids outside the lists, a dismissal, or a bar that is gone: nothing runs.
    processor().editPattern (patternWithNotes ({ 3 }), "Paint notes");
    // The ids sit at the edges of the two lists: 0 is a dismissal, 6 follows the last Init id 5,
    // and 99 and 108 lie just outside 100 to 107. The menu is opened anew for each.
    for (const auto id : { 0, 6, 99, 108 })
    {
        bar.getResetKey().onClick();
        menus.choose (id);
    }
    auto shortLived = std::make_unique<PresetBar> (processor());
    connectSlotCommands (*shortLived, patternEditor);
    shortLived->getResetKey().onClick();
    shortLived.reset();
    // Choice 2 would empty the pattern, so the surviving note at step 3 shows that nothing ran for
    // the destroyed bar.
    menus.choose (2);
    EXPECT_EQ (processor().getEditedPattern().entries, patternWithNotes ({ 3 }).entries);
    EXPECT_EQ (processor().undoText(), "Paint notes");
}

TEST_F (PresetBarTest, UndoAndRedoKeysSayWhatTheyWouldDo)
{
    // Any clear still waiting is applied before the first look, so the keys start from an empty
    // history.
    processor().applyPendingHistoryClear();
    bar.refresh();
    EXPECT_FALSE (bar.getUndoKey().isEnabled());
    EXPECT_EQ (bar.getUndoKey().getTooltip(), "Nothing to undo");
    EXPECT_EQ (bar.getRedoKey().getTooltip(), "Nothing to redo");

    // Disabled, the glyph is drawn at 0.35 of the ink over the key: the undo arrowhead's middle
    // against the same spot of the redo key, where nothing is drawn.
    const auto image = qarn::test::writeSnapshot (board, "preset-bar-undo-800x60");
    const auto undo = bar.getUndoKey().getBounds() + bar.getPosition();
    const auto redo = bar.getRedoKey().getBounds() + bar.getPosition();
    // The offset is taken from a key's top left corner. For a key of 32 by 28 it is (16 - 6, 14 +
    // 3), so (10, 17), and it can be used on both keys because they are the same size.
    const auto at = juce::Point<int> (undo.getWidth() / 2 - 6, undo.getHeight() / 2 + 3);
    // The key's face is sampled from the image itself, so the expected blend follows the drawn
    // background and not a colour written down here.
    const auto background = image.getPixelAt (redo.getX() + at.x, redo.getY() + at.y);
    EXPECT_TRUE (qarn::test::pixelNear (image, undo.getX() + at.x, undo.getY() + at.y,
                                        qarn::test::over (background, juce::Colour (PanelPalette::ink).withAlpha (0.35f)), 4));

    processor().editPattern (patternWithNotes ({ 0 }), "Paint notes");
    bar.refresh();
    EXPECT_TRUE (bar.getUndoKey().isEnabled());
    EXPECT_EQ (bar.getUndoKey().getTooltip(), "Undo Paint notes (Ctrl+Z)");
    const auto enabled = qarn::test::writeSnapshot (board, "preset-bar-undo-enabled-800x60");
    EXPECT_TRUE (qarn::test::pixelNear (enabled, undo.getX() + at.x, undo.getY() + at.y, juce::Colour (PanelPalette::ink), 10));

    // No refresh is called after either click. The handler has to update both keys itself: undo
    // runs out while redo takes over the name of the step.
    bar.getUndoKey().onClick();
    EXPECT_EQ (processor().getEditedPattern().entries, qarn::domain::makeEmptyPattern().entries);
    EXPECT_EQ (bar.getUndoKey().getTooltip(), "Nothing to undo");
    EXPECT_TRUE (bar.getRedoKey().isEnabled());
    EXPECT_EQ (bar.getRedoKey().getTooltip(), "Redo Paint notes (Ctrl+Shift+Z)");
    bar.getRedoKey().onClick();
    EXPECT_EQ (processor().getEditedPattern().entries, patternWithNotes ({ 0 }).entries);

    // The keys carry their learn targets.
    const std::pair<juce::Component*, const char*> targets[] = { { &bar.getPreviousKey(), "ui:presets.previous" },
                                                                 { &bar.getNextKey(), "ui:presets.next" },
                                                                 { &bar.getUndoKey(), "ui:pattern.undo" },
                                                                 { &bar.getRedoKey(), "ui:pattern.redo" } };
    for (const auto& [key, target] : targets)
        EXPECT_EQ (key->getProperties()["midiTarget"].toString(), target);
}

TEST_F (PresetBarTest, LayoutGivesEachKeyItsWidthAndNarrowBarsTheName)
{
    // Reads the bounds afresh at each call, in the order left to right: index 2 is the name key,
    // and 3 onwards are the keys after it.
    const auto keys = [this]
    {
        std::vector<juce::Rectangle<int>> r;
        for (auto* key : std::initializer_list<juce::Component*> { &bar.getLockKey(), &bar.getPreviousKey(), &bar.getNameKey(), &bar.getNextKey(),
                                                                   &bar.getUndoKey(), &bar.getRedoKey(), &bar.getResetKey() })
            r.push_back (key->getBounds());
        return r;
    };

    bar.setSize (800, 40);
    // Keys of 28 are centred in 40, hence y = 6. The name key takes what the fixed keys and gaps
    // leave: 102 lie before it and 226 after, so 800 - 102 - 226 = 472.
    EXPECT_EQ (keys(), (std::vector<juce::Rectangle<int>> { { 0, 6, 56, 28 }, { 66, 6, 30, 28 }, { 102, 6, 472, 28 }, { 580, 6, 30, 28 }, { 626, 6, 32, 28 }, { 662, 6, 32, 28 }, { 710, 6, 90, 28 } }));

    bar.setSize (200, 28);
    const auto narrow = keys();
    // The name comes before the keys at its right: 200 - 102 leaves 98, less than the 226 those
    // keys and gaps want, so the name takes it whole and they shrink to nothing.
    EXPECT_EQ (narrow[2], juce::Rectangle<int> (102, 0, 98, 28));
    for (size_t i = 3; i < narrow.size(); ++i)
        EXPECT_EQ (narrow[i].getWidth(), 0) << i;

    // A width of 40 is less than the lock key's 56 alone, and a height of 10 less than a key's 28.
    // The snapshot's image is ignored: painting at such a size just has to run through. An empty
    // bar has nothing to paint and is left out.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (40, 10) })
    {
        bar.setSize (size.x, size.y);
        for (const auto& r : keys())
            EXPECT_GE (r.getWidth(), 0);
        if (! bar.getBounds().isEmpty())
            (void) qarn::test::writeSnapshot (bar, "preset-bar-" + juce::String (size.x) + "x" + juce::String (size.y));
    }
}

TEST_F (PresetBarTest, SnapshotShowsTheKeysAndTheirTexts)
{
    qarn::domain::StepLocks locks;
    locks.accent = 0b1;
    processor().setLocks (processor().getCurrentSlot(), locks);
    (void) processor().applyPreset (qarn::presets::factoryPresets (Kind::synth)[2]);
    processor().editPattern (patternWithNotes ({ 0 }), "Paint notes");
    bar.refresh();
    board.setSize (800, 40);
    // The bar of 28 is centred in the board of 40. The positions below are read after this move,
    // so they match the picture.
    bar.setBounds (0, 6, 800, 28);

    const auto image = qarn::test::writeSnapshot (board, "preset-bar");
    // The name in ink at the left of the name key, the kind line lighter at its right.
    const auto name = bar.getNameKey().getBounds() + bar.getPosition();
    // The box starts 12 inside the key and is 60 wide, enough for the start of the name; a
    // brightness under 0.3 counts as ink.
    EXPECT_LT (qarn::test::darkestIn (image, { name.getX() + 12, name.getY() + 6, 60, 16 }).getBrightness(), 0.3f);
    // The width is measured from the shown text with 4 to spare, and the box ends 12 inside the
    // key's right edge. Above 0.3 the kind line is lighter than the name's ink; below 0.6
    // something has been written there.
    const auto kindWidth = juce::roundToInt (juce::Font (12.0f).getStringWidthFloat (bar.getNameKey().kindText)) + 4;
    const auto kindInk = qarn::test::darkestIn (image, { name.getRight() - 12 - kindWidth, name.getY() + 6, kindWidth, 16 });
    EXPECT_GT (kindInk.getBrightness(), 0.3f);
    EXPECT_LT (kindInk.getBrightness(), 0.6f);
    // The reset key's text and chevron in ink.
    const auto reset = bar.getResetKey().getBounds() + bar.getPosition();
    EXPECT_LT (qarn::test::darkestIn (image, { reset.getX() + 12, reset.getY() + 6, 40, 16 }).getBrightness(), 0.3f);
    // The chevron is looked for 70 to 78 into the key, clear of the text's box, which ends at 52,
    // so the text cannot pass for it.
    EXPECT_LT (qarn::test::darkestIn (image, { reset.getX() + 70, reset.getY() + 11, 8, 6 }).getBrightness(), 0.4f);
}
