// The user's named scales, kept in the settings file under "userScales": the record, the text the
// key holds, its reader, and the rewrite that keeps what this version cannot read.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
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

    /** The text to store for the scales, written over the stored text: rows this version cannot
        read (a newer version's among them) go back unchanged after the list, in their order, with
        the scales that another instance saved since this one read `seen`, unless the list names
        them; a row that stays keeps any attribute a newer version gave it. Nothing when the stored
        text is not empty and not a scale list, so that it is left as it is. Any thread. */
    [[nodiscard]] std::optional<juce::String> rewriteUserScalesText (const juce::String& stored,
                                                                     const std::vector<UserScale>& seen,
                                                                     const std::vector<UserScale>& scales);
}
