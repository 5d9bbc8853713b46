// What a TD-3-MO sends in the transfer tests: a slot's pattern dump and the status reply to a
// written dump.
#pragma once

#include "domain/PatternDump.h"
#include "domain/PatternSketch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qarn::test
{
    using Bytes = std::vector<std::uint8_t>;

    /** The dump the unit sends for group 0-3, pattern 0-15 holding the pattern. The head and
        tail bytes are not zero, so that a test sees whether they travel unchanged. */
    inline Bytes unitDump (const domain::Pattern& pattern, int group, int patternIndex)
    {
        const domain::CarriedDumpBytes carried { { static_cast<std::uint8_t> (group), static_cast<std::uint8_t> (patternIndex) },
                                                 { 0x00, 0x01 },
                                                 { 0x02, 0x03 } };
        auto encoded = domain::encodePatternDump (pattern, carried);
        EXPECT_TRUE (encoded.bytes.has_value()) << encoded.error;
        return encoded.bytes.value_or (Bytes {});
    }

    /** F0 00 20 32 00 01 0A 01 s1 s2 F7. */
    inline Bytes writeStatus (std::uint8_t s1, std::uint8_t s2)
    {
        return { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x01, s1, s2, 0xf7 };
    }

    inline Bytes with (Bytes bytes, std::size_t at, std::uint8_t value)
    {
        bytes.at (at) = value;
        return bytes;
    }
}
