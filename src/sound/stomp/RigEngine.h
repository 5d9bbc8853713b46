// One complete pedal chain: input gain, low keep, oversampled pedal slots, gate, mix, output, limiter.
#pragma once

#include "sound/stomp/Biquad.h"
#include "sound/stomp/HalfBandOversampler.h"
#include "sound/stomp/LinearRamp.h"
#include "sound/stomp/Pedal.h"
#include "sound/stomp/RigSettings.h"
#include "sound/stomp/StereoDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace stomp
{

    /** Six pedal slots behind an optional 2x, 4x or 8x oversampler, with every path (dry, bypass, low
        band, wet) delayed to one whole-sample latency: 0, 49, 60 or 65 samples for indices 0 to 3, at
        every rate.

        Each slot holds one prebuilt pedal of every catalog type, so choosing a type only selects one;
        a type change fades the slot to its input over 15 ms and into the new pedal over 15 ms. With no
        slot running, the oversampler is left out and the delayed input flows. An oversampling change
        fades out over 5 ms, restarts the pedals at the new rate, stays silent for the new latency and
        fades in over 5 ms. A block whose output is not finite comes out as silence and resets the chain.

        The chain also runs on one channel: every stage treats its two channels alike, so a mono signal
        costs half and comes out bit for bit as the left channel of the same signal on both channels.
        The oversamplers are built once, by the constructor, for one and for two channels; their
        latency does not depend on the rate.

        Threads: constructor, prepare() and the destructor on the message thread while no process() call
        runs (they allocate); reset() and process() on the audio thread, where nothing allocates, locks
        or waits. The meters are plain values for the owner to read right after process() on the same
        thread. */
    class RigEngine
    {
    public:
        static constexpr int numSlots = 6;
        static constexpr int maxBlock = 32;   // base-rate samples per process() call

        RigEngine();
        ~RigEngine();

        RigEngine (const RigEngine&) = delete;
        RigEngine& operator= (const RigEngine&) = delete;

        /** Sizes every buffer and pedal for this rate (Hz; 0 or less is taken as 48000) and the highest
            factor, then starts at the given index (clamped to 0..3). */
        void prepare (double sampleRate, int oversamplingIndex);

        /** Audio thread. Clears all signal state and keeps the preparation. */
        void reset() noexcept;

        /** Audio thread. Processes the first min(numSamples, 32) samples of both channels in place;
            the caller cuts longer blocks into pieces. Does nothing before prepare(). With right null
            the chain runs on the left channel alone; a call with the other channel count than the
            calls before it restarts the chain (as reset() does), since the state of one form does not
            carry over to the other. */
        void process (float* left, float* right, int numSamples, const RigSettings& settings) noexcept;

        /** The latency in base-rate samples of an oversampling index (clamped to 0..3); known from
            construction on. */
        [[nodiscard]] int latencyFor (int oversamplingIndex) const noexcept;

        /** Largest absolute sample after the input gain in the last process() call (linear). */
        [[nodiscard]] float inputPeak() const noexcept { return inputPeakValue; }
        /** Largest absolute output sample of the last process() call (linear). */
        [[nodiscard]] float outputPeak() const noexcept { return outputPeakValue; }
        /** The limiter's deepest reduction in the last process() call, dB (0 = none, 120 = silenced). */
        [[nodiscard]] float limiterReductionDb() const noexcept { return limiterReduction; }

    private:
        struct Slot
        {
            std::vector<std::unique_ptr<dsp::Pedal>> pedals;   // one per catalog type, in catalog order
            int active = -1;
            float fade = 0.0f, fadeTarget = 0.0f;
            dsp::LinearRamp level;
            float dcLeft = 0.0f, dcRight = 0.0f;
            bool running = false;
        };

        void updateRates() noexcept;
        [[nodiscard]] int catalogIndexOf (std::int32_t typeId) const noexcept;
        void applyOversamplingRequest (int requested) noexcept;
        [[nodiscard]] dsp::HalfBandOversampler* oversamplerFor (bool stereo) const noexcept;
        [[nodiscard]] bool setUpSlots (const RigSettings& settings) noexcept;
        void splitBands (float* left, float* right, int n, float lowKeepHz) noexcept;
        void processSlots (float* left, float* right, int numOversampled, const RigSettings& settings) noexcept;
        void applyGate (float* left, float* right, int n, float gateDb) noexcept;
        void applyOutput (float* left, float* right, int n, const RigSettings& settings) noexcept;
        [[nodiscard]] float applyLimiter (float* left, float* right, int n, bool limiterOn) noexcept;

        double sampleRate = 48000.0;
        bool prepared = false;

        // Index 0 holds none; the others are the two-channel and the one-channel form of one design.
        std::array<std::unique_ptr<dsp::HalfBandOversampler>, 4> oversamplers, monoOversamplers;
        std::array<int, 4> latency {};
        std::array<int, 4> alignment {};   // oversampled samples that round each latency up to a whole one

        int index = 2;
        int runningChannels = 0;   // 1 or 2 since the last reset, 0 before the first call
        float oversamplingFade = 1.0f;
        bool changePending = false;
        int muteCountdown = 0;

        std::vector<std::int32_t> typeIds;
        std::vector<bool> takesLevel;
        std::array<Slot, numSlots> slots;

        float boardFade = 0.0f, boardTarget = 0.0f;
        dsp::LinearRamp inputGain, outputGain, mixAmount;
        dsp::StereoDelay dryLine, bypassLine, alignmentLine, lowBandLine;
        std::vector<float> lowLeft, lowRight;

        dsp::Biquad lowPassA, lowPassC, highPassB, highPassD;
        double designedSplitHz = 0.0;
        bool splitRan = false;

        float gateEnvelope = 0.0f, gateGain = 1.0f;
        int gateHold = 0;
        bool gateOpen = true;
        float gateDecay = 0.0f, gateAttack = 1.0f, gateRelease = 1.0f;
        int gateHoldSamples = 0;

        float dcAmount = 1.0f;
        float dcCoefficient = 0.0f;

        float limiterGain = 1.0f;
        float limiterRelease = 1.0f;
        float limiterReduction = 0.0f;

        std::vector<float> dryLeft, dryRight, bypassLeft, bypassRight, slotInLeft, slotInRight;
        float inputPeakValue = 0.0f, outputPeakValue = 0.0f;
    };

}   // namespace stomp
