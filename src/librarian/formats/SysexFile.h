// The reader of System Exclusive files (.syx): the messages of the file, the pattern dumps among
// them, and one sentence for everything that is not a dump. Pure; any thread.
#pragma once

#include "domain/Pattern.h"
#include "domain/PatternDump.h"

#include <cstdint>
#include <span>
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

        bool operator== (const SysexPatternEntry&) const noexcept = default;
    };

    /** Complete messages, F0 to F7 inclusive, in file order, kept in one buffer: a file of many
        short messages costs little more than its own size (two-byte messages each held as a
        vector would cost some thirty times theirs). */
    class SysexMessageList
    {
    public:
        [[nodiscard]] std::size_t size() const noexcept { return starts.size(); }
        [[nodiscard]] bool empty() const noexcept { return starts.empty(); }

        /** Message i (below size()); valid until the list is added to or goes. */
        [[nodiscard]] std::span<const std::uint8_t> operator[] (std::size_t i) const noexcept;

        /** Room for that many messages of that many bytes in all, so that adding them never
            copies what is held. */
        void reserve (std::size_t messages, std::size_t totalBytes);

        void add (const std::uint8_t* first, std::size_t length);

        bool operator== (const SysexMessageList&) const = default;

    private:
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> starts;   // where each message begins in bytes; it ends where the next begins
    };

    /** Notes of one kind (stray runs, messages without F7, messages that are no dump) given one
        by one; any more of that kind are counted in one closing note. */
    inline constexpr std::size_t maxSysexNotesPerKind = 16;

    /** What a System Exclusive file holds. The file is never refused as a whole: callers decide
        what to do when no pattern was found. */
    struct [[nodiscard]] SysexFileContents
    {
        /** Every complete message, in file order. */
        SysexMessageList messages;
        /** The messages that decode as pattern dumps, in file order. */
        std::vector<SysexPatternEntry> patterns;
        /** One sentence for each stray run, unterminated message and message that is no dump, in
            file order, up to maxSysexNotesPerKind of each kind; then, for each kind that had
            more, one sentence that counts the rest and names the offset of the last. */
        std::vector<std::string> notes;

        bool operator== (const SysexFileContents&) const = default;
    };

    /** Walks the bytes once: a message runs from an F0 to the next F7; an F0 or the end of the
        file before any F7 leaves it unterminated; bytes outside messages are stray. An empty file
        gives the one note "The file is empty.". Never reads outside the bytes, and holds at most
        about five times their size (two-byte messages) plus the patterns found. */
    [[nodiscard]] SysexFileContents readSysexFile (const std::vector<std::uint8_t>& bytes);
}
