// The TB-03 transfers through a generated BACKUP folder: one pattern opened into the current slot
// or saved into one chosen place (with the backup copy first and the read-back), a .PRM file
// anywhere, and sections A and B read into the memory or sent from it whole.
#include "ui/librarian/Tb03Fixture.h"

#include "domain/PatternText.h"

using namespace qarn;
using namespace qarn::test;

namespace
{
    /** The items of the group submenus, in order, and the menu's own items before them. */
    std::vector<MenuRow> placeItems (const TestMenus::Shown& menu, int depth)
    {
        // Depth 0 is the menu itself and depth 1 the group submenus. Headings are not among the
        // items, so the 96 places can be counted although the section headings stand at the same
        // depth.
        std::vector<MenuRow> rows;
        for (const auto& row : menu.items())
            if (row.depth == depth)
                rows.push_back (row);
        return rows;
    }

    /** The problem lines of a folder without its first twelve pattern files, one a line. */
    juce::String firstTwelveMissing()
    {
        // The tests that use this delete fifteen files, three more than a dialog lists, so the cut
        // after twelve lines shows.
        juce::StringArray lines;
        for (int index = 0; index < 12; ++index)
            lines.add (tb03PatternFileName (index) + " is missing");
        return lines.joinIntoString ("\n");
    }

    /** A pattern no .PRM file can hold: its pitch is above MIDI 127. */
    domain::Pattern tooHigh()
    {
        auto pattern = sketch ("24");
        // A sketched pitch is written 12 higher: the tie test below finds 24 as NOTE=36. So 120
        // would become 132, which is above the highest MIDI note, and the writer has to refuse it
        // with an error.
        pattern.entries[0].note = 120;
        return pattern;
    }
}

using Tb03OnePattern = Tb03Test;

// The slot gets a pattern and carried bytes first, so that the test can see both replaced. The
// bytes belong to the old pattern; if they stayed, the slot would carry data that does not go with
// the pattern opened into it.
TEST_F (Tb03OnePattern, OpeningAPlaceFillsTheCurrentSlotAsOneUndoStepAndDropsCarriedBytes)
{
    const auto backup = plugDrive();
    // One missing file is enough to see its row. The row stays in the menu but cannot be chosen,
    // so the places after it keep their positions and ids.
    ASSERT_TRUE (patternFile (backup, 0).deleteFile());
    processor().selectSlot (27);   // 2-B4
    start (sketch ("40 41"));
    processor().setSlotCarriedBytes (27, carriedOf (1, 11));

    panel->fileActions.openFromTb03();
    ASSERT_EQ (menus.shown.size(), 1u);
    const auto& menu = menus.shown[0];
    EXPECT_EQ (menu.rows.front().text, "Open into slot 2-B4 from the TB-03:");
    EXPECT_TRUE (menu.rows.front().header);
    for (const auto* group : { "Group I", "Group II", "Group III", "Group IV" })
        EXPECT_TRUE (menu.row (group).has_value()) << group;
    const auto items = placeItems (menu, 1);
    // All four groups with 24 places each are offered. One pattern can be opened from section C
    // too, unlike in the transfers of the whole memory.
    ASSERT_EQ (items.size(), 96u);
    EXPECT_EQ (items[0].text, "I-A1   (missing)");
    EXPECT_FALSE (items[0].enabled);
    // A row's id is its file index plus one, because id 0 means that the menu was dismissed. Index
    // 18, which is I-C3, therefore has id 19.
    EXPECT_EQ (items[18].id, 19);
    EXPECT_EQ (items[18].text, "I-C3   3 notes, 16 steps");
    EXPECT_TRUE (items[18].enabled);
    EXPECT_EQ (menu.row ("Section C")->depth, 1);

    // The text read when the menu was built is the one opened.
    ASSERT_TRUE (writeText (patternFile (backup, 18), prmOf (sketch ("12"))));
    // The file was rewritten while the menu was open, but the slot must get the pattern the row
    // described, generatedPattern (18). A second read here could open something other than what
    // the user chose.
    chooseItem (19);
    EXPECT_TRUE (noDialog());
    EXPECT_TRUE (domain::samePattern (processor().getSlotPattern (27), generatedPattern (18)));
    EXPECT_EQ (processor().undoText(), "Open TB-03 I-C3 (TB03_PTN1_19.PRM)");
    EXPECT_FALSE (processor().getSlotCarriedBytes (27).has_value());
    EXPECT_EQ (processor().getSlotSource (27).value_or (SlotSource {}).origin, SlotOrigin::file);
    // A single undo brings the drawn pattern back, so opening makes one step and not one for the
    // pattern and another for the bytes or the source.
    ASSERT_TRUE (processor().undo());
    EXPECT_TRUE (domain::samePattern (processor().getSlotPattern (27), sketch ("40 41")));

    // A dismissed menu opens nothing.
    panel->fileActions.openFromTb03();
    // Id 0 is a dismissed menu. Were it turned into an index without a check, it would become -1.
    chooseItem (0);
    EXPECT_TRUE (noDialog());
    EXPECT_TRUE (domain::samePattern (processor().getSlotPattern (27), sketch ("40 41")));
}

TEST_F (Tb03OnePattern, AFolderWithoutPatternsSaysSo)
{
    const auto empty = folder.getChildFile ("empty");
    ASSERT_TRUE (empty.createDirectory().wasOk());
    // The folder is handed over directly, without the search for a drive. A menu of 96 disabled
    // rows would help nobody, so a folder without any pattern gives a dialog and no menu.
    panel->fileActions.chooseTb03PatternToOpen (empty);
    EXPECT_TRUE (showsOne ("No TB-03 patterns there", empty.getFullPathName() + " holds no TB-03 pattern files (TB03_PTN1_01.PRM to TB03_PTN4_24.PRM). On the TB-03: hold "
                                                                                "[RUN/STOP] while switching it on, and choose the BACKUP folder on the TB-03 drive."));
    EXPECT_TRUE (menus.shown.empty());
}

TEST_F (Tb03OnePattern, SavingReplacesOnlyTheChosenFileAfterTheBackupAndOffersTheEject)
{
    const auto backup = plugDrive();
    // The folder's state before the save is the measure for two things: that only one file
    // changed, and that the backup was made before the write.
    const auto before = filesBelow (backup);
    processor().selectSlot (36);   // 3-A5
    domain::SlotEditState state;
    // Bit 2 mutes the third step, the 28 in the sketch. The file must therefore hold "24 26 .",
    // while the messages count steps from 1 and say 3.
    state.muteMask = 0b100;
    start (sketch ("24 26 28"), state);

    panel->fileActions.saveToTb03();
    ASSERT_EQ (menus.shown.size(), 1u);
    EXPECT_EQ (menus.shown[0].rows.front().text, "Save slot 3-A5 to the TB-03, replacing:");
    const auto own = placeItems (menus.shown[0], 0);
    ASSERT_EQ (own.size(), 5u);   // the same place, then the four groups
    // Slot 36 belongs to file index 52, so its own place has id 53. The shortcut at the top and
    // the row in group III share that id and so lead to the same file.
    EXPECT_EQ (own[0].id, 53);
    EXPECT_EQ (own[0].text, "III-A5 (same place)   now: 3 notes, 16 steps");
    const auto items = placeItems (menus.shown[0], 1);
    ASSERT_EQ (items.size(), 96u);
    EXPECT_EQ (items[0].text, "I-A1   now: 3 notes, 16 steps");
    EXPECT_EQ (items[52].id, 53);
    // Every place can be replaced in a whole folder, and none is ticked. The place that matches
    // the slot is offered by its own row and not by a mark in the list.
    EXPECT_TRUE (std::all_of (items.begin(), items.end(), [] (const MenuRow& row)
                              { return row.enabled && ! row.ticked; }));

    // Choosing a place only opens the question; nothing is written before the answer. The button
    // names the place, and the message tells what is there now, so a wrong choice can still be
    // seen.
    chooseItem (53);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Save to the TB-03?");
    EXPECT_EQ (dialog()->getButtonTexts(), (juce::StringArray { "Replace III-A5", "Cancel" }));
    const juce::String muted = "Muted steps (3) are saved as rests, as you hear them; in Vantorel they stay muted.";
    EXPECT_TRUE (dialog()->getMessage().startsWith ("Replace TB-03 pattern III-A5 (TB03_PTN3_05.PRM, now: 3 notes, 16 steps) with slot 3-A5.\n\n"));
    EXPECT_TRUE (dialog()->getMessage().endsWith ("into the TB-03.\n\n" + muted));
    answer (0);

    auto after = filesBelow (backup);
    EXPECT_EQ (after[tb03PatternFileName (52)], bytesOf (prmOf (sketch ("24 26 ."))));
    // After its new bytes are checked, the one replaced file gets its old bytes back in the map.
    // The maps must then be equal, which proves that no other file was changed, added or removed.
    after[tb03PatternFileName (52)] = before.at (tb03PatternFileName (52));
    EXPECT_EQ (after, before);
    // The backup equals the state before the save, so it was taken before the write. A copy made
    // afterwards would hold the new III-A5 and be no use for going back.
    EXPECT_EQ (filesBelow (firstBackup()), before);

    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Saved to the TB-03");
    EXPECT_TRUE (dialog()->getMessage().startsWith ("TB-03 pattern III-A5 (TB03_PTN3_05.PRM) now holds slot 3-A5, written and read back identical. The "
                                                    "folder as it was is in " +
                                                    firstBackup().getFullPathName() + ".\n\n" + muted + "\n\nEject the TB-03 drive now"));
    closeDialogs();

    // Another place of the menu: III-C1.
    panel->fileActions.saveToTb03();
    // Id 65 is index 64: two groups of 24 make 48, and 16 more is the first place of section C. A
    // single save may go there, although no slot belongs to that section.
    chooseItem (65);
    answer (0);
    EXPECT_EQ (contentsOf (patternFile (backup, 64)), bytesOf (prmOf (sketch ("24 26 ."))));
    // The fixture's clock stands still, so the second save falls in the same second and its backup
    // needs the number. The first backup is not written over.
    EXPECT_TRUE (backups().getChildFile (firstBackup().getFileName() + " 2").isDirectory());
}

// With files missing, nothing may be written, not even a backup. Fifteen are missing, so the
// dialog lists twelve and counts the other three.
TEST_F (Tb03OnePattern, AFolderThatIsNotWholeGetsNothingAndNamesTwelveProblems)
{
    const auto copy = copyOnComputer();
    for (int index = 0; index < 15; ++index)
        ASSERT_TRUE (patternFile (copy, index).deleteFile());
    start (sketch ("24"));

    // The text to write is passed in ready-made, next to the slot number. The folder check belongs
    // to this step, so it is reached here without the connect dialog.
    panel->fileActions.chooseTb03Target (copy, prmOf (sketch ("24")), 0, {});
    const auto lines = "\n" + firstTwelveMissing();
    EXPECT_TRUE (showsOne ("Nothing written", copy.getFullPathName() + " is not a whole TB-03 BACKUP folder (96 patterns and 7 tracks), so nothing was written to it. What the "
                                                                       "TB-03 does with a folder that is not whole when you press [TAP] is not known, and it could clear what "
                                                                       "is missing.\n" +
                                                  lines + "\n... and 3 more"));
    // The refusal comes before the backup step, so the backups folder was never even created.
    EXPECT_FALSE (backups().exists());
}

TEST_F (Tb03OnePattern, FailuresAfterTheQuestionNameTheBackupOrWriteNothing)
{
    const auto copy = copyOnComputer();
    start (sketch ("24"));

    // The file turns into a folder before the answer: the write fails after the backup.
    panel->fileActions.saveToTb03();
    answer (1);   // the connect dialog: choose a folder
    choose (copy);
    chooseItem (1);
    // The change is made between the question and the answer, after the folder was checked as
    // whole. It makes the write fail at a point where the backup already exists, and that is when
    // the user has to be told where the backup is.
    ASSERT_TRUE (patternFile (copy, 0).deleteFile() && patternFile (copy, 0).getChildFile ("inside").create().wasOk());
    answer (0);
    EXPECT_TRUE (showsOne ("Not written", "Writing " + patternFile (copy, 0).getFullPathName() + " did not work (or what was read back differs). Do NOT press [TAP]. The folder as it was is in " + firstBackup().getFullPathName() + "."));
    // The backup has to be usable and not merely named in the message, so a file that had nothing
    // to do with the failure is looked for in it.
    EXPECT_TRUE (firstBackup().getChildFile (tb03PatternFileName (1)).existsAsFile());
    closeDialogs();

    // No backup, no write.
    ASSERT_TRUE (patternFile (copy, 0).deleteRecursively() && writeText (patternFile (copy, 0), prmOf (sketch ("12"))));
    // A file now stands where the backups folder should be, so no copy can be made there. Without
    // a copy the write must not start, and the pattern file keeps the "12" it was given just
    // above.
    ASSERT_TRUE (backups().deleteRecursively() && backups().create().wasOk());
    panel->fileActions.chooseTb03Target (copy, prmOf (sketch ("24")), 0, {});
    chooseItem (1);
    answer (0);
    EXPECT_TRUE (showsOne ("Nothing written", "Could not save a copy of the TB-03's BACKUP folder in " + firstBackup().getFullPathName() + ", so nothing was written to the TB-03."));
    EXPECT_EQ (contentsOf (patternFile (copy, 0)), bytesOf (prmOf (sketch ("12"))));
}

TEST_F (Tb03OnePattern, APatternNoPrmFileHoldsIsRefusedBeforeAnyFolderIsAsked)
{
    start (tooHigh());
    // The reason comes from the writer itself, so the test checks that both dialogs pass it on and
    // does not fix its wording.
    const auto error = juce::String (writePrmPattern (tooHigh()).error);
    ASSERT_TRUE (error.isNotEmpty());

    panel->fileActions.saveToTb03();
    EXPECT_TRUE (showsOne ("Nothing written", "The pattern cannot be a TB-03 pattern: " + error));
    closeDialogs();
    panel->fileActions.savePrmFile();
    EXPECT_TRUE (showsOne ("Not saved", "The pattern could not be saved as a TB-03 file: " + error));
    // No chooser and no menu was shown: the pattern is turned into text first, and only a text
    // that exists is worth asking a place for. Otherwise the user would pick a folder and a place
    // and then be refused.
    EXPECT_TRUE (choosers.asked.empty());
    EXPECT_TRUE (menus.shown.empty());
}

TEST_F (Tb03OnePattern, APrmFileAnywhereIsNamedAfterTheSlotsPlace)
{
    panel->fileActions.lastFolder = folder;
    // Slot 63 is index 3 * 24 + 15 = 87, the sixteenth file of group 4. The name offered is the
    // one the pattern would have on the device, so the file can be recognised later.
    processor().selectSlot (63);   // 4-B8
    start (sketch ("24 26"));
    panel->fileActions.savePrmFile();
    ASSERT_EQ (choosers.asked.size(), 1u);
    EXPECT_EQ (choosers.asked[0].request.folder, fileIn ("TB03_PTN4_16.PRM"));
    choose (fileIn ("TB03_PTN4_16.PRM"));
    // The bytes are compared and not the parsed pattern, so a change of line ends on the way to
    // the disk would be noticed.
    EXPECT_EQ (contentsOf (fileIn ("TB03_PTN4_16.PRM")), bytesOf (prmOf (sketch ("24 26"))));
    EXPECT_TRUE (showsOne ("Saved", "Saved to " + fileIn ("TB03_PTN4_16.PRM").getFullPathName() + ".\n\nTo put it on the TB-03 itself, use \"save to TB-03\": it keeps the BACKUP folder whole."));
}

using Tb03WholeBank = Tb03Test;

TEST_F (Tb03WholeBank, ReadAllAsksForWhatDiffersAndWritesOnlyThoseSlots)
{
    const auto copy = copyOnComputer();
    // Memory and folder now agree in all 64 places, so the first read has nothing to do and must
    // say so instead of asking a question about 0 slots.
    fillMemoryFromFolder();
    panel->fileActions.confirmTb03ReadAll (copy);
    EXPECT_TRUE (showsOne ("Nothing to read", "The memory already holds what the TB-03's sections A and B hold."));
    closeDialogs();

    // Only 2-A3's place differs, and section C never counts.
    ASSERT_TRUE (writeText (patternFile (copy, 26), prmOf (sketch ("30 - 31"))));
    ASSERT_TRUE (writeText (patternFile (copy, 16), prmOf (sketch ("44"))));
    // The slot is first marked as coming from the unit and then changed. That order makes it count
    // as edited here, so the question can warn that work of the user's own will be replaced.
    processor().markSlotSource (18, SlotOrigin::unit);
    processor().setSlotPattern (18, sketch ("12 13"), "Edited here");
    panel->fileActions.confirmTb03ReadAll (copy);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Read all from the TB-03?");
    EXPECT_EQ (dialog()->getButtonTexts(), (juce::StringArray { "Read 1", "Cancel" }));
    EXPECT_EQ (dialog()->getMessage(), "Read sections A and B of the TB-03's four groups into the memory: I-A1 to I-B8 into 1-A1 to 1-B8, and so on. 1 slot(s) "
                                       "will change, 1 of them edited here. Each can be undone in its own slot (select it, then Ctrl+Z). The TB-03's section "
                                       "C, and the TB-03 itself, stay as they are.");
    answer (0);
    EXPECT_TRUE (noDialog());
    EXPECT_TRUE (domain::samePattern (processor().getSlotPattern (18), sketch ("30 - 31")));
    processor().selectSlot (18);
    // The read leaves its own named step in the slot it changed. Undo works slot by slot, so the
    // slot has to be selected first.
    EXPECT_EQ (processor().undoText(), "Read all from TB-03");
    ASSERT_TRUE (processor().undo());
    EXPECT_TRUE (domain::samePattern (processor().getSlotPattern (18), sketch ("12 13")));
    processor().selectSlot (17);
    // Slot 17 was in the range that was read but did not differ. Its newest step is still the one
    // from the setup, so the read made no empty undo step there.
    EXPECT_EQ (processor().undoText(), "Set up");
}

// Three stages: a few places missing, all missing, and most missing with one that differs. The
// places that can be read in the first stage equal the memory, so what remains to be reported are
// the missing ones.
TEST_F (Tb03WholeBank, PlacesThatCannotBeReadAreListedAndThePointsOnlyFollowMoreThanEight)
{
    const auto copy = copyOnComputer();
    fillMemoryFromFolder();
    for (int index = 0; index < 3; ++index)
        ASSERT_TRUE (patternFile (copy, index).deleteFile());
    panel->fileActions.confirmTb03ReadAll (copy);
    EXPECT_TRUE (showsOne ("Nothing to read", "Nothing could be read from " + copy.getFullPathName() + " (I-A1, I-A2, I-A3)."));
    closeDialogs();

    // The first three files are gone already, so the result of deleteFile is not checked in this
    // loop.
    for (int index = 0; index < tb03PatternFiles; ++index)
        patternFile (copy, index).deleteFile();
    panel->fileActions.confirmTb03ReadAll (copy);
    // With all 64 places unreadable, the short dialog names eight and then adds the points. With
    // only three, as above, there must be none.
    EXPECT_TRUE (showsOne ("Nothing to read", "Nothing could be read from " + copy.getFullPathName() + " (I-A1, I-A2, I-A3, I-A4, I-A5, I-A6, I-A7, I-A8...)."));
    closeDialogs();

    // With something to read, every place not read is named.
    fillMemoryFromFolder();
    // Two files come back. Index 0 differs from its slot and gives the read something to do; index
    // 1 equals its slot, so it is neither read again nor listed as missing.
    ASSERT_TRUE (writeText (patternFile (copy, 0), prmOf (sketch ("30"))));
    ASSERT_TRUE (writeText (patternFile (copy, 1), prmOf (generatedPattern (1))));
    processor().setSlotPattern (0, sketch ("31"), "Drawn");
    panel->fileActions.confirmTb03ReadAll (copy);
    ASSERT_NE (dialog(), nullptr);
    // The question names all 62 places that stay unread, 64 less the two files just written, and
    // does not shorten the list. Section C is not in it, since a read of the whole memory never
    // looks there.
    EXPECT_TRUE (dialog()->getMessage().endsWith ("stay as they are.\n\nNot read (missing or unreadable): I-A3, I-A4, I-A5, I-A6, I-A7, I-A8, I-B1, I-B2, "
                                                  "I-B3, I-B4, I-B5, I-B6, I-B7, I-B8, II-A1, II-A2, II-A3, II-A4, II-A5, II-A6, II-A7, II-A8, II-B1, II-B2, "
                                                  "II-B3, II-B4, II-B5, II-B6, II-B7, II-B8, III-A1, III-A2, III-A3, III-A4, III-A5, III-A6, III-A7, III-A8, "
                                                  "III-B1, III-B2, III-B3, III-B4, III-B5, III-B6, III-B7, III-B8, IV-A1, IV-A2, IV-A3, IV-A4, IV-A5, IV-A6, "
                                                  "IV-A7, IV-A8, IV-B1, IV-B2, IV-B3, IV-B4, IV-B5, IV-B6, IV-B7, IV-B8"));
    // Cancel leaves the slot with the drawn 31 and does not take the 30 from the file.
    answer (1);
    EXPECT_TRUE (domain::samePattern (processor().getSlotPattern (0), sketch ("31")));
}

// The file can be read, but not everything in it can be kept. The read goes ahead and reports the
// loss afterwards, with a count of the slots and not the details of each.
TEST_F (Tb03WholeBank, TiesWithNotesOfTheirOwnAreReportedAfterTheRead)
{
    const auto copy = copyOnComputer();
    fillMemoryFromFolder();
    auto text = prmOf (sketch ("24 -"));
    // A tie is written with the pitch of the note it holds, here 24 as NOTE=36. The text sought is
    // 24 characters long, and the replacement has the same length, so only the pitch changes.
    const auto tie = text.find ("STEP 2\t= STATE=2 NOTE=36");
    ASSERT_NE (tie, std::string::npos);
    text.replace (tie, 24, "STEP 2\t= STATE=2 NOTE=40");
    ASSERT_TRUE (writeText (patternFile (copy, 0), text));
    // This makes sure that the changed text really causes a remark in the reader. Without it, the
    // dialog expected below could be missing for a reason that has nothing to do with the read.
    ASSERT_FALSE (readPrmPattern (text).notes.empty());

    panel->fileActions.confirmTb03ReadAll (copy);
    answer (0);
    EXPECT_TRUE (showsOne ("Read, with differences", "1 slot(s) read. In 1 of them, a tie held a note or accent of its own, which Vantorel does not keep (a "
                                                     "tie holds the note before it). Open one of those patterns on its own (pattern > open from TB-03) to see "
                                                     "exactly what."));
}

// The memory gets each kind of slot: 20 that differ, one that cannot be written, one that equals
// its file already, and the rest never used. Only the first kind is written, which is where the
// number on the button comes from.
TEST_F (Tb03WholeBank, SendAllListsSixteenWritesTheDifferingUsedSlotsAndLeavesTheRest)
{
    const auto backup = plugDrive();
    const auto before = filesBelow (backup);
    for (int slot = 0; slot < 20; ++slot)
        processor().setSlotPattern (slot, sketch (std::to_string (20 + slot) + " 13"), "Set up");
    processor().setSlotPattern (20, tooHigh(), "Set up");
    // Slot 21 is used, but the folder already holds its pattern. It must show up neither in the
    // count nor in the list of what is not sent.
    processor().setSlotPattern (21, generatedPattern (tb03IndexOfSlot (21)), "Set up");
    // Step 1 of slot 0 is muted, so "20 13" has to arrive in the file as ". 13".
    processor().setMuteMask (0, 0b1);

    panel->fileActions.confirmTb03SendAll (backup);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Send all to the TB-03?");
    EXPECT_EQ (dialog()->getButtonTexts(), (juce::StringArray { "Write 20", "Cancel" }));
    // The list stops after sixteen places and counts the rest, 20 - 16 = 4. Slot 20, which cannot
    // be written, is named with its reason at the end and does not keep the others from being
    // sent.
    EXPECT_EQ (dialog()->getMessage(), "Write 20 pattern(s) into the TB-03's BACKUP folder, each to the same place in sections A and B:\n\n1-A1 to I-A1, 1-A2 to "
                                       "I-A2, 1-A3 to I-A3, 1-A4 to I-A4, 1-A5 to I-A5, 1-A6 to I-A6, 1-A7 to I-A7, 1-A8 to I-A8, 1-B1 to I-B1, 1-B2 to I-B2, "
                                       "1-B3 to I-B3, 1-B4 to I-B4, 1-B5 to I-B5, 1-B6 to I-B6, 1-B7 to I-B7, 1-B8 to I-B8, and 4 more\n\nOnly those files "
                                       "change; section C, the other patterns and the tracks stay as they are. First a copy of the whole folder is saved in "
                                       "Documents/Vantorel/TB-03 backups. Slots never loaded or edited here are not sent.\n\n1 of them have muted steps: "
                                       "those are written as rests, as you hear them.\n\nNot sent: 2-A5: " +
                                           juce::String (writePrmPattern (tooHigh()).error));
    answer (0);

    auto after = filesBelow (backup);
    EXPECT_EQ (after[tb03PatternFileName (0)], bytesOf (prmOf (sketch (". 13"))));
    // Slot 0 is checked on its own above because of its mute. From slot 16 on the index jumps to
    // 24, so this loop also covers the step over section C.
    for (int slot = 1; slot < 20; ++slot)
    {
        const auto name = tb03PatternFileName (tb03IndexOfSlot (slot));
        EXPECT_EQ (after[name], bytesOf (prmOf (sketch (std::to_string (20 + slot) + " 13")))) << name;
        after[name] = before.at (name);
    }
    after[tb03PatternFileName (0)] = before.at (tb03PatternFileName (0));
    EXPECT_EQ (after, before);
    EXPECT_EQ (filesBelow (firstBackup()), before);
    // The rest exists only in the file. In the memory the step is still there and still muted.
    EXPECT_EQ (processor().getMuteMask (0), 0b1u);

    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Saved to the TB-03");
    EXPECT_TRUE (dialog()->getMessage().startsWith ("20 pattern(s) written into the TB-03's BACKUP folder and read back identical. The folder as it was is in " + firstBackup().getFullPathName() + ".\n\n"));
    closeDialogs();

    // The second send finds the 20 files as it would write them, slot 0 included, because the
    // comparison is made with the rests already put in. Only the slot that cannot be written is
    // left to report.
    panel->fileActions.confirmTb03SendAll (backup);
    EXPECT_TRUE (showsOne ("Nothing to send", "Nothing could be sent:\n2-A5: " + juce::String (writePrmPattern (tooHigh()).error)));
    closeDialogs();
    // With a pattern that equals its file, slot 20 has nothing left to send or to complain about,
    // so the message changes to the one for a folder that is up to date.
    processor().setSlotPattern (20, generatedPattern (tb03IndexOfSlot (20)), "Mended");
    panel->fileActions.confirmTb03SendAll (backup);
    EXPECT_TRUE (showsOne ("Nothing to send", "The TB-03's sections A and B already hold every used slot."));
}

TEST_F (Tb03WholeBank, SendAllRefusesAFolderThatIsNotWholeAndNamesFailedWrites)
{
    const auto copy = copyOnComputer();
    for (int index = 0; index < 15; ++index)
        ASSERT_TRUE (patternFile (copy, index).deleteFile());
    // Slots 30 and 31 are the last two of group 2, so they go to II-B7 and II-B8. The first will
    // fail and the second must still be written.
    processor().setSlotPattern (30, sketch ("24"), "Set up");
    processor().setSlotPattern (31, sketch ("26"), "Set up");

    panel->fileActions.confirmTb03SendAll (copy);
    const auto lines = firstTwelveMissing();
    // The list ends after the twelfth line here. The dialog for a single pattern adds how many
    // more there are and has a longer explanation.
    EXPECT_TRUE (showsOne ("Nothing written", copy.getFullPathName() + " is not a whole TB-03 BACKUP folder (96 patterns and 7 tracks), so nothing was written to it. What the "
                                                                       "TB-03 does with a folder that is not whole when you press [TAP] is not known.\n\n" +
                                                  lines));
    closeDialogs();

    const auto whole = makeBackupFolder (folder.getChildFile ("whole"));
    panel->fileActions.confirmTb03SendAll (whole);
    const auto blocked = patternFile (whole, tb03IndexOfSlot (30));
    // As with a single pattern, the file becomes a folder after the question was built from a
    // whole folder, so the failure comes during the writing and not in the check before it.
    ASSERT_TRUE (blocked.deleteFile() && blocked.getChildFile ("inside").create().wasOk());
    answer (0);
    EXPECT_TRUE (showsOne ("Not all written", "1 written and read back identical; these did not work: II-B7. Do NOT press [TAP]. The folder as it was is in " + firstBackup().getFullPathName() + ": copy its files back onto the TB-03 drive's BACKUP folder."));
    // Slot 31 comes after the failed one and its file holds the new pattern: one failure does not
    // stop the rest. The message therefore has to give both the number written and the places that
    // failed.
    EXPECT_EQ (contentsOf (patternFile (whole, tb03IndexOfSlot (31))), bytesOf (prmOf (sketch ("26"))));
}

//==============================================================================
using FileMenus = Tb03Test;

TEST_F (FileMenus, EveryMenuOfTheFileActionsOpensAtTheUnitStrip)
{
    // With a drive mounted, the two TB-03 actions go straight to their menus. Without it, the
    // connect dialog would come first and no menu would be counted.
    plugDrive();
    start (sketch ("24 26"));
    // Two patterns are put in each file, because it is the choice between several that needs a
    // menu.
    write ("two.syx", joined ({ dumpOf (sketch ("30")), dumpOf (sketch ("31")) }));
    write ("two.vntr", writeVntrFile ({ panel->fileActions.makeVntrEntry (0), panel->fileActions.makeVntrEntry (1) }));

    const struct
    {
        const char* name;
        std::function<void()> show;
    } cases[] = {
        { "patterns of a .syx", [this]
          { open (fileIn ("two.syx")); } },
        { "patterns of a .vntr", [this]
          { open (fileIn ("two.vntr")); } },
        { "open from TB-03", [this]
          { panel->fileActions.openFromTb03(); } },
        { "save to TB-03", [this]
          { panel->fileActions.saveToTb03(); } },
        { "recorded patterns", [this]
          {
              // A recording result opens with a dialog, and its first button leads to the menu.
              // The other cases show their menu directly.
              panel->fileActions.showRecordingResult ({ sketch ("20 30") });
              answer (0);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto shownBefore = menus.shown.size();
        c.show();
        // Exactly one new menu is asserted before back() is used, so a case that shows none cannot
        // pass on the menu left by the case before it.
        ASSERT_EQ (menus.shown.size(), shownBefore + 1);
        EXPECT_EQ (menus.shown.back().target.getComponent(), &panel->unitStrip);
        chooseItem (0);
        closeDialogs();
    }
}

TEST_F (FileMenus, EveryUnitStripHookReachesItsOwnAction)
{
    // Each hook the panel sets on the unit strip shows what its own action shows first: a chooser
    // with its title and file, a menu with its heading, a question, or the MIDI map.
    plugDrive();
    // This pattern differs from the generated one at I-A1, so both transfers of the whole memory
    // have something to do and show their question instead of "Nothing to read" or "Nothing to
    // send".
    start (sketch ("24 26"));
    int mapRequests = 0;
    panel->onShowMidiMap = [&mapRequests]
    { ++mapRequests; };

    using Hook = std::function<void()> ui::UnitStrip::*;
    // These are the four ways an action can first show itself. Each has a counter or a state that
    // is compared before and after the hook is called.
    enum class Shows
    {
        chooser,
        menu,
        question,
        midiMap
    };
    const struct
    {
        const char* name;
        Hook hook;
        Shows shows;
        const char* title;      // the chooser's or the question's title, the menu's heading's start
        const char* fileName;   // the file a save chooser offers, or empty
    } cases[] = {
        { "open", &ui::UnitStrip::onOpen, Shows::chooser, "Open a pattern (.vntr, .syx, SynthTribe .seq or TB-03 .PRM)", "" },
        { "import MIDI", &ui::UnitStrip::onImportMidi, Shows::chooser, "Import a MIDI file", "" },
        { "save .syx", &ui::UnitStrip::onSaveSyx, Shows::chooser, "Save the pattern as .syx", "group1_pattern01.syx" },
        { "save .seq", &ui::UnitStrip::onSaveSeq, Shows::chooser, "Save the pattern as .seq", "group1_pattern01.seq" },
        { "save .vntr", &ui::UnitStrip::onSaveVntr, Shows::chooser, "Save the pattern as .vntr", "group1_pattern01.vntr" },
        { "save the memory", &ui::UnitStrip::onSaveMemory, Shows::chooser, "Save the pattern as .vntr", "Vantorel memory 2024-05-01 1403.vntr" },
        { "export MIDI", &ui::UnitStrip::onExportMidi, Shows::chooser, "Save the pattern as .mid", "Vantorel 1-A1.mid" },
        { "export all MIDI", &ui::UnitStrip::onExportAllMidi, Shows::chooser, "Choose a folder for the MIDI files", "" },
        { "save .PRM", &ui::UnitStrip::onSavePrm, Shows::chooser, "Save the pattern as .PRM", "" },
        { "open from TB-03", &ui::UnitStrip::onOpenFromTb03, Shows::menu, "Open into slot 1-A1 from the TB-03:", "" },
        { "save to TB-03", &ui::UnitStrip::onSaveToTb03, Shows::menu, "Save slot 1-A1 to the TB-03, replacing:", "" },
        { "read all from TB-03", &ui::UnitStrip::onReadAllTb03, Shows::question, "Read all from the TB-03?", "" },
        { "send all to TB-03", &ui::UnitStrip::onSendAllTb03, Shows::question, "Send all to the TB-03?", "" },
        { "MIDI map", &ui::UnitStrip::onMidiMap, Shows::midiMap, "", "" },
    };
    // The number is a reminder and not a search: it changes only with the table. A hook added to
    // the strip needs its own row and a new number here.
    ASSERT_EQ (std::size (cases), 14u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The counts are taken anew in each round, since the lists of choosers and menus keep
        // growing over the whole test.
        const auto asked = choosers.asked.size();
        const auto shown = menus.shown.size();
        const auto maps = mapRequests;
        const auto& hook = panel->unitStrip.*(c.hook);
        // Calling an empty std::function throws, so a hook the panel never set is reported here by
        // its name in the table.
        ASSERT_NE (hook, nullptr);
        hook();
        UiDriver::pumpPending();

        // All four kinds are checked for every hook, not only the expected one. A hook that shows
        // its menu and a chooser as well would fail, and so would one wired to an action of
        // another kind.
        EXPECT_EQ (choosers.asked.size(), asked + (c.shows == Shows::chooser ? 1u : 0u));
        EXPECT_EQ (menus.shown.size(), shown + (c.shows == Shows::menu ? 1u : 0u));
        EXPECT_EQ (mapRequests, maps + (c.shows == Shows::midiMap ? 1 : 0));
        EXPECT_EQ (dialog() != nullptr, c.shows == Shows::question);
        switch (c.shows)
        {
        case Shows::chooser:
            ASSERT_GT (choosers.asked.size(), asked);
            EXPECT_EQ (choosers.asked.back().request.title, c.title);
            // An empty name in the table means that the file is not checked. For the .PRM row the
            // name offered has a test of its own above.
            if (juce::String (c.fileName).isNotEmpty())
            {
                EXPECT_EQ (choosers.asked.back().request.folder.getFileName(), c.fileName);
            }
            // The chooser is cancelled, so no file is written and no dialog about it can be left
            // for the next case.
            choosers.answer ({});
            break;
        case Shows::menu:
        {
            ASSERT_GT (menus.shown.size(), shown);
            const auto& rows = menus.shown.back().rows;
            // The heading must match in full. It names slot 1-A1, so it also shows that the action
            // took the current slot.
            EXPECT_TRUE (std::any_of (rows.begin(), rows.end(), [&c] (const MenuRow& row)
                                      { return row.header && row.text == c.title; }));
            chooseItem (0);
            break;
        }
        case Shows::question:
            ASSERT_NE (dialog(), nullptr);
            EXPECT_EQ (dialog()->getTitle(), c.title);
            break;
        // The MIDI map needs nothing more: its request was counted above, and nothing is open that
        // would have to be closed.
        case Shows::midiMap: break;
        }
        // The question is closed without an answer, so the memory and the drive stay as they were
        // set up, and the next case starts without a dialog.
        closeDialogs();
        UiDriver::pumpPending();
    }
}
