// The scale menu, the user's own scales in the settings file of a private home, the root box's
// shift-from items and the answers of the unset-scale prompt.
#include "ui/pattern/ToolsPanelFixture.h"

#include "domain/Scales.h"
#include "support/ScopedEnvironment.h"
#include "ui/kit/PanelDialog.h"

#include <optional>

using namespace qarn::ui;
using qarn::test::majorMask;
using qarn::test::sketch;

namespace
{
    // Bits 0, 1, 4, 7 and 11, so five notes; written as a decimal mask in the settings file it is
    // 2195.
    constexpr std::uint16_t oddMask = 0x0893;   // in no built-in scale

    struct Row
    {
        int id;
        juce::String text;
        bool enabled, header, separator;
    };

    // Headings and separators get rows too, so positions in the result match the menu. The
    // iterator stands before the first item until next() is called, and by default it doesn't
    // enter submenus.
    std::vector<Row> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<Row> rows;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            rows.push_back ({ item.itemID, item.text, item.isEnabled, item.isSectionHeader, item.isSeparator });
        }
        return rows;
    }
}

class ToolsPanelScales : public qarn::test::ToolsPanelFixture
{
protected:
    juce::File settingsFile() const { return home.configHome().getChildFile ("Kalvex/Vantorel/Vantorel.settings"); }

    /** Writes the settings file as another instance (or the user) left it, before anything reads it. */
    void storeUserScalesText (const juce::String& text)
    {
        // The layout a JUCE PropertiesFile uses. The file is replaced whole and behind the
        // processor's back, so one that has already read it doesn't know of the change.
        // setAttribute() escapes the text, so tests can pass raw XML.
        juce::XmlElement properties ("PROPERTIES");
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", "userScales");
        value->setAttribute ("val", text);
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (properties.writeTo (settingsFile()));
    }

    /** The "userScales" text as it lies on disk now; nothing when the key is missing. */
    std::optional<juce::String> storedUserScalesText() const
    {
        // Parsed from disk on each call, so it shows what was really written and not what a
        // processor holds in memory.
        const auto xml = juce::XmlDocument::parse (settingsFile());
        if (xml == nullptr)
            return std::nullopt;
        // JUCE stores a value that parses as XML as a child element and other text in the "val"
        // attribute, so both forms are read.
        for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "userScales")
                return value->getFirstChildElement() != nullptr
                           ? value->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                           : value->getStringAttribute ("val");
        return std::nullopt;
    }

    // A closing dialog can still be a child of the board and is passed over, so that a test finds
    // the one that followed it. Null when none is open.
    PanelDialog* openDialog()
    {
        for (auto* c : board.getChildren())
            if (auto* d = dynamic_cast<PanelDialog*> (c); d != nullptr && ! d->isClosing())
                return d;
        return nullptr;
    }

    /** Chooses a scale box item as the user does: the box's change arrives later. */
    void chooseScaleItem (int id)
    {
        scaleBox().setSelectedId (id, juce::sendNotificationAsync);
        settle();
    }

    /** Saves the current notes under the typed name through the menu and the dialog. */
    void saveAs (const juce::String& typed)
    {
        // 400 is the menu's save command. A failed ASSERT here ends this helper alone, not the
        // test that called it. Button 0 confirms; the dialog pointer isn't used after the press,
        // because closing may delete it.
        chooseScaleItem (400);
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextField()->setText (typed, false);
        dialog->buttonPressed (0);
        settle();
    }

    std::vector<Row> scaleMenuRows() { return rowsOf (*scaleBox().getRootMenu()); }
};

TEST_F (ToolsPanelScales, TheMenuListsTheGroupsInOrderAndEndsWithTheCommandsWithoutUserScales)
{
    panel();
    const auto rows = scaleMenuRows();

    juce::StringArray headings;
    int builtIns = 0;
    for (const auto& r : rows)
    {
        // The ids tell the rows apart: below 100 the built-in scales, 100 custom, 200 to 399 the
        // user's scales, 400 save and 401 delete.
        if (r.header)
            headings.add (r.text);
        else if (r.id >= 1 && r.id < 100)
            ++builtIns;
    }
    EXPECT_EQ (headings.joinIntoString ("|"), "Basic|Modes|Pentatonic and blues|Trance and acid|Middle Eastern|Indian|"
                                              "Eastern European|Japanese|Symmetric and other|Yours|Your scales");
    EXPECT_EQ (builtIns, static_cast<int> (qarn::domain::scaleTable().size())) << "every built-in scale once";

    // Guards the end() - 5 below, which would be undefined on a shorter list. With no user scale
    // stored there is no delete command, so save comes last.
    ASSERT_GE (rows.size(), 5u);
    const auto end = std::vector<Row> (rows.end() - 5, rows.end());
    EXPECT_TRUE (end[0].header && end[0].text == "Yours");
    EXPECT_EQ (end[1].text, "Custom (notes set by hand)");
    EXPECT_EQ (end[1].id, 100);
    EXPECT_TRUE (end[2].separator);
    EXPECT_TRUE (end[3].header && end[3].text == "Your scales");
    EXPECT_EQ (end[4].text, "Save this scale as yours...");
    EXPECT_EQ (end[4].id, 400);
    EXPECT_EQ (scaleBox().getText(), "Chromatic") << "all twelve notes";
}

TEST_F (ToolsPanelScales, SavingTrimsAndCutsTheNameAndReplacesAScaleOfTheSameName)
{
    panel();
    changeSettings ([] (auto& t)
                    { t.scaleMask = oddMask; });

    // Sent synchronously, unlike in chooseScaleItem(), to look at the state between the choice and
    // the opening of the dialog.
    scaleBox().setSelectedId (400, juce::sendNotificationSync);
    EXPECT_EQ (scaleBox().getSelectedId(), 100) << "the box shows the current scale again at once";
    EXPECT_EQ (openDialog(), nullptr) << "and the dialog waits until the choice has been handled";
    settle();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitle(), "Save this scale");
    EXPECT_EQ (dialog->getMessage(), "A name for these notes (5 of 12). It will be in the scale menu under \"Yours\", in every "
                                     "project on this computer.");
    EXPECT_EQ (dialog->getTextField()->getText(), "My scale");
    dialog->getTextField()->setText ("  Blue  ", false);
    dialog->buttonPressed (0);
    settle();

    // The spaces around the typed name are gone. The first user scale gets id 200, and the box
    // shows it because no built-in scale has these notes.
    EXPECT_EQ (processor().readUserScales(), (std::vector<qarn::UserScale> { { "Blue", oddMask } }));
    ASSERT_TRUE (storedUserScalesText().has_value());
    EXPECT_TRUE (storedUserScalesText()->contains ("name=\"Blue\"")) << *storedUserScalesText();
    EXPECT_EQ (scaleBox().getSelectedId(), 200);
    EXPECT_EQ (scaleBox().getText(), "Blue");

    const juce::String fifty ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX");
    ASSERT_EQ (fifty.length(), 50);
    saveAs (fifty);
    changeSettings ([] (auto& t)
                    { t.scaleMask = majorMask; });
    // Before this save the list is Blue, then the long name, both with oddMask. The old Blue is
    // removed and the new one appended, so the long name moves to the front.
    saveAs ("Blue");

    EXPECT_EQ (processor().readUserScales(),
               (std::vector<qarn::UserScale> { { fifty.substring (0, 40), oddMask }, { "Blue", majorMask } }))
        << "the name kept to 40 characters; the same name replaced and moved to the end";
    EXPECT_EQ (scaleBox().getText(), "Major") << "a built-in scale shows for its own mask";
    EXPECT_EQ (scaleMenuRows().back().text, "Delete one of yours...");
}

TEST_F (ToolsPanelScales, ABlankNameOrCancelSavesNothingAndAScaleWithoutNotesIsRefused)
{
    panel();
    // Spaces and a tab trim to an empty name, so confirming it must end like a cancel: nothing
    // stored and no dialog left open.
    const struct
    {
        const char* name;
        int button;
        juce::String text;
    } cases[] = { { "blank", 0, "   \t " }, { "cancel", 1, "Kept out" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        chooseScaleItem (400);
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextField()->setText (c.text, false);
        dialog->buttonPressed (c.button);
        settle();
        EXPECT_TRUE (processor().readUserScales().empty());
        EXPECT_EQ (openDialog(), nullptr);
    }

    // The empty mask is refused when the name is confirmed, not when the dialog opens, which is
    // why saveAs() still finds its dialog. The one open afterwards is the refusal.
    changeSettings ([] (auto& t)
                    { t.scaleMask = 0; });
    saveAs ("Nothing");
    EXPECT_TRUE (processor().readUserScales().empty());
    auto* refusal = openDialog();
    ASSERT_NE (refusal, nullptr);
    EXPECT_EQ (refusal->getMessage(), "User scales: a scale needs at least one note.");
}

TEST_F (ToolsPanelScales, UnreadableRowsAreWrittenBackUnchangedWhenAScaleIsSavedOrDeleted)
{
    // Mine and Gone can be read. Of the others, one has no name, one has a mask of 70000 where
    // twelve note bits reach 4095 at most, and Group isn't a scale. They must survive both a save
    // and a delete.
    storeUserScalesText ("<Scales><Scale name=\"Mine\" mask=\"145\" colour=\"teal\"/><Scale name=\"\" mask=\"5\"/>"
                         "<Scale name=\"Future\" mask=\"70000\" root=\"3\"/><Group kind=\"later\"><Scale name=\"Inner\"/></Group>"
                         "<Scale name=\"Gone\" mask=\"7\"/></Scales>");
    panel();
    EXPECT_EQ (processor().readUserScales(), (std::vector<qarn::UserScale> { { "Mine", 145 }, { "Gone", 7 } }));

    changeSettings ([] (auto& t)
                    { t.scaleMask = oddMask; });
    saveAs ("Blue");

    chooseScaleItem (401);
    ASSERT_FALSE (menus.shown.empty());
    // The list is now Mine, Gone, Blue, so index 1 is Gone. The rows that can't be read aren't
    // offered for deletion.
    const auto items = menus.shown.back().items();
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (menus.shown.back().rows.front().text, "Delete which of your scales?");
    EXPECT_EQ (items[1].text, "Gone");
    menus.choose (items[1].id);
    settle();

    const auto text = storedUserScalesText();
    ASSERT_TRUE (text.has_value());
    const auto xml = juce::parseXML (*text);
    ASSERT_NE (xml, nullptr) << *text;
    juce::StringArray rows;
    for (const auto* row : xml->getChildIterator())
        rows.add (row->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    // Mine keeps its colour attribute although a UserScale is made here from a name and a mask
    // alone, so a known row must not be rebuilt from those two.
    EXPECT_EQ (rows.joinIntoString ("\n"),
               "<Scale name=\"Mine\" mask=\"145\" colour=\"teal\"/>\n"
               "<Scale name=\"Blue\" mask=\"2195\"/>\n"
               "<Scale name=\"\" mask=\"5\"/>\n"
               "<Scale name=\"Future\" mask=\"70000\" root=\"3\"/>\n"
               "<Group kind=\"later\"><Scale name=\"Inner\"/></Group>")
        << "the readable list first, every row it skips after it as it was";
    EXPECT_EQ (processor().readUserScales(), (std::vector<qarn::UserScale> { { "Mine", 145 }, { "Blue", oddMask } }));
}

// The save merges what this processor read, Mine and Old, with what the file holds at that moment,
// Mine, Theirs and Blue. Its own list comes first and wins, so Blue is stored with oddMask and not
// 11; the name it didn't know, Theirs, follows. Old comes back, because a name missing from the
// file isn't taken as a deletion.
TEST_F (ToolsPanelScales, AScaleAnotherInstanceSavedMeanwhileStaysUnlessThisSaveNamesIt)
{
    storeUserScalesText ("<Scales><Scale name=\"Mine\" mask=\"145\"/><Scale name=\"Old\" mask=\"7\"/></Scales>");
    panel();
    changeSettings ([] (auto& t)
                    { t.scaleMask = oddMask; });

    // The other instance added two scales and deleted "Old" since this one read the file.
    storeUserScalesText ("<Scales><Scale name=\"Mine\" mask=\"145\"/><Scale name=\"Theirs\" mask=\"9\"/>"
                         "<Scale name=\"Blue\" mask=\"11\"/></Scales>");
    saveAs ("Blue");

    EXPECT_EQ (processor().readUserScales(),
               (std::vector<qarn::UserScale> { { "Mine", 145 }, { "Old", 7 }, { "Blue", oddMask }, { "Theirs", 9 } }))
        << "nothing saved is lost; the name saved here replaces theirs";
}

TEST_F (ToolsPanelScales, TheMenuShowsScalesAnotherInstanceSavedOrDeletedWhenItOpens)
{
    panel();
    changeSettings ([] (auto& t)
                    { t.scaleMask = oddMask; });
    ASSERT_EQ (scaleBox().getSelectedId(), 100);

    // Opening the menu is what brings in the other instance's changes, so the rows have to be read
    // after showPopup() and not before.
    const auto userItems = [this]
    {
        // The box's menu as it opens; JUCE shows it for real, so it is closed again at once.
        scaleBox().showPopup();
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
        std::vector<std::pair<int, juce::String>> items;
        for (const auto& r : scaleMenuRows())
            if (r.id >= 200 && r.id < 400)
                items.emplace_back (r.id, r.text);
        return items;
    };
    using Items = std::vector<std::pair<int, juce::String>>;

    // A plug-in instance in the same home, sharing the settings file.
    auto other = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_VST3, processorClock, ports);
    ASSERT_TRUE (other->writeUserScales ({ { "Theirs", oddMask } }).wasOk());
    EXPECT_EQ (userItems(), (Items { { 200, "Theirs" } }));
    EXPECT_EQ (scaleBox().getSelectedId(), 200) << "the box shows the current notes as the scale it now knows";

    // The notes are still oddMask, so with Theirs gone no scale matches them and the box falls
    // back to 100, custom.
    ASSERT_TRUE (other->writeUserScales ({}).wasOk());
    EXPECT_EQ (userItems(), Items {});
    EXPECT_EQ (scaleBox().getSelectedId(), 100);
    other.reset();
}

// The texts fail in different ways: XML cut off in the middle, well-formed XML with another root
// element, and no XML at all. A save would overwrite something that can't be read as scales, so it
// is refused and the stored text must match to the letter.
TEST_F (ToolsPanelScales, AStoredTextThatIsNoScaleListIsLeftAloneAndTheSaveSaysSo)
{
    for (const auto* stored : { "<Scales><Scale name=\"Cut", "<Colours><Colour/></Colours>", "just words" })
    {
        SCOPED_TRACE (stored);
        storeUserScalesText (stored);
        saveAs ("Blue");

        EXPECT_EQ (storedUserScalesText(), std::optional<juce::String> (stored));
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getTitle(), "Scale not saved");
        EXPECT_EQ (dialog->getMessage(), "User scales: the stored list is not a scale list, so it is left as it is.");
        // Closes the message, or openDialog() could return it in the next round in place of the
        // name dialog.
        dialog->buttonPressed (0);
        settle();
    }
}

TEST_F (ToolsPanelScales, ChoosingAScaleSetsOnlyTheMaskAndStaleOrCustomChoicesChangeNothing)
{
    // 2195 is oddMask and 2741 is majorMask. By their places in the list Odd gets id 200 and Like
    // major 201.
    storeUserScalesText ("<Scales><Scale name=\"Odd\" mask=\"2195\"/><Scale name=\"Like major\" mask=\"2741\"/></Scales>");
    panel();
    changeSettings ([] (auto& t)
                    {
        t.scaleRoot = 5;
        t.scaleMask = majorMask; });
    EXPECT_EQ (scaleBox().getText(), "Major") << "a user scale with a built-in's notes shows as the built-in";

    chooseScaleItem (200);
    EXPECT_EQ (processor().getToolSettings().scaleMask, oddMask);
    EXPECT_EQ (processor().getToolSettings().scaleRoot, 5) << "the root never changes here";
    EXPECT_EQ (scaleBox().getText(), "Odd");

    chooseScaleItem (100);
    EXPECT_EQ (processor().getToolSettings().scaleMask, oddMask) << "custom changes nothing";
    EXPECT_EQ (scaleBox().getSelectedId(), 200) << "and the box shows the matching item again";

    // Another instance deleted both meanwhile, and this one has read the file since (it reloads
    // it before each write of its own); the menu, not rebuilt yet, still offers the second.
    storeUserScalesText ("<Scales/>");
    processor().setShowTooltips (true);
    // Set without a notification and followed by a direct call, so the panel handles id 201,
    // position 1, while the list behind the menu is already empty.
    scaleBox().setSelectedId (201, juce::dontSendNotification);
    panel().scaleChosen();
    settle();
    EXPECT_EQ (processor().getToolSettings().scaleMask, oddMask) << "a position that no longer exists changes nothing";
    EXPECT_EQ (scaleBox().getSelectedId(), 100) << "the rebuilt menu shows the mask as custom";
}

TEST_F (ToolsPanelScales, OddAndManyNamesStayListableAndBelowTheCommandIds)
{
    juce::String text ("<Scales>");
    // Entry 0 has spaces and escaped characters in its name, which must come back unchanged; the
    // masks run from 1 to 250, so none is empty. 250 entries would need ids 200 to 449 and run
    // into the commands 400 and 401, hence the cut after 200.
    for (int i = 0; i < 250; ++i)
        text << "<Scale name=\"" << (i == 0 ? "  &lt;&amp;&quot; " : "S" + juce::String (i)) << "\" mask=\"" << (i + 1) << "\"/>";
    storeUserScalesText (text + "</Scales>");
    panel();

    int userItems = 0;
    for (const auto& r : scaleMenuRows())
    {
        if (r.id >= 200 && r.id < 400)
            ++userItems;
        EXPECT_FALSE (r.id > 401) << r.id;
    }
    EXPECT_EQ (userItems, 200) << "a list longer than the ids allow shows its first 200";
    // Nine group headings and the built-in scales come first and the "Yours" heading stands at
    // size + 9, so size + 10 is the first user scale.
    EXPECT_EQ (scaleMenuRows()[static_cast<std::size_t> (qarn::domain::scaleTable().size() + 10)].text, "  <&\" ");
}

TEST_F (ToolsPanelScales, WithoutASettingsFileThereAreNoUserScalesAndASaveSaysItWentNowhere)
{
    // Both stay in force to the end of the test and are set before the panel is made, so its first
    // look for stored scales already finds no settings file.
    const qarn::test::ScopedEnvironment noConfig ("XDG_CONFIG_HOME", "");
    const qarn::test::ScopedEnvironment noHome ("HOME", "nowhere");
    panel();
    EXPECT_EQ (scaleMenuRows().back().text, "Save this scale as yours...");

    saveAs ("Blue");
    EXPECT_TRUE (processor().readUserScales().empty());
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getMessage(), "User scales: there is no settings file to keep them in.");
}

//==============================================================================
TEST_F (ToolsPanelScales, TheRootBoxLearnMenuDisablesTheCurrentRootAndShiftsFromTheChosenOne)
{
    panel();
    usePattern (sketch ("27 31 34"));   // written on D#
    changeSettings ([] (auto& t)
                    { t.scaleRoot = 0; });

    juce::PopupMenu menu;
    ASSERT_TRUE (rootBox().hasMenuItems());
    // 1000 is the id of the first added item, so root i gets 1000 + i. With the heading that makes
    // thirteen rows.
    rootBox().addMenuItems (menu, 1000);
    auto rows = rowsOf (menu);
    ASSERT_EQ (rows.size(), 13u);
    EXPECT_EQ (rows[0].text, "Shift from (the root the notes were written on):");
    EXPECT_TRUE (rows[0].header);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (rows[static_cast<std::size_t> (i + 1)].id, 1000 + i);
        EXPECT_EQ (rows[static_cast<std::size_t> (i + 1)].enabled, i != 0) << "only the current root is disabled: " << i;
    }

    // menuItemChosen() takes an index and not an id, so 1000, the id of the first item, is ignored
    // like -1 and 12.
    for (const auto index : { -1, 12, 1000 })
        rootBox().menuItemChosen (index);
    settle();
    EXPECT_FALSE (processor().canUndo()) << "indices outside 0-11 are ignored";

    // Index 3 is D#. Moving from there to C takes 3 off each note, so 27 31 34 become 24 28 31.
    rootBox().menuItemChosen (3);
    settle();
    EXPECT_EQ (processor().undoText(), "Shift from D# to C");
    EXPECT_EQ (qarn::test::sketchOf (edited()).substr (0, 8), "24 28 31");
    EXPECT_EQ (processor().getToolSettings().scaleRoot, 0) << "the settings stay";

    // While the prompt waits for its answer the shift is blocked: the roots are listed but
    // disabled, the others as well as the current one.
    panel().showUnsetPrompt (true);
    juce::PopupMenu whileAsking;
    rootBox().addMenuItems (whileAsking, 1);
    for (const auto& r : rowsOf (whileAsking))
        EXPECT_TRUE (r.header || ! r.enabled) << r.text;
}

TEST_F (ToolsPanelScales, ThePromptsAnswersSettleTheScaleAsEachSays)
{
    panel();
    // With C at 24 the pattern is D E F. The first answer moves it down 2 to 24 26 27, and 27
    // stays outside the scale because fitting is off. The second fits it: F, 29, is 1 from E and 2
    // from G, so it becomes 28. The third leaves 29 alone even with fitting on and makes no undo
    // step.
    const struct
    {
        const char* button;
        int writtenOn;   // the written-on menu's answer, 0 for none
        bool snap;
        const char* undo;
        const char* notes;
    } answers[] = {
        { "1. its original root...", 3, false, "Root D: to the scale", "24 26 27" },   // D E F moved down to C
        { "2. ignore its root", 0, true, "Fit notes to scale", "26 28 28" },           // F to the nearest, E
        { "3. ignore all", 0, true, "", "26 28 29" },
    };

    for (const auto& a : answers)
    {
        SCOPED_TRACE (a.button);
        changeSettings ([&a] (auto& t)
                        {
            t.scaleMask = 0x0295;   // C major pentatonic
            t.fitNotes = a.snap; });
        // Clears the steps of the round before, so canUndo() below speaks for this answer alone.
        // It runs before usePattern(), as undoing later could change the pattern under test.
        while (processor().undo())
            ;
        usePattern (sketch ("26 28 29"));
        processor().setSlotScaleUnset (processor().getCurrentSlot(), true);
        settle();
        ASSERT_TRUE (prompt().isVisible());

        promptButton (a.button).triggerClick();
        settle();
        // The first answer needs a second one, from a menu of twelve roots numbered from 1, so 3
        // is D.
        if (a.writtenOn > 0)
        {
            ASSERT_FALSE (menus.shown.empty());
            EXPECT_EQ (menus.shown.back().rows.front().text, "This pattern was written on:");
            EXPECT_EQ (menus.shown.back().items().size(), 12u);
            menus.choose (a.writtenOn);
        }
        settle();

        EXPECT_FALSE (prompt().isVisible());
        EXPECT_FALSE (processor().isSlotScaleUnset (processor().getCurrentSlot()));
        EXPECT_EQ (processor().canUndo() ? processor().undoText() : juce::String(), a.undo);
        EXPECT_EQ (qarn::test::sketchOf (edited()).substr (0, 8), a.notes);
    }
}

TEST_F (ToolsPanelScales, DontAskAgainAnswersIgnoreAllAndSwitchesTheQuestionOff)
{
    panel();
    usePattern (sketch ("26 28 30"));
    processor().setSlotScaleUnset (processor().getCurrentSlot(), true);
    settle();

    // One press has to settle the slot and also turn the question off for later; the unchanged
    // notes show that no shift or fit came with it.
    promptButton ("don't ask again").triggerClick();
    settle();
    EXPECT_FALSE (processor().getAskUnsetScale());
    EXPECT_FALSE (prompt().isVisible());
    EXPECT_EQ (qarn::test::sketchOf (edited()).substr (0, 8), "26 28 30");

    processor().setSlotScaleUnset (processor().getCurrentSlot(), true);
    settle();
    promptButton ("1. its original root...").triggerClick();
    settle();
    // 0 is what a JUCE popup menu gives when it is closed without a choice. The slot has to stay
    // unset, as no root was named to shift from.
    menus.choose (0);
    settle();
    EXPECT_TRUE (processor().isSlotScaleUnset (processor().getCurrentSlot())) << "a dismissed menu answers nothing";
}
