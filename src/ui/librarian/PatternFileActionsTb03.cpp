// The TB-03 transfers of the pattern file actions: one pattern opened from the BACKUP folder or
// saved into it (or saved as a .PRM file anywhere), and sections A and B read into the memory or
// sent from it whole. Every road reads one snapshot of the folder, asks, and writes only what it
// listed.
#include "ui/librarian/PatternFileActions.h"

#include "domain/Mutes.h"
#include "domain/PatternText.h"
#include "librarian/formats/FormatTexts.h"
#include "processor/PluginProcessor.h"
#include "textio/StoredText.h"
#include "ui/kit/PanelDialog.h"
#include "ui/librarian/PatternFiles.h"

namespace qarn::ui
{
    namespace
    {
        // These limits shorten only what a message shows. The log still gets the full problem
        // list, and a confirmed send still writes its whole plan.
        constexpr int shownProblems = 12;
        constexpr int shownLocations = 8;
        constexpr int shownWrites = 16;

        const char* const groupNames[] = { "Group I", "Group II", "Group III", "Group IV" };

        /** The four group submenus of all 96 places, section headers before A, B and C; item ids
            are index + 1. */
        void addGroupMenus (juce::PopupMenu& menu, const std::function<juce::String (int)>& text, const std::function<bool (int)>& enabled)
        {
            // Builds 4 groups of 24 places, 96 in all. The callbacks are called only while the
            // menu is being filled, so callers can let them refer to local variables.
            for (int group = 0; group < 4; ++group)
            {
                juce::PopupMenu places;
                for (int number = 0; number < 24; ++number)
                {
                    // True at 0, 8 and 16, which pick the letters A, B and C.
                    if (number % 8 == 0)
                        places.addSectionHeader (juce::String ("Section ") + "ABC"[number / 8]);
                    // In Group II (group 1) the tenth place has number 9, so its index is 1 * 24 +
                    // 9 = 33 and its item id 34. The ids start at 1 because JUCE reports 0 for a
                    // menu closed without a choice.
                    const auto index = group * 24 + number;
                    places.addItem (index + 1, text (index), enabled (index));
                }
                menu.addSubMenu (groupNames[group], places);
            }
        }

        /** The first shown problems, one a line, and "\n... and N more" beyond them when asked. */
        juce::String problemLines (const Tb03Folder& snapshot, bool countRest)
        {
            // With 15 problems and countRest set, the text has 12 lines followed by "... and 3
            // more". Without countRest the list just stops after the twelfth.
            juce::StringArray lines;
            for (int i = 0; i < snapshot.problems.size() && i < shownProblems; ++i)
                lines.add (snapshot.problems[i]);
            auto text = lines.joinIntoString ("\n");
            if (countRest && snapshot.problems.size() > shownProblems)
                text << "\n... and " << (snapshot.problems.size() - shownProblems) << " more";
            return text;
        }

        // Ends without a full stop on purpose: one caller continues the sentence and the other
        // closes it.
        juce::String notWholeStart (const Tb03Folder& snapshot)
        {
            return snapshot.folder.getFullPathName() + " is not a whole TB-03 BACKUP folder (96 patterns and 7 tracks), so nothing was written to it. What the TB-03 does with a folder "
                                                       "that is not whole when you press [TAP] is not known";
        }

        // Looks the name up regardless of case, so reading and writing reach the file that is
        // there even if the drive spells its name in other letter case.
        juce::File patternFileIn (const Tb03Folder& snapshot, int index)
        {
            return platform::findChildIgnoringCase (snapshot.folder, tb03PatternFileName (index));
        }

        // Only converts the type and checks no range. A negative index would turn into a huge one,
        // so callers test menu answers before they use this.
        std::size_t at (int index)
        {
            return static_cast<std::size_t> (index);
        }
    }

    // Runs one of this class's steps once a folder is known. The weak reference is needed because
    // the folder may arrive after these actions are gone.
    void PatternFileActions::withTb03FolderThen (void (PatternFileActions::*step) (const juce::File&))
    {
        withTb03Folder ([safe = juce::WeakReference<PatternFileActions> (this), step] (juce::File folder)
                        {
                            if (safe != nullptr)
                                (safe.get()->*step) (folder); });
    }

    //==============================================================================
    void PatternFileActions::openFromTb03()
    {
        // The first of three steps: find the folder, choose a place from the menu, then open the
        // text that was read for it.
        withTb03FolderThen (&PatternFileActions::chooseTb03PatternToOpen);
    }

    void PatternFileActions::chooseTb03PatternToOpen (const juce::File& folder)
    {
        auto snapshot = readTb03Folder (folder);
        // An empty text marks a place with nothing to open. If all are empty, a menu would hold
        // only disabled items, so a message explains how to get a BACKUP folder instead.
        if (std::all_of (snapshot.texts.begin(), snapshot.texts.end(), [] (const std::string& text)
                         { return text.empty(); }))
        {
            showMessage (&anchor, "No TB-03 patterns there",
                         folder.getFullPathName() + " holds no TB-03 pattern files (TB03_PTN1_01.PRM to TB03_PTN4_24.PRM). On the TB-03: hold [RUN/STOP] "
                                                    "while switching it on, and choose the BACKUP folder on the TB-03 drive.");
            return;
        }

        juce::PopupMenu menu;
        menu.addSectionHeader ("Open into slot " + slotLabel (processor.getCurrentSlot()) + " from the TB-03:");
        // Places without a text stay listed but disabled, which keeps the numbering of the groups
        // complete.
        addGroupMenus (
            menu, [&] (int index)
            { return tb03LocationOfIndex (index) + "   " + snapshot.summaries[at (index)]; },
            [&] (int index)
            { return ! snapshot.texts[at (index)].empty(); });

        // The snapshot may be moved only now, because the menu's texts were read from it above.
        // The callback then opens exactly what the menu described.
        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&menuAnchor()),
                       [safe = juce::WeakReference<PatternFileActions> (this), snapshot = std::move (snapshot)] (int item)
                       {
                           if (safe != nullptr)
                               safe->openChosenTb03Pattern (item, snapshot);
                       });
    }

    // Closing the menu gives 0, which the range test drops along with anything above the last
    // place. Valid items 1 to 96 become indexes 0 to 95.
    void PatternFileActions::openChosenTb03Pattern (int item, const Tb03Folder& snapshot)
    {
        if (item < 1 || item > tb03PatternFiles)
            return;

        const auto index = item - 1;
        const auto name = "TB-03 " + tb03LocationOfIndex (index) + " (" + tb03PatternFileName (index) + ")";
        // Uses the text from the snapshot and does not read the file again; the path goes along
        // with it.
        openPrmText (patternFileIn (snapshot, index), snapshot.texts[at (index)], name);
    }

    //==============================================================================
    std::optional<std::string> PatternFileActions::slotPrmText (int slot, const juce::String& title, const juce::String& lead)
    {
        // Converts the slot with its mutes applied. If that fails, the message is shown here under
        // the caller's title and lead, so a caller that gets nullopt only has to return.
        auto written = writePrmPattern (processor.getSlotPatternWithMutes (slot));
        if (! written.error.empty())
        {
            showMessage (&anchor, title, lead + fromReader (written.error));
            return std::nullopt;
        }
        return std::move (written.text);
    }

    // Converts the slot before asking for the folder, so a pattern the TB-03 cannot hold is
    // refused before the user has to look for the drive.
    void PatternFileActions::saveToTb03()
    {
        const auto slot = processor.getCurrentSlot();
        const auto text = slotPrmText (slot, "Nothing written", "The pattern cannot be a TB-03 pattern: ");
        if (! text)
            return;

        // The text, slot and mute note are all fixed at this moment. mutedStepsNote takes no slot,
        // so asking it later could describe a different selection. Edits made during the dialogs
        // are not written.
        withTb03Folder ([safe = juce::WeakReference<PatternFileActions> (this), text = *text, slot,
                         note = mutedStepsNote (processor, {})] (juce::File folder)
                        {
                            if (safe != nullptr)
                                safe->chooseTb03Target (folder, text, slot, note); });
    }

    // Offers the places to replace, but only in a whole folder. Loading with [TAP] takes the
    // entire folder, so a single file written into an incomplete one could cost more than that one
    // pattern.
    void PatternFileActions::chooseTb03Target (const juce::File& folder, const std::string& text, int slot, const juce::String& note)
    {
        auto snapshot = readTb03Folder (folder);
        if (! snapshot.isWhole())
        {
            // The log gets the complete problem list, while the message shows at most twelve lines
            // of it.
            logNoteList (snapshot.folder.getFullPathName() + " is not a whole TB-03 BACKUP folder, so nothing was written to it:", snapshot.problems);
            showMessage (&anchor, "Nothing written", notWholeStart (snapshot) + ", and it could clear what is missing.\n\n" + problemLines (snapshot, true));
            return;
        }

        const auto own = tb03IndexOfSlot (slot);
        juce::PopupMenu menu;
        menu.addSectionHeader ("Save slot " + slotLabel (slot) + " to the TB-03, replacing:");
        // The slot's own place is offered first, and again inside its group. Both items share the
        // id own + 1, so either choice leads to the same index.
        menu.addItem (own + 1, tb03LocationOfIndex (own) + " (same place)   now: " + snapshot.summaries[at (own)]);
        // Every place can be chosen here, since an existing pattern is about to be replaced and
        // the folder is known to be whole.
        addGroupMenus (
            menu, [&] (int index)
            { return tb03LocationOfIndex (index) + "   now: " + snapshot.summaries[at (index)]; },
            [] (int)
            { return true; });

        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&menuAnchor()),
                       [safe = juce::WeakReference<PatternFileActions> (this), snapshot = std::move (snapshot), text, slot, note] (int item)
                       {
                           if (safe != nullptr)
                               safe->confirmTb03Replace (item, snapshot, text, slot, note);
                       });
    }

    // Turns the menu item into an index and asks before anything is written. The folder is still
    // untouched at this point.
    void PatternFileActions::confirmTb03Replace (int item, const Tb03Folder& snapshot, const std::string& text, int slot, const juce::String& note)
    {
        if (item < 1 || item > tb03PatternFiles)
            return;

        const auto index = item - 1;
        const auto location = tb03LocationOfIndex (index);
        juce::String message;
        message << "Replace TB-03 pattern " << location << " (" << tb03PatternFileName (index) << ", now: " << snapshot.summaries[at (index)]
                << ") with slot " << slotLabel (slot)
                << ".\n\nOnly that one file changes; the other 95 patterns and the 7 tracks in the folder stay as they are. First a copy of the whole "
                   "BACKUP folder is saved in Documents/Vantorel/TB-03 backups.\n\nThen, to put it into the TB-03: eject the TB-03 drive, press [TAP] on "
                   "the TB-03, wait for its lights to stop blinking, and switch it off. [TAP] loads the whole BACKUP folder into the TB-03.";
        if (note.isNotEmpty())
            message << "\n\n"
                    << note;

        // The callback owns copies of the snapshot, text and note, because the references passed
        // in belong to the menu's callback.
        PanelDialog::show (&anchor, "Save to the TB-03?", message, buttonsWithCancel ("Replace " + location),
                           [safe = juce::WeakReference<PatternFileActions> (this), snapshot, index, text, slot, note] (int button)
                           {
                               if (safe != nullptr && button == 0)
                                   safe->writeTb03Pattern (snapshot, index, text, slot, note);
                           });
    }

    // The order protects the drive: back up the whole folder, stop if that fails, write the one
    // file, and only then offer to eject.
    void PatternFileActions::writeTb03Pattern (const Tb03Folder& snapshot, int index, const std::string& text, int slot, const juce::String& note)
    {
        const auto backup = backupTb03Folder (snapshot.folder, tb03BackupsFolder(), currentTime());
        if (! backup.ok)
        {
            showBackupFailure (backup);
            return;
        }

        const auto file = patternFileIn (snapshot, index);
        // A false result also covers a file that was written but read back differently, so the
        // message names the backup and warns against loading the folder.
        if (! writeTb03File (file, text))
        {
            showMessage (&anchor, "Not written",
                         "Writing " + file.getFullPathName() + " did not work (or what was read back differs). Do NOT press [TAP]. The folder as it was is in " + backup.folder.getFullPathName() + ".");
            return;
        }

        juce::String report;
        report << "TB-03 pattern " << tb03LocationOfIndex (index) << " (" << tb03PatternFileName (index) << ") now holds slot " << slotLabel (slot)
               << ", written and read back identical. The folder as it was is in " << backup.folder.getFullPathName() << ".";
        if (note.isNotEmpty())
            report << "\n\n"
                   << note;
        // Reached only after a verified write, so the eject is never offered for a folder that
        // failed halfway.
        offerTb03Eject (snapshot.folder, report);
    }

    // Saves the same text as the TB-03 transfer, but through the ordinary chooser, so no BACKUP
    // folder is needed and no backup is made.
    void PatternFileActions::savePrmFile()
    {
        const auto slot = processor.getCurrentSlot();
        const auto text = slotPrmText (slot, "Not saved", "The pattern could not be saved as a TB-03 file: ");
        if (! text)
            return;

        const auto note = mutedStepsNote (processor, "To put it on the TB-03 itself, use \"save to TB-03\": it keeps the BACKUP folder whole.");
        // Takes the extension off, because saveWithChooser adds it again: "TB03_PTN1_01.PRM" gives
        // the stem "TB03_PTN1_01". Keeping it would suggest a name ending in ".PRM.PRM".
        const auto stem = tb03PatternFileName (tb03IndexOfSlot (slot)).upToLastOccurrenceOf (".", false, false);
        saveWithChooser ({ text->begin(), text->end() }, stem, "PRM", note, slot);
    }

    //==============================================================================
    void PatternFileActions::readAllFromTb03()
    {
        // Reading into the memory needs no whole folder: places that cannot be read are listed and
        // skipped.
        withTb03FolderThen (&PatternFileActions::confirmTb03ReadAll);
    }

    // Works out a plan of the slots that would change and asks about it. The memory is not touched
    // until the answer arrives.
    void PatternFileActions::confirmTb03ReadAll (const juce::File& folder)
    {
        const auto snapshot = readTb03Folder (folder);
        std::vector<Tb03Read> plan;
        juce::StringArray notRead;
        int edited = 0;

        for (int slot = 0; slot < slotCount; ++slot)
        {
            // Goes slot by slot and looks up the matching TB-03 place, so section C is never
            // looked at.
            const auto index = tb03IndexOfSlot (slot);
            const auto read = readPrmPattern (snapshot.texts[at (index)]);
            if (! read.pattern)
            {
                notRead.add (tb03LocationOfIndex (index));
                continue;
            }

            const auto stored = processor.getSlotPattern (slot);
            // Step count and triplet are compared as well as the described changes; a pattern that
            // differs only in those still has to be read.
            const auto same = domain::describeChanges (stored, *read.pattern).empty() && stored.stepCount == read.pattern->stepCount && stored.triplet == read.pattern->triplet;
            // Skipping equal slots keeps them out of the count in the question and spares them a
            // pointless undo step.
            if (same)
                continue;

            // The last value records that the reader left notes about this pattern. It is counted
            // for the closing message after the read.
            plan.push_back ({ slot, *read.pattern, ! read.notes.empty() });
            // Counts slots that hold something and no longer match their source, so the question
            // can warn that work done here will be replaced.
            if (processor.isSlotFilled (slot) && processor.slotDiffersFromSource (slot))
                ++edited;
        }

        if (plan.empty())
        {
            // With no unread places, an empty plan means each slot already equals its TB-03 place.
            if (notRead.isEmpty())
            {
                showMessage (&anchor, "Nothing to read", "The memory already holds what the TB-03's sections A and B hold.");
                return;
            }
            // Names at most eight places; with more, the sentence ends in "...)." instead of ").".
            juce::StringArray first;
            for (int i = 0; i < notRead.size() && i < shownLocations; ++i)
                first.add (notRead[i]);
            showMessage (&anchor, "Nothing to read",
                         "Nothing could be read from " + folder.getFullPathName() + " (" + first.joinIntoString (", ") + (notRead.size() > shownLocations ? "...)." : ")."));
            return;
        }

        const auto count = static_cast<int> (plan.size());
        juce::String message;
        message << "Read sections A and B of the TB-03's four groups into the memory: I-A1 to I-B8 into 1-A1 to 1-B8, and so on. " << count
                << " slot(s) will change";
        if (edited > 0)
            message << ", " << edited << " of them edited here";
        message << ". Each can be undone in its own slot (select it, then Ctrl+Z). The TB-03's section C, and the TB-03 itself, stay as they are.";
        if (! notRead.isEmpty())
            message << "\n\nNot read (missing or unreadable): " << notRead.joinIntoString (", ");

        // The plan holds the patterns themselves, so what is read in after the answer is what was
        // compared, even if the drive has been removed meanwhile.
        PanelDialog::show (&anchor, "Read all from the TB-03?", message, buttonsWithCancel ("Read " + juce::String (count)),
                           [safe = juce::WeakReference<PatternFileActions> (this), plan = std::move (plan)] (int button)
                           {
                               if (safe != nullptr)
                                   safe->onTb03ReadAllConfirmed (button, plan);
                           });
    }

    // Applies the plan slot by slot, each under its own undo name, after which the slot's source
    // is set to the file.
    void PatternFileActions::onTb03ReadAllConfirmed (int button, const std::vector<Tb03Read>& plan)
    {
        if (button != 0)
            return;

        int kept = 0;
        for (const auto& read : plan)
        {
            // Has to run before setSlotPattern: afterwards the slot would already hold the new
            // pattern and the comparison would find no change. If no described change exists, as
            // when only step count or triplet differ, the scale is kept.
            if (! domain::describeChanges (processor.getSlotPattern (read.slot), read.pattern).empty())
                processor.resetSlotScale (read.slot, read.pattern);
            processor.setSlotPattern (read.slot, read.pattern, "Read all from TB-03");
            // The carried bytes came with the earlier pattern. Left in place, a later .syx, .seq
            // or .vntr save would write them with this one.
            processor.clearSlotCarriedBytes (read.slot);
            processor.markSlotSource (read.slot, SlotOrigin::file);
            if (read.keptDifferently)
                ++kept;
        }

        // A read without such differences ends silently; the message appears only if at least one
        // pattern was kept differently.
        if (kept > 0)
            showMessage (&anchor, "Read, with differences",
                         juce::String (static_cast<int> (plan.size())) + " slot(s) read. In " + juce::String (kept) + " of them, a tie held a note or accent of its own, which Vantorel does not keep (a tie holds the note before it). Open one "
                                                                                                                      "of those patterns on its own (pattern > open from TB-03) to see exactly what.");
    }

    //==============================================================================
    void PatternFileActions::sendAllToTb03()
    {
        // Unlike the read, this goes on only with a whole folder, because it writes to it.
        withTb03FolderThen (&PatternFileActions::confirmTb03SendAll);
    }

    // Checks the folder, plans the writes and asks. Nothing on the drive changes before the
    // answer.
    void PatternFileActions::confirmTb03SendAll (const juce::File& folder)
    {
        auto snapshot = readTb03Folder (folder);
        if (! snapshot.isWhole())
        {
            logNoteList (snapshot.folder.getFullPathName() + " is not a whole TB-03 BACKUP folder, so nothing was written to it:", snapshot.problems);
            showMessage (&anchor, "Nothing written", notWholeStart (snapshot) + ".\n\n" + problemLines (snapshot, false));
            return;
        }

        // A slot that is not filled stays nullopt, which tells the planner apart an unused slot
        // from an empty-sounding pattern that should be sent.
        std::vector<std::optional<domain::Pattern>> used (slotCount);
        for (int slot = 0; slot < slotCount; ++slot)
            if (processor.isSlotFilled (slot))
                used[static_cast<std::size_t> (slot)] = processor.getSlotPatternWithMutes (slot);
        // The planner gets the patterns with mutes applied, and returns the files to write along
        // with the places it could not send and why.
        auto [plan, notSent] = planTb03SendAll (snapshot, used);

        juce::StringArray lines;
        int muted = 0;
        for (const auto& write : plan)
        {
            lines.add (slotLabel (write.slot) + " to " + tb03LocationOfIndex (write.index));
            // Looks at the pattern without its mutes applied, since in the planned version those
            // steps are already silent. Only slots whose mutes silence something audible are
            // counted.
            if (domain::audibleMutedSteps (processor.getSlotPattern (write.slot), processor.getMuteMask (write.slot)) != 0)
                ++muted;
        }

        // An empty plan has two meanings, told apart by notSent: everything already matches, or
        // nothing could be converted.
        if (plan.empty())
        {
            showMessage (&anchor, "Nothing to send",
                         notSent.isEmpty() ? juce::String ("The TB-03's sections A and B already hold every used slot.")
                                           : "Nothing could be sent:\n" + notSent.joinIntoString ("\n"));
            return;
        }

        const auto count = static_cast<int> (plan.size());
        juce::StringArray shown;
        // With 20 writes the question names the first 16 and adds ", and 4 more"; the count before
        // them is still 20.
        for (int i = 0; i < lines.size() && i < shownWrites; ++i)
            shown.add (lines[i]);

        juce::String message;
        message << "Write " << count << " pattern(s) into the TB-03's BACKUP folder, each to the same place in sections A and B:\n\n"
                << shown.joinIntoString (", ");
        if (lines.size() > shownWrites)
            message << ", and " << (lines.size() - shownWrites) << " more";
        message << "\n\nOnly those files change; section C, the other patterns and the tracks stay as they are. First a copy of the whole folder is "
                   "saved in Documents/Vantorel/TB-03 backups. Slots never loaded or edited here are not sent.";
        if (muted > 0)
            message << "\n\n"
                    << muted << " of them have muted steps: those are written as rests, as you hear them.";
        if (! notSent.isEmpty())
            message << "\n\nNot sent: " << notSent.joinIntoString ("; ");

        // Plan and snapshot travel together, because the plan's indexes are turned into file paths
        // through the snapshot's folder.
        PanelDialog::show (&anchor, "Send all to the TB-03?", message, buttonsWithCancel ("Write " + juce::String (count)),
                           [safe = juce::WeakReference<PatternFileActions> (this), plan = std::move (plan), snapshot = std::move (snapshot)] (int button)
                           {
                               if (safe != nullptr)
                                   safe->onTb03SendAllConfirmed (button, plan, snapshot);
                           });
    }

    // One backup covers the whole batch and has to succeed before the first file is replaced.
    void PatternFileActions::onTb03SendAllConfirmed (int button, const std::vector<Tb03Write>& plan, const Tb03Folder& snapshot)
    {
        if (button != 0)
            return;

        const auto backup = backupTb03Folder (snapshot.folder, tb03BackupsFolder(), currentTime());
        if (! backup.ok)
        {
            showBackupFailure (backup);
            return;
        }

        int written = 0;
        juce::StringArray failed;
        // Carries on after a failed file, so the message can name each place that did not work and
        // not just the first.
        for (const auto& write : plan)
        {
            if (writeTb03File (patternFileIn (snapshot, write.index), write.text))
                ++written;
            else
                failed.add (tb03LocationOfIndex (write.index));
        }

        // One failure is enough to withhold the eject offer: the folder now mixes old and new
        // patterns, and the message points to the backup for restoring it.
        if (! failed.isEmpty())
        {
            showMessage (&anchor, "Not all written",
                         juce::String (written) + " written and read back identical; these did not work: " + failed.joinIntoString (", ") + ". Do NOT press [TAP]. The folder as it was is in " + backup.folder.getFullPathName() + ": copy its files back onto the TB-03 drive's BACKUP folder.");
            return;
        }

        // Here each planned file was written and read back, so the number shown equals the size of
        // the plan.
        offerTb03Eject (snapshot.folder, juce::String (written) + " pattern(s) written into the TB-03's BACKUP folder and read back identical. The folder as it was is in " + backup.folder.getFullPathName() + ".");
    }
}
