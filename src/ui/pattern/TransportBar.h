// The pattern's transport keys, the record-mode key with the record counter over it, and the
// tempo control with its one-BPM keys, in the top band of the pattern editor.
#pragma once

#include "domain/Pattern.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** Play, pause, stop and record, the record mode and the tempo. The bar acts only through the
        processor: the play keys set its pattern play state, the record key starts and stops its
        recording, the mode menu sets its record mode, and the tempo slider is attached to the
        parameter "tempo" in the standalone program or shows the host's tempo in a plug-in.

        A 66 ms tick, also run right after every key action, brings the keys' states, texts and
        tooltips in line with the processor. It reads the play state, host tempo and recording
        state only through the processor's atomic getters, never under the main lock; a tick may
        see them a block late and the next one catches up. The bar paints nothing of its own and
        lets clicks through where it has no child. Threads: message thread only. */
    class TransportBar : public juce::Component,
                         public juce::Timer
    {
    public:
        /** A square key with a filled glyph: kind 0 play, 1 pause, 2 stop, 3 record. Its toggle
            state is set by the bar's tick, never by clicking; while on it is lit in lampOn. */
        class TransportKey : public juce::Button
        {
        public:
            TransportKey (const juce::String& name, int kind);

            const int kind;

        protected:
            void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportKey)
        };

        /** The count of the running recording, over the mode key; it takes no mouse clicks. */
        class RecordCount : public juce::Component
        {
        public:
            RecordCount();

            /** Stores the text and repaints, only when it differs from the stored one. */
            void setText (const juce::String& newText);
            const juce::String& getText() const noexcept { return text; }

            /** The record state the bar applied last (-1: none yet, 0: not recording, 1000 + the
                count while recording). */
            int lastAppliedState = -1;

            void paint (juce::Graphics& g) override;

        private:
            juce::String text;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordCount)
        };

        explicit TransportBar (VantorelAudioProcessor& processor);
        ~TransportBar() override;

        /** Set by the pattern editor panel: receives the patterns of a recording in pass mode when
            the record key stops it (also an empty list). Without it they are dropped. */
        std::function<void (std::vector<domain::Pattern>)> onRecordingFinished;

        /** Places the record key, the mode key and the record count in the row, in the bar's
            coordinates: the record key 30 x 28 at the left, the mode key 3 px after it over the
            rest, both centred vertically in the row. */
        void setRecordRowBounds (juce::Rectangle<int> row);

        /** true: the slider shows the host's tempo (no attachment, no mouse, "-" and "+"
            disabled); false: it is attached to "tempo". Nothing when the mode is already set. */
        void setDawTempoMode (bool daw);

        /** The mode key's click: the menu of the three record modes, each enabled only while no
            recording runs, the current one ticked. */
        void showRecordModeMenu();

        void resized() override;
        /** The tick: tempo mode and host tempo, the play keys' lamps and tooltips, the record
            key, the mode key and the record count. */
        void timerCallback() override;

    private:
        VantorelAudioProcessor& processor;

    public:
        TransportKey playKey { "play", 0 }, pauseKey { "pause", 1 }, stopKey { "stop", 2 }, recordKey { "record", 3 };
        juce::TextButton modeKey { "mode" };
        RecordCount recordCount;
        juce::TextButton tempoDownKey { "-" }, tempoUpKey { "+" };
        juce::Slider tempoSlider { juce::Slider::LinearBar, juce::Slider::TextBoxLeft };

    private:
        void setPlayState (int state);
        void toggleRecording();
        void stepTempo (int direction);
        void chooseRecordMode (int mode);

        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> tempoAttachment;
        int lastPlayState = -1;
        int lastTempoMode = -1;   // -1 none yet, 0 the "tempo" parameter, 1 the host's tempo
        double lastHostTempo = -1.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
    };
}
