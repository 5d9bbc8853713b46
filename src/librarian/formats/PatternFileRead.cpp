// The bounded whole-file read of the pattern file actions and of backup loading.
#include "librarian/formats/PatternFileRead.h"

#include <array>

namespace qarn
{
    // Reads a file in chunks of up to 64 KB until its end or one byte past the limit. The result
    // starts out as unreadable, so each early return reports that with no bytes, even after some
    // chunks arrived. The bytes move into the result only after the size check has passed.
    PatternFileBytes readPatternFileBytes (const juce::File& file)
    {
        PatternFileBytes result;
        if (file.getFullPathName().isEmpty() || file.isDirectory())
            return result;

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return result;

        std::vector<std::uint8_t> bytes;
        std::array<std::uint8_t, 64 * 1024> chunk {};
        constexpr auto limit = maxPatternFileBytes + 1;
        while (bytes.size() < limit)
        {
            // The last chunk shrinks so the total stops at 16777217 bytes; that one extra byte
            // tells too large from exactly full.
            const auto wanted = std::min (chunk.size(), limit - bytes.size());
            const auto got = in.read (chunk.data(), static_cast<int> (wanted));
            if (got < 0 || in.getStatus().failed())
                return result;
            if (got == 0)
                break;
            bytes.insert (bytes.end(), chunk.begin(), chunk.begin() + got);
        }

        if (bytes.size() > maxPatternFileBytes)
        {
            result.status = PatternFileBytes::Status::tooLarge;
            return result;
        }

        result.status = PatternFileBytes::Status::read;
        result.bytes = std::move (bytes);
        return result;
    }

    juce::String tooLargeSentence (const juce::String& name)
    {
        return name + " is too large to be a pattern file.";
    }
}
