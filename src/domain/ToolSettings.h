// The one record in which the pattern tools keep their settings.
#pragma once

#include "domain/RandomizerSettings.h"

#include <cstdint>

namespace qarn::domain
{
    /** 1.0 for every degree: every scale note equally likely. */
    [[nodiscard]] constexpr NoteWeights makeDefaultNoteWeights() noexcept
    {
        return { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };
    }

    /** The settings of the scale, shift, randomise and evolve tools. scaleRoot and scaleMask always
        hold the global scale (a mask of 0 means no scale, 4095 all twelve notes); the per-slot
        scales live in the session. A plain value: it allocates nothing and is copied whole. */
    struct ToolSettings
    {
        std::int32_t scaleRoot = 0;       // pitch class 0-11, 0 = C
        std::uint16_t scaleMask = 4095;   // bit k = the note k semitones above the root
        bool scaleGlobal = false;         // one scale for every slot
        bool fitNotes = true;             // snap to scale: a scale change folds the notes into it
        bool rootTransposes = true;       // follow root: a root change transposes the pattern
        NoteWeights weight = makeDefaultNoteWeights();
        RandomizerSettings randomizer;
        bool foldScale = false;   // the piano roll shows only the scale's rows
        bool byDegree = false;    // up and down move to the next scale note
        double evolve = 0.3;      // how much one evolve press changes, 0-1
        bool evolveKeepRoots = true;

        /** Every field, doubles compared exactly. */
        bool operator== (const ToolSettings&) const noexcept = default;
    };
}
