// The TB-03's BACKUP folder: 96 pattern files "TB03_PTN<group>_<number>.PRM" and 7 track files,
// read into a snapshot, mapped to the memory slots, copied whole into a dated backup before any
// write, and written one file at a time with a read-back. Message thread (file work).
#pragma once

#include "domain/Pattern.h"
#include "librarian/formats/Tb03Pattern.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qarn
{
    inline constexpr int tb03PatternFiles = 96;   // folder indexes 0-95
    inline constexpr int tb03TrackFiles = 7;

    /** A snapshot of one BACKUP folder, taken once and passed by value to the questions that
        follow, so nothing is read again when the user answers. */
    struct Tb03Folder
    {
        juce::File folder;
        /** By folder index: the file's bytes when it was read and understood, else empty. */
        std::array<std::string, tb03PatternFiles> texts;
        /** By folder index: "(missing)", "(cannot be read)" or tb03PatternSummary. */
        std::array<juce::String, tb03PatternFiles> summaries;
        /** One line per missing or unreadable pattern file in index order, then one per missing
            track file. */
        juce::StringArray problems;
        int trackCount = 0;

        /** All 96 patterns understood and all 7 tracks there. */
        [[nodiscard]] bool isWhole() const { return problems.isEmpty(); }
    };

    /** One planned change of reading the whole folder into the memory. */
    struct Tb03Read
    {
        int slot = 0;
        domain::Pattern pattern;
        bool keptDifferently = false;   // the reader noted lines it keeps differently
    };

    /** One planned write of sending the memory into the folder. */
    struct Tb03Write
    {
        int slot = 0;
        int index = 0;
        std::string text;
    };

    /** What sending the memory would write, in slot order, and one line per used slot no .PRM
        file can hold: its label, ": " and the converter's sentence. */
    struct Tb03SendPlan
    {
        std::vector<Tb03Write> writes;
        juce::StringArray notSent;
    };

    /** The writes for the used slots (a pattern, with its muted steps as rests; nothing for a
        slot not in use) whose text differs from the snapshot's text of their place. */
    [[nodiscard]] Tb03SendPlan planTb03SendAll (const Tb03Folder& snapshot, const std::vector<std::optional<domain::Pattern>>& usedSlots);

    /** "TB03_PTN1_01.PRM" to "TB03_PTN4_24.PRM" for index 0-95 (group index / 24 + 1, number
        index % 24 + 1). */
    [[nodiscard]] juce::String tb03PatternFileName (int index);

    /** "I-A1" to "IV-C8" for index 0-95. */
    [[nodiscard]] juce::String tb03LocationOfIndex (int index);

    /** The folder index of memory slot 0-63: (slot % 16) + (slot / 16) * 24, so memory group g is
        TB-03 group g, sections A and B; section C has no slot. */
    [[nodiscard]] int tb03IndexOfSlot (int slot);

    /** "5 notes, 16 steps", "1 note, 1 steps", "12 notes, 12 steps, triplet": the steps holding a
        note over all 16, then the step count. An unread file gives "(cannot be read)". */
    [[nodiscard]] juce::String tb03PatternSummary (const PrmFileContents& contents);

    /** Reads every pattern file (by exact name, else ignoring case) and checks the track files.
        Only regular files count: a link, a folder or a device reads as missing, so nothing
        outside the folder is read and nothing can block. A file over 64 KB is not read. Never
        fails. */
    [[nodiscard]] Tb03Folder readTb03Folder (const juce::File& folder);

    /** Where the copy went, or, when ok is false, the folder it tried. */
    struct [[nodiscard]] Tb03Backup
    {
        bool ok = false;
        juce::File folder;
    };

    /** Copies the folder's files and subfolders (following no link, skipping what is neither a
        file nor a folder) into a new folder of backups named "BACKUP " + now as
        "%Y-%m-%d %H-%M-%S", with " 2", " 3" ... appended while the name is taken. The new folder
        is created exclusively: a folder that appears under the same name meanwhile is never
        written into. */
    [[nodiscard]] Tb03Backup backupTb03Folder (const juce::File& folder, const juce::File& backups, juce::Time now);

    /** The text into the file through a temporary file that takes its place, flushed to the disk
        with its folder entry, then read back: true only when the file holds exactly the text. A
        file that exists without write permission is not replaced. */
    [[nodiscard]] bool writeTb03File (const juce::File& file, const std::string& text);

    /** "Documents/Vantorel/TB-03 backups". */
    [[nodiscard]] juce::File tb03BackupsFolder();
}
