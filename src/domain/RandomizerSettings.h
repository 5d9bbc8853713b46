// The randomiser's dials, and the per-degree weights and octave shares it draws with.
#pragma once

#include <array>
#include <cstdint>

namespace qarn::domain
{
    /** Twelve doubles indexed by scale degree (0 = the root): how often the randomiser picks each
        degree relative to the others. A weight of 0 or less, or NaN, is never picked. */
    using NoteWeights = std::array<double, 12>;

    /** Twelve chances 0-1 indexed by scale degree: how likely a drawn note of that degree is to
        leave the home octave (octave 2). */
    using OctaveChances = std::array<double, 12>;

    /** 0.2 for every degree. */
    [[nodiscard]] constexpr OctaveChances makeDefaultOctaveChances() noexcept
    {
        return { 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2 };
    }

    /** The randomiser's dials. The five dials run 0-1. Bit j + 1 of randomOctaves allows octave row
        j (bit 0 row -1 ... bit 5 row 4; bits 6 and 7 mean nothing); the default 28 allows rows 1-3. */
    struct RandomizerSettings
    {
        double density = 1.0;   // the chance that a step sounds
        double ties = 0.0;
        double slides = 0.25;
        double accents = 0.02;
        double roots = 0.12;   // the chance that a drawn note is the root
        std::uint8_t randomOctaves = 28;
        OctaveChances octave = makeDefaultOctaveChances();

        /** Doubles compare as doubles, so a NaN dial is never equal, not even to itself. */
        bool operator== (const RandomizerSettings&) const noexcept = default;
    };
}
