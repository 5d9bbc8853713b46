// Saving the current slot as .syx, .seq and .vntr and the whole memory as one .vntr through the
// save chooser: the bytes written, the default carried bytes and header, the muted steps, the
// extension, the question before a file of the new name is replaced, the slot's source, and the
// refusals.
#include "ui/librarian/FileActionsFixture.h"

#include "domain/PatternText.h"
#include "librarian/formats/SeqFile.h"
#include "librarian/formats/VntrFile.h"
#include "ui/librarian/PatternFiles.h"

using namespace qarn;
using namespace qarn::test;
using ui::PatternFileActions;

namespace
{
    // Dialog texts are compared whole in these tests, so this sentence has to match the message
    // letter for letter. It is expected after a .syx save of a slot with no carried bytes, and it
    // comes last when other notes are shown with it.
    const juce::String defaultBytesSentence =
        "This pattern was not opened from a file or read from the unit, so bytes 10-11 and 112-113 were written as 00 00 (what most slots on "
        "the unit hold).";
    const juce::String defaultHeaderSentence =
        "Saved with device \"TD-3-MO\" and version \"2.0.1\", as in the SynthTribe .seq seen so far. Whether SynthTribe checks the version is "
        "not yet known.";

    // A dump that does not decode is a non-fatal failure, so the calling test runs on with a
    // default pattern. Read the error printed here first, because comparisons further down may
    // then fail only as a consequence.
    domain::Pattern decoded (const Bytes& dump)
    {
        const auto result = domain::decodePatternDump (dump.data(), dump.size());
        EXPECT_TRUE (result.value.has_value()) << result.error;
        return result.value ? result.value->pattern : domain::Pattern {};
    }

    // Steps count from 0 here and from 1 in the messages: what the user reads as step 3 is stateOf
    // (pattern, 2).
    domain::StepState stateOf (const domain::Pattern& pattern, int step)
    {
        return domain::unpackSteps (pattern)[static_cast<std::size_t> (step)].state;
    }
}

using PatternFileSave = FileActionsTest;

TEST_F (PatternFileSave, AnOpenedDumpSavesBackByteForByteAndSilently)
{
    // The high bit on entry 3 and the non-zero carried bytes are details that a save rebuilt from
    // the audible notes alone could drop. Comparing the whole file with the dump that was opened
    // covers them together with the notes.
    auto pattern = sketch ("24a 26s - . 31 36 - 12");
    pattern.entries[3].note |= 0x80;
    const auto dump = dumpOf (pattern, carriedOf (2, 5, { 0x12, 0x34 }, { 0x56, 0x07 }));
    open (write ("slot.syx", dump));
    ASSERT_TRUE (noDialog());

    // The suggested name comes from the current slot, the first one, and not from the opened file,
    // which was called slot.syx.
    panel->fileActions.saveSyxFile();
    ASSERT_EQ (choosers.asked.size(), 1u);
    const auto& request = choosers.asked[0].request;
    EXPECT_EQ (request.title, "Save the pattern as .syx");
    EXPECT_EQ (request.folder, fileIn ("group1_pattern01.syx"));
    EXPECT_EQ (request.patterns, "*.syx");
    // The flags are compared for equality, so an extra flag fails as well as a lacking one. The
    // chooser's own overwrite warning can only concern the name picked in it; a name changed
    // afterwards by the extension rule needs the separate question tested further down.
    EXPECT_EQ (request.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting);

    choose (fileIn ("again.syx"));
    EXPECT_EQ (contentsOf (fileIn ("again.syx")), dump);
    // Silence is part of the contract: the carried bytes came from the file, so there is no
    // default to report.
    EXPECT_TRUE (noDialog());
}

TEST_F (PatternFileSave, ADrawnSlotSavesWithTheDefaultBytesAndHeaderAndSaysSo)
{
    // Slots run 16 to a group, counted from 0: 17 = 1 * 16 + 1, which is group index 1 and pattern
    // index 1. The file name counts from 1 and gives group2_pattern02, while bytes 8 and 9 of the
    // dump keep the zero-based pair 1, 1.
    processor().selectSlot (17);
    start (sketch ("24 26 28"));

    panel->fileActions.saveSyxFile();
    EXPECT_EQ (choosers.asked.back().request.folder.getFileName(), "group2_pattern02.syx");
    choose (fileIn ("drawn.syx"));
    const auto dump = contentsOf (fileIn ("drawn.syx"));
    // This has to be fatal, because the next line indexes the dump up to byte 113.
    ASSERT_EQ (dump.size(), 123u);
    EXPECT_EQ ((Bytes { dump[8], dump[9], dump[10], dump[11], dump[112], dump[113] }), (Bytes { 1, 1, 0, 0, 0, 0 }));
    EXPECT_TRUE (showsOne ("Saved", "Saved to " + fileIn ("drawn.syx").getFullPathName() + ".\n\n" + defaultBytesSentence));
    closeDialogs();

    // The same slot saved as .seq reports its default header instead of the default dump bytes, so
    // each format mentions only what it had to fill in itself.
    panel->fileActions.saveSeqFile();
    const auto& request = choosers.asked.back().request;
    EXPECT_EQ (request.title, "Save the pattern as .seq");
    EXPECT_EQ (request.folder.getFileName(), "group2_pattern02.seq");
    choose (fileIn ("drawn.seq"));
    const auto read = readSeqFile (contentsOf (fileIn ("drawn.seq")));
    ASSERT_TRUE (read.value.has_value()) << read.error;
    EXPECT_EQ (read.value->carried.headBytes, (std::array<std::uint8_t, 2> { 0x00, 0x01 }));
    EXPECT_EQ (read.value->deviceName, u"TD-3-MO");
    EXPECT_EQ (read.value->version, u"2.0.1");
    EXPECT_TRUE (showsOne ("Saved", "Saved to " + fileIn ("drawn.seq").getFullPathName() + ".\n\n" + defaultHeaderSentence));
}

TEST_F (PatternFileSave, MutedStepsAreRestsInDumpsAndStayMutedInTheContainer)
{
    // Steps 3 and 7 (counted from 1) are muted notes; step 5 is muted but a rest.
    domain::SlotEditState state;
    // Step n is bit n - 1, so the mask is 0x54. All three bits must come back from the container,
    // but the message lists only 3 and 7: step 5 is a rest already, and saving it as one changes
    // nothing.
    state.muteMask = (1u << 2) | (1u << 4) | (1u << 6);
    start (sketch ("24 26 28 29 . 33 35 36"), state);
    const auto mutedSentence = juce::String ("Muted steps (3, 7) are saved as rests, as you hear them; in Vantorel they stay muted.");

    panel->fileActions.saveSyxFile();
    choose (fileIn ("muted.syx"));
    // The order of the notes is fixed: the mutes first, then the default bytes, with a blank line
    // between paragraphs.
    EXPECT_TRUE (showsOne ("Saved", "Saved to " + fileIn ("muted.syx").getFullPathName() + ".\n\n" + mutedSentence + "\n\n" + defaultBytesSentence));
    const auto heard = decoded (contentsOf (fileIn ("muted.syx")));
    EXPECT_EQ (stateOf (heard, 2), domain::StepState::rest);
    EXPECT_EQ (stateOf (heard, 6), domain::StepState::rest);
    // Step 4 lies between the muted ones and is not muted itself. It guards against a save that
    // silences more than the mask asks for.
    EXPECT_EQ (stateOf (heard, 3), domain::StepState::note);
    closeDialogs();

    panel->fileActions.saveVntrFile();
    EXPECT_EQ (choosers.asked.back().request.title, "Save the pattern as .vntr");
    choose (fileIn ("muted.vntr"));
    // The container saves without a message: the mutes are stored as such, and the default-bytes
    // note belongs to the .syx save.
    EXPECT_TRUE (noDialog());
    const auto read = readVntrFile (contentsOf (fileIn ("muted.vntr")));
    ASSERT_EQ (read.patterns.size(), 1u) << read.error;
    EXPECT_EQ (read.patterns[0].muteMask.to_ulong(), state.muteMask);
    EXPECT_EQ (read.patterns[0].slot, 0);
    // The dump inside the container keeps the muted steps as notes, and the mask travels beside
    // it. If the rests were written into this dump too, unmuting after a reload could not bring
    // the notes back.
    const auto kept = decoded (read.patterns[0].dump);
    EXPECT_EQ (stateOf (kept, 2), domain::StepState::note);
    EXPECT_EQ (stateOf (kept, 6), domain::StepState::note);

    // The mutes alone, with nothing else to say.
    EXPECT_EQ (ui::mutedStepsNote (processor(), {}), mutedSentence);
}

TEST_F (PatternFileSave, TheExtensionIsPutRightAndAFileOfTheNewNameIsReplacedOnlyWhenAnswered)
{
    start (sketch ("24"));
    // One row for each rule: a bare name gets the extension, an extension that matches in another
    // case is left alone, and a different one is replaced rather than added to, so notes.txt gives
    // notes.syx and not notes.txt.syx.
    const struct
    {
        const char* chosen;
        const char* written;
    } cases[] = { { "plain", "plain.syx" }, { "UPPER.SYX", "UPPER.SYX" }, { "notes.txt", "notes.syx" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        panel->fileActions.saveSyxFile();
        choose (fileIn (c.chosen));
        EXPECT_EQ (contentsOf (fileIn (c.written)).size(), 123u);
        closeDialogs();
    }
    EXPECT_FALSE (fileIn ("notes.txt").exists());

    // "plain.syx" now exists: choosing "plain" again asks before it is replaced.
    const Bytes before { 1, 2, 3 };
    write ("plain.syx", before);
    // Cancel (1) has to run before Replace (0). Each round expects the three old bytes to be there
    // still when the question appears, and after a replace they would be gone.
    for (const auto button : { 1, 0 })
    {
        SCOPED_TRACE (button);
        panel->fileActions.saveSyxFile();
        choose (fileIn ("plain"));
        auto* question = dialog();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getTitle(), "Replace plain.syx?");
        EXPECT_EQ (question->getMessage(), "plain.syx already exists in " + folder.getFullPathName() + ". Saving replaces what it holds.");
        EXPECT_EQ (question->getButtonTexts(), (juce::StringArray { "Replace", "Cancel" }));
        // Nothing may touch the file while the question is open. Only after the answer does its
        // size tell the outcome: 123 bytes for Replace, the old 3 for Cancel.
        EXPECT_EQ (contentsOf (fileIn ("plain.syx")), before);
        answer (*question, button);
        EXPECT_EQ (contentsOf (fileIn ("plain.syx")).size(), button == 0 ? 123u : before.size());
        closeDialogs();
    }
}

TEST_F (PatternFileSave, TheSourceBecomesTheFileOnlyWhenTheSlotStayedAsItWasWhileTheChooserWasUp)
{
    start (sketch ("24 26"));
    ASSERT_FALSE (processor().getSlotSource (0).has_value());

    panel->fileActions.saveSyxFile();
    // The edit falls between opening the chooser and answering it. The file is still written, but
    // the slot is not tied to it, since the slot may no longer hold what the save was asked for.
    processor().editPattern (sketch ("24 26 28"), "Paint notes");
    choose (fileIn ("edited.syx"));
    EXPECT_TRUE (fileIn ("edited.syx").existsAsFile());
    EXPECT_FALSE (processor().getSlotSource (0).has_value());
    closeDialogs();

    // The same save with no edit in between does set the source. The source keeps a copy of the
    // pattern to compare with, so the slot counts as unchanged right after the save.
    panel->fileActions.saveSyxFile();
    choose (fileIn ("kept.syx"));
    const auto source = processor().getSlotSource (0);
    ASSERT_TRUE (source.has_value());
    EXPECT_EQ (source->origin, qarn::SlotOrigin::file);
    EXPECT_TRUE (domain::samePattern (source->pattern, sketch ("24 26 28")));
    EXPECT_FALSE (processor().slotDiffersFromSource (0));
}

TEST_F (PatternFileSave, TheMemoryFileHoldsAll64SlotsAndIsNamedAfterTheLocalTime)
{
    // JUCE counts months from 0, so 4 is May, and the last argument makes it local time. The name
    // therefore reads 2024-05-01 1830, with the 12 seconds left out. A fixed clock keeps the
    // expected name stable.
    panel->fileActions.currentTime = []
    { return juce::Time (2024, 4, 1, 18, 30, 12, 0, true); };
    panel->fileActions.lastFolder = folder;
    processor().selectSlot (5);
    start (sketch ("30 31"));
    // Only this slot gets a scale, so hasScale must be true for entry 5 and false for the other
    // 63. A writer that gave every slot a scale would fail in the loop.
    processor().setSlotScale (5, domain::ScaleSpec { 2, 0x0ab5 });

    panel->fileActions.saveMemoryFile();
    const auto& request = choosers.asked.back().request;
    EXPECT_EQ (request.title, "Save the pattern as .vntr");
    EXPECT_EQ (request.folder, fileIn ("Vantorel memory 2024-05-01 1830.vntr"));
    choose (request.folder);
    EXPECT_TRUE (noDialog());

    const auto read = readVntrFile (contentsOf (fileIn ("Vantorel memory 2024-05-01 1830.vntr")));
    // Empty slots are written too, which makes the count 64 however few are in use. The check is
    // fatal because the loop indexes the entries by slot number.
    ASSERT_EQ (read.patterns.size(), 64u) << read.error;
    for (int slot = 0; slot < 64; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto& entry = read.patterns[static_cast<std::size_t> (slot)];
        EXPECT_TRUE (entry.hasSlot);
        EXPECT_EQ (entry.slot, slot);
        auto stored = processor().getSlotPattern (slot);
        stored.location.reset();   // a decoded dump has none; its address bytes hold it
        EXPECT_EQ (decoded (entry.dump), stored);
        EXPECT_EQ (entry.hasScale, slot == 5);
    }
    EXPECT_EQ (read.patterns[5].root, 2);
    EXPECT_EQ (read.patterns[5].mask, 0x0ab5);
}

TEST_F (PatternFileSave, AFailedWriteSaysNotSavedAndLeavesTheTargetAsItWas)
{
    start (sketch ("24"));

    // A folder that does not exist, and a target that is a folder with a file in it.
    const auto missing = fileIn ("missing").getChildFile ("x.syx");
    const auto blocked = fileIn ("blocked.syx");
    // The folder bears the very name the save wants, with the right extension, so the path is used
    // as chosen. The file inside makes the folder non-empty and shows afterwards whether the
    // failed write removed anything.
    blocked.createDirectory();
    blocked.getChildFile ("inside").replaceWithText ("kept");
    std::vector<juce::File> targets { missing, blocked };

    // A folder without write permission stops a writer that is not the superuser.
    const auto readOnly = fileIn ("read-only");
    readOnly.createDirectory();
    readOnly.setReadOnly (true);
    if (! readOnly.hasWriteAccess())
        targets.push_back (readOnly.getChildFile ("x.syx"));

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.getFullPathName());
        panel->fileActions.saveSyxFile();
        choose (target);
        // All the causes share one message, which names the full target path. The loop can
        // therefore use the same expectation whether or not the read-only case was added.
        EXPECT_TRUE (showsOne ("Not saved", "Could not write " + target.getFullPathName() + ". Check the folder exists and can be written to."));
        closeDialogs();
    }
    readOnly.setReadOnly (false);
    EXPECT_FALSE (readOnly.getChildFile ("x.syx").exists());
    EXPECT_FALSE (missing.exists());
    EXPECT_EQ (blocked.getChildFile ("inside").loadFileAsString(), "kept");
    // A failed write must not mark the slot as saved: after all the attempts it still has no
    // source.
    EXPECT_FALSE (processor().getSlotSource (0).has_value());
}

TEST_F (PatternFileSave, WhatCannotBeWrittenIsRefusedBeforeAnyChooser)
{
    start (sketch ("24"));
    const std::wstring longName (129, L'x');
    // The expected text is taken from the writer itself, so rewording its error does not break
    // this test. Being non-empty is asserted because an empty error would leave nothing of the
    // reason to compare. The length 129 is one unit over the limit.
    const auto headerError = writeSeqFile (sketch ("24"), {}, { std::u16string (129, u'x'), u"1" }).error;
    ASSERT_FALSE (headerError.empty());

    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        void (PatternFileActions::*save)();
        juce::String message;
    };
    // The cases share slot 0 and depend on their order. The first plants the carried byte 80, one
    // above the largest MIDI data byte 7F; the container and memory cases prepare nothing and fail
    // on that same byte; the last clears it before setting the long header.
    const Case cases[] = {
        { "dump with a carried byte over 7F", [this]
          { processor().setSlotCarriedBytes (0, carriedOf (0, 0, { 0x80, 0 })); },
          &PatternFileActions::saveSyxFile, "The pattern could not be saved: Not encoded: carried-over byte 80 is not a MIDI data byte." },
        { "container of that slot", [] {}, &PatternFileActions::saveVntrFile, "The pattern could not be encoded, so nothing was saved." },
        { "memory holding that slot", [] {}, &PatternFileActions::saveMemoryFile, "Slot 1's pattern could not be encoded, so nothing was saved." },
        { "header over 128 units", [this, longName]
          {
              processor().clearSlotCarriedBytes (0);
              processor().setSeqHeaderTexts (0, VantorelAudioProcessor::SeqHeaderTexts { longName, L"1" });
          },
          &PatternFileActions::saveSeqFile, "The pattern could not be saved: " + juce::String (headerError) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.prepare();
        (panel->fileActions.*c.save)();
        EXPECT_TRUE (showsOne ("Not saved", c.message));
        // The list is not emptied between cases, so this also covers the earlier ones: a refusal
        // comes before the user is asked for a name.
        EXPECT_TRUE (choosers.asked.empty());
        closeDialogs();
    }
}

TEST_F (PatternFileSave, ChoosersStartInTheLastFolderAndALaterChooserDropsTheEarlierAnswer)
{
    start (sketch ("24"));
    // The default folder does not exist at first and is created when a chooser needs it, which is
    // why its absence is asserted before the first save.
    ASSERT_EQ (panel->fileActions.lastFolder, vantorelDocumentsFolder());
    ASSERT_FALSE (panel->fileActions.lastFolder.exists());

    panel->fileActions.saveSyxFile();
    EXPECT_TRUE (panel->fileActions.lastFolder.isDirectory());
    EXPECT_EQ (choosers.asked[0].request.folder.getParentDirectory(), panel->fileActions.lastFolder);
    panel->fileActions.saveVntrFile();

    // The first chooser's callback is run by hand after a second chooser has taken over, as if its
    // answer came late. It must write nothing, and the later chooser must still work.
    auto earlier = std::move (choosers.asked[0].onResult);
    choosers.asked[0].answered = true;
    earlier ({ fileIn ("earlier.syx") });
    EXPECT_FALSE (fileIn ("earlier.syx").exists());

    choose (fileIn ("later.vntr"));
    EXPECT_TRUE (fileIn ("later.vntr").existsAsFile());
    // The folder of the chosen file is remembered, so the next chooser below starts there instead
    // of in the documents folder.
    EXPECT_EQ (panel->fileActions.lastFolder, folder);

    // A cancelled chooser ends the action without a word.
    panel->fileActions.saveSyxFile();
    EXPECT_EQ (choosers.asked.back().request.folder, fileIn ("group1_pattern01.syx"));
    // An empty result stands for a cancelled chooser.
    choosers.answer ({});
    UiDriver::pumpPending();
    EXPECT_TRUE (noDialog());
    EXPECT_FALSE (fileIn ("group1_pattern01.syx").exists());
}

TEST (PatternFileTexts, NotesListsStopAtSixAndStemsNameTheLocation)
{
    const std::vector<std::string> seven { "a", "b", "c", "d", "e", "f", "g" };
    EXPECT_EQ (ui::formatNoteList ({}), "");
    EXPECT_EQ (ui::formatNoteList ({ seven.begin(), seven.begin() + 6 }), "\n- a\n- b\n- c\n- d\n- e\n- f");
    // Six notes are listed and the rest only counted: 7 - 6 = 1 more. Exactly six get no such
    // line, and an empty list gives an empty string, so it adds nothing to a message.
    EXPECT_EQ (ui::formatNoteList (seven), "\n- a\n- b\n- c\n- d\n- e\n- f\n- ... and 1 more (all in the log)");
    EXPECT_EQ (ui::formatNoteList ({ "caf\xc3\xa9" }), juce::String::fromUTF8 ("\n- caf\xc3\xa9"));

    // Locations count from 0 and stems from 1, with the pattern padded to two digits: { 3, 15 }
    // gives group4_pattern16. A pattern without a location falls back to a plain stem.
    const struct
    {
        std::optional<domain::PatternLocation> location;
        const char* stem;
    } stems[] = { { domain::PatternLocation { 0, 0 }, "group1_pattern01" }, { domain::PatternLocation { 1, 8 }, "group2_pattern09" }, { domain::PatternLocation { 3, 15 }, "group4_pattern16" }, { std::nullopt, "pattern" } };
    for (const auto& s : stems)
    {
        SCOPED_TRACE (s.stem);
        auto pattern = domain::makeEmptyPattern();
        pattern.location = s.location;
        EXPECT_EQ (ui::patternFileStem (pattern), s.stem);
    }
}
