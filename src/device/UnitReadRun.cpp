// The 64-slot read run, its backup folder, slot names and backup folder paths.
#include "device/UnitReadRun.h"

#include "domain/PatternDump.h"
#include "domain/PatternText.h"
#include "platform/UserFolders.h"

namespace qarn::device
{
    namespace
    {
        // Slots are numbered group by group, slot = group * 16 + pattern, so slot 37 is group 2,
        // pattern 5 and is shown to the user as "group 3, pattern 6".
        constexpr int patternsPerGroup = 16;
        constexpr int failuresToStop = 3;
        // The longest slot name, "group 4, pattern 16", has 19 characters, so padding to 20 leaves
        // at least one space before the note.
        constexpr int summaryNameWidth = 20;
        // Both offsets count from the start of the whole message, with its F0 at 0.
        constexpr std::size_t groupByteAt = 8;
        constexpr std::size_t patternByteAt = 9;

        juce::String hexText (int byte)
        {
            return domain::hexByte (static_cast<std::uint8_t> (byte & 0xff));
        }

        /** A warning for each address byte that does not name the slot asked for; a reply too
            short to hold the byte gets none for it. */
        juce::String addressWarnings (const std::vector<std::uint8_t>& message, int group, int pattern)
        {
            juce::String warnings;
            // Each address byte is tested on its own, so one reply can earn two warnings. A reply
            // of 9 bytes still has its group byte checked but has no pattern byte to check.
            const struct
            {
                std::size_t at;
                int expected;
            } checks[] = { { groupByteAt, group }, { patternByteAt, pattern } };

            for (const auto& check : checks)
                if (message.size() > check.at && message[check.at] != check.expected)
                    warnings << " WARNING: byte " << static_cast<int> (check.at) << " is " << hexText (message[check.at])
                             << ", expected " << hexText (check.expected) << ".";

            return warnings;
        }

        /** Note steps among the playing ones: entries whose tie and rest bytes are both 0. */
        int noteCount (const domain::Pattern& pattern)
        {
            int notes = 0;
            for (int k = 0; k < domain::playingLength (pattern); ++k)
            {
                const auto& entry = pattern.entries[static_cast<std::size_t> (k)];
                if (entry.tie == 0 && entry.rest == 0)
                    ++notes;
            }
            return notes;
        }

        // Gives the summary text for a reply that arrived. Decoding decides only the wording: a
        // reply that does not decode is still described and kept. The address warnings read the
        // raw bytes, so they are added in both cases.
        juce::String replyNote (const std::vector<std::uint8_t>& message, int group, int pattern)
        {
            const auto decoded = domain::decodePatternDump (message.data(), message.size());
            juce::String note;
            note << static_cast<int> (message.size());

            if (decoded.value)
            {
                const auto& address = decoded.value->carried.addressBytes;
                note << " bytes, address " << domain::hexBytes (address.data(), address.size()) << ", "
                     << decoded.value->pattern.stepCount << " steps, " << noteCount (decoded.value->pattern) << " notes"
                     << (decoded.value->pattern.triplet ? ", triplet" : "") << ".";
            }
            else
            {
                note << " bytes, kept as received but did not decode: " << juce::String (decoded.error);
            }

            return note + addressWarnings (message, group, pattern);
        }

        juce::String timeText (juce::int64 ms)
        {
            // The four flags ask for the date, the time, seconds and the 24-hour clock; juce::Time
            // formats in local time.
            return juce::Time (ms).toString (true, true, true, true);
        }

        // Slot 0 gives group1_pattern01.syx and slot 63 gives group4_pattern16.syx. The two-digit
        // pattern number makes the names sort in slot order.
        juce::String slotFileName (int slot)
        {
            return "group" + juce::String (slot / patternsPerGroup + 1) + "_pattern" + juce::String (slot % patternsPerGroup + 1).paddedLeft ('0', 2) + ".syx";
        }

        /** Writes the bytes into a file of that name that does not exist yet; an existing file
            or folder of that name is left as it is and counts as a failure. */
        bool writeNewFile (const juce::File& file, const void* data, std::size_t size)
        {
            // This test has to come first, because replaceWithData would overwrite an existing
            // file.
            if (file.exists())
                return false;
            // replaceWithData deletes the target for no bytes instead of writing an empty file.
            if (size == 0)
                return file.create().wasOk();
            return file.replaceWithData (data, size);
        }

        juce::Result couldNotWrite (const juce::File& file)
        {
            return juce::Result::fail ("Could not write " + file.getFullPathName());
        }
    }

    // The wording lives here alone; slotText only converts it, so the two cannot drift apart.
    std::string slotTextStd (int group, int pattern)
    {
        return "group " + std::to_string (group + 1) + ", pattern " + std::to_string (pattern + 1);
    }

    juce::String slotText (int group, int pattern)
    {
        return juce::String (slotTextStd (group, pattern));
    }

    juce::File defaultBackupFolder()
    {
        // The empty file is passed on without a child name, so that newBackupFolderPath can
        // recognise it and give up.
        const auto vantorel = vantorelDocumentsFolder();
        return vantorel == juce::File() ? juce::File() : vantorel.getChildFile ("Backups");
    }

    juce::File newBackupFolderPath (const juce::String& prefix, const juce::String& parent, juce::Time when)
    {
        // base stays empty when the given text is a relative path, and the test below turns that
        // into an empty result. There is no fall back to the default folder in that case.
        juce::File base;
        if (parent.isEmpty())
            base = defaultBackupFolder();
        else if (juce::File::isAbsolutePath (parent))
            base = juce::File (parent);

        if (base == juce::File())
            return {};

        // Hyphens stand in for the colons of the time because Windows does not allow colons in
        // file names. The name is exact to the second, so a second backup within that second needs
        // a suffix.
        const auto name = prefix + when.formatted ("%Y-%m-%d_%H-%M-%S");
        auto candidate = base.getChildFile (name);
        // The name is found free here but not reserved. Should the folder appear before the backup
        // is written, writeNewFile still refuses to replace a file inside it.
        for (juce::int64 suffix = 2; candidate.exists(); ++suffix)
            candidate = base.getChildFile (name + "_" + juce::String (suffix));

        return candidate;
    }

    //==============================================================================
    UnitReadRun::UnitReadRun (juce::File backupFolder, juce::int64 startMs)
        : folder (std::move (backupFolder)),
          startedMs (startMs)
    {
    }

    // Asking does not move the run on: the same slot is returned until storeReply or recordFailure
    // is called for it.
    std::optional<UnitReadRun::Request> UnitReadRun::nextRequest() const
    {
        if (finished)
            return std::nullopt;
        return Request { next / patternsPerGroup, next % patternsPerGroup };
    }

    // A reply that does not decode, or that names another slot, counts as stored here like any
    // other; slotDump is where such replies are turned down.
    void UnitReadRun::storeReply (const std::vector<std::uint8_t>& message)
    {
        if (finished)
            return;

        // The index is in range because advance sets finished in the same call that takes next to
        // 64.
        auto& entry = entries[static_cast<std::size_t> (next)];
        entry.tried = true;
        entry.reply = message;
        // The note compares the reply with the slot at next, so it has to be made before advance.
        entry.note = replyNote (message, next / patternsPerGroup, next % patternsPerGroup);

        ++stored;
        // Only an unbroken row of failures stops the run: two failures, a reply and two more
        // failures let it go on.
        failuresInARow = 0;
        advance();
    }

    void UnitReadRun::recordFailure (const juce::String& reason)
    {
        if (finished)
            return;

        // reply stays empty, which is how writeBackupFolder and slotDump recognise a slot without
        // data.
        auto& entry = entries[static_cast<std::size_t> (next)];
        entry.tried = true;
        entry.note = "NOT BACKED UP: " + reason;

        // The failure is counted before the stop is decided, so the stopping slot is part of the
        // total. With slots 0 to 9 stored and 10 to 12 failing, the run ends with next at 12,
        // failed at 3 and 51 slots not tried.
        ++failed;
        ++failuresInARow;

        // The slot that stops the pass stays at next, so every later slot stays untried.
        if (failuresInARow >= failuresToStop)
        {
            finished = true;
            stoppedEarly = true;
            return;
        }

        advance();
    }

    void UnitReadRun::advance() noexcept
    {
        // After slot 63 next is 64, which is no valid index; finished keeps the other methods from
        // using it.
        ++next;
        if (next >= slotCount)
            finished = true;
    }

    std::optional<std::vector<std::uint8_t>> UnitReadRun::slotDump (int slot) const
    {
        if (slot < 0 || slot >= slotCount)
            return std::nullopt;

        const auto& reply = entries[static_cast<std::size_t> (slot)].reply;
        if (! reply)
            return std::nullopt;

        const auto decoded = domain::decodePatternDump (reply->data(), reply->size());
        // Slot 20 must carry the address bytes 1 and 4.
        const std::array<std::uint8_t, 2> address { static_cast<std::uint8_t> (slot / patternsPerGroup),
                                                    static_cast<std::uint8_t> (slot % patternsPerGroup) };
        if (! decoded.value || decoded.value->carried.addressBytes != address)
            return std::nullopt;

        return reply;
    }

    // The text of summary.txt, built from the counters and the notes already recorded; nothing is
    // decoded again.
    juce::StringArray UnitReadRun::summaryLines (juce::int64 finishedMs) const
    {
        juce::StringArray lines;
        lines.add ("Vantorel backup of a TD-3-MO");
        lines.add ("Started  " + timeText (startedMs));
        lines.add ("Finished " + timeText (finishedMs));
        // Anything but an early stop is worded as complete, so the summary is meant for a run that
        // has finished.
        lines.add (stoppedEarly ? "INCOMPLETE: the run stopped early (see below)." : "Complete run.");
        // Each tried slot raises exactly one of stored and failed, so the remainder is the number
        // of untried slots.
        lines.add (juce::String (stored) + " of " + juce::String (slotCount) + " patterns backed up, " + juce::String (failed) + " failed, " + juce::String (slotCount - failed - stored) + " not tried.");
        lines.add ("Every reply is stored exactly as the unit sent it. all.syx holds them in slot order.");
        lines.add ({});

        for (int slot = 0; slot < slotCount; ++slot)
        {
            const auto& entry = entries[static_cast<std::size_t> (slot)];
            lines.add (slotText (slot / patternsPerGroup, slot % patternsPerGroup).paddedRight (' ', summaryNameWidth) + (entry.tried ? entry.note : juce::String ("not tried")));
        }

        return lines;
    }

    // The slot files are written first, then all.syx, and the summary last, so a summary written
    // by this call means that each dump file before it was written too.
    juce::Result UnitReadRun::writeBackupFolder (juce::int64 finishedMs) const
    {
        // An empty file would put every name below the root folder.
        if (folder == juce::File())
            return juce::Result::fail ("Could not create the backup folder: no folder was chosen.");

        // createDirectory also succeeds when the folder is already there; the protection of
        // earlier backups lies in the checks on each file.
        if (folder.createDirectory().failed())
            return juce::Result::fail ("Could not create the backup folder " + folder.getFullPathName());

        std::vector<std::uint8_t> allReplies;
        for (int slot = 0; slot < slotCount; ++slot)
        {
            // A slot without a reply gets no file and leaves no gap in all.syx, so a dump's
            // position in all.syx does not give its slot number.
            const auto& reply = entries[static_cast<std::size_t> (slot)].reply;
            if (! reply)
                continue;

            allReplies.insert (allReplies.end(), reply->begin(), reply->end());
            const auto file = folder.getChildFile (slotFileName (slot));
            if (! writeNewFile (file, reply->data(), reply->size()))
                return couldNotWrite (file);
        }

        // With no reply at all there is no all.syx, but the summary is still written and records
        // the failures.
        if (! allReplies.empty())
        {
            const auto file = folder.getChildFile ("all.syx");
            if (! writeNewFile (file, allReplies.data(), allReplies.size()))
                return couldNotWrite (file);
        }

        const auto summary = folder.getChildFile ("summary.txt");
        // The two false flags ask for plain UTF-8 without a byte order mark, and the last argument
        // keeps line ends as "\n" on each platform.
        if (summary.exists() || ! summary.replaceWithText (summaryLines (finishedMs).joinIntoString ("\n") + "\n", false, false, "\n"))
            return couldNotWrite (summary);

        return juce::Result::ok();
    }
}
