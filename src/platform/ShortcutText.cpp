// Shortcut texts for the platform the program runs on.
#include "platform/ShortcutText.h"

namespace qarn
{
    juce::String platformShortcutText (const juce::String& text)
    {
        return text.replace ("Shift+Cmd+", "Ctrl+Shift+").replace ("Cmd", "Ctrl");
    }
}
