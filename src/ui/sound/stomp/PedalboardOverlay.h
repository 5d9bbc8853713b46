// The pedal-board overlay: a dimmed backdrop and a rounded panel with the board-wide top row
// (on switch, filter position, oversampling, latency, board preset, presets, reset, close)
// above the board view, drawn at its design size and scaled as a whole to fit. Message thread.
#pragma once

#include "ui/kit/LampButton.h"
#include "ui/sound/CardOverlay.h"
#include "ui/sound/stomp/BoardView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** Owns no board state: it binds "stompOn", "stompSplit" and "stompOversampling", reads the
        latency from the board and the board preset's name and state from the processor, and a
        33 ms timer refreshes them and the board view. The processor must have a pedal board.
        It closes (onClose, always from a posted call) on its close key, on Escape when no drag
        is in progress, and on a press beside the panel. */
    class PedalboardOverlay : public CardOverlay,
                              private juce::Timer
    {
    public:
        explicit PedalboardOverlay (VantorelAudioProcessor& processor);
        ~PedalboardOverlay() override;

        /** The 33 ms refresh: the board view, the latency text and the preset label. */
        void timerCallback() override;

        /** The board's scale as the last layout set it (0.3 to 1.25). */
        float getBoardScale() const noexcept { return scale; }
        juce::Rectangle<int> getPanelArea() const noexcept { return getCardBounds(); }
        juce::Rectangle<int> getLatencyArea() const noexcept { return latencyArea; }
        const juce::String& getLatencyText() const noexcept { return latencyText; }

        BoardView& getBoard() noexcept { return board; }
        LampButton& getOnSwitch() noexcept { return onSwitch; }
        juce::Label& getSplitLabel() noexcept { return splitLabel; }
        juce::Label& getOversamplingLabel() noexcept { return oversamplingLabel; }
        juce::Label& getPresetLabel() noexcept { return presetLabel; }
        juce::ComboBox& getSplitBox() noexcept { return splitBox; }
        juce::ComboBox& getOversamplingBox() noexcept { return oversamplingBox; }
        juce::TextButton& getPresetsKey() noexcept { return presetsKey; }
        juce::TextButton& getResetKey() noexcept { return resetKey; }
        juce::TextButton& getCloseKey() noexcept { return closeKey; }

        void paint (juce::Graphics& g) override;
        void resized() override;
        /** Escape without Shift, Ctrl or Alt cancels a board drag, or else closes the overlay. */
        bool keyPressed (const juce::KeyPress& key) override;

    private:
        VantorelAudioProcessor& processor;
        stomp::Host* host;
        LampButton onSwitch { "on" };
        std::unique_ptr<juce::ParameterAttachment> onBinding;
        juce::Label splitLabel, oversamplingLabel, presetLabel;
        juce::ComboBox splitBox, oversamplingBox;
        std::unique_ptr<juce::ComboBoxParameterAttachment> splitBinding, oversamplingBinding;
        juce::TextButton presetsKey { "presets" };
        juce::TextButton resetKey { "reset" };
        juce::TextButton closeKey { "x" };
        BoardView board;
        juce::Rectangle<int> latencyArea;
        juce::String latencyText;
        float scale = 1.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalboardOverlay)
    };
}
