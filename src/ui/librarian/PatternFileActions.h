// The librarian's pattern file actions: saving the current slot or the whole memory, opening
// pattern files into the current slot, MIDI import and export, the TB-03's BACKUP folder and the
// placing of recorded patterns. The pattern editor panel owns them and the unit strip's hooks run
// them. Message thread.
#pragma once

#include "domain/Pattern.h"
#include "librarian/Tb03Folder.h"
#include "librarian/formats/MidiExport.h"
#include "librarian/formats/MidiImport.h"
#include "librarian/formats/SysexFile.h"
#include "librarian/formats/VntrFile.h"
#include "platform/DriveEjector.h"
#include "platform/Tb03DriveLocator.h"
#include "platform/UserFolders.h"
#include "ui/kit/Seams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    class UnitStrip;

    /** The file actions of the pattern editor: they read and change the slots only through the
        processor's operations, show their dialogs over the anchor, the panel that owns them, and
        their menus next to the unit strip.

        Every chooser, menu and question answers later, through a weak reference to these
        actions: an answer that comes after they are gone (with the panel that owns them) does
        nothing. Saving never changes a pattern; opening puts one pattern into the current slot
        as one undo step "Open " + the file's name. Reports and refusals are in-window messages
        with "OK". Threads: message thread only; every processor call takes the main lock
        inside. */
    class PatternFileActions
    {
        VantorelAudioProcessor& processor;
        juce::Component& anchor;
        juce::Component& menuTarget;

    public:
        /** The actions of the processor's slots, with their dialogs over the anchor and their
            menus next to menuTarget (the unit strip whose keys start them); both outlive them. */
        PatternFileActions (VantorelAudioProcessor& processor, juce::Component& anchor, juce::Component& menuTarget);

        /** Fills the strip's thirteen file hooks with these actions; a hook run once they are
            gone does nothing. */
        void connectTo (UnitStrip& strip);

        /** The one-button report: a PanelDialog over the anchor with "OK" and no callback. */
        static void showMessage (juce::Component* anchor, const juce::String& title, const juce::String& text);

        //==============================================================================
        // Saving.

        /** The current slot as one 123-byte pattern dump, muted steps as rests. */
        void saveSyxFile();
        /** The current slot as a SynthTribe sequence file, muted steps as rests, with the header
            of the file the slot was opened from or the default one. */
        void saveSeqFile();
        /** The current slot as a one-entry container: the pattern without its mutes, with its
            scale, octave bands and mute mask. */
        void saveVntrFile();
        /** All 64 slots, filled or not, as one container named after the local time. */
        void saveMemoryFile();

        /** One slot as a container entry; its dump is empty when the slot cannot be encoded. */
        VntrPatternEntry makeVntrEntry (int slot) const;

        /** Offers a save chooser at lastFolder with the stem and extension and writes the bytes to
            the chosen file through a temporary file. slot is the memory slot the bytes were made
            from, whose source becomes "file" when its pattern did not change while the chooser
            was up; -1 when the bytes are not one slot's pattern file. A non-empty report is shown
            after a successful write. */
        void saveWithChooser (std::vector<std::uint8_t> bytes, const juce::String& stem, const juce::String& extension,
                              const juce::String& report, int slot);

        /** The save chooser's answer: the extension put right (asking before an existing file of
            the new name is replaced), then the write and its report. kept is the slot's pattern
            when the chooser was made. An empty path does nothing. */
        void onSaveFileChosen (const juce::File& chosen, const std::vector<std::uint8_t>& bytes, const juce::String& extension,
                               const juce::String& report, int slot, const std::optional<qarn::domain::Pattern>& kept);

        //==============================================================================
        // Opening.

        /** The open chooser at lastFolder; its answer goes to openPatternFile. */
        void showOpenPatternChooser();

        /** Opens a chosen pattern file into the current slot; the extension (in any case) picks
            the reader: .vntr, .prm, .seq, and System Exclusive for every other one. A file with
            several patterns offers them in a menu. An empty path does nothing. */
        void openPatternFile (const juce::File& file);
        /** A container: its one entry, or a menu of its entries. */
        void openMultiPatternFile (const juce::File& file, const std::vector<std::uint8_t>& bytes);
        /** One container entry into the current slot, with its scale, octave bands and mutes.
            fileNotes are the reader's notes on the whole file, shown after the open. */
        void openVntrEntry (const VntrPatternEntry& entry, const juce::File& file, const std::vector<std::string>& fileNotes = {});
        /** One decoded dump into the current slot; notes are the reader's notes on the rest of
            the file, shown after the open. */
        void openSysexPattern (const SysexPatternEntry& entry, const juce::File& file, const std::vector<std::string>& notes);
        /** A TB-03 pattern text into the current slot. name labels the undo step and the messages;
            empty, the file's name does. */
        void openPrmText (const juce::File& file, const std::string& text, const juce::String& name);

        //==============================================================================
        // MIDI files. Importing puts one pattern per segment of the file into the current slot
        // and the slots after it, each as one undo step "Import " + the file's name; exporting
        // writes the slots with their muted steps as rests and changes no slot.

        /** The import chooser at lastFolder; its answer goes to importMidiFile. */
        void showImportMidiChooser();

        /** Reads a chosen MIDI file (at most 16 MB) and places its one segment at once, or asks
            about several. An empty path does nothing. */
        void importMidiFile (const juce::File& file);

        /** What the question about a file of several patterns keeps until it is answered. */
        struct MidiImportQuestion
        {
            std::vector<MidiSegment> segments;
            int ticksPerQuarter = 96;
            int firstSlot = 0;
            int fitting = 0;   // segments that fit from firstSlot to the last slot
            juce::String fileName;
            std::vector<std::string> fileNotes;   // what the reader left out of every segment
        };

        /** 0 places the fitting segments, 1 the first only, anything else nothing. */
        void onMidiImportChoice (int button, const MidiImportQuestion& question);

        /** The segments into the slots from first on (the loop stops after the last slot), then
            one report of every change, each with its slot in front when two or more segments
            were given, and the file's notes after them. Nothing is shown without changes. */
        void placeImportedPatterns (const std::vector<MidiSegment>& segments, int ticksPerQuarter, int first, const juce::String& fileName,
                                    const std::vector<std::string>& fileNotes = {});

        /** The current slot as "Vantorel " + its label + ".mid" through the save chooser. */
        void exportMidiFile();

        /** Every filled slot, taken now, to a folder the chooser gives: one file each and one with
            all of them. */
        void exportMidiFiles();

        /** Writes the entries into the folder (asking once before existing files are replaced)
            and reports. A path that is not an existing folder does nothing. */
        void exportAllMidi (const juce::File& folder, const std::vector<MidiExportEntry>& entries);

        /** The "tempo" parameter's value in beats per minute, read now; 120 without one. */
        double exportTempo() const;

        //==============================================================================
        // The TB-03's BACKUP folder. Every transfer gets its folder through withTb03Folder,
        // reads one snapshot of it, asks, and only then writes: first a copy of the whole folder
        // into "TB-03 backups", then each file with a read-back, then the offer to eject.

        /** The BACKUP folder of the TB-03 drive the locator finds now, or an empty File. */
        juce::File findTb03Drive() const;

        /** Calls then with the drive's BACKUP folder at once when it is there; otherwise after the
            connect dialog's "Continue" or a chosen folder. Never calls then on "Cancel". */
        void withTb03Folder (std::function<void (juce::File)> then);

        /** The connect dialog's status line: true with "TB-03 drive: LOADED (<folder>)" when the
            drive is there. */
        bool tb03DriveStatusText (juce::String& line) const;

        /** The folder chooser; a picked drive root without TB03_PTN1_01.PRM but with a BACKUP
            folder gives that folder. */
        void chooseTb03Folder (std::function<void (juce::File)> then);
        void onTb03FolderChosen (const juce::File& picked, const std::function<void (juce::File)>& then);

        /** After a write that worked: "Saved" for a folder that is not the drive's, else the offer
            to eject the drive. */
        void offerTb03Eject (const juce::File& folder, const juce::String& report);
        void onTb03EjectChoice (int button, const juce::File& folder);

        /** Ejects the drive whose BACKUP folder this is, off the message thread; the verdict comes
            back as a dialog, and never once these actions are gone. */
        void ejectTb03Drive (const juce::File& folder);

        /** One pattern of the folder into the current slot, through a menu of all 96. */
        void openFromTb03();
        void chooseTb03PatternToOpen (const juce::File& folder);
        void openChosenTb03Pattern (int item, const Tb03Folder& snapshot);

        /** The current slot, muted steps as rests, into one chosen pattern file of the folder. */
        void saveToTb03();
        void chooseTb03Target (const juce::File& folder, const std::string& text, int slot, const juce::String& note);
        void confirmTb03Replace (int item, const Tb03Folder& snapshot, const std::string& text, int slot, const juce::String& note);
        void writeTb03Pattern (const Tb03Folder& snapshot, int index, const std::string& text, int slot, const juce::String& note);

        /** The current slot as a .PRM file anywhere, through the save chooser. */
        void savePrmFile();

        /** Sections A and B of the folder into the slots that differ, each one undo step. */
        void readAllFromTb03();
        void confirmTb03ReadAll (const juce::File& folder);
        void onTb03ReadAllConfirmed (int button, const std::vector<Tb03Read>& plan);

        /** Every used slot that differs from its place in the folder into that place. */
        void sendAllToTb03();
        void confirmTb03SendAll (const juce::File& folder);
        void onTb03SendAllConfirmed (int button, const std::vector<Tb03Write>& plan, const Tb03Folder& snapshot);

        /** The last TB-03 folder found or chosen: where the folder chooser starts. */
        juce::File lastTb03Folder;

        /** Where the drive is looked for: the machine's label folder and mount table at first. */
        platform::Tb03DriveLocator::Sources tb03Sources = platform::Tb03DriveLocator::machineSources();

        /** Ejects the drive; the machine's udisksctl at first. */
        std::unique_ptr<platform::DriveEjector> tb03Ejector = makeMachineEjector();
        /** How the eject's verdict reaches the message thread. */
        platform::DriveEjector::Post tb03EjectPost = platform::DriveEjector::postToMessageThread;

        //==============================================================================
        // Recorded patterns. Each question, menu and chooser keeps its own copy of the patterns;
        // they are dropped only by "Discard" (a dismissed menu or a cancelled chooser asks again).

        /** After a recording of passes stopped: says that nothing was recorded, or asks whether to
            write the patterns into slots, save them as files or discard them. */
        void showRecordingResult (std::vector<qarn::domain::Pattern> patterns);
        /** The menu of the first slot to write them from. */
        void chooseRecordingTarget (const std::vector<qarn::domain::Pattern>& patterns);
        /** One slot each from firstSlot on (below 0: the slot after the current one) up to the last
            slot, each with the current slot's scale and octave bands, no source and no dump bytes,
            as one undo step "Recorded" that gives the slot's whole state back. */
        void writeRecordingsToSlots (const std::vector<qarn::domain::Pattern>& patterns, int firstSlot);
        /** The folder chooser for saving them as sequence files. */
        void chooseRecordingsFolder (const std::vector<qarn::domain::Pattern>& patterns);
        /** Saves each as "Recorded <local time> NN.seq" in the folder, never replacing a file, and
            reports how many were written and every problem. Not an existing folder: nothing. */
        void saveRecordingsAsSeq (const std::vector<qarn::domain::Pattern>& patterns, const juce::File& folder);

        //==============================================================================
        /** Where every file chooser starts: "Vantorel" in the user's documents folder at first,
            then the folder of the last file chosen. */
        juce::File lastFolder = qarn::vantorelDocumentsFolder();

        /** The chooser on screen, until it answers. A new one takes its place and closes it, so
            its answer never comes. */
        std::unique_ptr<ShownChooser> activeChooser;

        /** The local time that names memory files. */
        std::function<juce::Time()> currentTime = []
        { return juce::Time::getCurrentTime(); };

    private:
        static std::unique_ptr<platform::DriveEjector> makeMachineEjector();
        /** The slot's .PRM text, muted steps as rests; or nothing, after the message titled so
            with lead and the converter's sentence. */
        std::optional<std::string> slotPrmText (int slot, const juce::String& title, const juce::String& lead);
        /** withTb03Folder, then the step with the folder while these actions exist. */
        void withTb03FolderThen (void (PatternFileActions::*step) (const juce::File&));
        /** "Nothing written" with the backup's failure sentence. */
        void showBackupFailure (const Tb03Backup& backup);
        void showTb03EjectVerdict (const platform::EjectVerdict& verdict);

        void writeMidiExport (const juce::File& folder, const std::vector<MidiExportEntry>& entries);

        /** Closes the active chooser and shows the request as the new one; onChosen gets the
            first chosen file, or an empty one when the chooser was cancelled. */
        void launchChooser (FileChooserRequest request, std::function<void (const juce::File&)> onChosen);
        /** The save chooser for bytes made from the slot's pattern, or "Not saved" with the
            writer's error when there are none. */
        void saveSlotFile (int slot, const qarn::domain::Pattern& pattern, std::optional<std::vector<std::uint8_t>> bytes, const std::string& error,
                           const juce::String& report, const juce::String& extension);
        void writeSavedFile (const juce::File& target, const std::vector<std::uint8_t>& bytes, const juce::String& report, int slot,
                             const std::optional<qarn::domain::Pattern>& kept);
        void openSeqFile (const juce::File& file, const std::vector<std::uint8_t>& bytes);
        void openSysexFile (const juce::File& file, const std::vector<std::uint8_t>& bytes);
        /** What the file menus are shown next to. */
        juce::Component& menuAnchor() noexcept { return menuTarget; }

        /** Closes the way back of a running eject's verdict; declared after the ejector, so it
            closes first. */
        platform::DriveEjector::Ticket tb03EjectTicket;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PatternFileActions)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternFileActions)
    };
}
