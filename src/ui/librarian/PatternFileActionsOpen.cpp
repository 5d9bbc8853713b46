// The opening of pattern files: the whole file is read (within a size limit), its extension picks
// the reader, and one pattern goes into the current slot as one undo step.
#include "ui/librarian/PatternFileActions.h"

#include "domain/PatternText.h"
#include "librarian/formats/FormatTexts.h"
#include "librarian/formats/PatternFileRead.h"
#include "librarian/formats/SeqFile.h"
#include "librarian/formats/Tb03Pattern.h"
#include "processor/PluginProcessor.h"
#include "textio/StoredText.h"
#include "ui/kit/PanelDialog.h"
#include "ui/librarian/PatternFiles.h"

namespace qarn::ui
{
    namespace
    {

        // The text given to setSlotPattern as the name of the change, shared by the openers so
        // that they read alike.
        juce::String openStep (const juce::String& name)
        {
            return "Open " + name;
        }

        VantorelAudioProcessor::SeqHeaderTexts toHeaderTexts (const SeqPattern& read)
        {
            // Copies the UTF-16 units one for one; a surrogate pair stays two elements even where
            // wchar_t is 32 bits wide.
            const auto units = [] (const std::u16string& text)
            { return std::wstring (text.begin(), text.end()); };
            return { units (read.deviceName), units (read.version) };
        }

        /** The menu item id of entry i and back: ids count from 1, 0 is a dismissed menu. */
        int itemId (std::size_t index) noexcept
        {
            return static_cast<int> (index) + 1;
        }

        /** Shows the menu of a file's patterns next to the anchor; a chosen item opens its entry
            with open, a dismissed menu or actions that are gone do nothing. */
        template <typename Entry>
        void offerPatterns (PatternFileActions& actions, juce::Component& anchor, const juce::PopupMenu& menu, std::vector<Entry> entries,
                            std::vector<std::string> notes, const juce::File& file,
                            void (PatternFileActions::*open) (const Entry&, const juce::File&, const std::vector<std::string>&))
        {
            // The menu answers after this function has returned, so the callback owns the entries,
            // the notes and the file. Ids outside 1 to the entry count are refused before
            // indexing: with three entries, id 3 opens index 2 and id 4 nothing. The pointer to
            // member lets one menu routine serve both entry types.
            showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&anchor),
                           [safe = juce::WeakReference<PatternFileActions> (&actions), entries = std::move (entries),
                            notes = std::move (notes), file, open] (int id)
                           {
                               if (safe == nullptr || id < 1 || static_cast<std::size_t> (id) > entries.size())
                                   return;
                               (safe.get()->*open) (entries[static_cast<std::size_t> (id - 1)], file, notes);
                           });
        }
    }

    // Reads the bytes once, with the size limit of the file's kind, and hands them to one opener
    // by extension. The openers decode before they touch the slot, so a file that can't be read
    // leaves it as it was.
    void PatternFileActions::openPatternFile (const juce::File& file)
    {
        // An empty path means that no file was chosen, so there is nothing to report.
        if (file.getFullPathName().isEmpty())
            return;

        // Remembered before the read, so the next chooser starts in this folder even if the file
        // fails to open.
        lastFolder = file.getParentDirectory();

        // A TB-03 pattern file holds well under a kilobyte: its limit is far below the others'.
        const auto isPrm = file.hasFileExtension ("prm");
        // The extension has to be known before the read, as it picks the limit here and the
        // wording of the message below, and later the reader.
        auto read = readPatternFileBytes (file, isPrm ? maxPrmTextBytes : maxPatternFileBytes);
        if (read.status == PatternFileBytes::Status::tooLarge)
        {
            showMessage (&anchor, "Nothing opened", isPrm ? file.getFileName() + " is too large to be a TB-03 pattern file." : tooLargeSentence (file.getFileName()));
            return;
        }
        // The remaining failures share one message, which names the full path so that the user can
        // tell which file was meant.
        if (read.status != PatternFileBytes::Status::read)
        {
            showMessage (&anchor, "Nothing opened", "Could not read " + file.getFullPathName() + ".");
            return;
        }

        const auto& bytes = read.bytes;
        // JUCE compares extensions without regard to case. An extension that matches none of the
        // three named ones goes to the SysEx reader, which reports for itself when it finds no
        // pattern dump.
        if (file.hasFileExtension ("vntr"))
            openMultiPatternFile (file, bytes);
        else if (isPrm)
            openPrmText (file, std::string (bytes.begin(), bytes.end()), {});
        else if (file.hasFileExtension ("seq"))
            openSeqFile (file, bytes);
        else
            openSysexFile (file, bytes);
    }

    void PatternFileActions::openSeqFile (const juce::File& file, const std::vector<std::uint8_t>& bytes)
    {
        const auto read = readSeqFile (bytes);
        // The reader returns either a value or an error text; the slot is untouched until the
        // value is known to be there.
        if (! read.value)
        {
            showMessage (&anchor, "Nothing opened",
                         file.getFileName() + " could not be read as a SynthTribe .seq, so the editor is unchanged.\n\n" + fromReader (read.error));
            return;
        }

        const auto slot = processor.getCurrentSlot();
        const auto& pattern = read.value->pattern;
        // Must come before setSlotPattern: afterwards the edited pattern would be the new one and
        // the comparison would find no difference. Opening the pattern that is already in the
        // editor therefore keeps the slot's scale.
        if (! domain::samePattern (pattern, processor.getEditedPattern()))
            processor.resetSlotScale (slot, pattern);
        processor.setSlotPattern (slot, pattern, openStep (file.getFileName()));
        processor.setCurrentSlotCarriedBytes (read.value->carried);
        // After the carried bytes, which forget any earlier header: a later .seq save writes these.
        processor.setSeqHeaderTexts (slot, toHeaderTexts (*read.value));
        processor.markSlotSource (slot, SlotOrigin::file);
    }

    // Splits on the number of dumps found: none gives a message with the reader's notes, one opens
    // directly, several go to a menu.
    void PatternFileActions::openSysexFile (const juce::File& file, const std::vector<std::uint8_t>& bytes)
    {
        auto read = readSysexFile (bytes);
        if (read.patterns.empty())
        {
            logNoteList ("Opened nothing from " + file.getFullPathName() + ", which holds no pattern dump; the file noted:", read.notes);
            showMessage (&anchor, "Nothing opened", file.getFileName() + " holds no pattern dump, so the editor is unchanged." + formatNoteList (read.notes));
            return;
        }
        if (read.patterns.size() == 1)
        {
            openSysexPattern (read.patterns.front(), file, read.notes);
            return;
        }

        juce::PopupMenu menu;
        menu.addSectionHeader (file.getFileName() + ": " + juce::String (read.patterns.size()) + " patterns");
        // Items are added in the order of the entries, which is what lets offerPatterns turn an id
        // back into an index.
        for (std::size_t i = 0; i < read.patterns.size(); ++i)
            menu.addItem (itemId (i), fromReader (describePattern (read.patterns[i].pattern, read.patterns[i].carried)));

        // The moves come last because the menu texts above were made from these patterns; the menu
        // keeps its own strings.
        offerPatterns (*this, menuAnchor(), menu, std::move (read.patterns), std::move (read.notes), file, &PatternFileActions::openSysexPattern);
    }

    // Called directly for a single dump and from the menu for a chosen one. The slot is read here,
    // so a menu choice goes to the slot that is current when the choice is made, not when the file
    // was read.
    void PatternFileActions::openSysexPattern (const SysexPatternEntry& entry, const juce::File& file, const std::vector<std::string>& notes)
    {
        const auto slot = processor.getCurrentSlot();
        // An empty list of changes means the same pattern is being opened again, and the slot's
        // scale is kept. The test needs the old pattern, so it stands before setSlotPattern.
        if (! domain::describeChanges (processor.getEditedPattern(), entry.pattern).empty())
            processor.resetSlotScale (slot, entry.pattern);
        processor.setSlotPattern (slot, entry.pattern, openStep (file.getFileName()));
        processor.setSlotCarriedBytes (slot, entry.carried);
        processor.markSlotSource (slot, SlotOrigin::file);

        // The log gets the full path and the notes; the dialog below shows the short file name and
        // appears only when there are notes.
        logNoteList ("Opened " + fromReader (describePattern (entry.pattern, entry.carried)) + " from " + file.getFullPathName() + "; the file also holds:", notes);
        if (! notes.empty())
            showMessage (&anchor, "Opened, with notes",
                         "Opened " + fromReader (describePattern (entry.pattern, entry.carried)) + " from " + file.getFileName() + ". The file also holds things that are not patterns:" + formatNoteList (notes));
    }

    // Reads the container, then decodes each entry's dump to label the menu. One pattern opens
    // without a menu, like a SysEx file with one dump.
    void PatternFileActions::openMultiPatternFile (const juce::File& file, const std::vector<std::uint8_t>& bytes)
    {
        auto read = readVntrFile (bytes);
        // A reader error and an empty file are both refused here, which also makes the call to
        // front() below valid.
        if (! read.error.empty() || read.patterns.empty())
        {
            const auto why = read.error.empty() ? juce::String ("It holds no patterns.") : fromReader (read.error);
            showMessage (&anchor, "Nothing opened", file.getFileName() + " could not be read, so the editor is unchanged.\n\n" + why);
            return;
        }
        if (read.patterns.size() == 1)
        {
            // The dump has not been decoded on this path; openVntrEntry does that and reports a
            // bad one.
            openVntrEntry (read.patterns.front(), file, read.notes);
            return;
        }

        juce::PopupMenu menu;
        menu.addSectionHeader (file.getFileName() + ": " + juce::String (read.patterns.size()) + " patterns (bulk > load backup... loads them all)");
        for (std::size_t i = 0; i < read.patterns.size(); ++i)
        {
            const auto& entry = read.patterns[i];
            // Decoded here for the label and for whether the item can be chosen. The entry keeps
            // its raw dump, which openVntrEntry decodes again.
            const auto dump = readSysexFile (entry.dump);
            const auto isPattern = dump.patterns.size() == 1;

            juce::String text;
            // The slot stored in the file is shown to tell the entries apart; the chosen pattern
            // still goes into the current slot.
            if (entry.hasSlot)
                text << slotLabel (entry.slot) << ": ";
            text << (isPattern ? fromReader (describePattern (dump.patterns.front().pattern, dump.patterns.front().carried)) : juce::String ("(not a pattern)"));
            // An entry that doesn't decode to exactly one pattern stays in the menu, disabled.
            // Leaving it out would not shift the ids, but the user would not see that the file
            // holds it.
            menu.addItem (itemId (i), text, isPattern);
        }

        offerPatterns (*this, menuAnchor(), menu, std::move (read.patterns), std::move (read.notes), file, &PatternFileActions::openVntrEntry);
    }

    // Restores more than the other openers do: besides the pattern and its carried bytes, the slot
    // takes on the entry's scale, octaves and mutes.
    void PatternFileActions::openVntrEntry (const VntrPatternEntry& entry, const juce::File& file, const std::vector<std::string>& fileNotes)
    {
        const auto dump = readSysexFile (entry.dump);
        // Exactly one pattern is required, the same rule that enables the menu items. Nothing in
        // the slot has been changed at this point.
        if (dump.patterns.size() != 1)
        {
            logNoteList ("Opened nothing from " + file.getFullPathName() + ": its pattern is not a pattern dump; reading it noted:", dump.notes);
            showMessage (&anchor, "Nothing opened",
                         "The pattern in " + file.getFileName() + " is not a pattern dump, so the editor is unchanged." + formatNoteList (dump.notes));
            return;
        }

        const auto slot = processor.getCurrentSlot();
        const auto& decoded = dump.patterns.front();
        processor.setSlotPattern (slot, decoded.pattern, openStep (file.getFileName()));
        // An entry without a scale gives a default SlotScale; its root and mask are then not used.
        // The unset flag and the octaves are passed on either way.
        const SlotScale scale = entry.hasScale ? SlotScale (domain::ScaleSpec { entry.root, entry.mask }) : SlotScale();
        processor.adoptSlotScale (slot, scale, entry.unset, entry.octaves);
        // Muted steps come back muted, after the pattern that clears them.
        processor.setMuteMask (slot, static_cast<std::uint32_t> (entry.muteMask.to_ulong()));
        processor.setCurrentSlotCarriedBytes (decoded.carried);
        processor.markSlotSource (slot, SlotOrigin::file);

        // What the reader noted on the file (a file cut short, unknown keys) and on the dump.
        auto notes = fileNotes;
        // Notes on the container come first, then those on the dump, in a copy because the
        // caller's list is const.
        notes.insert (notes.end(), dump.notes.begin(), dump.notes.end());
        logNoteList ("Opened " + fromReader (describePattern (decoded.pattern, decoded.carried)) + " from " + file.getFullPathName() + "; reading the file noted:", notes);
        if (! notes.empty())
            showMessage (&anchor, "Opened, with notes",
                         "Opened " + fromReader (describePattern (decoded.pattern, decoded.carried)) + " from " + file.getFileName() + ". Reading the file noted:" + formatNoteList (notes));
    }

    // The name is optional: openPatternFile passes an empty one, and the file name then stands in
    // for it in the messages and the undo text.
    void PatternFileActions::openPrmText (const juce::File& file, const std::string& text, const juce::String& name)
    {
        const auto read = readPrmPattern (text);
        const auto label = name.isNotEmpty() ? name : file.getFileName();
        if (! read.pattern)
        {
            showMessage (&anchor, "Nothing opened", label + " could not be read as a TB-03 pattern, so the editor is unchanged.\n\n" + fromReader (read.error));
            return;
        }

        const auto slot = processor.getCurrentSlot();
        // Compared before the pattern is set, as in openSysexPattern, so that reopening an
        // unchanged pattern keeps the scale.
        if (! domain::describeChanges (processor.getEditedPattern(), *read.pattern).empty())
            processor.resetSlotScale (slot, *read.pattern);
        processor.setSlotPattern (slot, *read.pattern, openStep (label));
        // This reader supplies no carried bytes, so those left from the slot's earlier pattern are
        // dropped instead of staying with the new one.
        processor.clearSlotCarriedBytes (slot);
        processor.markSlotSource (slot, SlotOrigin::file);

        logNoteList ("Opened " + label + " from " + file.getFullPathName() + "; Vantorel keeps differently:", read.notes);
        // The log call above has run by now; without differences the pattern opens with no dialog.
        if (read.notes.empty())
            return;

        juce::String message;
        message << "Opened " << label << ". Some of it Vantorel keeps differently (a tie here holds the note before it; it has no note, accent or slide of its own):\n";
        for (const auto& note : read.notes)
            message << "\n- " << fromReader (note);
        message << "\n\nThe file itself is unchanged.";
        showMessage (&anchor, "Opened, with differences", message);
    }
}
