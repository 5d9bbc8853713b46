// Reading System Exclusive files into messages, pattern dumps and notes.
#include "librarian/formats/SysexFile.h"

#include "domain/PatternText.h"

#include <algorithm>

namespace qarn
{
    namespace
    {
        constexpr std::uint8_t sysexStart = 0xf0;
        constexpr std::uint8_t sysexEnd = 0xf7;

        // The note for the run of bytes from start up to (not including) end, which lie outside
        // any message; at most the first eight are shown.
        void reportStrayBytes (SysexFileContents& contents, const std::vector<std::uint8_t>& bytes, std::size_t start, std::size_t end)
        {
            const auto count = end - start;
            const auto shown = std::min<std::size_t> (count, 8);
            contents.notes.push_back (std::to_string (count) + (count == 1 ? " byte" : " bytes") + " outside any SysEx message at offset " + std::to_string (start) + " (" + domain::hexBytes (bytes.data() + start, shown) + (count > 8 ? " ..." : "") + "). Kept out of the pattern list.");
        }
    }

    SysexFileContents readSysexFile (const std::vector<std::uint8_t>& bytes)
    {
        SysexFileContents contents;
        if (bytes.empty())
        {
            contents.notes.push_back ("The file is empty.");
            return contents;
        }

        const auto size = bytes.size();
        std::size_t p = 0;

        while (p < size)
        {
            if (bytes[p] != sysexStart)
            {
                auto next = p;
                while (next < size && bytes[next] != sysexStart)
                    ++next;
                reportStrayBytes (contents, bytes, p, next);
                p = next;
                continue;
            }

            auto i = p + 1;
            while (i < size && bytes[i] != sysexEnd && bytes[i] != sysexStart)
                ++i;

            if (i == size || bytes[i] == sysexStart)
            {
                contents.notes.push_back ("A message starting at offset " + std::to_string (p) + " has no F7 (" + std::to_string (i - p) + " bytes). Not read as a pattern.");
                p = i;
                continue;
            }

            const auto index = contents.messages.size();
            const auto first = bytes.begin() + static_cast<std::ptrdiff_t> (p);
            contents.messages.emplace_back (first, first + static_cast<std::ptrdiff_t> (i - p + 1));

            const auto& message = contents.messages.back();
            const auto decoded = domain::decodePatternDump (message.data(), message.size());
            if (decoded.value.has_value())
                contents.patterns.push_back ({ static_cast<int> (index), p, decoded.value->pattern, decoded.value->carried });
            else
                contents.notes.push_back ("Message " + std::to_string (index + 1) + " at offset " + std::to_string (p) + " (" + std::to_string (message.size()) + " bytes) is not a pattern dump: " + decoded.error);
            p = i + 1;
        }

        return contents;
    }
}
