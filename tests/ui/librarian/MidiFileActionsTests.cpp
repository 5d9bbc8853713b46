// The MIDI file actions: a file's segments into the current slot and the slots after it (the
// question, the undo steps, the change report), the current slot as one file, and every filled
// slot into a folder (the question before files are replaced, failed writes, the tempo).
#include "ui/librarian/FileActionsFixture.h"

#include "domain/PatternText.h"
#include "librarian/formats/FormatTexts.h"
#include "librarian/formats/MidiExport.h"
#include "librarian/formats/MidiImport.h"
#include "librarian/formats/MidiTestFiles.h"
#include "librarian/formats/PatternFileRead.h"
#include "processor/LogSink.h"
#include "support/ZeroFile.h"
#include "ui/librarian/PatternFiles.h"

using namespace qarn;
using namespace qarn::test;
using ui::PatternEditor;

namespace
{
    // Copies the bytes out, so they outlive the block: midiOf() passes a temporary.
    Bytes bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const std::uint8_t*> (block.getData());
        return { data, data + block.getSize() };
    }

    // Uses the program's own writer, so comparing an exported file with this checks the patterns,
    // labels and tempo handed over, not the MIDI format itself.
    Bytes midiOf (const std::vector<MidiExportEntry>& entries, double bpm = 120.0)
    {
        return bytesOf (writeMidiFile (entries, bpm));
    }

    /** 96 ticks per quarter, one track: a marker at tick 0 and each note a sixteenth long, one
        sixteenth (24 ticks) apart, from the given starts. */
    Bytes markedNotes (const std::string& marker, const std::vector<std::pair<std::uint32_t, std::uint8_t>>& startsAndNotes)
    {
        TrackBody track;
        track.meta (0, 0x06, marker);
        std::uint32_t now = 0;
        for (const auto& [start, note] : startsAndNotes)
        {
            // A track stores the time since the event before, so `now` follows the last note-off.
            // Starts 0 and 24 give note-ons after 0 and 12 ticks, each note held for 12. A start
            // must lie at least 12 after the one before, or the unsigned difference wraps round to
            // a huge delay.
            track.event (start - now, { 0x90, note, 80 });
            track.event (12, { 0x80, note, 0 });
            now = start + 12;
        }
        track.end();
        return smfFile (0, 96, { track });
    }

    const std::vector<domain::Pattern> fourPatterns { sketch ("24 26 28"), sketch ("29a - 31"), sketch ("33 . 35s 36"), sketch ("12 24 36 48") };

    // Labels count up from 1-A1 whatever slot a test imports into: they become the markers in the
    // file, and the current slot alone decides where the patterns go.
    std::vector<MidiExportEntry> entriesOf (const std::vector<domain::Pattern>& patterns)
    {
        std::vector<MidiExportEntry> entries;
        for (std::size_t i = 0; i < patterns.size(); ++i)
            entries.push_back ({ slotLabel (static_cast<int> (i)), patterns[i] });
        return entries;
    }
}

class MidiFileActions : public FileActionsTest
{
protected:
    void import (const juce::File& file)
    {
        panel->fileActions.importMidiFile (file);
        UiDriver::pumpPending();
    }

    // The button is its index in getButtonTexts(), 0 for the first. A failed ASSERT leaves this
    // helper only; the calling test goes on.
    void answer (int button)
    {
        ASSERT_NE (dialog(), nullptr);
        dialog()->buttonPressed (button);
        UiDriver::pumpPending();
    }

    // Leaves the slot selected as a side effect, and a test that reads currentHistory() afterwards
    // relies on that.
    juce::String undoNameIn (int slot)
    {
        processor().selectSlot (slot);
        return processor().undoText();
    }

    void setTempo (float bpm)
    {
        auto& tempo = *processor().getParameterTree().getParameter ("tempo");
        // A parameter takes its value from the host side as 0 to 1, so the tempo in bpm has to be
        // converted first.
        tempo.setValueNotifyingHost (tempo.convertTo0to1 (bpm));
    }
};

TEST_F (MidiFileActions, AOneBarFileGoesIntoTheCurrentSlotUnaskedAsOneUndoStep)
{
    processor().selectSlot (5);
    const auto before = processor().getSlotPattern (5);
    const auto pattern = sketch ("24 26a - 28 . 31s 33");
    import (write ("one bar.mid", midiOf ({ { "1-A6",
                                              pattern } })));

    EXPECT_TRUE (noDialog());
    EXPECT_EQ (panel->fileActions.lastFolder, folder);
    EXPECT_TRUE (domain::samePattern (processor().getSlotPattern (5), pattern));
    EXPECT_EQ (processor().undoText(), "Import one bar.mid");
    EXPECT_EQ (processor().getSlotSource (5).value_or (SlotSource {}).origin, SlotOrigin::file);
    EXPECT_FALSE (processor().isSlotFilled (6));
    ASSERT_TRUE (processor().undo());
    EXPECT_EQ (processor().getSlotPattern (5), before);
}

TEST_F (MidiFileActions, FourPatternsAtTheLastSlotsButTwoOfferWhatFitsAndFillEachSlotOnItsOwn)
{
    // 61 is 3 * 16 + 13, so group 4 and the sixth place of B. Slots 61, 62 and 63 are the three
    // that are left, one fewer than the patterns.
    processor().selectSlot (61);   // 4-B6
    import (write ("four.mid", midiOf (entriesOf (fourPatterns))));

    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Import four.mid");
    EXPECT_EQ (dialog()->getMessage(), "four.mid holds 4 patterns. Put them into slots 4-B6 to 4-B8 (each undoable in its slot), or only the first "
                                       "into 4-B6?\n\nOnly 3 fit before the last slot.");
    EXPECT_EQ (dialog()->getButtonTexts(), (juce::StringArray { "All 3", "First only", "Cancel" }));

    // The first slot is the one current when the question was asked.
    processor().selectSlot (0);
    answer (0);
    EXPECT_TRUE (noDialog());
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        // The patterns go in file order. The fourth has no slot and is dropped, not wrapped round
        // to slot 0.
        EXPECT_TRUE (domain::samePattern (processor().getSlotPattern (61 + i), fourPatterns[static_cast<std::size_t> (i)]));
        EXPECT_EQ (undoNameIn (61 + i), "Import four.mid");
        // Reads the history of the slot that undoNameIn() has just selected: one entry, so each
        // slot got a single step.
        EXPECT_EQ (processor().currentHistory().undoEntries().size(), 1u);
    }
    // Slot 0 was current when the answer came, so it would hold a pattern if the target were read
    // only then.
    EXPECT_FALSE (processor().isSlotFilled (0));
}

TEST_F (MidiFileActions, TwoPatternsAtTheFirstSlotAskWithoutTheFitSentenceAndCancelChangesNothing)
{
    const auto file = write ("two.mid", midiOf (entriesOf ({ fourPatterns[0], fourPatterns[1] })));
    import (file);
    EXPECT_EQ (dialog()->getMessage(), "two.mid holds 2 patterns. Put them into slots 1-A1 to 1-A2 (each undoable in its slot), or only the first into 1-A1?");
    EXPECT_EQ (dialog()->getButtonTexts()[0], "All 2");
    answer (2);
    EXPECT_FALSE (processor().isSlotFilled (0));
    EXPECT_FALSE (processor().isSlotFilled (1));

    import (file);
    answer (1);
    EXPECT_TRUE (domain::samePattern (processor().getSlotPattern (0), fourPatterns[0]));
    EXPECT_FALSE (processor().isSlotFilled (1));

    // An answer after the panel is gone does nothing.
    import (file);
    // The dialog outlives the panel, so the pointer is fetched first and used directly. Slot 1 is
    // the one to watch: slot 0 holds the first pattern from the round before, while an answer of
    // "All 2" that still worked would fill slot 1.
    auto* question = dialog();
    ASSERT_NE (question, nullptr);
    panel.reset();
    question->buttonPressed (0);
    UiDriver::pumpPending();
    EXPECT_FALSE (processor().isSlotFilled (1));
}

TEST_F (MidiFileActions, ChangesAreListedEightAtMostWithTheSlotInFrontOnlyForSeveralPatterns)
{
    // Ten notes at C8 (MIDI 108), each folded into C0-C4: ten changes in one pattern.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> high;
    // Starts 24 ticks apart put the notes on steps 1 to 10. MIDI 108 is four octaves above 60, the
    // C4 at the top of the range, so each note gives one change.
    for (std::uint32_t i = 0; i < 10; ++i)
        high.push_back ({ 24 * i, 108 });
    import (write ("high.mid", markedNotes ("1-A1, 16 steps, straight", high)));

    juce::String expected = "Imported from high.mid. To fit the TD-3-MO's patterns, these changed:";
    for (int step = 1; step <= 8; ++step)
        expected << "\n- Step " << step << ": C8 is outside C0-C4; moved by octaves to C4.";
    expected << "\n- ... and 2 more (all in the log)";
    EXPECT_TRUE (showsOne ("Imported, with changes", expected));
    closeDialogs();

    // Two segments: each line names its slot.
    TrackBody track;
    // The first note ends at tick 12, so the second marker, 372 ticks later, lies at 384: one bar
    // of 4 * 96 ticks. Note 0 is C-1, below the range, and goes up one octave to C0.
    track.meta (0, 0x06, "1-A1, 16 steps, straight").event (0, { 0x90, 108, 80 }).event (12, { 0x80, 108, 0 });
    track.meta (372, 0x06, "1-A2, 16 steps, straight").event (0, { 0x90, 0, 80 }).event (12, { 0x80, 0, 0 }).end();
    // Slot 8 is 1-B1. The report names the slots written to, not the markers 1-A1 and 1-A2 in the
    // file.
    processor().selectSlot (8);
    import (write ("two.mid", smfFile (0, 96, { track })));
    answer (0);
    EXPECT_TRUE (showsOne ("Imported, with changes", "Imported from two.mid. To fit the TD-3-MO's patterns, these changed:\n- 1-B1: Step 1: C8 is outside "
                                                     "C0-C4; moved by octaves to C4.\n- 1-B2: Step 1: C-1 is outside C0-C4; moved by octaves to C0."));
}

TEST_F (MidiFileActions, TheLogHoldsEveryChangeAndALogThatCannotBeWrittenLeavesTheImportAsItWas)
{
    // Ten notes at C8 (MIDI 108), each folded into C0-C4: ten changes, eight of them shown.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> high;
    for (std::uint32_t i = 0; i < 10; ++i)
        high.push_back ({ 24 * i, 108 });
    const auto file = write ("high.mid", markedNotes ("1-A1, 16 steps, straight", high));
    import (file);
    ASSERT_NE (dialog(), nullptr);
    const auto shown = dialog()->getMessage();
    EXPECT_TRUE (shown.endsWith ("- ... and 2 more (all in the log)"));
    const auto imported = processor().getSlotPattern (0);
    closeDialogs();

    juce::StringArray expected { "Imported from high.mid; to fit the TD-3-MO's patterns, these changed:" };
    // The log is not cut at eight: all ten changes are there, under a heading line of their own.
    for (int step = 1; step <= 10; ++step)
        expected.add ("- Step " + juce::String (step) + ": C8 is outside C0-C4; moved by octaves to C4.");
    EXPECT_EQ (logEntries().joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // The same file into slot 2 with a log folder that cannot be written: the same pattern, the
    // same report.
    auto sink = logging::LogSink::shared();
    // The sink is shared, so its working logger is kept here and put back below. Only EXPECTs
    // stand between the two, because a failed ASSERT would leave the test with the broken logger
    // still in place. No folder can be created under /proc, so this logger has no file to write
    // to.
    auto working = std::exchange (sink->fileLogger, std::make_unique<logging::LogFile> (juce::File ("/proc/vantorel-no-such-folder/Vantorel.log")));
    processor().selectSlot (1);
    import (file);
    EXPECT_EQ (processor().getSlotPattern (1).entries, imported.entries);
    EXPECT_EQ (processor().getSlotPattern (1).stepCount, imported.stepCount);
    EXPECT_TRUE (showsOne ("Imported, with changes", shown));
    sink->fileLogger = std::move (working);
    // 11 is the heading and the ten lines of the first import.
    EXPECT_EQ (logEntries().size(), 11) << "nothing more was written";
}

TEST_F (MidiFileActions, NotesFarAfterTheirMarkerAreCountedInTheChanges)
{
    // Three bars after the marker: no segment takes the note.
    import (write ("late.mid", markedNotes ("1-A1, 16 steps, straight", { { 0, 60 }, { 3 * 384,
                                                                                       62 } })));
    // A bar is 384 ticks, so the second note starts 1152 ticks after its marker: three bars, past
    // the limit of two.
    EXPECT_TRUE (showsOne ("Imported, with changes", "Imported from late.mid. To fit the TD-3-MO's patterns, these changed:\n- 1 note(s) more than two "
                                                     "bars after marker 1-A1 were left out."));
    // MIDI note 60 is 48 in a sketch, which counts from C0 (MIDI 12).
    EXPECT_TRUE (domain::samePattern (processor().getSlotPattern (0), sketch ("48", 16)));
}

TEST_F (MidiFileActions, AnImportedSlotForgetsTheDumpBytesItCarried)
{
    // The dump is addressed to 2 and 5 but opened into slot 0, and its carried bytes are not zero,
    // so bytes that survived the import would show in the file saved at the end.
    open (write ("slot.syx", dumpOf (sketch ("24"), carriedOf (2, 5, { 0x12, 0x34 }, { 0x56, 0x07 }))));
    // Without this the test would also pass if opening the dump had stored no bytes at all.
    ASSERT_TRUE (processor().getSlotCarriedBytes (0).has_value());

    import (write ("one.mid", midiOf ({ { "1-A1",
                                          sketch ("26 28") } })));
    panel->fileActions.saveSyxFile();
    choose (fileIn ("after.syx"));
    const auto dump = contentsOf (fileIn ("after.syx"));
    // The size is asserted before the bytes are indexed, as 113 would lie outside a shorter dump.
    ASSERT_EQ (dump.size(), 123u);
    EXPECT_EQ ((Bytes { dump[10], dump[11], dump[112], dump[113] }), (Bytes { 0, 0, 0, 0 }));
}

TEST_F (MidiFileActions, FilesThatGiveNoPatternChangeNothing)
{
    write ("huge.mid", {});
    // One byte over the limit, the smallest size that has to be refused.
    writeZeroFile (fileIn ("huge.mid"), maxMidiFileBytes + 1);
    // This track holds its end event and nothing else: the file can be read but has no notes.
    TrackBody empty;
    empty.end();

    const struct
    {
        juce::File file;
        juce::String message;
    } cases[] = {
        { fileIn ("huge.mid"), "huge.mid is too large to be a MIDI file of patterns." },
        { fileIn ("absent.mid"), "Could not read " + fileIn ("absent.mid").getFullPathName() + "." },
        { write ("text.mid", bytesOf (std::string ("not a MIDI file"))), "" },
        { write ("quiet.mid", smfFile (0, 96, { empty })), "quiet.mid: no notes found. The editor is unchanged." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        import (c.file);
        ASSERT_NE (dialog(), nullptr);
        EXPECT_EQ (dialog()->getTitle(), "Nothing imported");
        // For text.mid only the beginning and the end of the message are checked, as the part
        // between them is the reader's own account of the error.
        if (c.message.isNotEmpty())
            EXPECT_EQ (dialog()->getMessage(), c.message);
        else
            EXPECT_TRUE (dialog()->getMessage().startsWith ("text.mid: ") && dialog()->getMessage().endsWith (" The editor is unchanged."));
        closeDialogs();
        EXPECT_FALSE (processor().isSlotFilled (0));
        EXPECT_EQ (processor().currentHistory().undoEntries().size(), 0u);
    }
}

TEST_F (MidiFileActions, TheCurrentSlotExportsAsHeardAtTheTempoOfTheMoment)
{
    panel->fileActions.lastFolder = folder;
    processor().selectSlot (26);   // 2-B3
    domain::SlotEditState state;
    // Bit 1 is the second step, so the 26 is muted and goes into the file as a rest: 24 . 28.
    state.muteMask = 0b10;
    start (sketch ("24 26 28"), state);
    setTempo (133.0f);
    // The tempo has been through the parameter's 0 to 1 range and back, so it is compared with a
    // margin, and the expected file below is built with exportTempo() itself, not with 133.
    ASSERT_NEAR (panel->fileActions.exportTempo(), 133.0, 1e-9);

    panel->fileActions.exportMidiFile();
    ASSERT_EQ (choosers.asked.size(), 1u);
    EXPECT_EQ (choosers.asked[0].request.folder, fileIn ("Vantorel 2-B3.mid"));
    choose (fileIn ("Vantorel 2-B3.mid"));
    EXPECT_TRUE (noDialog());
    EXPECT_EQ (contentsOf (fileIn ("Vantorel 2-B3.mid")), midiOf ({ { "2-B3", sketch ("24 . 28") } }, panel->fileActions.exportTempo()));
    // The mute shapes the file only: the slot keeps its mask, and exporting does not make the file
    // the slot's source.
    EXPECT_EQ (processor().getMuteMask (26), 0b10u);
    EXPECT_FALSE (processor().getSlotSource (26).has_value());

    EXPECT_EQ (ui::exportTempoFrom (nullptr), 120.0);
}

TEST_F (MidiFileActions, ExportAllWritesEachFilledSlotAndOneFileOfAllTakenWhenAsked)
{
    processor().setSlotPattern (0, sketch ("24 26"), "Set up");
    processor().setSlotPattern (26, sketch ("28 - 29"), "Set up");

    panel->fileActions.lastFolder = folder;
    panel->fileActions.exportMidiFiles();
    ASSERT_EQ (choosers.asked.size(), 1u);
    EXPECT_EQ (choosers.asked[0].request.title, "Choose a folder for the MIDI files");
    EXPECT_EQ (choosers.asked[0].request.folder, folder);
    EXPECT_EQ (choosers.asked[0].request.patterns, "");
    EXPECT_NE (choosers.asked[0].request.flags & juce::FileBrowserComponent::canSelectDirectories, 0);

    // Edits while the chooser is up do not reach the files; the tempo then does.
    processor().setSlotPattern (26, sketch ("12"), "Later");
    setTempo (90.0f);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    choose (out);

    // Slot 26 is listed with 28 - 29, the pattern it had when the chooser opened, not the later
    // 12.
    const std::vector<MidiExportEntry> taken { { "1-A1", sketch ("24 26") }, { "2-B3", sketch ("28 - 29") } };
    const auto bpm = panel->fileActions.exportTempo();
    EXPECT_EQ (contentsOf (out.getChildFile ("Vantorel 1-A1.mid")), midiOf ({ taken[0] }, bpm));
    EXPECT_EQ (contentsOf (out.getChildFile ("Vantorel 2-B3.mid")), midiOf ({ taken[1] }, bpm));
    EXPECT_EQ (contentsOf (out.getChildFile ("Vantorel all patterns.mid")), midiOf (taken, bpm));
    // One file for each of the two patterns and the combined one; a temporary file left behind
    // would also be counted.
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
    EXPECT_TRUE (showsOne ("Exported", "2 patterns saved to " + out.getFullPathName() + ": one .mid file each, and all of them one after another "
                                                                                        "in \"Vantorel all patterns.mid\" (each from a bar line, marked with its slot)."));
    EXPECT_EQ (panel->fileActions.lastFolder, out);
}

TEST_F (MidiFileActions, ExistingFilesAreReplacedOnlyAfterOneQuestion)
{
    processor().setSlotPattern (0, sketch ("24"), "Set up");
    processor().setSlotPattern (1, sketch ("26"), "Set up");
    // Two of the three files to be written exist already, which gives the 2 in the title; 1-A2 is
    // the one without a file.
    const auto kept = write ("Vantorel 1-A1.mid", bytesOf (std::string ("mine")));
    write ("Vantorel all patterns.mid", bytesOf (std::string ("mine too")));

    panel->fileActions.exportAllMidi (folder, { { "1-A1", sketch ("24") }, { "1-A2", sketch ("26") } });
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Replace 2 existing files?");
    EXPECT_EQ (dialog()->getButtonTexts(), (juce::StringArray { "Replace", "Cancel" }));
    answer (1);
    EXPECT_EQ (contentsOf (kept), bytesOf (std::string ("mine")));
    // Cancel drops the whole export, not just the replacements: 1-A2 had no file in the way and is
    // still not written.
    EXPECT_FALSE (fileIn ("Vantorel 1-A2.mid").exists());
    EXPECT_TRUE (noDialog());

    panel->fileActions.exportAllMidi (folder, { { "1-A1", sketch ("24") }, { "1-A2", sketch ("26") } });
    answer (0);
    EXPECT_EQ (contentsOf (kept), midiOf ({ { "1-A1", sketch ("24") } }, panel->fileActions.exportTempo()));
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Exported");
}

TEST_F (MidiFileActions, AFailedWriteIsNamedAndTheOthersAreStillWritten)
{
    // A folder (not empty) in the place of one file cannot be replaced by it.
    ASSERT_TRUE (fileIn ("Vantorel 1-A1.mid").getChildFile ("inside").create().wasOk());
    panel->fileActions.exportAllMidi (folder, { { "1-A1", sketch ("24") } });
    EXPECT_EQ (dialog()->getTitle(), "Replace 1 existing file?");
    answer (0);
    EXPECT_TRUE (showsOne ("Exported, with problems", "1 pattern saved to " + folder.getFullPathName() + ": one .mid file each, and all of them one after "
                                                                                                         "another in \"Vantorel all patterns.mid\" (each from a bar line, "
                                                                                                         "marked with its slot).\n\nCould not write: Vantorel 1-A1.mid"));
    EXPECT_TRUE (fileIn ("Vantorel all patterns.mid").existsAsFile());
}

TEST_F (MidiFileActions, NothingToExportWithoutAFilledSlot)
{
    panel->fileActions.exportMidiFiles();
    EXPECT_TRUE (showsOne ("Nothing to export", "No slot has a pattern yet: read from the unit, open a file or draw one first."));
    // The filled slots are looked for before the chooser opens, so nobody picks a folder for
    // nothing.
    EXPECT_TRUE (choosers.asked.empty());
}
