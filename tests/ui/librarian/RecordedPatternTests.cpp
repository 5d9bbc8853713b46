// Placing recorded patterns: the question, the menu of first slots, the writes into slots and
// the sequence files; nothing is lost until "Discard".
#include "ui/librarian/FileActionsFixture.h"

#include "domain/PatternSketch.h"
#include "librarian/formats/SeqFile.h"
#include "processor/SlotContents.h"

namespace qarn::test
{
    // Takes these tests through the whole exchange: showRecordingResult puts the question, button
    // 0 opens the slot menu, button 1 the folder chooser and button 2 drops the recording. Backing
    // out of the menu or the chooser leads back to the question, so the patterns stay available
    // until they are written or discarded. Tests call press to move on and then look at the menus,
    // the choosers, the slots or the folder.
    class RecordedPatterns : public FileActionsTest
    {
    protected:
        RecordedPatterns()
        {
            // The fixed minute makes the file names predictable, and lets a second save within the
            // same minute be tested. Month 4 is May in JUCE.
            panel->fileActions.currentTime = []
            { return juce::Time (2024, 4, 1, 18, 30, 12, 0, true); };
        }

        // Take i starts with note 20 + i, so the takes of one set differ and a swapped order
        // shows. The result depends only on n, so tests call takes again for the expected patterns
        // instead of keeping the first set.
        static std::vector<domain::Pattern> takes (int n)
        {
            std::vector<domain::Pattern> patterns;
            for (int i = 0; i < n; ++i)
                patterns.push_back (sketch (std::to_string (20 + i) + " 30a 32s"));
            return patterns;
        }

        /** The dialog's question, or failure. */
        testing::AssertionResult asks (const juce::String& title, const juce::String& message)
        {
            auto* open = dialog();
            if (open == nullptr)
                return testing::AssertionFailure() << "no dialog";
            if (open->getTitle() != title || open->getMessage() != message)
                return testing::AssertionFailure() << "asks \"" << open->getTitle() << "\": \"" << open->getMessage() << "\"";
            // The button order is checked with every question because press goes by index: 0
            // writes to slots, 1 saves files, 2 discards.
            if (open->getButtonTexts() != juce::StringArray { "Write to slots...", "Save as files...", "Discard" })
                return testing::AssertionFailure() << open->getButtonTexts().joinIntoString (", ");
            return testing::AssertionSuccess();
        }

        /** Presses a button of the newest dialog and runs what it posted. */
        void press (int button)
        {
            // A fatal failure here leaves only this helper; the calling test carries on.
            ASSERT_NE (dialog(), nullptr);
            answer (*dialog(), button);
            UiDriver::pumpPending();
        }

        // Compared before and after an action, the count reveals a write to a slot the test does
        // not look at by itself.
        int filledSlots()
        {
            int n = 0;
            for (int slot = 0; slot < 64; ++slot)
                n += processor().isSlotFilled (slot) ? 1 : 0;
            return n;
        }
    };

    TEST_F (RecordedPatterns, NothingRecordedSaysWhyForTheRecordMode)
    {
        panel->fileActions.showRecordingResult ({});
        EXPECT_TRUE (showsOne ("Nothing recorded", "No pass of the pattern was completed while recording (it is kept each time it comes round)."));
        closeDialogs();

        // The explanation depends on the record mode, so the same empty result is shown again
        // after switching to overdub.
        processor().setRecordMode (RecordMode::overdub);
        panel->fileActions.showRecordingResult ({});
        EXPECT_TRUE (showsOne ("Nothing recorded", "No notes came in while the pattern played."));
    }

    TEST_F (RecordedPatterns, TheMenuNamesWhereThePatternsGoAndTheNextSlotWritesOne)
    {
        panel->fileActions.showRecordingResult (takes (1));
        EXPECT_TRUE (asks ("Recorded 1 pattern", "Write it into a memory slot you choose next, or save it as a file. Nothing has been written yet."));
        press (0);

        ASSERT_EQ (menus.shown.size(), 1u);
        const auto& menu = menus.shown.back();
        EXPECT_TRUE (menu.row ("Write the recording into:")->header);
        EXPECT_TRUE (menu.row ("Group 1  (next slot)").has_value());
        EXPECT_TRUE (menu.row ("Group 2").has_value());
        EXPECT_TRUE (menu.row ("1-A2")->ticked);
        EXPECT_FALSE (menu.row ("1-A3")->ticked);
        // Menu ids are the slot index plus 1, since 0 means the menu was dismissed. Slot 1 (1-A2)
        // therefore has id 2, and this row shares it with the slot's own row.
        EXPECT_EQ (menu.row ("The next slot: 1-A2")->id, 2);
        EXPECT_EQ (menu.items().size(), 4u + 64u + 1u);   // the group rows, their slots, the next slot

        const domain::ScaleSpec dorian { 2, 0b011010101101 };
        // Scale and octave bands are set on the current slot while the menu is already open. The
        // written slot has them below, so they are taken from the current slot when the choice is
        // made, not when the menu is built.
        processor().setSlotScale (0, dorian);
        std::array<std::int8_t, 16> bands {};
        bands.fill (3);
        processor().setOctaveBands (0, bands);
        // The target slot is given a pattern, carried bytes, a source and the unset-scale flag
        // first. Whatever the recording failed to replace or clear would then show up in the
        // checks that follow.
        processor().setSlotPattern (1, sketch ("40"), "Fill");
        processor().setSlotCarriedBytes (1, carriedOf (0, 1, { 5, 6 }));
        processor().markSlotSource (1, SlotOrigin::file);
        processor().setSlotScaleUnset (1, true);
        const auto before = processor().getSlotMemory().getSlotContents (1);

        menus.choose (2);
        const auto written = processor().getSlotMemory().getSlotContents (1);
        EXPECT_EQ (written.pattern.entries, takes (1)[0].entries);
        EXPECT_EQ (written.scale, SlotScale (dorian));
        EXPECT_EQ (written.edit.octaveBands, bands);
        EXPECT_FALSE (written.scaleUnset);
        EXPECT_FALSE (written.source.has_value());
        EXPECT_FALSE (written.carriedBytes.has_value());
        // Writing into another slot does not move the editor there.
        EXPECT_EQ (processor().getCurrentSlot(), 0);
        EXPECT_TRUE (noDialog());

        // The target is made current before undoing. The recording must be a single step there:
        // one undo restores the pattern and everything set around it, compared with the contents
        // taken just before the write.
        processor().selectSlot (1);
        EXPECT_EQ (processor().undoText(), "Recorded");
        EXPECT_TRUE (processor().undo());
        EXPECT_EQ (processor().getSlotMemory().getSlotContents (1), before) << "the undo gives the whole slot back";
    }

    TEST_F (RecordedPatterns, PatternsThatDoNotFitAreNamedAndDropped)
    {
        // With slot 2 in use, the range 1-A2 to 1-A4 (slots 1 to 3) has to warn about one
        // replacement. The other labels count what runs past slot 63: three takes from slot 62
        // leave 1 over, from slot 63 they leave 2.
        processor().setSlotPattern (2, sketch ("40"), "Fill");
        panel->fileActions.showRecordingResult (takes (3));
        EXPECT_TRUE (asks ("Recorded 3 patterns", "Write them into the memory from a slot you choose next (one slot each, in order), or save "
                                                  "each as a file. Nothing has been written yet."));
        press (0);
        const auto& menu = menus.shown.back();
        EXPECT_TRUE (menu.row ("Write the 3 patterns from:")->header);
        EXPECT_TRUE (menu.row ("4-B7 to 4-B8 (1 do not fit)").has_value());
        EXPECT_TRUE (menu.row ("4-B8 (2 do not fit)").has_value());
        EXPECT_TRUE (menu.row ("1-A2 to 1-A4  - replaces 1 in use").has_value());
        const auto filled = filledSlots();

        menus.choose (menu.row ("4-B7 to 4-B8 (1 do not fit)")->id);
        EXPECT_EQ (processor().getSlotPattern (62).entries, takes (3)[0].entries);
        EXPECT_EQ (processor().getSlotPattern (63).entries, takes (3)[1].entries);
        // Exactly two slots were filled, so the third take was dropped and did not wrap round to
        // the start of the memory.
        EXPECT_EQ (filledSlots(), filled + 2);
    }

    TEST_F (RecordedPatterns, WithTheLastSlotCurrentTheNextSlotIsTheLastOne)
    {
        // There is no slot after 63, so the next slot stays at 63 itself and its id is 64. That is
        // also the current slot, which is why the result can be read from the edited pattern.
        processor().selectSlot (63);
        panel->fileActions.showRecordingResult (takes (1));
        press (0);
        EXPECT_TRUE (menus.shown.back().row ("Group 4  (next slot)").has_value());
        EXPECT_TRUE (menus.shown.back().row ("The next slot: 4-B8").has_value());
        EXPECT_TRUE (menus.shown.back().row ("4-B8")->ticked);
        menus.choose (64);
        EXPECT_EQ (processor().getEditedPattern().entries, takes (1)[0].entries);
    }

    TEST_F (RecordedPatterns, ADismissedMenuOrCancelledChooserAsksAgainAndOnlyDiscardDrops)
    {
        const auto filled = filledSlots();
        panel->fileActions.showRecordingResult (takes (2));
        press (0);
        // Id 0 is a dismissed menu.
        menus.choose (0);
        // The dialog's own message is passed back as the expected one, so only the title and the
        // buttons are tested here. The null check keeps a lacking dialog an ordinary failure
        // instead of a crash.
        EXPECT_TRUE (asks ("Recorded 2 patterns", dialog() != nullptr ? dialog()->getMessage() : juce::String()));

        press (1);
        ASSERT_EQ (choosers.asked.size(), 1u);
        EXPECT_EQ (choosers.asked.back().request.title, "Choose a folder for the recorded patterns (.seq)");
        EXPECT_NE (choosers.asked.back().request.flags & juce::FileBrowserComponent::canSelectDirectories, 0);
        choosers.answer ({});
        UiDriver::pumpPending();
        ASSERT_TRUE (asks ("Recorded 2 patterns", dialog()->getMessage())) << "cancelled: asked again";

        press (1);
        // A folder that does not exist counts like a cancel: the question returns and the patterns
        // are still held.
        choose (folder.getChildFile ("no such folder"));
        ASSERT_TRUE (asks ("Recorded 2 patterns", dialog()->getMessage())) << "no folder: asked again";

        press (2);
        EXPECT_TRUE (noDialog());
        // After the dismissal, the cancel, the bad folder and the discard, neither the memory nor
        // the folder has gained anything.
        EXPECT_EQ (filledSlots(), filled);
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false).isEmpty());

        // The panel gone before the answer: nothing.
        panel->fileActions.showRecordingResult (takes (1));
        press (0);
        panel.reset();
        // Id 5 would write to slot 4 if the answer still reached the deleted panel's action.
        menus.choose (5);
        EXPECT_FALSE (processor().isSlotFilled (4));
    }

    TEST_F (RecordedPatterns, SavedFilesShareTheStampAndASecondSaveThatMinuteKeepsTheFirst)
    {
        const auto patterns = takes (2);
        panel->fileActions.saveRecordingsAsSeq (patterns, folder);
        EXPECT_TRUE (showsOne ("Saved 2 files", "In " + folder.getFullPathName() + "."));
        closeDialogs();

        const auto first = fileIn ("Recorded 2024-05-01 1830 01.seq");
        const auto second = fileIn ("Recorded 2024-05-01 1830 02.seq");
        ASSERT_TRUE (first.existsAsFile() && second.existsAsFile());
        const auto read = readSeqFile (contentsOf (second));
        ASSERT_TRUE (read.value.has_value()) << read.error;
        EXPECT_EQ (read.value->pattern.entries, patterns[1].entries);
        EXPECT_EQ (read.value->deviceName, defaultSeqHeader().deviceName);
        EXPECT_EQ (read.value->version, defaultSeqHeader().version);

        const auto firstBytes = contentsOf (first);
        panel->fileActions.saveRecordingsAsSeq ({ takes (1) }, folder);
        EXPECT_EQ (contentsOf (first), firstBytes);
        // Both saves begin with the same take, so equal bytes in the first file would not by
        // themselves prove that it was kept. Three files do: the second save found a name of its
        // own.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.seq").size(), 3);
        EXPECT_EQ (panel->fileActions.lastFolder, folder);
    }

    TEST_F (RecordedPatterns, EveryProblemIsListedAndTheCountSaysWhatWasWritten)
    {
        auto unwritable = takes (3);
        // The first and last takes are refused for too many steps and for none, with a good one
        // between them. The title must say 1 file, which shows that a refusal does not stop the
        // takes after it.
        unwritable[0].stepCount = 40;   // the encoder refuses it
        unwritable[2].stepCount = 0;
        panel->fileActions.saveRecordingsAsSeq (unwritable, folder);
        ASSERT_NE (dialog(), nullptr);
        EXPECT_EQ (dialog()->getTitle(), "Saved 1 file");
        const auto text = dialog()->getMessage();
        EXPECT_TRUE (text.startsWith ("In " + folder.getFullPathName() + ".\n\nNot all were saved:\n- ")) << text;
        // Five lines: the folder, a blank one, the heading and one line for each of the two
        // refused takes.
        EXPECT_EQ (juce::StringArray::fromLines (text).size(), 5) << text;
    }
}
