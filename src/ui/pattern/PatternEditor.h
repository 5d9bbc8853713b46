// The pattern editor panel: the slot commands that reset one part of the current slot, unlock or
// unmute it, count its locks and mutes, reset the whole pattern, and unlock and unmute all 64
// slots; and the librarian's pattern file actions, which save the current slot or the whole
// memory and open pattern files into the current slot. Message thread.
#pragma once

#include "librarian/formats/SysexFile.h"
#include "librarian/formats/VntrFile.h"
#include "platform/UserFolders.h"
#include "ui/shell/Seams.h"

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
    /** The steps 0-15 of the current slot counted per lock plane, whole-step locks and mutes. Field
        k counts exactly what PatternEditor::unlockInSlot (k) unlocks or unmutes, for k 0 to 6. */
    struct LockCounts
    {
        int notes = 0;
        int octaves = 0;
        int accents = 0;
        int slides = 0;
        int ties = 0;
        int wholeSteps = 0;   // steps set in all five planes
        int muted = 0;

        bool operator== (const LockCounts&) const noexcept = default;
    };

    /** Reads and changes the slots only through the processor's operations. Every command that
        changes the current slot is one undo step in its history; one that would change nothing
        records nothing. */
    class PatternEditor : public juce::Component
    {
    public:
        explicit PatternEditor (VantorelAudioProcessor& processor);
        ~PatternEditor() override;

        LockCounts countLocksAndMutes() const;

        /** 0 notes, 1 octaves, 2 accents, 3 slides, 4 ties: that lock plane cleared; 5 every step
            locked in all five planes unlocked in all five; 6 every step unmuted; 7 all five planes
            and the mutes cleared. The pattern and the octave bands stay. Other parts: nothing. */
        void unlockInSlot (int part);

        /** 0 every step a rest (locked steps too; their locks stay); 1, 2, 3 the accents, slides or
            ties off except on steps whose lane lock is set; 4 every step unmuted; 5 every step in
            the home octave row; 6 every lock cleared; 7 16 steps, straight. Other parts: nothing. */
        void resetInSlot (int part);

        /** One undo step "Reset": every step a rest, 16 steps, straight, octave bands unset, locks
            and mutes cleared; then the slot's scale no longer counts as unset. */
        void resetPattern();

        /** Asks over this panel, and unlocks all 64 slots on "Unlock all 64". */
        void confirmUnlockAllSlots();

        /** Clears every lock and mute of all 64 slots: the other slots without an undo step (their
            octave bands stay), the current one as one undo step. */
        void unlockAllSlots();

        //==============================================================================
        // Pattern files. Every chooser, menu and question answers later, through a safe pointer
        // to this panel: an answer that comes after the panel is gone does nothing. Saving never
        // changes a pattern; opening puts one pattern into the current slot as one undo step
        // "Open " + the file's name. Reports and refusals are in-window messages with "OK".

        /** The one-button report: a PanelDialog over the anchor with "OK" and no callback. */
        static void showMessage (juce::Component* anchor, const juce::String& title, const juce::String& text);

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

        /** Where every file chooser starts: "Vantorel" in the user's documents folder at first,
            then the folder of the last file chosen. */
        juce::File lastFolder = qarn::vantorelDocumentsFolder();

        /** The chooser shown last. A new one takes its place, and the answer of the one it
            replaced is dropped. */
        struct ActiveChooser
        {
            FileChooserRequest request;
            std::uint64_t serial = 0;
        };
        std::unique_ptr<ActiveChooser> activeChooser;

        /** The local time that names memory files. */
        std::function<juce::Time()> currentTime = []
        { return juce::Time::getCurrentTime(); };

    private:
        void resetLane (int part);
        void resetToHomeRow();

        /** Makes the request the active chooser and shows it; onChosen gets the first chosen
            file, or an empty one when the chooser was cancelled. */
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
        juce::Component& menuAnchor() noexcept { return *this; }

        VantorelAudioProcessor& processor;
        std::uint64_t choosersMade = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternEditor)
    };
}
