// The pedal board: its parameters, its two chains and their place around the voice's filter.
#pragma once

#include "sound/ChangeFlag.h"
#include "sound/PreFilterInsert.h"
#include "sound/stomp/BoardParams.h"
#include "sound/stomp/Host.h"
#include "sound/stomp/RigEngine.h"
#include "sound/stomp/RigSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace qarn::audio
{
    class PreviewVoice;
}

namespace stomp
{

    /** Where the board's slots run and what that costs in delay. */
    struct RigRouting
    {
        bool on = false;                 // "stompOn"
        std::int32_t split = 0;          // slots before the filter, 0..6
        std::int32_t oversampling = 2;   // 0..3 = 1x, 2x, 4x, 8x
        std::int32_t latencySamples = 0;

        /** Two routings that run the same way (the latency follows from these three). */
        [[nodiscard]] bool runsLike (const RigRouting& other) const noexcept
        {
            return on == other.on && split == other.split && oversampling == other.oversampling;
        }

        [[nodiscard]] bool operator== (const RigRouting&) const noexcept = default;
    };

    /** The pedal board. The first split slots run inside the voice, between its oscillator and its
        filter (as the voice's pre-filter insert); the others run on the voice's output. Each side is
        one RigEngine, fed the mono signal on its one-channel path. With both sides in use the
        signal passes both chains in series, so the board's latency is twice one chain's.

        A change of routing (on, split, oversampling) fades the whole output out over 5 ms, switches
        at the first block that starts silent (chains restarted, the voice's waiting note events
        applied) and fades back in over 5 ms. The kick goes through a delay of the board's latency, so
        it stays on the beat the board delays the voice to.

        The rig listens to its parameters: a block in which none moved reads none of them.

        Threads: construction, prepare() and reset() on the message thread while the audio callback
        does not run. update(), the chain calls, applyFade() and delayToLatency() on the audio thread,
        where nothing allocates, locks or waits. The Host operations and currentLatency() on the
        message thread; meters and latency cross in atomics; the parameter listener on whatever
        thread sets a parameter. */
    class Rig final : public Host,
                      public qarn::audio::PreFilterInsert,
                      private juce::AudioProcessorValueTreeState::Listener
    {
    public:
        /** Looks the 40 parameters up in the tree; an id the tree lacks reads as 0 and takes no
            writes. The tree must outlive the rig. */
        explicit Rig (juce::AudioProcessorValueTreeState& parameterTree);
        ~Rig() override;

        Rig (const Rig&) = delete;
        Rig& operator= (const Rig&) = delete;

        //==============================================================================
        /** Appends the 40 board parameters, in table order. Message thread, before the tree exists. */
        static void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

        /** A row's value as text: "50 %", "+3.0 dB", a pedal name, "Off" or "120 Hz", "Off" or
            "-40.0 dB", "slots 1-3". Any thread but the audio thread (pedal names allocate). */
        [[nodiscard]] static juce::String formatValue (int row, float value);

        /** Typed text back to a row's value; the parameter limits it to its range. Percent rows take
            whole percent, pedal rows a pedal's name, the Hz and gate rows "off" in any case. */
        [[nodiscard]] static float parseValue (int row, const juce::String& text);

        //==============================================================================
        /** The routing the parameters ask for (latencySamples 0). Any thread; lock-free. */
        [[nodiscard]] RigRouting readRouting() const noexcept;

        /** Samples of delay for a routing: 0 when off, one chain's for split 0 or 6, two chains'
            for splits 1-5. Any thread. */
        [[nodiscard]] int latencyFor (const RigRouting& routing) const noexcept;

        /** The latency the parameters ask for now; the processor reports it to the host. */
        [[nodiscard]] int currentLatency() const noexcept { return latencyFor (readRouting()); }

        /** The latency of the routing in force, as the audio thread last switched it. Any thread. */
        [[nodiscard]] int publishedLatencySamples() const noexcept { return publishedLatency.load(); }

        //==============================================================================
        /** Audio stopped. Takes the parameters' routing at once, at full gain (a fade that was
            running is dropped), and sizes the chains and the kick's delay. The block size is not
            needed: the chains work in pieces of 32. */
        void prepare (double sampleRate, int blockSize);

        /** Audio stopped. Clears both chains and the kick's delay. */
        void reset() noexcept;

        /** Audio thread, every block before the voice renders: routing changes and their fades, the
            chains' settings (read again only when a parameter moved or the routing switched), the
            voice's insert. */
        void update (qarn::audio::PreviewVoice& voice) noexcept;

        /** Audio thread. The slots after the filter on the voice's output (channel 0), when the
            board is on and not every slot runs before the filter. */
        void processAfterFilter (float* buffer, int n) noexcept;

        /** Audio thread, on the final output: the routing fade. right may be null. */
        void applyFade (float* left, float* right, int n) noexcept;

        /** Audio thread. Delays a signal by the board's latency (the kick). */
        void delayToLatency (float* buffer, int n) noexcept;

        //==============================================================================
        // qarn::audio::PreFilterInsert, called by the voice on the audio thread.
        [[nodiscard]] int latencySamples() const noexcept override;
        void process (float* buffer, int n) noexcept override;

        //==============================================================================
        // Host, on the message thread.
        [[nodiscard]] juce::AudioProcessorValueTreeState& valueTreeState() noexcept override { return tree; }
        [[nodiscard]] juce::RangedAudioParameter* parameter (int index) const noexcept override;
        [[nodiscard]] float getValue (int index) const noexcept override;
        void setValue (int index, float value) override;
        [[nodiscard]] int slotType (int slot) const noexcept override;
        void setSlotType (int slot, int type) override;
        void swapSlots (int a, int b) override;
        void moveSlot (int from, int to) override;
        [[nodiscard]] float takeInputPeakDb() noexcept override;
        [[nodiscard]] float takeOutputPeakDb() noexcept override;
        [[nodiscard]] bool limiterActive() const noexcept override { return limiterWasActive.load(); }
        [[nodiscard]] double latencyMs() const noexcept override;

        /** The settings the chains run with in this block: before and after the filter. */
        [[nodiscard]] const RigSettings& beforeFilterSettings() const noexcept { return beforeSettings; }
        [[nodiscard]] const RigSettings& afterFilterSettings() const noexcept { return afterSettings; }
        /** The routing in force on the audio thread. */
        [[nodiscard]] const RigRouting& currentRouting() const noexcept { return routing; }

    private:
        [[nodiscard]] float raw (int row) const noexcept;
        [[nodiscard]] int rawRounded (int row) const noexcept;
        void applySlotSettings() noexcept;
        /** The parameter tree's listener: the value it hands over is already in the raw value the
            rig reads. */
        void parameterChanged (const juce::String& parameterID, float newValue) override;
        void switchTo (RigRouting next, qarn::audio::PreviewVoice& voice) noexcept;
        void processChain (RigEngine& engine, const RigSettings& settings, float* buffer, int n,
                           bool trackInput, bool trackOutput) noexcept;

        juce::AudioProcessorValueTreeState& tree;
        std::array<juce::RangedAudioParameter*, boardRow::count> parameters {};
        std::array<std::atomic<float>*, boardRow::count> rawValues {};

        RigEngine beforeFilter, afterFilter;
        RigSettings beforeSettings, afterSettings;
        RigRouting routing;
        RigRouting wanted;                                  // what the parameters asked for when they last moved
        qarn::audio::ChangeFlag parametersMoved { true };   // raised by the listener, taken by update()

        double sampleRate = 0.0;   // 0 until prepare()
        float fadeGain = 1.0f, fadeStep = 0.0f;
        bool fadingOut = false;

        std::vector<float> latencyLine;   // the kick's delay, sized by prepare()
        int latencyWrite = 0;

        std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f };   // linear, since the panel last took them
        std::atomic<bool> limiterWasActive { false };
        std::atomic<int> publishedLatency { 0 };
    };

}   // namespace stomp
