// A scale the user saved under a name.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace qarn
{
    /** Kept only in the settings file, never in a session. mask is 1-4095, relative to the root
        the scale is used on. */
    struct UserScale
    {
        juce::String name;
        std::uint16_t mask = 0;

        bool operator== (const UserScale&) const = default;
    };
}
