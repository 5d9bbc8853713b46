// Reading, backing up and writing the TB-03's BACKUP folder.
#include "librarian/Tb03Folder.h"

#include "librarian/formats/FormatTexts.h"
#include "librarian/formats/PatternFileRead.h"
#include "platform/FileSync.h"
#include "platform/Tb03DriveLocator.h"
#include "platform/UserFolders.h"
#include "textio/StoredText.h"

#include <filesystem>

namespace qarn
{
    namespace
    {
        namespace fs = std::filesystem;

        fs::path pathOf (const juce::File& file)
        {
            return fs::path (file.getFullPathName().toStdString());
        }

        /** A regular file itself, not a link to one. */
        bool isRegularFile (const juce::File& file)
        {
            // symlink_status looks at the link itself, where status would follow it to its target.
            // With the error code a missing file gives false and not an exception.
            std::error_code error;
            return file.getFullPathName().isNotEmpty() && fs::symlink_status (pathOf (file), error).type() == fs::file_type::regular;
        }

        // Splits a folder index into group and number, both counted from 1: index 30 gives group
        // 2, number 7. An index outside 0-95 is held to the nearest end, so the callers below
        // always get a valid place.
        Tb03Location locationOf (int index)
        {
            const auto i = std::clamp (index, 0, tb03PatternFiles - 1);
            return { i / 24 + 1, i % 24 + 1 };
        }

        /** Copies files and folders below from into to, which exists; false on the first failure. */
        bool copyTree (const fs::path& from, const fs::path& to, int depth)
        {
            // The first call passes 0 and each subfolder adds one. A tree nested deeper than this
            // makes the whole copy fail, which bounds the recursion.
            if (depth > 32)
                return false;

            std::error_code error;
            // The error-code forms don't throw. When opening or advancing fails, the loop ends as
            // if the folder were finished, and only the return after it tells the two apart.
            for (fs::directory_iterator it (from, error), end; ! error && it != end; it.increment (error))
            {
                const auto type = it->symlink_status (error).type();
                if (error)
                    return false;
                const auto target = to / it->path().filename();
                // A link has its own type here, so it matches neither branch and is passed over
                // without failing the copy.
                if (type == fs::file_type::regular)
                {
                    // With copy_options::none an existing target is an error, so nothing is
                    // overwritten.
                    if (! fs::copy_file (it->path(), target, fs::copy_options::none, error))
                        return false;
                }
                else if (type == fs::file_type::directory)
                {
                    if (! fs::create_directory (target, error) || ! copyTree (it->path(), target, depth + 1))
                        return false;
                }
            }
            // Still set when the listing broke off early, so a partly read folder is not reported
            // as copied.
            return ! error;
        }
    }

    juce::String tb03PatternFileName (int index)
    {
        return tb03PatternFileName (locationOf (index));
    }

    juce::String tb03LocationOfIndex (int index)
    {
        return tb03LocationName (locationOf (index));
    }

    // Each memory group of 16 fills the first 16 of the 24 places in a folder group: slot 20 is 4
    // + 24 = 28, slot 63 is 15 + 72 = 87. Indexes such as 16-23 are never returned.
    int tb03IndexOfSlot (int slot)
    {
        const auto s = std::clamp (slot, 0, 63);
        return s % 16 + (s / 16) * 24;
    }

    juce::String tb03PatternSummary (const PrmFileContents& contents)
    {
        if (! contents.pattern)
            return "(cannot be read)";

        // All 16 steps are counted, also those past stepCount, so a 12-step pattern can show more
        // than 12 notes.
        const auto steps = domain::unpackSteps (*contents.pattern);
        const auto notes = std::count_if (steps.begin(), steps.end(), [] (const auto& step)
                                          { return step.state == domain::StepState::note; });
        juce::String text;
        text << static_cast<int> (notes) << (notes == 1 ? " note, " : " notes, ") << contents.pattern->stepCount << " steps";
        if (contents.pattern->triplet)
            text << ", triplet";
        return text;
    }

    // Goes on past every bad file and records it, so one pass gives the full list of problems.
    // Each problem line also makes isWhole false, so a new kind of failure has to add one too.
    Tb03Folder readTb03Folder (const juce::File& folder)
    {
        Tb03Folder snapshot;
        snapshot.folder = folder;

        for (int index = 0; index < tb03PatternFiles; ++index)
        {
            const auto name = tb03PatternFileName (index);
            const auto file = platform::findChildIgnoringCase (folder, name);
            // The type is checked before anything is opened, because opening a device or a pipe
            // could block.
            const auto read = isRegularFile (file) ? readPatternFileBytes (file, maxPrmTextBytes) : PatternFileBytes {};
            auto& summary = snapshot.summaries[static_cast<std::size_t> (index)];

            if (read.status == PatternFileBytes::Status::unreadable)
            {
                snapshot.problems.add (name + " is missing");
                summary = "(missing)";
                continue;
            }
            if (read.status == PatternFileBytes::Status::tooLarge)
            {
                snapshot.problems.add (name + " cannot be read: " + name + " is too large to be a TB-03 pattern file.");
                summary = "(cannot be read)";
                continue;
            }

            std::string text (read.bytes.begin(), read.bytes.end());
            // Must run before the text is moved into the snapshot below.
            const auto contents = readPrmPattern (text);
            summary = tb03PatternSummary (contents);
            // Only an understood text is kept. For the others the entry stays empty, and
            // planTb03SendAll then compares against that empty text.
            if (contents.pattern)
                snapshot.texts[static_cast<std::size_t> (index)] = std::move (text);
            else
                snapshot.problems.add (name + " cannot be read: " + fromReader (contents.error));
        }

        // Track files are numbered from 1 and only looked for; their contents are not read here.
        for (int track = 1; track <= tb03TrackFiles; ++track)
        {
            const auto name = "TB03_TRACK" + juce::String (track) + ".PRM";
            if (isRegularFile (platform::findChildIgnoringCase (folder, name)))
                ++snapshot.trackCount;
            else
                snapshot.problems.add (name + " is missing");
        }
        return snapshot;
    }

    // Ok is true only when the whole tree was copied. After a failed copy the part already written
    // stays in the returned folder.
    Tb03Backup backupTb03Folder (const juce::File& folder, const juce::File& backups, juce::Time now)
    {
        auto candidate = backups.getChildFile ("BACKUP " + now.formatted ("%Y-%m-%d %H-%M-%S"));
        if (! backups.createDirectory())
            return { false, candidate };

        // Bounded, so a folder that cannot be created under any name ends the search.
        for (int counter = 2; counter < 1000; ++counter)
        {
            std::error_code error;
            // The link test also catches a link whose target is gone, which exists can miss
            // because it follows links.
            const auto taken = candidate.exists() || fs::is_symlink (fs::symlink_status (pathOf (candidate), error));
            if (! taken)
            {
                // create_directory is false when the name appeared meanwhile: then the next one.
                if (fs::create_directory (pathOf (candidate), error))
                    return { copyTree (pathOf (folder), pathOf (candidate), 0), candidate };
                // A name taken in the meantime leads to the next attempt. Any other error, such as
                // missing rights, would most likely hit the next name as well, so the search
                // stops.
                if (error && error != std::errc::file_exists)
                    return { false, candidate };
            }
            candidate = candidate.getSiblingFile (candidate.getFileName() + " " + juce::String (counter));
        }
        return { false, candidate };
    }

    bool writeTb03File (const juce::File& file, const std::string& text)
    {
        // Checked first because putting a new file in the place of an old one can succeed on a
        // write-protected file: on POSIX systems a rename needs rights to the folder, not to the
        // file it replaces.
        if (file.exists() && ! file.hasWriteAccess())
            return false;
        if (! replaceFileWith (file, text.data(), text.size()))
            return false;
        // Flushed before the read-back, so a true result means both that the flush reported no
        // error and that the bytes match.
        if (platform::flushFileToDisk (file).isNotEmpty())
            return false;

        const auto back = readPatternFileBytes (file, maxPrmTextBytes);
        // Sizes are compared first, since this form of std::equal would run past the end of a
        // shorter text. The cast matters where char is signed: byte 0xE9 is 233 in the file's
        // bytes but -23 as a char.
        return back.status == PatternFileBytes::Status::read && back.bytes.size() == text.size() && std::equal (back.bytes.begin(), back.bytes.end(), text.begin(), [] (std::uint8_t a, char b)
                                                                                                                { return a == static_cast<std::uint8_t> (b); });
    }

    // Only plans, from the snapshot and without touching the folder. The writes come out in slot
    // order because the slots are walked in order.
    Tb03SendPlan planTb03SendAll (const Tb03Folder& snapshot, const std::vector<std::optional<domain::Pattern>>& usedSlots)
    {
        Tb03SendPlan plan;
        // The vector may be shorter than the 64 slots; entries past 64 are ignored, as
        // tb03IndexOfSlot would fold them all onto slot 63.
        for (std::size_t i = 0; i < usedSlots.size() && i < 64; ++i)
        {
            if (! usedSlots[i])
                continue;

            const auto slot = static_cast<int> (i);
            auto written = writePrmPattern (*usedSlots[i]);
            if (! written.error.empty())
            {
                // One pattern that can't be converted doesn't stop the rest from being planned.
                plan.notSent.add (slotLabel (slot) + ": " + fromReader (written.error));
                continue;
            }

            const auto index = tb03IndexOfSlot (slot);
            // Compared as text, not as patterns: a file holding the same pattern in a different
            // layout is still planned for writing.
            if (written.text != snapshot.texts[static_cast<std::size_t> (index)])
                plan.writes.push_back ({ slot, index, std::move (written.text) });
        }
        return plan;
    }

    juce::File tb03BackupsFolder()
    {
        return vantorelDocumentsFolder().getChildFile ("TB-03 backups");
    }
}
