// The preview kick drum.
#pragma once

#include <cstdint>

namespace qarn::audio
{
    /** A sine kick with an exponential pitch sweep and amplitude decay, a 1 ms fade-in, and in
        the "909" style a short noise click and a tanh drive. Style 0 is "808", any other "909".
        The click noise restarts from a fixed seed at every trigger, so a kick renders the same
        every time. Threads: audio thread only. */
    class KickVoice
    {
    public:
        /** {start and end of the sweep in Hz, sweep time constant in s, click level, drive}. */
        struct StyleConstants
        {
            double startHz, endHz, sweepTau, click, drive;
        };

        [[nodiscard]] static StyleConstants styleConstants (int style) noexcept;

        static constexpr double fadeInSeconds = 0.001;        // the linear fade-in from the trigger
        static constexpr double clickSeconds = 0.006;         // how long the click sounds
        static constexpr double clickDecaySeconds = 0.0015;   // its time constant
        static constexpr double outputScale = 0.9;
        /** The click noise starts from this seed at every trigger and moves on by one linear
            congruential step per sample; its top 24 bits make the value. */
        static constexpr std::uint32_t noiseSeed = 0x12345678u;
        [[nodiscard]] static constexpr std::uint32_t nextNoise (std::uint32_t n) noexcept { return n * 1664525u + 1013904223u; }

        KickVoice() noexcept;

        /** A rate that is not positive counts as 44100 Hz. */
        void prepare (double sampleRate) noexcept;

        /** Starts a kick at once, cutting off one that still sounds. decaySeconds (held at
            0.05..2.5) is the time the kick takes to fall by 60 dB. */
        void trigger (int style, double decaySeconds) noexcept;

        /** Adds n samples of the kick, scaled by the linear gain, into buffer. */
        void render (float* buffer, int n, float gain) noexcept;

        [[nodiscard]] bool isActive() const noexcept { return active; }

        /** Shapes four samples at a time where the processor has AVX2 (the default there), or two.
            Both give the same bits; a request for four without AVX2 keeps two. */
        void useWideLanes (bool wide) noexcept;
        [[nodiscard]] bool usesWideLanes() const noexcept { return wideLanes; }

    private:
        /** The per-sample factors and the drive's normalisation for the style, decay and rate. */
        void keepSteps() noexcept;

        double sampleRate = 44100.0;
        int style = 1;
        bool active = false;
        double time = 0.0;       // s since the trigger
        double phase = 0.0;      // radians, 0..2 pi
        double decayTau = 0.1;   // s
        std::uint32_t noise = noiseSeed;
        // e^(-time / sweepTau) and e^(-time / decayTau), advanced by one factor per sample.
        double sweep = 1.0, decayLevel = 1.0;
        double sweepStep = 1.0, decayStep = 1.0, driveNorm = 1.0;
        bool wideLanes = false;
    };
}
