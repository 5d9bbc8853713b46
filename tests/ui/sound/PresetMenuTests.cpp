// The sound preset menu on the real processor: the factory tree by category and its ticks, the
// user's own presets, loading with its two messages, saving with the prompt and the replace
// question, names of any characters, deleting into the trash, the folder, and answers that come
// after the anchor is gone.
#include "ui/support/UiFixture.h"

#include "storage/FactoryPresets.h"
#include "storage/PresetFiles.h"
#include "support/ScopedEnvironment.h"
#include "ui/sound/PresetMenu.h"
#include "ui/sound/SoundPanelSupport.h"

using namespace qarn::ui;
using qarn::presets::Kind;
using qarn::presets::Preset;
using qarn::test::MenuRow;

namespace
{
    /** Every item row of a menu with the names of the submenus above it: "Synth only/Classic
        filter/Saw/Squelch". */
    struct PathRow
    {
        juce::String path;
        MenuRow row;
    };

    // The recorded menu is a flat list in which a row's depth says how many submenus lie above it.
    // The walk keeps the texts of the rows leading to the current one in `above` and joins them
    // with slashes. Separators and headers get no path, so a header such as "Yours" never shows up
    // in a path.
    std::vector<PathRow> pathRows (const qarn::test::TestMenus::Shown& menu)
    {
        std::vector<PathRow> result;
        juce::StringArray above;
        for (const auto& row : menu.rows)
        {
            if (row.separator || row.header)
                continue;
            // Going back up drops the entries that are deeper than this row. After "Synth
            // only/Classic filter/Saw/Squelch" the list has four entries; a "Square" at depth 2
            // cuts it to two and so becomes "Synth only/Classic filter/Square".
            while (above.size() > row.depth)
                above.remove (above.size() - 1);
            result.push_back ({ (above.isEmpty() ? juce::String() : above.joinIntoString ("/") + "/") + row.text, row });
            // A leaf is added just like a submenu, since the next row at the same or a lower depth
            // removes it again.
            above.add (row.text);
        }
        return result;
    }

    // Looks a row up by its full path, which tells apart rows of the same text in different
    // submenus. The first match wins, and the row is returned as a copy because the vector from
    // pathRows ends with the loop.
    std::optional<MenuRow> rowAt (const qarn::test::TestMenus::Shown& menu, const juce::String& path)
    {
        for (const auto& r : pathRows (menu))
            if (r.path == path)
                return r.row;
        return std::nullopt;
    }

    // A missing name fails the test without stopping it: the function returns a value, so a fatal
    // assertion cannot be used here, and the caller goes on with a default Preset.
    Preset factoryPreset (Kind kind, const juce::String& name)
    {
        for (const auto& preset : qarn::presets::factoryPresets (kind))
            if (preset.name == name)
                return preset;
        ADD_FAILURE() << "no factory preset " << name;
        return {};
    }
}

// Puts a button on a board as the anchor, opens the preset menu from it and answers through
// `menus`, which keeps the menus shown. Dialogs appear on the board and are found there. Files
// live below the fixture's own home folder, so a test starts from the presets it writes itself.
class PresetMenuTest : public qarn::test::UiFixture
{
protected:
    PresetMenuTest()
    {
        board.setSize (700, 400);
        anchor.setBounds (10, 10, 120, 28);
        board.addAndMakeVisible (anchor);
    }

    // Dialogs still open are closed in the body because the members, board and anchor among them,
    // are destroyed after it.
    ~PresetMenuTest() override
    {
        PanelDialog::closeAll (board);
    }

    juce::File writeUserPreset (Kind kind, const juce::String& name) { return qarn::test::writeUserPreset (processor(), kind, name); }

    // Returns the newest recorded menu by reference, not as a copy. The first kind in the list is
    // the menu's main one; the others become "<Kind> only" submenus.
    const qarn::test::TestMenus::Shown& openMenu (std::vector<Kind> kinds)
    {
        showPresetMenu (anchor, processor(), kinds);
        EXPECT_FALSE (menus.shown.empty());
        return menus.shown.back();
    }

    // Works on the menu opened last and turns the path into the row's id, which is what the menu
    // answers with. A path that is not found ends this helper but not the test that called it.
    void chooseRow (const juce::String& path)
    {
        const auto row = rowAt (menus.shown.back(), path);
        ASSERT_TRUE (row.has_value()) << path;
        menus.choose (row->id);
    }

    // Looks afresh at each call, so after an answer it gives the follow-up dialog if one came, or
    // null.
    PanelDialog* dialog() { return qarn::test::newestDialogOn (board); }

    // Must name the same data folder as `dataHome` below, since the trash is the folder "Trash"
    // inside XDG_DATA_HOME.
    juce::File trashFolder() const { return home.home().getChildFile (".local/share/Trash"); }

    // `home` belongs to the base class and is therefore ready when this initialiser runs. Without
    // the variable, a deletion could land in the trash of whoever runs the tests.
    qarn::test::ScopedEnvironment dataHome { "XDG_DATA_HOME", home.home().getChildFile (".local/share").getFullPathName().toRawUTF8() };
    // Declared before the anchor, so the anchor is destroyed first and leaves a board that still
    // exists.
    qarn::test::Board board;
    juce::TextButton anchor { "presets" };
};

TEST_F (PresetMenuTest, TheCurrentFactoryPresetIsTickedWithTheSubmenusThatHoldIt)
{
    (void) processor().applyPreset (factoryPreset (Kind::synth, "Squelch"));
    const auto& menu = openMenu ({ Kind::everything, Kind::synth, Kind::effects });
    EXPECT_EQ (menu.target.getComponent(), &anchor);

    // A row that is not there fails here and counts as unticked. Without that check the
    // EXPECT_FALSE lines below would pass for a misspelt path.
    const auto ticked = [&menu] (const juce::String& path)
    {
        const auto row = rowAt (menu, path);
        EXPECT_TRUE (row.has_value()) << path;
        return row.has_value() && row->ticked;
    };
    EXPECT_TRUE (ticked ("Synth only/Classic filter/Saw/Squelch"));
    EXPECT_TRUE (ticked ("Synth only/Classic filter/Saw"));
    EXPECT_TRUE (ticked ("Synth only/Classic filter"));
    EXPECT_FALSE (ticked ("Synth only")) << "the kind's own submenu is never ticked";
    EXPECT_FALSE (ticked ("Synth only/Classic filter/Square"));

    // Only that one preset is ticked among the loadable items.
    int tickedPresets = 0;
    // Submenu rows carry the id 0 and are left out. "Classic filter" and "Saw" are ticked too, so
    // counting all rows would give 3 where one preset is current.
    for (const auto& r : pathRows (menu))
        tickedPresets += r.row.ticked && r.row.id > 0 ? 1 : 0;
    EXPECT_EQ (tickedPresets, 1);

    // The main kind has its header; the others hang below a separator as "<Kind> only".
    ASSERT_FALSE (menu.rows.empty());
    EXPECT_TRUE (menu.rows.front().header);
    EXPECT_EQ (menu.rows.front().text, "Everything");
    juce::StringArray topLevel;
    // At depth 0, a row that is neither header nor separator and has the id 0 is a submenu. Items
    // that do something, such as the save row, have ids of their own and drop out.
    for (const auto& row : menu.rows)
        if (row.depth == 0 && ! row.separator && ! row.header && row.id == 0)
            topLevel.add (row.text);
    EXPECT_TRUE (topLevel.contains ("Synth only"));
    EXPECT_TRUE (topLevel.contains ("Effects only"));
    EXPECT_EQ (topLevel[topLevel.size() - 1], "Delete one of yours");
}

TEST_F (PresetMenuTest, CategoriesNestInTheOrderTheirFirstPresetsCome)
{
    // With a single kind there is no "Synth only" level, so the categories stand at the top of the
    // menu.
    const auto& menu = openMenu ({ Kind::synth });
    const auto factory = qarn::presets::factoryPresets (Kind::synth);

    // Every factory preset stands once, under the path of its category.
    for (const auto& preset : factory)
    {
        SCOPED_TRACE (preset.name);
        // The category may itself hold slashes and then gives several levels: "Classic filter/Saw"
        // and "Squelch" make "Classic filter/Saw/Squelch". Without a category the slash is left
        // out too, because a top-level row has a path without one.
        const auto path = (preset.category.isEmpty() ? juce::String() : preset.category + "/") + preset.name;
        EXPECT_TRUE (rowAt (menu, path).has_value()) << path;
    }

    // The two submenus of "Classic filter" come in the order of their first presets.
    juce::StringArray inClassic;
    // Depth 1 below "Classic filter" holds its direct children. The comparison of the two arrays
    // depends on order, so it checks the sequence as well as the names.
    for (const auto& r : pathRows (menu))
        if (r.path.startsWith ("Classic filter/") && r.row.depth == 1)
            inClassic.addIfNotAlreadyThere (r.row.text);
    EXPECT_EQ (inClassic, juce::StringArray ({ "Saw", "Square" }));

    // Nothing is current: no row is ticked. Then the everything part is built by the same tree.
    for (const auto& row : menu.rows)
        EXPECT_FALSE (row.ticked) << row.text;
    ASSERT_NE (menu.row ("Save synth as a preset..."), std::nullopt);
}

TEST_F (PresetMenuTest, YoursListsUserPresetsAndTicksANameShared)
{
    {
        // The block keeps this first menu's reference away from the second menu below, which is
        // opened after the files exist.
        const auto& menu = openMenu ({ Kind::synth });
        EXPECT_EQ (menu.row ("Yours"), std::nullopt) << "no header without user presets";
        ASSERT_NE (menu.row ("Delete one of yours"), std::nullopt);
        EXPECT_FALSE (menu.row ("Delete one of yours")->enabled);
        // The answer 0 means the menu was dismissed without a choice.
        menus.choose (0);
    }

    // "Squelch" shares its name with a factory preset. "Night bass 10" is written before "Night
    // bass 9" and also sorts before it as plain text, so the expected 9 before 10 can come only
    // from natural ordering.
    writeUserPreset (Kind::synth, "Squelch");
    writeUserPreset (Kind::synth, "Night bass 10");
    writeUserPreset (Kind::synth, "Night bass 9");
    writeUserPreset (Kind::effects, "Dub echo");
    (void) processor().applyPreset (factoryPreset (Kind::synth, "Squelch"));

    const auto& menu = openMenu ({ Kind::synth, Kind::effects });
    const auto header = menu.row ("Yours");
    ASSERT_TRUE (header.has_value());
    EXPECT_TRUE (header->header);

    // The user's presets follow the header in natural order, up to the separator before "Save".
    juce::StringArray yours;
    // True while the walk is between the "Yours" header and the next header or separator at the
    // top level. Rows inside submenus are skipped before they can change it.
    auto afterHeader = false;
    for (const auto& row : menu.rows)
    {
        if (row.depth != 0)
            continue;
        if (row.header || row.separator)
            afterHeader = row.header && row.text == "Yours";
        else if (afterHeader)
            yours.add (row.text + (row.ticked ? " (ticked)" : ""));
    }
    // Named like the current factory preset: ticked in both places.
    EXPECT_EQ (yours, juce::StringArray ({ "Night bass 9", "Night bass 10", "Squelch (ticked)" }));
    EXPECT_TRUE (rowAt (menu, "Classic filter/Saw/Squelch")->ticked);

    // The user presets of a further kind are listed inside that kind's submenu, not under the
    // top-level "Yours".
    EXPECT_TRUE (rowAt (menu, "Effects only/Dub echo").has_value());
    EXPECT_TRUE (menu.row ("Delete one of yours")->enabled);
    juce::StringArray deletable;
    for (const auto& r : pathRows (menu))
        if (r.path.startsWith ("Delete one of yours/"))
            deletable.add (r.row.text);
    // All kinds of the menu share this one submenu, so a row names its kind first. The kinds
    // follow the order given to openMenu, with natural order inside a kind.
    EXPECT_EQ (deletable, juce::StringArray ({ "Synth: Night bass 9", "Synth: Night bass 10", "Synth: Squelch", "Effects: Dub echo" }));
}

TEST_F (PresetMenuTest, BrokenHugeAndForeignFilesAreLeftOut)
{
    const auto folder = qarn::presets::presetFolder (Kind::synth);
    ASSERT_TRUE (folder.createDirectory());
    writeUserPreset (Kind::synth, "Good one");
    // The files fail for different reasons: cut off inside an element, the wrong root element, a
    // kind that does not belong in this folder, and sheer size. "Huge" is well-formed and of the
    // right kind; its comment of 16 characters, repeated 70000 times, makes 1120000 characters, so
    // the size alone keeps it out.
    const struct
    {
        const char* name;
        juce::String text;
    } files[] = {
        { "Broken", "<VantorelPreset version=\"1\" kind=\"synth\" name=\"Broken\"><Param" },
        { "Another root", "<MidiMap version=\"1\" kind=\"synth\" name=\"Another root\"/>" },
        { "Another kind", "<VantorelPreset version=\"1\" kind=\"effects\" name=\"Another kind\"/>" },
        { "Huge", "<VantorelPreset version=\"1\" kind=\"synth\" name=\"Huge\">" + juce::String::repeatedString ("<!-- padding -->", 70000) + "</VantorelPreset>" },
    };
    for (const auto& f : files)
        ASSERT_TRUE (folder.getChildFile (juce::String (f.name) + ".vntrpreset").replaceWithText (f.text));

    const auto& menu = openMenu ({ Kind::synth });
    // The good preset has to be listed in spite of its neighbours: one unreadable file must not
    // end the scan.
    EXPECT_TRUE (rowAt (menu, "Good one").has_value());
    for (const auto& f : files)
        EXPECT_EQ (menu.row (f.name), std::nullopt) << f.name;
}

TEST_F (PresetMenuTest, ChoosingAPresetLoadsItOrSaysWhyNot)
{
    // A factory preset loads and becomes current.
    openMenu ({ Kind::synth });
    chooseRow ("Classic filter/Saw/Squelch");
    EXPECT_EQ (processor().getCurrentPreset(), (qarn::PresetStatus { "Squelch", Kind::synth, false }));
    EXPECT_EQ (dialog(), nullptr);

    // A user preset is read again from its file: one that no longer reads changes nothing.
    const auto file = writeUserPreset (Kind::synth, "Fragile");
    openMenu ({ Kind::synth });
    // The file is spoiled after the menu was built, so the row is still there and the failure can
    // come only from reading at the moment of choosing.
    ASSERT_TRUE (file.replaceWithText ("not a preset any more"));
    chooseRow ("Fragile");
    auto* message = dialog();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), "Preset not loaded");
    EXPECT_EQ (message->getMessage(), file.getFullPathName() + ": not a Vantorel preset (no <VantorelPreset>). Nothing was changed.");
    EXPECT_EQ (message->getButtonTexts(), juce::StringArray ({ "OK" }));
    EXPECT_EQ (processor().getCurrentPreset().name, "Squelch");
    // Answered so that the message is out of the way and dialog() below finds the next one.
    qarn::test::answer (*message, 0);

    // Values this version does not know are reported; the rest loads.
    auto* cutoff = processor().getParameterTree().getParameter ("cutoff");
    const auto partly = qarn::presets::presetFileFor (Kind::synth, "Partly");
    ASSERT_TRUE (partly.getParentDirectory().createDirectory());
    // "cutoff" is a known parameter and "laterKnob" is not, so one file shows both outcomes: a
    // value applied and an id reported.
    ASSERT_TRUE (partly.replaceWithText ("<VantorelPreset version=\"1\" kind=\"synth\" name=\"Partly\">"
                                         "<Param id=\"cutoff\" value=\"500\"/><Param id=\"laterKnob\" value=\"1\"/></VantorelPreset>"));
    openMenu ({ Kind::synth });
    chooseRow ("Partly");
    message = dialog();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), "Preset loaded, in part");
    EXPECT_EQ (message->getMessage(), "\"Partly\" is loaded. Not applied (unknown to this version): laterKnob.");
    // getValue gives the normalised value from 0 to 1; converting it back gives the unit used in
    // the file. The tolerance takes up the rounding of the two conversions.
    EXPECT_NEAR (cutoff->convertFrom0to1 (cutoff->getValue()), 500.0f, 0.01f);
    EXPECT_EQ (processor().getCurrentPreset().name, "Partly");
}

TEST_F (PresetMenuTest, ThePedalboardMenuTicksTheBoardPreset)
{
    (void) processor().applyPreset (factoryPreset (Kind::synth, "Squelch"));
    const auto empty = factoryPreset (Kind::board, "Empty");
    (void) processor().applyPreset (empty);
    // The precondition of this test: applying a board preset leaves the synth preset as the
    // current one. The tick in the pedalboard menu therefore has to come from the board preset,
    // which is tracked separately.
    ASSERT_EQ (processor().getCurrentPreset().kind, Kind::synth);

    const auto& menu = openMenu ({ Kind::board });
    EXPECT_EQ (menu.rows.front().text, "Pedalboard");
    const auto path = (empty.category.isEmpty() ? juce::String() : empty.category + "/") + "Empty";
    ASSERT_TRUE (rowAt (menu, path).has_value());
    EXPECT_TRUE (rowAt (menu, path)->ticked);
    EXPECT_NE (menu.row ("Save pedalboard as a preset..."), std::nullopt);
}

TEST_F (PresetMenuTest, SaveAsksForANameAndBeforeReplacingAFile)
{
    // The suggested name differs by kind, and the prompt's title is the menu row's text without
    // the dots.
    const struct
    {
        Kind kind;
        const char* title;
        const char* text;
        const char* initial;
    } prompts[] = {
        { Kind::synth, "Save synth as a preset", "The preview synth's settings, as they are now.", "My synth preset" },
        { Kind::effects, "Save effects as a preset", "The distortion, EQ and delay settings, as they are now (not the fx bypass).", "My effects preset" },
        { Kind::everything, "Save everything as a preset", "The preview synth, the effects, the pedalboard and the kick, as they are now (not the patterns).", "My everything preset" },
        { Kind::board, "Save pedalboard as a preset", "The pedalboard: its pedals, their order, every knob and footswitch, the strip and the FILTER bar (not on, not oversampling).", "My pedalboard preset" },
    };
    for (const auto& p : prompts)
    {
        SCOPED_TRACE (p.title);
        openMenu ({ p.kind });
        // The row is looked up by its label, so the table's kinds and presetKindLabel have to
        // agree with the menu.
        menus.choose (menus.shown.back().row (juce::String ("Save ") + presetKindLabel (p.kind) + " as a preset...")->id);
        auto* prompt = dialog();
        ASSERT_NE (prompt, nullptr);
        EXPECT_EQ (prompt->getTitle(), p.title);
        EXPECT_EQ (prompt->getMessage(), p.text);
        EXPECT_EQ (prompt->getButtonTexts(), juce::StringArray ({ "Save", "Cancel" }));
        ASSERT_NE (prompt->getTextField(), nullptr);
        EXPECT_EQ (prompt->getTextField()->getText(), p.initial);
        // Button numbers follow the order of getButtonTexts, so 1 is Cancel. Nothing is written
        // here, which is why the first real save below meets no file of that name and asks no
        // question.
        qarn::test::answer (*prompt, 1);
    }

    // Saving captures the settings of the moment the name is given and makes the preset current.
    auto* cutoff = processor().getParameterTree().getParameter ("cutoff");
    cutoff->setValueNotifyingHost (0.2f);
    showSavePresetPrompt (&anchor, processor(), Kind::synth);
    // The text field is left as it is, so the suggested name "My synth preset" is the one saved.
    qarn::test::answer (*dialog(), 0);
    const auto file = qarn::presets::presetFileFor (Kind::synth, "My synth preset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (dialog(), nullptr);
    // The pump that notices touched knobs comes after the save: the touch is the preset's own.
    processor().pumpTick();
    // The last field must still be false after the pump: the knob was turned before the save, so
    // that turn must not count as a change to the saved preset.
    EXPECT_EQ (processor().getCurrentPreset(), (qarn::PresetStatus { "My synth preset", Kind::synth, false }));

    // A name that sanitises to the same file asks first, though the file holds another name.
    cutoff->setValueNotifyingHost (0.7f);
    // Cancel comes first because it needs the file with its old name. After Replace the file
    // already holds "My synth preset?", and a cancelled round could no longer be told from a
    // replaced one.
    for (const auto replace : { false, true })
    {
        SCOPED_TRACE (replace ? "Replace" : "Cancel");
        showSavePresetPrompt (&anchor, processor(), Kind::synth);
        // The question mark is dropped from the file name but kept in the preset's name, so this
        // text leads to the file "My synth preset" already uses.
        dialog()->getTextField()->setText ("My synth preset?", false);
        qarn::test::answer (*dialog(), 0);
        auto* question = dialog();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getTitle(), "Replace the preset?");
        EXPECT_EQ (question->getMessage(), "A preset named \"My synth preset?\" is already there (" + file.getFullPathName() + "). Replace it with the settings as they are now?");
        EXPECT_EQ (question->getButtonTexts(), juce::StringArray ({ "Replace", "Cancel" }));
        qarn::test::answer (*question, replace ? 0 : 1);

        // Read back from disk, since the name in the processor alone would not show whether the
        // file was replaced.
        const auto read = qarn::presets::readPresetFile (file, processor().getParameterTree());
        ASSERT_TRUE (read.preset.has_value()) << read.error;
        EXPECT_EQ (read.preset->name, replace ? "My synth preset?" : "My synth preset");
        EXPECT_EQ (processor().getCurrentPreset().name, replace ? "My synth preset?" : "My synth preset");
    }

    // The pedal-board kind saves the board preset, leaving the sound preset as it is.
    showSavePresetPrompt (&anchor, processor(), Kind::board);
    qarn::test::answer (*dialog(), 0);
    // The board preset's name is kept apart from the current preset, which still has the name from
    // the Replace round.
    EXPECT_EQ (processor().getBoardPresetName(), "My pedalboard preset");
    EXPECT_EQ (processor().getCurrentPreset().name, "My synth preset?");
}

TEST_F (PresetMenuTest, NamesOfAnyCharactersStayInsideTheFolder)
{
    const auto folder = qarn::presets::presetFolder (Kind::effects);
    const struct
    {
        // What goes into the prompt. The file gets a reduced form of it, while the preset inside
        // keeps the typed name with just the blanks at its ends removed.
        juce::String typed;
        // The expected file name without its extension. Slashes and the other separators are
        // dropped but dots stay, so "../x" becomes the harmless-looking plain name "..x"; if
        // nothing is left, "Preset" is used. Characters outside ASCII are dropped as well, which
        // leaves two blanks in "ber  echo", and 300 letters are cut to 80. The literal with the
        // umlaut is split because "b" and "e" would otherwise be read as part of the hex escape.
        juce::String stem;
    } cases[] = {
        { "../x", "..x" },
        { "/", "Preset" },
        { "  Dub  ", "Dub" },
        { "a/b\\c:d*e?f|g", "abcdefg" },
        { juce::String::fromUTF8 ("\xc3\x9c"
                                  "ber \xe2\x86\x92 echo"),
          "ber  echo" },
        { juce::String::repeatedString ("e", 300), juce::String::repeatedString ("e", 80) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        showSavePresetPrompt (&anchor, processor(), Kind::effects);
        dialog()->getTextField()->setText (c.typed, false);
        qarn::test::answer (*dialog(), 0);
        // If the reduced name meets a file that is already there, Replace is chosen, so the file
        // read below holds this case's name.
        if (auto* question = dialog())
            qarn::test::answer (*question, 0);

        const auto file = folder.getChildFile (c.stem + ".vntrpreset");
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), folder);
        const auto read = qarn::presets::readPresetFile (file, processor().getParameterTree());
        ASSERT_TRUE (read.preset.has_value()) << read.error;
        EXPECT_EQ (read.preset->name, c.typed.trim());
    }
    // A name that climbed out of the kind's folder, as "../x" would if used unchanged, would leave
    // its file here.
    EXPECT_EQ (folder.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 0) << "nothing beside the kind folders";

    // Blanks only, or Cancel: nothing written, nothing current changes.
    const auto before = processor().getCurrentPreset();
    const auto count = folder.getNumberOfChildFiles (juce::File::findFiles);
    // Button 0 saves a name that is empty once trimmed; button 1 cancels although the name would
    // be good. Both must end without a further dialog.
    for (const auto button : { 0, 1 })
    {
        showSavePresetPrompt (&anchor, processor(), Kind::effects);
        dialog()->getTextField()->setText (button == 0 ? "   " : "Something", false);
        qarn::test::answer (*dialog(), button);
        EXPECT_EQ (dialog(), nullptr);
    }
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), count);
    EXPECT_EQ (processor().getCurrentPreset(), before);
}

TEST_F (PresetMenuTest, AFolderThatCannotBeMadeGivesPresetNotSaved)
{
    const auto folder = qarn::presets::presetFolder (Kind::synth);
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    // A plain file at the folder's path makes creating the folder fail. Its parent is made first
    // so that this file can be written.
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder belongs"));
    const auto before = processor().getCurrentPreset();

    showSavePresetPrompt (&anchor, processor(), Kind::synth);
    qarn::test::answer (*dialog(), 0);

    auto* message = dialog();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), "Preset not saved");
    EXPECT_EQ (message->getMessage(), "\"My synth preset\": could not make the folder " + folder.getFullPathName() + ".");
    // The failed save must leave the current preset alone, so a preset becomes current only once
    // its file is written.
    EXPECT_EQ (processor().getCurrentPreset(), before);
}

TEST_F (PresetMenuTest, DeleteMovesTheFileIntoTheTrash)
{
    const auto file = writeUserPreset (Kind::synth, "Old bass");
    (void) processor().applyPreset (factoryPreset (Kind::synth, "Squelch"));
    openMenu ({ Kind::everything, Kind::synth });
    chooseRow ("Delete one of yours/Synth: Old bass");

    auto* question = dialog();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getTitle(), "Delete the preset?");
    EXPECT_EQ (question->getMessage(), "Delete the synth preset \"Old bass\" (" + file.getFullPathName() + ")? It goes to the bin.");
    EXPECT_EQ (question->getButtonTexts(), juce::StringArray ({ "Delete", "Cancel" }));
    qarn::test::answer (*question, 1);
    EXPECT_TRUE (file.existsAsFile()) << "Cancel keeps it";

    // The menu is opened again because the first one was used up by its answer.
    openMenu ({ Kind::synth });
    chooseRow ("Delete one of yours/Synth: Old bass");
    qarn::test::answer (*dialog(), 0);
    EXPECT_FALSE (file.exists());
    // The freedesktop trash keeps the file itself in "files" and a record of where it came from in
    // "info", under the same name with ".trashinfo" added.
    EXPECT_TRUE (trashFolder().getChildFile ("files/Old bass.vntrpreset").existsAsFile());
    const auto info = trashFolder().getChildFile ("info/Old bass.vntrpreset.trashinfo");
    ASSERT_TRUE (info.existsAsFile());
    EXPECT_TRUE (info.loadFileAsString().startsWith ("[Trash Info]"));
    EXPECT_TRUE (info.loadFileAsString().contains ("Path="));
    EXPECT_EQ (dialog(), nullptr) << "a deletion that worked says nothing";
    EXPECT_EQ (processor().getCurrentPreset().name, "Squelch");

    // The menu lists what is in the folder when it opens, so the "Yours" header goes away with the
    // last user preset.
    openMenu ({ Kind::synth });
    EXPECT_EQ (menus.shown.back().row ("Yours"), std::nullopt) << "gone at the next opening";
}

TEST_F (PresetMenuTest, ATrashThatCannotBeMadeLeavesTheFileAndSaysSo)
{
    const auto file = writeUserPreset (Kind::effects, "Keep me");
    ASSERT_TRUE (trashFolder().getParentDirectory().createDirectory());
    // A plain file in the place of the trash folder makes the move fail, whichever user runs the
    // test.
    ASSERT_TRUE (trashFolder().replaceWithText ("a file where the trash belongs"));

    // Asked directly, without the menu. "Keep me" is the one preset in this folder, so front() is
    // its entry.
    confirmDeletePreset (&anchor, qarn::presets::scanPresetFolder (Kind::effects).front());
    qarn::test::answer (*dialog(), 0);

    EXPECT_TRUE (file.existsAsFile());
    auto* message = dialog();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), "Not deleted");
    // Only the beginning is compared, as the reason that follows the colon is not fixed by this
    // test.
    EXPECT_TRUE (message->getMessage().startsWith ("Could not move " + file.getFullPathName() + " to the trash: "));
    EXPECT_EQ (message->getButtonTexts(), juce::StringArray ({ "OK" }));
}

TEST_F (PresetMenuTest, ShowThePresetsFolderMakesItAndRevealsThePresetsFolder)
{
    const auto kindFolder = qarn::presets::presetFolder (Kind::effects);
    // The folder must not be there beforehand, or the isDirectory check below would prove nothing.
    ASSERT_FALSE (kindFolder.exists());
    openMenu ({ Kind::effects });
    chooseRow ("Show the presets folder");

    EXPECT_TRUE (kindFolder.isDirectory());
    ASSERT_EQ (launcher.calls.size(), 1u);
    EXPECT_EQ (launcher.calls[0].kind, qarn::platform::LoggingLauncher::Kind::reveal);
    // The folder shown is the parent that holds the folders of all kinds, although the one created
    // belongs to the menu's kind.
    EXPECT_EQ (launcher.calls[0].target, kindFolder.getParentDirectory().getFullPathName());
}

TEST_F (PresetMenuTest, AnswersAfterTheAnchorIsGoneDoNothing)
{
    auto shortLived = std::make_unique<juce::TextButton> ("short");
    board.addAndMakeVisible (*shortLived);
    const auto before = processor().getCurrentPreset();

    showPresetMenu (*shortLived, processor(), { Kind::synth });
    // The ids are read while the menus are fresh; the answers are sent once the button is gone.
    const auto squelch = rowAt (menus.shown.back(), "Classic filter/Saw/Squelch")->id;
    showPresetMenu (*shortLived, processor(), { Kind::synth });
    const auto save = menus.shown.back().row ("Save synth as a preset...")->id;
    showSavePresetPrompt (shortLived.get(), processor(), Kind::synth);
    auto* prompt = dialog();
    ASSERT_NE (prompt, nullptr);
    // Two menus and a prompt are still waiting for an answer at this point. The prompt sits on the
    // board, not on the button, so it survives and can still be answered.
    shortLived.reset();

    // Neither saving nor loading may happen now. An answer that used the button without checking
    // that it still exists would touch a deleted component.
    menus.choose (save);
    menus.choose (squelch);
    EXPECT_EQ (processor().getCurrentPreset(), before);
    qarn::test::answer (*prompt, 0);
    EXPECT_FALSE (qarn::presets::presetFileFor (Kind::synth, "My synth preset").exists());
    EXPECT_EQ (dialog(), nullptr);

    // No kinds: no menu.
    const auto shown = menus.shown.size();
    // An empty list leaves no main kind to build a menu from, so the count of shown menus must
    // stay the same.
    showPresetMenu (anchor, processor(), {});
    EXPECT_EQ (menus.shown.size(), shown);
}
