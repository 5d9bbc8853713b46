// The "Editor" element that stores the pattern tools' settings, in the session state and on its
// own as the user's default tool settings of new instances.
#pragma once

#include "domain/ToolSettings.h"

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

    /** Reads a whole percent 0-100 into the target as a fraction. An absent attribute leaves the
        target rounded to a whole percent, without clamping. */
    [[nodiscard]] bool readPercentProperty (const juce::ValueTree& element, const juce::Identifier& name, double& target,
                                            juce::String& error);

    /** Reads the element's attributes over the target, absent ones keeping its values (rounded to
        whole percents); also takes the older "octDown" and "octUp" (they make the octave mask when
        "randomOctaves" is absent) and checks "foldNotes". Stops at the first problem with the
        attribute reader's sentence, which begins "Session state: " whoever calls; the target may
        then hold some of what was read, so callers read into a scratch copy. */
    [[nodiscard]] bool readToolSettings (const juce::ValueTree& element, domain::ToolSettings& target, juce::String& error);

    /** What reading saved tool defaults gives: the settings, or none and one sentence. */
    struct [[nodiscard]] ToolDefaultsRead
    {
        std::optional<domain::ToolSettings> settings;   // present exactly when the defaults read
        juce::String error;                             // empty when they read
    };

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
