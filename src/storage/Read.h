// The record a reader of stored text gives: the value it read, or none and the one sentence that
// refuses it.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qarn
{
    /** What a read gives: the value, or none and one sentence. Readers with a record of their own
        (PatternElementRead, ToolSettingsRead and the like) keep the same two parts under their own
        names. */
    template <typename T>
    struct [[nodiscard]] Read
    {
        std::optional<T> value;   // present exactly when the read passed
        juce::String error;       // empty when it did
    };

    /** A refused read with its sentence. */
    template <typename T>
    [[nodiscard]] Read<T> refusedRead (const juce::String& error)
    {
        return { std::nullopt, error };
    }
}
