// The session state that travels with the host project: the "VantorelState" tree, its strict
// reader, the binary XML wrapper the host stores, and the calibration elements.
#pragma once

#include "session/SessionState.h"
#include "sound/CalibrationValues.h"
#include "storage/Read.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace qarn
{
    /** The format version this build writes and the newest it reads. */
    inline constexpr int sessionStateVersion = 1;

    /** The whole "VantorelState" tree (version 1): the root attributes, then "Device" (with
        "ClockTargets"), "Calibration", "CalibrationDecidedFor" (only when decided), "Pattern",
        "Memory", "Scales", "Octaves", "Locks", "Mutes", "Sources", "MidiMap" (each of the last
        four only when it holds something), "Editor" and "Parameters" (only when the session
        carries a parameter tree). A number the reader would refuse (a preset kind, version,
        channel, delay, slot, step count or band out of range) is written at the nearest value it
        accepts, and a clock output without identifier is left out, so that a saved session always
        opens again; the calibrations are written as they are, the processor holding only values
        that validate.
        Any thread; takes no lock (callers hand a copy taken under theirs). Cannot fail. */
    [[nodiscard]] juce::ValueTree writeSessionState (const SessionState& session);

    /** Reads a deep copy of the tree into a default-made session, checking every value; the first
        problem ends the read. "VantorelState" and the older "FerobindState" read alike; a version
        above sessionStateVersion is refused. Unknown attributes and children of the root are
        ignored; absent ones keep the defaults. Any thread; takes no lock.
        What the session reader gives: the complete session, or no session and one sentence that
        begins "Session state: ". A refused state never comes with a model, so nothing can apply
        defaults in its place. */
    Read<SessionState> readSessionState (const juce::ValueTree& tree);

    /** The host's block: JUCE's binary XML form ("VC2!", the text length, the XML text), unwrapped
        as juce::AudioProcessor::getXmlFromBinary does but without reading past the block, then
        screened and parsed by parseXmlText and read with readSessionState. */
    Read<SessionState> readSessionStateData (const void* data, int size);

    /** "Calibration" or "CalibrationDecidedFor" with the six values at up to 4 decimals. */
    [[nodiscard]] juce::ValueTree writeCalibrationElement (const juce::Identifier& name, const CalibrationValues& values);

    /** What reading a calibration element gives: the values, or none and one sentence. */
    struct [[nodiscard]] CalibrationElementRead
    {
        std::optional<CalibrationValues> values;   // present exactly when all six read and hold together
        juce::String error;                        // empty when they did
    };

    /** Reads all six values and checks that they hold together. */
    CalibrationElementRead readCalibrationElement (const juce::ValueTree& element);
}
