// The pattern file actions' construction and hooks, choosers, messages and saving: one slot as
// .syx, .seq or .vntr, and the whole memory as one .vntr, each through one save chooser.
#include "ui/librarian/PatternFileActions.h"

#include "domain/PatternDump.h"
#include "librarian/formats/FormatTexts.h"
#include "librarian/formats/SeqFile.h"
#include "processor/PluginProcessor.h"
#include "textio/StoredText.h"
#include "ui/kit/PanelDialog.h"
#include "ui/librarian/PatternFiles.h"
#include "ui/librarian/UnitStrip.h"

namespace qarn::ui
{
    namespace
    {

        /** The header texts as the processor keeps them, one code unit per character both ways,
            so that unpaired surrogates survive the round trip. */
        SeqHeader toSeqHeader (const VantorelAudioProcessor::SeqHeaderTexts& texts)
        {
            // Narrows each wchar_t to one char16_t without interpreting it, so a lone surrogate
            // such as 0xD800 passes through unchanged. A converter that validates Unicode could
            // replace or drop it.
            const auto units = [] (const std::wstring& text)
            {
                std::u16string out;
                for (const auto c : text)
                    out.push_back (static_cast<char16_t> (c));
                return out;
            };
            return { units (texts.first), units (texts.second) };
        }
    }

    // The components and the processor are held by reference, so all three have to outlive this
    // object. Messages and questions are shown over the first component.
    PatternFileActions::PatternFileActions (VantorelAudioProcessor& owner, juce::Component& over, juce::Component& besides)
        : processor (owner),
          anchor (over),
          menuTarget (besides)
    {
    }

    // Assigns the strip's hooks, replacing whatever they held. The strip itself is not stored, so
    // it may be destroyed before these actions.
    void PatternFileActions::connectTo (UnitStrip& strip)
    {
        // Every hook re-checks these actions: a fly-out answered after they are gone does nothing.
        const auto run = [this] (void (PatternFileActions::*action)())
        {
            // The outer lambda uses its plain this only while connectTo runs. The returned hook
            // carries a weak reference and a member pointer instead, so the strip can keep it for
            // any length of time.
            return [safe = juce::WeakReference<PatternFileActions> (this), action]
            {
                if (auto* actions = safe.get())
                    (actions->*action)();
            };
        };
        strip.onOpen = run (&PatternFileActions::showOpenPatternChooser);
        strip.onImportMidi = run (&PatternFileActions::showImportMidiChooser);
        strip.onSaveSyx = run (&PatternFileActions::saveSyxFile);
        strip.onSaveSeq = run (&PatternFileActions::saveSeqFile);
        strip.onSaveVntr = run (&PatternFileActions::saveVntrFile);
        strip.onSaveMemory = run (&PatternFileActions::saveMemoryFile);
        strip.onExportMidi = run (&PatternFileActions::exportMidiFile);
        strip.onExportAllMidi = run (&PatternFileActions::exportMidiFiles);
        strip.onSavePrm = run (&PatternFileActions::savePrmFile);
        strip.onSaveToTb03 = run (&PatternFileActions::saveToTb03);
        strip.onOpenFromTb03 = run (&PatternFileActions::openFromTb03);
        strip.onReadAllTb03 = run (&PatternFileActions::readAllFromTb03);
        strip.onSendAllTb03 = run (&PatternFileActions::sendAllToTb03);
    }

    // Passes no callback, since the single button leaves nothing to decide.
    void PatternFileActions::showMessage (juce::Component* anchor, const juce::String& title, const juce::String& text)
    {
        PanelDialog::show (anchor, title, text, { "OK" }, nullptr);
    }

    // Opens one chooser and hands its first file to onChosen. Cancelling arrives there as an empty
    // juce::File, so each onChosen has to cope with one. Because the weak reference is tested
    // first, callers in this class may capture a bare this.
    void PatternFileActions::launchChooser (FileChooserRequest request, std::function<void (const juce::File&)> onChosen)
    {
        // The earlier chooser goes first, with its answer: only one is ever on screen.
        activeChooser.reset();
        activeChooser = openFileChooser (request, [safe = juce::WeakReference<PatternFileActions> (this), onChosen = std::move (onChosen)] (const juce::Array<juce::File>& files)
                                         {
                                             if (safe == nullptr)
                                                 return;
                                             // Has to come before onChosen: an answer that opens
                                             // another chooser would store it in activeChooser,
                                             // and a reset afterwards would destroy that new one.
                                             safe->activeChooser.reset();
                                             onChosen (files.isEmpty() ? juce::File() : files.getReference (0)); });
    }

    // Gathers what a .vntr keeps for one slot. A pattern that cannot be encoded is not reported
    // here: the entry comes back with an empty dump, which both callers test before writing
    // anything.
    VntrPatternEntry PatternFileActions::makeVntrEntry (int slot) const
    {
        VntrPatternEntry entry;
        const auto pattern = processor.getSlotPattern (slot);
        // Bytes the slot already carries win; only a slot without them gets bytes derived from the
        // pattern's location.
        const auto carried = processor.getSlotCarriedBytes (slot).value_or (carriedBytesFromLocation (pattern));
        if (auto encoded = domain::encodePatternDump (pattern, carried); encoded.bytes)
            entry.dump = std::move (*encoded.bytes);

        entry.slot = slot;
        entry.hasSlot = true;
        // Without a scale, hasScale is not set here and root and mask are left as the entry was
        // constructed.
        if (const auto scale = processor.getSlotScale (slot))
        {
            entry.root = scale->root;
            entry.mask = scale->mask;
            entry.hasScale = true;
        }
        entry.unset = processor.isSlotScaleUnset (slot);
        entry.octaves = processor.getOctaveBands (slot);
        // Keeps the low sixteen bits, one for each place in the bitset: 0x10005 is stored as
        // 0x0005.
        entry.muteMask = std::bitset<16> (processor.getMuteMask (slot) & 0xffffu);
        return entry;
    }

    // The bytes are final before the chooser opens, so edits made while it is on screen do not
    // reach the file. A slot of -1 means the file belongs to no single slot, and then no slot's
    // source is marked after the write.
    void PatternFileActions::saveWithChooser (std::vector<std::uint8_t> bytes, const juce::String& stem, const juce::String& extension,
                                              const juce::String& report, int slot)
    {
        if (! lastFolder.isDirectory())
            lastFolder.createDirectory();   // a failure shows in the chooser, which still opens

        FileChooserRequest request { "Save the pattern as ." + extension, lastFolder.getChildFile (stem + "." + extension), "*." + extension,
                                     juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting };

        // Remembers the slot's pattern as it is now, so that writeSavedFile can tell whether it
        // was edited while the chooser or the replace question was open.
        std::optional<domain::Pattern> kept;
        if (slot >= 0)
            kept = processor.getSlotPattern (slot);

        launchChooser (std::move (request),
                       [this, bytes = std::move (bytes), extension, report, slot, kept] (const juce::File& chosen)
                       { onSaveFileChosen (chosen, bytes, extension, report, slot, kept); });
    }

    // Settles the final file name, and asks again where changing the extension leads to a file the
    // chooser did not ask about.
    void PatternFileActions::onSaveFileChosen (const juce::File& chosen, const std::vector<std::uint8_t>& bytes, const juce::String& extension,
                                               const juce::String& report, int slot, const std::optional<domain::Pattern>& kept)
    {
        if (chosen.getFullPathName().isEmpty())
            return;

        // Remembered before the write, so the next chooser starts here even if the replacement is
        // declined or the write fails.
        lastFolder = chosen.getParentDirectory();
        if (chosen.hasFileExtension (extension))
        {
            // The chooser itself asked before a file of the typed name was replaced.
            writeSavedFile (chosen, bytes, report, slot, kept);
            return;
        }

        // The last extension is replaced, not added to: with "syx", a typed "bass.v2" becomes
        // "bass.syx". JUCE compares extensions without regard to case, so "bass.SYX" has already
        // been written above under its typed name.
        const auto target = chosen.withFileExtension (extension);
        if (! target.exists())
        {
            writeSavedFile (target, bytes, report, slot, kept);
            return;
        }

        // The chooser's own overwrite warning was about the typed name. Without this question,
        // typing "bass" could silently replace an existing "bass.syx".
        PanelDialog::show (&anchor, "Replace " + target.getFileName() + "?",
                           target.getFileName() + " already exists in " + target.getParentDirectory().getFullPathName() + ". Saving replaces what it holds.",
                           buttonsWithCancel ("Replace"),
                           [safe = juce::WeakReference<PatternFileActions> (this), target, bytes, report, slot, kept] (int button)
                           {
                               // Button 0 is Replace; any other answer leaves the file alone. The
                               // bytes and names were captured by value, as the chooser's callback
                               // is over by the time this runs.
                               if (safe != nullptr && button == 0)
                                   safe->writeSavedFile (target, bytes, report, slot, kept);
                           });
    }

    // The last step of each save through the chooser. A failed write shows a message and leaves
    // the slot's source as it was.
    void PatternFileActions::writeSavedFile (const juce::File& target, const std::vector<std::uint8_t>& bytes, const juce::String& report, int slot,
                                             const std::optional<domain::Pattern>& kept)
    {
        if (! replaceFileWith (target, bytes.data(), bytes.size()))
        {
            showMessage (&anchor, "Not saved", "Could not write " + target.getFullPathName() + ". Check the folder exists and can be written to.");
            return;
        }

        // The slot counts as coming from a file only if it still equals the pattern remembered
        // when the chooser opened. Marking it after a later edit would present unsaved changes as
        // saved.
        if (slot >= 0 && kept && processor.getSlotPattern (slot) == *kept)
            processor.markSlotSource (slot, SlotOrigin::file);
        // An empty report means a successful save ends without a message.
        if (report.isNotEmpty())
            showMessage (&anchor, "Saved", "Saved to " + target.getFullPathName() + ".\n\n" + report);
    }

    // Shared end of the .syx and .seq saves: a missing byte vector becomes an error message, and
    // anything else goes on to the chooser. The pattern is used only for the suggested file name.
    void PatternFileActions::saveSlotFile (int slot, const domain::Pattern& pattern, std::optional<std::vector<std::uint8_t>> bytes,
                                           const std::string& error, const juce::String& report, const juce::String& extension)
    {
        if (! bytes)
        {
            showMessage (&anchor, "Not saved", "The pattern could not be saved: " + fromReader (error));
            return;
        }
        saveWithChooser (std::move (*bytes), patternFileStem (pattern), extension, mutedStepsNote (processor, report), slot);
    }

    // Encodes the pattern with its mutes applied, because the encoder is given no separate mute
    // mask, unlike the .vntr entry.
    void PatternFileActions::saveSyxFile()
    {
        const auto slot = processor.getCurrentSlot();
        const auto pattern = processor.getSlotPatternWithMutes (slot);
        const auto carried = processor.getSlotCarriedBytes (slot);

        auto encoded = domain::encodePatternDump (pattern, carried.value_or (carriedBytesFromLocation (pattern)));
        const juce::String report = carried ? juce::String()
                                            : juce::String ("This pattern was not opened from a file or read from the unit, so bytes 10-11 and 112-113 "
                                                            "were written as 00 00 (what most slots on the unit hold).");
        saveSlotFile (slot, pattern, std::move (encoded.bytes), encoded.error, report, "syx");
    }

    void PatternFileActions::saveSeqFile()
    {
        const auto slot = processor.getCurrentSlot();
        const auto pattern = processor.getSlotPatternWithMutes (slot);

        // Builds the fallback in full first, then lets the slot's own carried bytes replace it as
        // a whole. The fixed head bytes therefore apply only to a slot that carries none.
        auto carried = carriedBytesFromLocation (pattern);
        carried.headBytes = { 0x00, 0x01 };   // what the SynthTribe files seen so far hold at dump bytes 10-11
        carried = processor.getSlotCarriedBytes (slot).value_or (carried);

        // Header texts stored for the slot are written back; otherwise the default header is used
        // and the report says so.
        const auto texts = processor.getSeqHeaderTexts (slot);
        auto written = writeSeqFile (pattern, carried, texts ? toSeqHeader (*texts) : defaultSeqHeader());
        const juce::String report = texts ? juce::String()
                                          : juce::String ("Saved with device \"TD-3-MO\" and version \"2.0.1\", as in the SynthTribe .seq seen so far. "
                                                          "Whether SynthTribe checks the version is not yet known.");
        saveSlotFile (slot, pattern, std::move (written.bytes), written.error, report, "seq");
    }

    // Passes an empty report, so a successful save shows no message.
    void PatternFileActions::saveVntrFile()
    {
        const auto slot = processor.getCurrentSlot();
        const auto entry = makeVntrEntry (slot);
        if (entry.dump.empty())
        {
            showMessage (&anchor, "Not saved", "The pattern could not be encoded, so nothing was saved.");
            return;
        }

        // The dump holds the pattern without its mutes; the entry's mask keeps them muted.
        saveWithChooser (writeVntrFile ({ entry }), patternFileStem (processor.getEditedPattern()), "vntr", {}, slot);
    }

    // Collects the entries in slot order and gives up at the first one that cannot be encoded,
    // before a chooser opens. A memory file is therefore never offered with a slot left out.
    void PatternFileActions::saveMemoryFile()
    {
        std::vector<VntrPatternEntry> entries;
        for (int slot = 0; slot < slotCount; ++slot)
        {
            auto entry = makeVntrEntry (slot);
            if (entry.dump.empty())
            {
                showMessage (&anchor, "Not saved", "Slot " + juce::String (slot + 1) + "'s pattern could not be encoded, so nothing was saved.");
                return;
            }
            entries.push_back (std::move (entry));
        }

        // The time is written without a colon, for instance "2024-05-01 1730", since Windows does
        // not allow one in a file name.
        const auto stem = "Vantorel memory " + currentTime().formatted ("%Y-%m-%d %H%M");
        // The -1 keeps writeSavedFile from marking any slot as saved to its own file.
        saveWithChooser (writeVntrFile (entries), stem, "vntr", {}, -1);
    }

    void PatternFileActions::showOpenPatternChooser()
    {
        // A cancelled chooser calls openPatternFile too, with an empty file.
        launchChooser (makeOpenPatternChooser (lastFolder), [this] (const juce::File& file)
                       { openPatternFile (file); });
    }
}
