// The interface every pedal of the pedal board implements.
#pragma once

#include "sound/stomp/PedalMath.h"

namespace stomp::dsp
{

    /** What the chain engine does to a settled slot's output, one channel: a one-pole DC blocker
        (its state, its coefficient and how much of it is taken away) and the slot's level. A pedal may
        run it in the pass of its own last stage, where its recursion overlaps the pedal's own. */
    struct SlotOutput
    {
        float state = 0.0f;
        float coefficient = 0.0f, amount = 1.0f, gain = 1.0f;

        /** Audio thread. One sample through the blocker and the level. */
        float next (float x) noexcept
        {
            state += (x - state) * coefficient;
            return gain * (x - state * amount);
        }

        /** Audio thread. n samples in place. */
        void run (float* samples, int n) noexcept
        {
            // On a local copy: the compiler cannot tell that the stores to the samples leave the member alone.
            auto stage = *this;
            for (int i = 0; i < n; ++i)
                samples[i] = stage.next (samples[i]);
            *this = stage;
        }
    };

    /** The stand-in for SlotOutput when a pedal runs alone: every sample passes as it is. */
    struct NoSlotOutput
    {
        static float next (float x) noexcept { return x; }
    };

    /** One pedal's DSP. The chain engine owns one of every type per slot, prepares them at the
        oversampled rate (base rate x 1, 2, 4 or 8) and calls them in blocks of at most 256 samples.

        Both knob values reach process() as 0..1 and are clamped there; targets derived from them are
        set once per call and glide per sample through 5 ms smoothers.

        Threads: allocate() and prepare() while no process() call runs (they are made from the engine's
        prepare, or from its oversampling change on the audio thread, where prepare() must not
        allocate); reset(), process() and setLevel() on the audio thread. Nothing but allocate()
        allocates. */
    class Pedal
    {
    public:
        virtual ~Pedal() = default;

        /** Sizes memory for the highest rate and block a later prepare() can ask for. Only pedals with
            delay memory need it. */
        virtual void allocate (double maxSampleRate, int maxBlockSize);

        /** Stores the rate and sets coefficients; keeps signal state (reset() follows). */
        virtual void prepare (double newSampleRate) = 0;

        /** Clears all signal state; the next process() takes its targets without a glide. */
        virtual void reset() = 0;

        /** Audio thread. Processes both channels in place; drive and character are the first two knobs.
            With right null only the left channel is processed: every pedal treats its two channels
            alike and keeps no state that crosses between them, so the left channel comes out bit for
            bit as it would beside any right channel. The right channel's state then stands still. */
        virtual void process (float* left, float* right, int numSamples, float drive, float character) = 0;

        /** Audio thread. The same, and then each channel through its slot output (outputs[1] for the
            right, untouched with right null): bit for bit process() followed by SlotOutput::run(). */
        virtual void processInto (float* left, float* right, int numSamples, float drive, float character,
                                  SlotOutput (&outputs)[2]);

        /** Audio thread. The slot's third knob in dB, for the pedals that use it as their own parameter. */
        virtual void setLevel (float levelDb);

        [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }

        /** Audio thread. Chooses between the sample loops built for AVX-512's thirty-two vector
            registers, the default where the processor has them, and the plain SSE2 ones, in the pedals
            that have both. The two give the same bits; a request for the wide form without the
            registers keeps the plain one. */
        void useWideRegisters (bool use) noexcept { wide = use && hasWideRegisters(); }
        [[nodiscard]] bool usesWideRegisters() const noexcept { return wide; }

    protected:
        double sampleRate = 48000.0;
        bool wide = hasWideRegisters();
    };

    inline void Pedal::processInto (float* left, float* right, int numSamples, float drive, float character,
                                    SlotOutput (&outputs)[2])
    {
        process (left, right, numSamples, drive, character);
        outputs[0].run (left, numSamples);
        if (right != nullptr)
            outputs[1].run (right, numSamples);
    }

    /** The base of the pedals whose own last pass runs the slot output: process and processInto
        are both Derived::run, with a NoSlotOutput or with the slot's outputs. Each such pedal's
        header declares this base's instantiation for it extern and its own file makes it, where
        run is defined. */
    template <typename Derived>
    class PedalRunningSlotOutput : public Pedal
    {
    public:
        void process (float* left, float* right, int numSamples, float drive, float character) override;
        void processInto (float* left, float* right, int numSamples, float drive, float character,
                          SlotOutput (&outputs)[2]) override;
    };

    template <typename Derived>
    void PedalRunningSlotOutput<Derived>::process (float* left, float* right, int numSamples, float drive, float character)
    {
        NoSlotOutput none[2];
        static_cast<Derived&> (*this).run (left, right, numSamples, drive, character, none);
    }

    template <typename Derived>
    void PedalRunningSlotOutput<Derived>::processInto (float* left, float* right, int numSamples, float drive, float character,
                                                       SlotOutput (&outputs)[2])
    {
        static_cast<Derived&> (*this).run (left, right, numSamples, drive, character, outputs);
    }

    inline void Pedal::allocate (double, int) {}
    inline void Pedal::setLevel (float) {}

}   // namespace stomp::dsp
