// The placing of recorded patterns: into consecutive memory slots from a chosen slot, or as
// sequence files into a chosen folder.
#include "ui/librarian/PatternFileActions.h"

#include "librarian/formats/FormatTexts.h"
#include "librarian/formats/SeqFile.h"
#include "processor/PluginProcessor.h"
#include "processor/SlotContents.h"
#include "ui/kit/PanelDialog.h"
#include "ui/librarian/PatternFiles.h"

namespace qarn::ui
{
    namespace
    {
        using Patterns = std::vector<domain::Pattern>;

        // Equality apart from the location: a is a copy, so giving it b's location leaves the
        // caller's pattern alone and makes that field equal.
        bool samePattern (domain::Pattern a, const domain::Pattern& b)
        {
            a.location = b.location;
            return a == b;
        }
    }

    // Start of the recording flow, and the place it returns to when a later menu or folder chooser
    // is dismissed. The patterns travel by value from callback to callback, as no slot or file
    // holds them yet.
    void PatternFileActions::showRecordingResult (std::vector<domain::Pattern> patterns)
    {
        if (patterns.empty())
        {
            // The record mode only picks the wording; in both modes an empty list ends the flow
            // here.
            const auto passes = processor.getRecordMode() == RecordMode::passes;
            showMessage (&anchor, "Nothing recorded",
                         passes ? "No pass of the pattern was completed while recording (it is kept each time it comes round)."
                                : "No notes came in while the pattern played.");
            return;
        }

        const auto n = static_cast<int> (patterns.size());
        const juce::String title = "Recorded " + juce::String (n) + (n == 1 ? " pattern" : " patterns");
        const juce::String text = juce::String (n == 1 ? "Write it into a memory slot you choose next, or save it as a file."
                                                       : "Write them into the memory from a slot you choose next (one slot each, in "
                                                         "order), or save each as a file.") +
                                  " Nothing has been written yet.";
        // The callback holds the recording. Button 0 leads to the slots and 1 to the files; on
        // another answer nothing is written and the patterns go away with the callback.
        PanelDialog::show (&anchor, title, text, { "Write to slots...", "Save as files...", "Discard" },
                           [safe = juce::WeakReference<PatternFileActions> (this), patterns = std::move (patterns)] (int button)
                           {
                               if (safe == nullptr)
                                   return;
                               if (button == 0)
                                   safe->chooseRecordingTarget (patterns);
                               else if (button == 1)
                                   safe->chooseRecordingsFolder (patterns);
                           });
    }

    // Offers the 64 slots as four submenus of 16, each item saying what a write from that slot
    // would cover and replace. Nothing is written until an item is chosen.
    void PatternFileActions::chooseRecordingTarget (const std::vector<domain::Pattern>& patterns)
    {
        const auto n = static_cast<int> (patterns.size());
        // The slot after the current one, held at the last index: from slot 63 the suggestion is
        // 63 itself.
        const auto next = juce::jmin (processor.getCurrentSlot() + 1, 63);

        juce::PopupMenu menu;
        menu.addSectionHeader (n == 1 ? juce::String ("Write the recording into:") : "Write the " + juce::String (n) + " patterns from:");
        for (int group = 0; group < 4; ++group)
        {
            juce::PopupMenu slots;
            for (int s = group * 16; s < group * 16 + 16; ++s)
            {
                // With five patterns from index 62, last is min (66, 63) = 63, and the text below
                // reports 62 + 5 - 1 - 63 = 3 that do not fit.
                const auto last = juce::jmin (s + n - 1, 63);
                auto text = slotLabel (s);
                if (last > s)
                    text << " to " << slotLabel (last);
                if (last < s + n - 1)
                    text << " (" << (s + n - 1 - last) << " do not fit)";
                int inUse = 0;
                // Counts the filled slots in the range that would be written, not just the first
                // one.
                for (int a = s; a <= last; ++a)
                    inUse += processor.isSlotFilled (a) ? 1 : 0;
                if (inUse > 0)
                    text << "  - replaces " << inUse << " in use";
                // Ids are index + 1, since JUCE reports 0 for a dismissed menu. The suggested slot
                // is ticked.
                slots.addItem (s + 1, text, true, s == next);
            }
            // Integer division finds the group: a suggested index of 17 gives 17 / 16 = 1, which
            // is shown as "Group 2".
            menu.addSubMenu ("Group " + juce::String (group + 1) + (group == next / 16 ? "  (next slot)" : ""), slots);
        }
        menu.addSeparator();
        menu.addSectionHeader ("Quickly");
        // Has the same id as that slot's item in its submenu, so the callback needs no extra case.
        menu.addItem (next + 1, "The next slot: " + slotLabel (next));

        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&menuAnchor()),
                       [safe = juce::WeakReference<PatternFileActions> (this), patterns] (int chosen)
                       {
                           if (safe == nullptr)
                               return;
                           if (chosen >= 1 && chosen <= 64)
                               safe->writeRecordingsToSlots (patterns, chosen - 1);
                           else
                               safe->showRecordingResult (patterns);   // dismissed: nothing is lost
                       });
    }

    // Writes the patterns to consecutive slots and gives each the scale and octave bands of the
    // slot that is current at the time, so the recordings keep the setting they were made beside.
    // A negative firstSlot stands for the slot after the current one.
    void PatternFileActions::writeRecordingsToSlots (const std::vector<domain::Pattern>& patterns, int firstSlot)
    {
        const auto current = processor.getCurrentSlot();
        const auto scale = processor.getSlotScale (current);
        const auto bands = processor.getOctaveBands (current);
        if (firstSlot < 0)
            firstSlot = juce::jmin (current + 1, 63);

        auto slot = firstSlot;
        for (const auto& pattern : patterns)
        {
            if (slot > 63)
                break;   // the rest do not fit
            // One record, so that the slot's undo step gives back everything it held before.
            auto contents = processor.getSlotMemory().getSlotContents (slot);
            // Has to compare before the old pattern is overwritten below. Recording the same
            // pattern again keeps the slot's mutes; a different pattern starts with none.
            if (! samePattern (pattern, contents.pattern))
                contents.edit.muteMask = 0;
            contents.pattern = pattern;
            contents.edit.octaveBands = bands;
            contents.scale = scale;
            contents.scaleUnset = false;
            // The origin, carried bytes and header texts belong to what the slot held before, so
            // they are cleared in the same record.
            contents.source.reset();
            contents.carriedBytes.reset();
            contents.seqHeaderTexts.reset();
            processor.getSlotMemory().setSlotContents (slot, contents, "Recorded");
            ++slot;
        }
    }

    // Asks for a folder and passes it on to saveRecordingsAsSeq; the patterns are copied into the
    // callback, which runs after this call has returned.
    void PatternFileActions::chooseRecordingsFolder (const std::vector<domain::Pattern>& patterns)
    {
        lastFolder.createDirectory();   // a folder that cannot be made leaves the chooser to say where it starts
        FileChooserRequest request;
        request.title = "Choose a folder for the recorded patterns (.seq)";
        request.folder = lastFolder;
        request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
        launchChooser (std::move (request),
                       [this, patterns] (const juce::File& chosen)
                       {
                           // Cancelled, or no folder: ask again rather than lose the recording.
                           if (chosen == juce::File() || ! chosen.isDirectory())
                               showRecordingResult (patterns);
                           else
                               saveRecordingsAsSeq (patterns, chosen);
                       });
    }

    // Writes one file per pattern. A pattern that can't be converted or written is added to the
    // problems and the rest are still tried.
    void PatternFileActions::saveRecordingsAsSeq (const std::vector<domain::Pattern>& patterns, const juce::File& folder)
    {
        if (folder == juce::File() || ! folder.isDirectory())
            return;
        lastFolder = folder;

        // Taken once, so the files of one recording share a stamp. It stops at the minute, so two
        // recordings can have the same one.
        const auto stamp = currentTime().formatted ("%Y-%m-%d %H%M");
        int saved = 0;
        std::vector<std::string> problems;
        for (std::size_t i = 0; i < patterns.size(); ++i)
        {
            auto carried = carriedBytesFromLocation (patterns[i]);
            carried.headBytes = { 0x00, 0x01 };   // what the SynthTribe files seen so far hold at dump bytes 10-11
            const auto written = writeSeqFile (patterns[i], carried, defaultSeqHeader());
            if (! written.bytes)
            {
                problems.push_back (written.error);
                continue;
            }

            // Numbers from 1 with two digits, so index 0 becomes "01" and index 11 "12". If the
            // name is taken, JUCE picks a free one, so earlier recordings are not replaced.
            const auto target = folder.getNonexistentChildFile ("Recorded " + stamp + " " + juce::String (i + 1).paddedLeft ('0', 2), ".seq", false);
            // Written to a temporary file first and then moved onto the target, so a write that
            // fails midway leaves no partial file under the final name.
            juce::TemporaryFile temporary (target, 0);
            if (temporary.getFile().replaceWithData (written.bytes->data(), written.bytes->size()) && temporary.overwriteTargetFileWithTemporary())
                ++saved;
            else
                problems.push_back (("could not write " + target.getFullPathName()).toStdString());
        }

        logNoteList ("Saved " + juce::String (saved) + " recorded patterns in " + folder.getFullPathName() + "; not all were saved:", problems);
        auto text = "In " + folder.getFullPathName() + ".";
        if (! problems.empty())
            text << "\n\nNot all were saved:" << formatNoteList (problems);
        // The title counts the files that reached their target, so it can say 0 while the text
        // lists why.
        showMessage (&anchor, "Saved " + juce::String (saved) + (saved == 1 ? " file" : " files"), text);
    }
}
