// The interface every pedal of the pedal board implements.
#pragma once

namespace stomp::dsp
{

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

        /** Audio thread. The slot's third knob in dB, for the pedals that use it as their own parameter. */
        virtual void setLevel (float levelDb);

        [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }

    protected:
        double sampleRate = 48000.0;
    };

    inline void Pedal::allocate (double, int) {}
    inline void Pedal::setLevel (float) {}

}   // namespace stomp::dsp
