// One stereo second-order section and its Audio EQ Cookbook designs.
#pragma once

namespace stomp::dsp
{

    enum class BiquadType
    {
        lowPass = 0,
        highPass = 1,
        peak = 2,
        lowShelf = 3,
        highShelf = 4
    };

    /** A second-order section in transposed direct form II with its own state for each channel.
        Starts as a pass-through. A new design keeps the state, so coefficients can move while the
        section runs. */
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1Left = 0.0f, s1Right = 0.0f, s2Left = 0.0f, s2Right = 0.0f;

        /** Audio thread. */
        float processLeft (float x) noexcept { return run (x, s1Left, s2Left); }
        /** Audio thread. */
        float processRight (float x) noexcept { return run (x, s1Right, s2Right); }
        /** Audio thread. Channel 0 is the left, any other the right. */
        float process (int channel, float x) noexcept { return channel == 0 ? processLeft (x) : processRight (x); }

        void resetState() noexcept { s1Left = s1Right = s2Left = s2Right = 0.0f; }

    private:
        float run (float x, float& s1, float& s2) const noexcept
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    /** Designs the section in double precision and stores the coefficients normalised by a0. The
        frequency (Hz) is clamped to 5 .. 0.49 x rate and Q to at least 0.05; the gain (dB) matters only
        for the peak and shelves. Allocates nothing, costs one sine, one cosine and one power. */
    void designBiquad (Biquad& section, BiquadType type, double frequency, double q, double gainDb,
                       double sampleRate) noexcept;

}   // namespace stomp::dsp
