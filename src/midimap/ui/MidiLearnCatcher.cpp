/*
 * Joins the processor's change broadcast on construction and leaves it on destruction, so the
 * processor, held by reference, has to outlive the component. Clicks fall through to whatever lies
 * beneath.
 */
#include "midimap/ui/MidiLearnCatcher.h"

#include "processor/PluginProcessor.h"

namespace qarn::ui
{
    MidiLearnCatcher::MidiLearnCatcher (VantorelAudioProcessor& owner, juce::Component& rootComponent)
        : processor (owner),
          root (rootComponent)
    {
        setInterceptsMouseClicks (false, false);
        processor.addChangeListener (this);
    }

    MidiLearnCatcher::~MidiLearnCatcher()
    {
        processor.removeChangeListener (this);
    }

    bool MidiLearnCatcher::hitTest (int, int)
    {
        return false;
    }
}
