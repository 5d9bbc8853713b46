// Identifiers every part of the system spells the same way, made once before the program starts.
#pragma once

#include <juce_core/juce_core.h>

namespace qarn::ids
{
    /** The parameter tree's type, and the parameter element of a saved session. */
    inline const juce::Identifier parameters { "Parameters" };
    /** Component property: the target text of a control that MIDI can learn. */
    inline const juce::Identifier midiTarget { "midiTarget" };
    /** Component property: the name a learnable control shows in the learn menu. */
    inline const juce::Identifier midiName { "midiName" };
    /** Component property: a panel colour as an ARGB int, looked up through the parents. */
    inline const juce::Identifier panelColour { "qarnPanelColour" };
}
