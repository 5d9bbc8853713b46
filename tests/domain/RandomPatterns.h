// Reproducible random patterns and arguments for property tests of the pattern edits.
#pragma once

#include "domain/Pattern.h"

#include <cstdint>
#include <string>

namespace qarn::test
{
    /** A SplitMix64 stream: a fixed seed gives the same patterns on every run and machine. */
    class TestRandom
    {
    public:
        explicit TestRandom (std::uint64_t seed)
            : state (seed) {}

        std::uint64_t next() noexcept
        {
            auto z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }

        /** Uniform in lo-hi, both included. */
        std::int32_t between (std::int32_t lo, std::int32_t hi) noexcept
        {
            const auto span = static_cast<std::uint64_t> (static_cast<std::int64_t> (hi) - lo + 1);
            return static_cast<std::int32_t> (lo + static_cast<std::int64_t> (next() % span));
        }

        bool chance (std::int32_t percent) noexcept { return between (0, 99) < percent; }

    private:
        std::uint64_t state;
    };

    /** A pattern as the system's own edits leave it: pitches 0-48 and 0/1 flags everywhere, spare
        entries included, with now and then a rest that holds an entry (tie and rest both 1), as a
        dump can describe. Step count 1-16, any triplet flag, sometimes a location. */
    inline domain::Pattern randomPlainPattern (TestRandom& random)
    {
        domain::Pattern pattern;
        for (auto& entry : pattern.entries)
        {
            entry.note = static_cast<std::uint8_t> (random.between (0, 48));
            entry.accent = static_cast<std::uint8_t> (random.between (0, 1));
            entry.slide = static_cast<std::uint8_t> (random.between (0, 1));
            const auto kind = random.between (0, 99);
            entry.tie = kind >= 50 && kind < 70 ? 1 : (kind >= 95 ? 1 : 0);
            entry.rest = kind >= 70 ? 1 : 0;
        }
        pattern.stepCount = random.between (1, 16);
        pattern.triplet = random.chance (30);
        if (random.chance (50))
            pattern.location = domain::PatternLocation { random.between (0, 3), random.between (0, 15) };
        return pattern;
    }

    /** Any bytes at all, as a damaged or foreign dump might hold, and a step count out of range. */
    inline domain::Pattern randomRawPattern (TestRandom& random)
    {
        domain::Pattern pattern;
        for (auto& entry : pattern.entries)
        {
            entry.note = static_cast<std::uint8_t> (random.between (0, 255));
            entry.accent = static_cast<std::uint8_t> (random.between (0, 255));
            entry.slide = static_cast<std::uint8_t> (random.between (0, 255));
            entry.tie = static_cast<std::uint8_t> (random.chance (50) ? random.between (0, 1) : random.between (0, 255));
            entry.rest = static_cast<std::uint8_t> (random.chance (50) ? random.between (0, 1) : random.between (0, 255));
        }
        pattern.stepCount = random.between (-5, 25);
        pattern.triplet = random.chance (50);
        return pattern;
    }

    /** Why a pattern an edit returned is not one the system may keep, or empty when it is: every
        note byte 0-48 with bit 7 clear, every flag byte 0 or 1. */
    inline std::string plainnessFault (const domain::Pattern& pattern)
    {
        for (std::size_t i = 0; i < pattern.entries.size(); ++i)
        {
            const auto& e = pattern.entries[i];
            if (e.note > 48)
                return "entry " + std::to_string (i) + " has note byte " + std::to_string (e.note);
            if (e.accent > 1 || e.slide > 1 || e.tie > 1 || e.rest > 1)
                return "entry " + std::to_string (i) + " has a flag byte other than 0 or 1";
        }
        return {};
    }
}
