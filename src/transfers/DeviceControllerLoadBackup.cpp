// Loading a backup into the memory: a .vntr memory file or a file of System Exclusive pattern
// dumps, each pattern into the slot it names, after one question. Nothing is sent to the unit.
#include "librarian/formats/PatternFileRead.h"
#include "librarian/formats/SysexFile.h"
#include "librarian/formats/VntrFile.h"
#include "platform/ShortcutText.h"
#include "transfers/ControllerTexts.h"
#include "transfers/DeviceController.h"

#include <bitset>

namespace qarn::device
{
    namespace
    {
        const juce::String undoLine = " Each slot's Cmd+Z undoes it there. Nothing was sent to the unit.";

        /** The entries of a container that can be placed: a slot, a dump that reads as exactly one
            pattern, and no earlier entry placed in that slot. left counts the others. */
        std::vector<MemoryLoadEntry> placedEntries (const VntrFileContents& contents, int& left)
        {
            std::vector<MemoryLoadEntry> placed;
            std::bitset<64> taken;
            for (const auto& entry : contents.patterns)
            {
                const auto dump = readSysexFile (entry.dump);
                if (! entry.hasSlot || ! juce::isPositiveAndBelow (entry.slot, 64) || dump.patterns.size() != 1 || taken[static_cast<std::size_t> (entry.slot)])
                {
                    ++left;
                    continue;
                }
                taken.set (static_cast<std::size_t> (entry.slot));

                MemoryLoadEntry load;
                load.slot = entry.slot;
                load.pattern = dump.patterns.front().pattern;
                load.carried = dump.patterns.front().carried;
                if (entry.hasScale)
                    load.scale = domain::ScaleSpec { entry.root, entry.mask };
                load.scaleUnset = entry.unset;
                load.octaveBands = entry.octaves;
                load.muteMask = static_cast<std::uint32_t> (entry.muteMask.to_ulong());
                load.hasSlotState = true;
                placed.push_back (std::move (load));
            }
            return placed;
        }

        /** The dumps each put into the slot their address bytes name; a later dump for a slot
            already taken is passed over without a count, one without a valid address counts in
            invalid. */
        std::vector<MemoryLoadEntry> addressedDumps (const SysexFileContents& contents, int& invalid)
        {
            std::vector<MemoryLoadEntry> placed;
            std::bitset<64> taken;
            for (const auto& dump : contents.patterns)
            {
                const auto group = dump.carried.addressBytes[0];
                const auto number = dump.carried.addressBytes[1];
                if (group > 3 || number > 15)
                {
                    ++invalid;
                    continue;
                }
                const auto slot = group * 16 + number;
                if (taken[static_cast<std::size_t> (slot)])
                    continue;
                taken.set (static_cast<std::size_t> (slot));

                MemoryLoadEntry load;
                load.slot = slot;
                load.pattern = dump.pattern;
                load.carried = dump.carried;
                placed.push_back (std::move (load));
            }
            return placed;
        }
    }

    void DeviceController::loadBackup (const juce::String& path)
    {
        // The strip offers the chooser only while idle, but its answer comes later: a transfer or
        // a question may have begun meanwhile (a mapped "send", say).
        if (isBusy())
        {
            setStatus (busyUnitSentence, true);
            return;
        }

        // Only a full path names a file; anything else is a file that cannot be read.
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        const auto name = file.getFileName();
        auto read = readPatternFileBytes (file);
        if (read.status == PatternFileBytes::Status::tooLarge)
        {
            setStatus ("Nothing loaded: " + tooLargeSentence (name), true);
            return;
        }
        if (read.status != PatternFileBytes::Status::read)
        {
            setStatus ("Nothing loaded: could not read " + path + ".", true);
            return;
        }

        // The readers' notes are not shown: what cannot be placed is counted instead.
        std::vector<MemoryLoadEntry> entries;
        juce::String summary;
        if (file.hasFileExtension ("vntr"))
        {
            const auto contents = readVntrFile (read.bytes);
            if (! contents.error.empty())
            {
                setStatus ("Nothing loaded: " + name + " could not be read (" + juce::String::fromUTF8 (contents.error.c_str()) + ").", true);
                return;
            }

            int left = 0;
            entries = placedEntries (contents, left);
            if (entries.empty())
            {
                setStatus ("Nothing loaded: " + name + " holds no patterns saved from a memory slot.", true);
                return;
            }
            summary << "Loaded " << static_cast<int> (entries.size()) << " pattern(s) from " << path << " into the memory, with their scales.";
            if (left > 0)
                summary << " " << left << " could not be placed and were left out.";
        }
        else
        {
            int invalid = 0;
            entries = addressedDumps (readSysexFile (read.bytes), invalid);
            if (entries.empty())
            {
                setStatus ("Nothing loaded: " + name + " holds no pattern dumps addressed to a slot" + (invalid > 0 ? " (" + juce::String (invalid) + " without a valid slot)." : juce::String (".")),
                           true);
                return;
            }
            summary << "Loaded " << static_cast<int> (entries.size()) << " pattern(s) from " << path << " into the memory.";
            if (invalid > 0)
                summary << " " << invalid << " dump(s) had no valid slot and were left out.";
        }

        const auto source = juce::String (static_cast<int> (entries.size())) + " pattern(s) from\n" + path;
        // Only the undo sentence names a key; the path stays as the user's folders spell it.
        offerToMemory (std::move (entries), "Load backup", "Load backup?", source, summary + platformShortcutText (undoLine));
    }
}
