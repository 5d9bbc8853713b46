// The target texts of a mapping. "param:<id>" moves a parameter with the controller (a switch
// toggles on each press, "tempo" moves in whole steps), "param:<id>=<number>" sets that plain
// value on a press, and "ui:<area>.<action>" drives the on-screen control whose "midiTarget"
// property is the same text. Pure functions: any thread.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qarn
{
    /** What a "param:" target asks of its parameter. */
    struct ParameterTarget
    {
        /** The text after the first "param:" up to the first "=", unchecked: an id no parameter
            has simply never acts. */
        juce::String parameterId;
        /** An "=" follows the id: a press sets fixedValue (a plain value of the parameter). */
        bool hasFixedValue = false;
        /** The text after the "=" read as the C library's atol reads it: blanks, a sign and
            digits, anything else ends the number, no digits read as 0; saturates at the limits
            of long instead of overflowing. */
        long fixedValue = 0;

        bool operator== (const ParameterTarget&) const = default;
    };

    /** Begins with "param:" (case counts). */
    [[nodiscard]] bool isParameterTarget (const juce::String& target);

    /** Begins with "ui:" (case counts). */
    [[nodiscard]] bool isOnScreenTarget (const juce::String& target);

    /** The forms a map file may hold: "param:" or "ui:" at the start and more than 3 characters,
        so "ui:" alone is refused and "param:" alone is not. Nothing after the prefix is judged. */
    [[nodiscard]] bool hasKnownTargetForm (const juce::String& target);

    /** No value for a target that is not a parameter target. */
    [[nodiscard]] std::optional<ParameterTarget> parseParameterTarget (const juce::String& target);
}
