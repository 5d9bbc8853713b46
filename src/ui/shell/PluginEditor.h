// The editor window of the processor.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VantorelAudioProcessor;

namespace qarn::ui
{
    class SoundModelOverlay;
}

class VantorelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VantorelAudioProcessorEditor (VantorelAudioProcessor& owner);
    ~VantorelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // Overlays. The window holds at most one of each kind; opening one closes the others.

    /** Opens the filter and distortion overlay over the overlay area, or closes it when open. */
    void toggleSoundModelOverlay();
    /** Deletes the filter and distortion overlay when open; the window takes the keyboard focus
        back when it was inside the overlay. */
    void closeSoundModelOverlay();
    /** Opening the effects closes the other overlays. The window holds no effects overlay, so
        nothing opens in their place. */
    void toggleEffectsOverlay();
    /** With a pedal board, opening it closes the other overlays. The window holds no pedal-board
        overlay, so nothing opens in their place. */
    void togglePedalboardOverlay();

    /** The open filter and distortion overlay, or null. */
    qarn::ui::SoundModelOverlay* getSoundModelOverlay() const noexcept { return soundModelOverlay.get(); }

private:
    /** Where the overlays lie: the whole window. */
    juce::Rectangle<int> overlayArea() const;
    void raiseOverlay (juce::Component& overlay);

    VantorelAudioProcessor& processorRef;
    std::unique_ptr<qarn::ui::SoundModelOverlay> soundModelOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelAudioProcessorEditor)
};
