// Reading a pattern file whole, with a size limit that holds whatever size the file system
// reports. Message thread (file work); any thread may call it.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qarn
{
    /** No pattern file comes near this: a memory file of 64 entries holds about 20 KB. */
    inline constexpr std::size_t maxPatternFileBytes = 16 * 1024 * 1024;

    struct [[nodiscard]] PatternFileBytes
    {
        enum class Status
        {
            read,
            unreadable,   // not there, a folder, or a read that failed
            tooLarge      // more than maxPatternFileBytes
        };

        Status status = Status::unreadable;
        /** The whole file when read; empty otherwise. */
        std::vector<std::uint8_t> bytes;
    };

    /** Reads at most maxPatternFileBytes + 1 bytes, so a file that is larger (or grows while it is
        read, or reports a wrong size) is refused without being held in memory. */
    PatternFileBytes readPatternFileBytes (const juce::File& file);

    /** name + " is too large to be a pattern file." */
    [[nodiscard]] juce::String tooLargeSentence (const juce::String& name);
}
