/*
 * Draws a dark page with a title and turns a click or Escape into a request to close. Both inputs
 * go through closeAsync(), so onClose, which deletes the component, runs from the message loop and
 * not inside one of the component's own event handlers.
 */
#include "midimap/ui/MidiMapOverlay.h"

#include "processor/PluginProcessor.h"

namespace qarn::ui
{
    MidiMapOverlay::MidiMapOverlay (VantorelAudioProcessor& owner, VantorelAudioProcessorEditor& window)
        : processor (owner),
          editor (window)
    {
        setWantsKeyboardFocus (true);
    }

    MidiMapOverlay::~MidiMapOverlay() = default;

    void MidiMapOverlay::closeAsync()
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MidiMapOverlay> (this)]
                                         {
                                             // After two quick clicks two calls are queued; once
                                             // the first has deleted the overlay, the second finds
                                             // null here.
                                             if (safe != nullptr && safe->onClose)
                                                 safe->onClose(); });
    }

    void MidiMapOverlay::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black.withAlpha (0.85f));
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (22.0f, juce::Font::bold));
        g.drawText ("MIDI map", getLocalBounds().removeFromTop (60), juce::Justification::centred);
    }

    void MidiMapOverlay::mouseDown (const juce::MouseEvent&)
    {
        closeAsync();
    }

    bool MidiMapOverlay::keyPressed (const juce::KeyPress& key)
    {
        // False passes every other key on to the parent components.
        if (key.getKeyCode() != juce::KeyPress::escapeKey)
            return false;
        closeAsync();
        return true;
    }
}
