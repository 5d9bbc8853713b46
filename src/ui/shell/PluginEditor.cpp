// The editor window of the processor.
#include "ui/shell/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui/sound/EffectsPanel.h"
#include "ui/sound/SoundModelPage.h"

// Draws the plugin window and keeps its two overlays, at most one of which is open. A toggle
// either closes its own overlay or first closes the other and then opens its own. Both kinds run
// through the templates openOverlay() and dropOverlay(), which are handed the owning pointer, and
// an overlay's own close call comes back to the same close method that the toggle uses.
VantorelAudioProcessorEditor::VantorelAudioProcessorEditor (VantorelAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner)
{
    // setSize() calls resized() at once, while both overlay pointers are still null; the null
    // check there covers this.
    setSize (640, 360);
}

// Defined here because the header only forward-declares the overlay types, and unique_ptr needs
// them complete to delete them.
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
    for (auto* overlay : std::initializer_list<juce::Component*> { soundModelOverlay.get(), effectsOverlay.get() })
        if (overlay != nullptr)
            overlay->setBounds (overlayArea());
}

//==============================================================================
juce::Rectangle<int> VantorelAudioProcessorEditor::overlayArea() const
{
    return getLocalBounds();
}

template <typename Overlay>
void VantorelAudioProcessorEditor::openOverlay (std::unique_ptr<Overlay>& overlay, void (VantorelAudioProcessorEditor::*close)())
{
    overlay = std::make_unique<Overlay> (processorRef);
    // Closing deletes the overlay, and this lambda with it, while the call is still running, so an
    // overlay must not touch its own members after calling onClose.
    overlay->onClose = [this, close]
    { (this->*close)(); };
    addAndMakeVisible (*overlay);
    overlay->setBounds (overlayArea());
    overlay->toFront (false);
    if (isShowing())
        overlay->grabKeyboardFocus();
}

template <typename Overlay>
void VantorelAudioProcessorEditor::dropOverlay (std::unique_ptr<Overlay>& overlay)
{
    if (overlay == nullptr)
        return;

    // The focus has to be looked up before the reset, since a deleted component no longer holds
    // it.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto focusWasInside = focused != nullptr && (focused == overlay.get() || overlay->isParentOf (focused));
    overlay.reset();

    if (focusWasInside && isShowing())
        grabKeyboardFocus();
}

void VantorelAudioProcessorEditor::toggleSoundModelOverlay()
{
    if (soundModelOverlay != nullptr)
    {
        closeSoundModelOverlay();
        return;
    }

    closeEffectsOverlay();
    openOverlay (soundModelOverlay, &VantorelAudioProcessorEditor::closeSoundModelOverlay);
}

void VantorelAudioProcessorEditor::closeSoundModelOverlay()
{
    dropOverlay (soundModelOverlay);
}

void VantorelAudioProcessorEditor::toggleEffectsOverlay()
{
    if (effectsOverlay != nullptr)
    {
        closeEffectsOverlay();
        return;
    }

    closeSoundModelOverlay();
    openOverlay (effectsOverlay, &VantorelAudioProcessorEditor::closeEffectsOverlay);
}

void VantorelAudioProcessorEditor::closeEffectsOverlay()
{
    dropOverlay (effectsOverlay);
}

void VantorelAudioProcessorEditor::togglePedalboardOverlay()
{
    if (! processorRef.hasPedalBoard())
        return;
    closeEffectsOverlay();
    closeSoundModelOverlay();
}
