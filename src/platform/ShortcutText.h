// Help and status texts are written with macOS key names; this rewrites them for the platforms
// that have a Ctrl key in place of Cmd.
#pragma once

#include <juce_core/juce_core.h>

namespace qarn
{
    /** "Shift+Cmd+" becomes "Ctrl+Shift+", then "Cmd" becomes "Ctrl"; the letter case must match. */
    [[nodiscard]] juce::String platformShortcutText (const juce::String& text);
}
