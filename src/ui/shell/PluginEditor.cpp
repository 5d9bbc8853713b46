// The editor window of the processor.
#include "ui/shell/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui/sound/SoundModelPage.h"

VantorelAudioProcessorEditor::VantorelAudioProcessorEditor (VantorelAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner)
{
    setSize (640, 360);
}

VantorelAudioProcessorEditor::~VantorelAudioProcessorEditor() = default;

void VantorelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2d31));
    g.setColour (juce::Colours::white);
    g.setFont (20.0f);
    g.drawFittedText ("Vantorel", getLocalBounds(), juce::Justification::centred, 1);
}

void VantorelAudioProcessorEditor::resized()
{
    if (soundModelOverlay != nullptr)
        soundModelOverlay->setBounds (overlayArea());
}

//==============================================================================
juce::Rectangle<int> VantorelAudioProcessorEditor::overlayArea() const
{
    return getLocalBounds();
}

void VantorelAudioProcessorEditor::raiseOverlay (juce::Component& overlay)
{
    overlay.toFront (false);
    if (isShowing())
        overlay.grabKeyboardFocus();
}

void VantorelAudioProcessorEditor::toggleSoundModelOverlay()
{
    if (soundModelOverlay != nullptr)
    {
        closeSoundModelOverlay();
        return;
    }

    soundModelOverlay = std::make_unique<qarn::ui::SoundModelOverlay> (processorRef);
    soundModelOverlay->onClose = [this]
    { closeSoundModelOverlay(); };
    addAndMakeVisible (*soundModelOverlay);
    soundModelOverlay->setBounds (overlayArea());
    raiseOverlay (*soundModelOverlay);
}

void VantorelAudioProcessorEditor::closeSoundModelOverlay()
{
    if (soundModelOverlay == nullptr)
        return;

    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto focusWasInside = focused != nullptr && (focused == soundModelOverlay.get() || soundModelOverlay->isParentOf (focused));
    soundModelOverlay.reset();

    if (focusWasInside && isShowing())
        grabKeyboardFocus();
}

void VantorelAudioProcessorEditor::toggleEffectsOverlay()
{
    closeSoundModelOverlay();
}

void VantorelAudioProcessorEditor::togglePedalboardOverlay()
{
    if (processorRef.hasPedalBoard())
        closeSoundModelOverlay();
}
