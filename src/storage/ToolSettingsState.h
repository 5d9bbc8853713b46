// The "Editor" element that stores the pattern tools' settings, in the session state and on its
// own as the user's default tool settings of new instances.
#pragma once

#include "domain/ToolSettings.h"
#include "storage/Read.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace qarn
{
    /** The "Editor" element: scaleRoot, scaleMask, weight0, octave0 ... weight11, octave11,
        density, ties, slides, accents, roots, randomOctaves, foldScale, byDegree, scaleGlobal,
        fitNotes, rootTransposes, evolve, evolveKeepRoots. Fractions 0-1 are stored as whole
        percents (clamped, halves away from zero). Every value is written inside the range the
        reader accepts: the root modulo 12, the mask's twelve meaningful bits, octave rows beyond
        bit 5 dropped, a NaN share as 0. Any thread; cannot fail. */
    [[nodiscard]] juce::ValueTree writeToolSettings (const domain::ToolSettings& settings);

    /** Reads a whole percent 0-100 as a fraction. An absent attribute gives the absent value
        rounded to a whole percent, without clamping. */
    Read<double> readPercentProperty (const juce::ValueTree& element, const juce::Identifier& name, double absent);

    /** What reading tool settings gives: the settings, or none and one sentence. */
    struct [[nodiscard]] ToolSettingsRead
    {
        std::optional<domain::ToolSettings> settings;   // present exactly when the settings read
        juce::String error;                             // empty when they read
    };

    /** Saved tool defaults read as tool settings do. */
    using ToolDefaultsRead = ToolSettingsRead;

    /** Reads the element's attributes over the base, absent ones keeping its values (rounded to
        whole percents); also takes the older "octDown" and "octUp" (they make the octave mask when
        "randomOctaves" is absent) and checks "foldNotes". Stops at the first problem with the
        attribute reader's sentence, which begins "Session state: " whoever calls, and then gives
        no settings. */
    ToolSettingsRead readToolSettings (const juce::ValueTree& element, const domain::ToolSettings& base);

    /** Reads a saved "Editor" tree over the factory defaults. A tree of another type (or none)
        gives "Saved defaults: expected <Editor>, found <type>". */
    ToolDefaultsRead readSavedToolDefaults (const juce::ValueTree& tree);

    /** The text stored under "defaultToolSettings": the "Editor" element as XML in one line without
        a declaration. */
    [[nodiscard]] juce::String toolDefaultsText (const domain::ToolSettings& settings);

    /** Parses a "defaultToolSettings" text with the stored-document guards and reads it with
        readSavedToolDefaults; text that is not XML reads as no tree. On failure the caller keeps
        the factory defaults and shows nothing. */
    ToolDefaultsRead readToolDefaultsText (const juce::String& text);
}
