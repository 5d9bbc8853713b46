// The patterns of a whole memory that the benchmarks of the dump codec and the pattern files
// work on: sixty-four different ones, with notes, ties, rests, accents, slides, every step count
// and both timings.
#pragma once

#include "domain/Pattern.h"

namespace qarn::bench
{
    inline constexpr int memorySlotCount = 64;

    inline domain::Pattern memoryPattern (int slot)
    {
        auto pattern = domain::makeEmptyPattern();
        for (int k = 0; k < 16; ++k)
        {
            auto& entry = pattern.entries[static_cast<std::size_t> (k)];
            entry.note = static_cast<std::uint8_t> ((slot + k * 5) % 49);
            entry.accent = (slot + k) % 3 == 0 ? 1 : 0;
            entry.slide = (slot + k) % 5 == 0 ? 1 : 0;
            entry.tie = (slot + k) % 7 == 0 ? 1 : 0;
            entry.rest = (slot + k) % 4 == 0 ? 1 : 0;
        }
        pattern.stepCount = slot % 16 + 1;
        pattern.triplet = slot % 2 == 1;
        return pattern;
    }
}
