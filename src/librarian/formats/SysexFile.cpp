// Reading System Exclusive files into messages, pattern dumps and notes.
#include "librarian/formats/SysexFile.h"

#include "domain/PatternText.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qarn
{
    namespace
    {
        constexpr std::uint8_t sysexStart = 0xf0;
        constexpr std::uint8_t sysexEnd = 0xf7;

        /** Where the message at p (an F0) ends: the index of its F7, or of the next F0 or the
            end of the file when it has none. */
        std::size_t messageEnd (const std::vector<std::uint8_t>& bytes, std::size_t p)
        {
            auto i = p + 1;
            while (i < bytes.size() && bytes[i] != sysexEnd && bytes[i] != sysexStart)
                ++i;
            return i;
        }

        /** The complete messages and their bytes, for the room the list takes at once. */
        std::pair<std::size_t, std::size_t> countMessages (const std::vector<std::uint8_t>& bytes)
        {
            std::size_t messages = 0, total = 0;
            for (std::size_t p = 0; p < bytes.size();)
            {
                if (bytes[p] != sysexStart)
                {
                    ++p;
                    continue;
                }
                const auto i = messageEnd (bytes, p);
                if (i < bytes.size() && bytes[i] == sysexEnd)
                {
                    ++messages;
                    total += i - p + 1;
                    p = i + 1;
                }
                else
                {
                    p = i;
                }
            }
            return { messages, total };
        }

        enum NoteKind
        {
            stray,
            unterminated,
            notADump,
            noteKinds
        };

        /** Gives the notes of each kind up to the cap and counts the rest. */
        class Notes
        {
        public:
            explicit Notes (std::vector<std::string>& target) noexcept
                : notes (target) {}

            /** True when a note of this kind is still given one by one. */
            bool wants (NoteKind kind) noexcept
            {
                auto& seen = kinds[static_cast<std::size_t> (kind)];
                ++seen.count;
                return seen.count <= maxSysexNotesPerKind;
            }

            void add (std::string note) { notes.push_back (std::move (note)); }

            void countedAt (NoteKind kind, std::size_t offset) noexcept { kinds[static_cast<std::size_t> (kind)].lastOffset = offset; }

            /** The closing notes, in the order of the kinds. */
            void close()
            {
                const char* const closing[] = {
                    " more runs of bytes outside any SysEx message, the last at offset ",
                    " more messages without F7, the last starting at offset ",
                    " more messages that are not pattern dumps, the last at offset ",
                };
                const char* const ends[] = { ". Kept out of the pattern list.", ". Not read as patterns.", "." };

                for (std::size_t k = 0; k < noteKinds; ++k)
                    if (kinds[k].count > maxSysexNotesPerKind)
                        notes.push_back ("And " + std::to_string (kinds[k].count - maxSysexNotesPerKind) + closing[k] + std::to_string (kinds[k].lastOffset) + ends[k]);
            }

        private:
            struct Kind
            {
                std::size_t count = 0;
                std::size_t lastOffset = 0;
            };

            std::vector<std::string>& notes;
            std::array<Kind, noteKinds> kinds {};
        };

        // The note for the run of bytes from start up to (not including) end, which lie outside
        // any message; at most the first eight are shown.
        void reportStrayBytes (Notes& notes, const std::vector<std::uint8_t>& bytes, std::size_t start, std::size_t end)
        {
            notes.countedAt (stray, start);
            if (! notes.wants (stray))
                return;

            const auto count = end - start;
            const auto shown = std::min<std::size_t> (count, 8);
            notes.add (std::to_string (count) + (count == 1 ? " byte" : " bytes") + " outside any SysEx message at offset " + std::to_string (start) + " (" + domain::hexBytes (bytes.data() + start, shown) + (count > 8 ? " ..." : "") + "). Kept out of the pattern list.");
        }
    }

    std::span<const std::uint8_t> SysexMessageList::operator[] (std::size_t i) const noexcept
    {
        const auto start = starts[i];
        const auto end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
        return { bytes.data() + start, end - start };
    }

    void SysexMessageList::reserve (std::size_t messages, std::size_t totalBytes)
    {
        starts.reserve (messages);
        bytes.reserve (totalBytes);
    }

    void SysexMessageList::add (const std::uint8_t* first, std::size_t length)
    {
        starts.push_back (bytes.size());
        bytes.insert (bytes.end(), first, first + length);
    }

    SysexFileContents readSysexFile (const std::vector<std::uint8_t>& bytes)
    {
        SysexFileContents contents;
        if (bytes.empty())
        {
            contents.notes.push_back ("The file is empty.");
            return contents;
        }

        const auto [messageCount, messageBytes] = countMessages (bytes);
        contents.messages.reserve (messageCount, messageBytes);

        Notes notes (contents.notes);
        const auto size = bytes.size();
        std::size_t p = 0;

        while (p < size)
        {
            if (bytes[p] != sysexStart)
            {
                auto next = p;
                while (next < size && bytes[next] != sysexStart)
                    ++next;
                reportStrayBytes (notes, bytes, p, next);
                p = next;
                continue;
            }

            const auto i = messageEnd (bytes, p);

            if (i == size || bytes[i] == sysexStart)
            {
                notes.countedAt (unterminated, p);
                if (notes.wants (unterminated))
                    notes.add ("A message starting at offset " + std::to_string (p) + " has no F7 (" + std::to_string (i - p) + " bytes). Not read as a pattern.");
                p = i;
                continue;
            }

            const auto index = contents.messages.size();
            contents.messages.add (bytes.data() + p, i - p + 1);

            // The decoder refuses a message of any other length than a dump's on its length
            // alone, with a sentence it builds each time: a file of millions of short messages
            // asks for that sentence only for the notes that are given one by one.
            const auto message = contents.messages[index];
            const auto decode = [&message]
            { return domain::decodePatternDump (message.data(), message.size()); };
            auto decoded = message.size() == domain::patternDumpSize ? std::optional (decode()) : std::nullopt;
            if (decoded.has_value() && decoded->value.has_value())
            {
                contents.patterns.push_back ({ static_cast<int> (index), p, decoded->value->pattern, decoded->value->carried });
            }
            else
            {
                notes.countedAt (notADump, p);
                if (notes.wants (notADump))
                {
                    if (! decoded.has_value())
                        decoded = decode();
                    notes.add ("Message " + std::to_string (index + 1) + " at offset " + std::to_string (p) + " (" + std::to_string (message.size()) + " bytes) is not a pattern dump: " + decoded->error);
                }
            }
            p = i + 1;
        }

        notes.close();
        return contents;
    }
}
