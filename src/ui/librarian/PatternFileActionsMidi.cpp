// The MIDI file actions: a file's segments into the current slot and the slots after it, the
// current slot as one MIDI file, and every filled slot into a folder.
#include "ui/librarian/PatternFileActions.h"

#include "librarian/formats/FormatTexts.h"
#include "librarian/formats/PatternFileRead.h"
#include "processor/PluginProcessor.h"
#include "textio/StoredText.h"
#include "ui/kit/PanelDialog.h"
#include "ui/librarian/PatternFiles.h"

namespace qarn::ui
{
    namespace
    {
        // Caps the lines in the dialog alone; logNoteList gets the list without this limit.
        constexpr std::size_t shownChanges = 8;   // lines of the import's change report
        // exportAllMidi looks for this name and writeMidiExport writes it. Both must use this
        // constant, or a file could be replaced without the question being asked.
        const juce::String allPatternsFileName = "Vantorel all patterns.mid";

        // Builds the per-slot name for the check on existing files as well as for the write, so
        // the two can't drift apart.
        juce::String exportFileName (const juce::String& label)
        {
            return "Vantorel " + label + ".mid";
        }

        // The caller's words bring their own leading space. A count of 1 gives "1 pattern"; 0
        // takes the many form, "0 patterns".
        juce::String plural (std::size_t count, const juce::String& one, const juce::String& many)
        {
            return juce::String (static_cast<int> (count)) + (count == 1 ? one : many);
        }
    }

    // Looks the parameter up on each call, so the result is the tempo of that moment. JUCE returns
    // a null pointer for an unknown ID, so "tempo" must stay in step with the parameter tree.
    double PatternFileActions::exportTempo() const
    {
        return exportTempoFrom (processor.getParameterTree().getRawParameterValue ("tempo"));
    }

    void PatternFileActions::showImportMidiChooser()
    {
        launchChooser (makeImportMidiChooser (lastFolder), [this] (const juce::File& file)
                       { importMidiFile (file); });
    }

    // Reads and parses the whole file before any slot is touched, so the early returns leave the
    // slots as they were. One segment is placed at once; several first raise a question, whose
    // answer arrives in onMidiImportChoice.
    void PatternFileActions::importMidiFile (const juce::File& file)
    {
        // A cancelled JUCE chooser gives an empty File, which ends the import without a message.
        if (file.getFullPathName().isEmpty())
            return;

        // Set before the read, so the next chooser starts here even when this file turns out to be
        // unusable.
        lastFolder = file.getParentDirectory();

        const auto read = readPatternFileBytes (file, maxMidiFileBytes);
        if (read.status == PatternFileBytes::Status::tooLarge)
        {
            showMessage (&anchor, "Nothing imported", file.getFileName() + " is too large to be a MIDI file of patterns.");
            return;
        }
        if (read.status != PatternFileBytes::Status::read)
        {
            showMessage (&anchor, "Nothing imported", "Could not read " + file.getFullPathName() + ".");
            return;
        }

        // Not const, because the segments and notes are moved into the question further down.
        auto contents = readMidiFile (juce::MemoryBlock (read.bytes.data(), read.bytes.size()));
        // A file that parses but yields no segments is refused as well; the reader's own error is
        // shown in preference to "no notes found."
        if (contents.error.isNotEmpty() || contents.segments.empty())
        {
            const auto why = contents.error.isNotEmpty() ? contents.error : juce::String ("no notes found.");
            showMessage (&anchor, "Nothing imported", file.getFileName() + ": " + why + " The editor is unchanged.");
            return;
        }

        // The target is fixed here and travels with the question, so choosing another slot while
        // the dialog is open does not redirect the import.
        const auto first = processor.getCurrentSlot();
        const auto name = file.getFileName();
        if (contents.segments.size() == 1)
        {
            placeImportedPatterns (contents.segments, contents.ticksPerQuarter, first, name, contents.notes);
            return;
        }

        const auto count = static_cast<int> (contents.segments.size());
        // The number of slots from first to the end, capped by what the file holds. With slotCount
        // 64, first 62 and five patterns this is min (2, 5) = 2, and the range in the text ends at
        // index 62 + 2 - 1 = 63.
        const auto fitting = std::min (slotCount - first, count);

        juce::String text;
        text << name << " holds " << count << " patterns. Put them into slots " << slotLabel (first) << " to " << slotLabel (first + fitting - 1)
             << " (each undoable in its slot), or only the first into " << slotLabel (first) << "?";
        if (fitting < count)
            text << "\n\nOnly " << fitting << " fit before the last slot.";

        // The segments and notes are moved out of contents here; count, fitting and the text had
        // to be worked out before this.
        MidiImportQuestion question { std::move (contents.segments), contents.ticksPerQuarter, first, fitting, name, std::move (contents.notes) };
        // The button order is a contract with onMidiImportChoice: 0 takes the fitting patterns, 1
        // the first, 2 cancels. The callback owns the question, since the locals here end with
        // this call, and the weak reference turns null if the actions are deleted before the
        // answer.
        PanelDialog::show (&anchor, "Import " + name, text, { "All " + juce::String (fitting), "First only", "Cancel" },
                           [safe = juce::WeakReference<PatternFileActions> (this), question = std::move (question)] (int button)
                           {
                               if (safe != nullptr)
                                   safe->onMidiImportChoice (button, question);
                           });
    }

    void PatternFileActions::onMidiImportChoice (int button, const MidiImportQuestion& question)
    {
        // Cancel, and whatever other index the dialog may report, changes nothing.
        if (button != 0 && button != 1)
            return;

        // The clamp to 0 comes before the cast, as a negative int would turn into a huge size_t.
        const auto taken = button == 0 ? static_cast<std::size_t> (std::max (0, question.fitting)) : std::size_t { 1 };
        // The second bound keeps the end iterator inside the vector. With fitting 2 of five
        // segments, "All" copies the first two and "First only" copies one.
        const std::vector<MidiSegment> segments (question.segments.begin(),
                                                 question.segments.begin() + static_cast<std::ptrdiff_t> (std::min (taken, question.segments.size())));
        placeImportedPatterns (segments, question.ticksPerQuarter, question.firstSlot, question.fileName, question.fileNotes);
    }

    // Converts and writes segment i into slot first + i, gathering what each conversion changed,
    // then reports the changes once for the whole import.
    void PatternFileActions::placeImportedPatterns (const std::vector<MidiSegment>& segments, int ticksPerQuarter, int first, const juce::String& fileName,
                                                    const std::vector<std::string>& fileNotes)
    {
        std::vector<std::string> changes;
        // Slot labels go before the notes when two or more segments were passed in; with one
        // segment there is nothing to tell apart.
        const auto labelled = segments.size() >= 2;

        for (std::size_t i = 0; i < segments.size(); ++i)
        {
            const auto slot = first + static_cast<int> (i);
            // Slots rise with i, so once one lies past the end the later ones do too.
            if (slot < 0 || slot >= slotCount)
                break;

            const auto& segment = segments[i];
            // The conversion also takes the slot's present pattern, so it has to run before
            // setSlotPattern replaces that pattern below.
            const auto imported = segmentToPattern (segment.notes, ticksPerQuarter, segment.length, processor.getSlotPattern (slot), segment.steps,
                                                    segment.triplet);
            processor.resetSlotScale (slot, imported.pattern);
            processor.clearSlotCarriedBytes (slot);
            // Each slot gets its own named change, which the question's "each undoable in its
            // slot" rests on.
            processor.setSlotPattern (slot, imported.pattern, "Import " + fileName);
            processor.markSlotSource (slot, SlotOrigin::file);

            const auto prefix = labelled ? (slotLabel (slot) + ": ").toStdString() : std::string();
            for (const auto& note : imported.notes)
                changes.push_back (prefix + note);
        }

        // Notes on the file as a whole follow the per-slot ones and carry no slot label.
        changes.insert (changes.end(), fileNotes.begin(), fileNotes.end());
        logNoteList ("Imported from " + fileName + "; to fit the TD-3-MO's patterns, these changed:", changes);
        if (changes.empty())
            return;

        PanelDialog::show (&anchor, "Imported, with changes",
                           "Imported from " + fileName + ". To fit the TD-3-MO's patterns, these changed:" + formatNoteList (changes, shownChanges), { "OK" },
                           nullptr);
    }

    void PatternFileActions::exportMidiFile()
    {
        const auto slot = processor.getCurrentSlot();
        const auto label = slotLabel (slot);
        // A one-entry list, so this goes through the same writer as the folder export. The pattern
        // is fetched with its mutes, not as the plain slot pattern.
        const auto file = writeMidiFile ({ { label, processor.getSlotPatternWithMutes (slot) } }, exportTempo());
        const auto* data = static_cast<const std::uint8_t*> (file.getData());
        // The byte range is copied into a new container while the memory block that data points
        // into is still alive.
        saveWithChooser ({ data, data + file.getSize() }, "Vantorel " + label, "mid", {}, -1);
    }

    // Takes the patterns before the chooser opens, so edits made while it is open don't reach the
    // files. The tempo is different: writeMidiExport reads it at the time of writing.
    void PatternFileActions::exportMidiFiles()
    {
        std::vector<MidiExportEntry> entries;
        for (int slot = 0; slot < slotCount; ++slot)
            if (processor.isSlotFilled (slot))
                entries.push_back ({ slotLabel (slot), processor.getSlotPatternWithMutes (slot) });

        if (entries.empty())
        {
            showMessage (&anchor, "Nothing to export", "No slot has a pattern yet: read from the unit, open a file or draw one first.");
            return;
        }

        if (! lastFolder.isDirectory())
            lastFolder.createDirectory();   // a failure shows in the chooser, which still opens

        launchChooser ({ "Choose a folder for the MIDI files", lastFolder, {}, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories },
                       [this, entries = std::move (entries)] (const juce::File& folder)
                       { exportAllMidi (folder, entries); });
    }

    // Collects the names the export would replace and asks once for the whole lot; with none taken
    // it writes straight away.
    void PatternFileActions::exportAllMidi (const juce::File& folder, const std::vector<MidiExportEntry>& entries)
    {
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
            return;

        lastFolder = folder;

        juce::StringArray existing;
        // File::exists is also true for a folder of that name, so such a folder is listed too.
        for (const auto& entry : entries)
            if (folder.getChildFile (exportFileName (entry.name)).exists())
                existing.add (exportFileName (entry.name));
        if (folder.getChildFile (allPatternsFileName).exists())
            existing.add (allPatternsFileName);

        if (existing.isEmpty())
        {
            writeMidiExport (folder, entries);
            return;
        }

        const auto count = static_cast<std::size_t> (existing.size());
        // Folder and entries are captured by value, because the references passed in may be gone
        // by the time of the answer. Button 0 is "Replace"; other answers write nothing.
        PanelDialog::show (&anchor, "Replace " + plural (count, " existing file?", " existing files?"),
                           folder.getFullPathName() + " already holds " + existing.joinIntoString (", ") + ". Exporting replaces " + (count == 1 ? "it" : "them") + ".",
                           buttonsWithCancel ("Replace"),
                           [safe = juce::WeakReference<PatternFileActions> (this), folder, entries] (int button)
                           {
                               if (safe != nullptr && button == 0)
                                   safe->writeMidiExport (folder, entries);
                           });
    }

    void PatternFileActions::writeMidiExport (const juce::File& folder, const std::vector<MidiExportEntry>& entries)
    {
        // Read when the files are written, after the questions.
        const auto bpm = exportTempo();

        juce::StringArray failed;
        // A failed write is noted by name and the loop goes on, so one locked file doesn't stop
        // the others.
        const auto write = [&] (const juce::String& name, const std::vector<MidiExportEntry>& written)
        {
            const auto bytes = writeMidiFile (written, bpm);
            if (! replaceFileWith (folder.getChildFile (name), bytes.getData(), bytes.getSize()))
                failed.add (name);
        };
        for (const auto& entry : entries)
            write (exportFileName (entry.name), { entry });
        // The same entries again, this time as one list in one file, in ascending slot order as
        // exportMidiFiles gathered them.
        write (allPatternsFileName, entries);

        juce::String text;
        text << plural (entries.size(), " pattern", " patterns") << " saved to " << folder.getFullPathName()
             << ": one .mid file each, and all of them one after another in \"" << allPatternsFileName
             << "\" (each from a bar line, marked with its slot).";
        if (! failed.isEmpty())
            text << "\n\nCould not write: " << failed.joinIntoString (", ");
        PanelDialog::show (&anchor, failed.isEmpty() ? "Exported" : "Exported, with problems", text, { "OK" }, nullptr);
    }
}
