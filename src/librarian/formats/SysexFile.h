// The reader of System Exclusive files (.syx): the messages of the file, the pattern dumps among
// them, and one sentence for everything that is not a dump. Pure; any thread.
#pragma once

#include "domain/Pattern.h"
#include "domain/PatternDump.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qarn
{
    /** One message of the file that decodes as a pattern dump: the decoder's value, with where
        the message stands. The unit address is in carried.addressBytes. */
    struct SysexPatternEntry
    {
        int messageIndex = 0;
        /** File offset of the message's F0. */
        std::uint64_t offset = 0;
        domain::Pattern pattern;
        domain::CarriedDumpBytes carried;

        bool operator== (const SysexPatternEntry& other) const noexcept
        {
            return messageIndex == other.messageIndex && offset == other.offset && pattern == other.pattern && carried == other.carried;
        }
        bool operator!= (const SysexPatternEntry& other) const noexcept { return ! (*this == other); }
    };

    /** What a System Exclusive file holds. The file is never refused as a whole: callers decide
        what to do when no pattern was found. */
    struct [[nodiscard]] SysexFileContents
    {
        /** Every complete message, F0 to F7 inclusive, in file order. */
        std::vector<std::vector<std::uint8_t>> messages;
        /** The messages that decode as pattern dumps, in file order. */
        std::vector<SysexPatternEntry> patterns;
        /** One sentence for each stray run, unterminated message and message that is no dump. */
        std::vector<std::string> notes;

        bool operator== (const SysexFileContents& other) const
        {
            return messages == other.messages && patterns == other.patterns && notes == other.notes;
        }
        bool operator!= (const SysexFileContents& other) const { return ! (*this == other); }
    };

    /** Walks the bytes once: a message runs from an F0 to the next F7; an F0 or the end of the
        file before any F7 leaves it unterminated; bytes outside messages are stray. An empty file
        gives the one note "The file is empty.". Never reads outside the bytes. */
    [[nodiscard]] SysexFileContents readSysexFile (const std::vector<std::uint8_t>& bytes);
}
