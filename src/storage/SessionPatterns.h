// The pattern content of the session state: the "Pattern" element, the edited pattern, "Memory"
// with the filled slots, the per-slot "Scales", "Octaves", "Locks", "Mutes" and "Sources", the
// place of "MidiMap", and "Parameters".
#pragma once

#include "domain/Pattern.h"
#include "session/SessionState.h"
#include "storage/Read.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace qarn
{
    /** "stepCount", "triplet", "locationGroup" and "locationPattern" when the pattern has a
        location, then sixteen "Step" children with the stored entry bytes ("pitch" as a whole
        number, "accent", "slide", "tie", "rest" as switches). A step count outside 1-16 is written
        at the nearest end and a location outside the unit's memory is left out, so that the
        reader never refuses what is written. Any thread; cannot fail. */
    [[nodiscard]] juce::ValueTree writePatternElement (const domain::Pattern& pattern);

    /** What reading a "Pattern" element gives: the pattern, or none and one sentence. */
    struct [[nodiscard]] PatternElementRead
    {
        std::optional<domain::Pattern> pattern;   // present exactly when the element read
        juce::String error;                       // empty when it read
    };

    /** Reads the element over the base (callers start from makeEmptyPattern); absent attributes
        keep the base's values. Exactly sixteen "Step" children, other children skipped; a
        refused step attribute's sentence ends with " (step k)". */
    PatternElementRead readPatternElement (const juce::ValueTree& element, const domain::Pattern& base);

    /** Checks that every "PARAM" child has an id and a number as its value, and gives a deep copy
        of the element the session keeps. Ids are not matched against any parameter list. */
    Read<juce::ValueTree> readParameterValues (const juce::ValueTree& element);

    /** Appends "Pattern", "Memory", "Scales" and "Octaves", then "Locks", "Mutes", "Sources" and
        "MidiMap" each only when it holds something. Per-slot values are written inside the
        reader's ranges: scale roots modulo 12, the twelve mask bits, octave bands held to -1 to 4,
        step masks in their sixteen bits, sources only with a known origin. */
    void appendSessionPatterns (juce::ValueTree& root, const SessionState& session);

    /** What one step of the session reader gives: the session it was handed with what the step
        read, or none and one sentence that begins "Session state: ". The steps run in the order
        readSessionState chains them, each on the session the one before gave. */
    using SessionStepRead = Read<SessionState>;

    /** The root "Pattern", then "Memory"; settles the current slot, gives every slot its own
        location and makes the edited pattern the current slot's. */
    SessionStepRead readSessionPatterns (const juce::ValueTree& root, SessionState session);

    /** "Scales". Without it, a session whose tool settings (read before) hold a scale other than
        C with all twelve notes gives that scale to every filled slot and the current one. */
    SessionStepRead readSessionScales (const juce::ValueTree& root, SessionState session);

    /** "Octaves", "Locks", "Mutes", "Sources", "MidiMap" and "Parameters", each when present. */
    SessionStepRead readSlotElements (const juce::ValueTree& root, SessionState session);
}
