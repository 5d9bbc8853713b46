// The user's named scales, kept in the settings file under "userScales": the record, the text the
// key holds and its reader.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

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

    /** <Scales> with one <Scale name=".." mask=".."/> per scale in list order, in one line without
        an XML declaration. Any thread. */
    [[nodiscard]] juce::String userScalesText (const std::vector<UserScale>& scales);

    /** The scales of the text in order: every child element of the root with a "name" that is
        not empty and a "mask" that is a whole number 1-4095; other rows are skipped one by one,
        and text that is not XML gives none. Tag names are not checked. Any thread. */
    [[nodiscard]] std::vector<UserScale> readUserScalesText (const juce::String& text);
}
