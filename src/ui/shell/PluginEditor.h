// The editor window of the processor.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VantorelAudioProcessor;

namespace qarn::ui
{
    class EffectsOverlay;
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
    /** Opens the effects overlay over the overlay area, closing the other overlays first, or
        closes it when open. */
    void toggleEffectsOverlay();
    /** Deletes the effects overlay when open; the window takes the keyboard focus back when it
        was inside the overlay. */
    void closeEffectsOverlay();
    /** With a pedal board, opening it closes the other overlays. The window holds no pedal-board
        overlay, so nothing opens in their place. */
    void togglePedalboardOverlay();

    /** The open filter and distortion overlay, or null. */
    qarn::ui::SoundModelOverlay* getSoundModelOverlay() const noexcept { return soundModelOverlay.get(); }
    /** The open effects overlay, or null. */
    qarn::ui::EffectsOverlay* getEffectsOverlay() const noexcept { return effectsOverlay.get(); }

private:
    /** Where the overlays lie: the whole window. */
    juce::Rectangle<int> overlayArea() const;
    /** Makes the overlay, has its close call come back to close, adds, places and raises it. */
    template <typename Overlay>
    void openOverlay (std::unique_ptr<Overlay>& overlay, void (VantorelAudioProcessorEditor::*close)());
    /** Deletes the overlay; the window takes the keyboard focus back when it was inside it. */
    template <typename Overlay>
    void dropOverlay (std::unique_ptr<Overlay>& overlay);

    VantorelAudioProcessor& processorRef;
    std::unique_ptr<qarn::ui::SoundModelOverlay> soundModelOverlay;
    std::unique_ptr<qarn::ui::EffectsOverlay> effectsOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelAudioProcessorEditor)
};
