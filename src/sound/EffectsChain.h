// The effects behind the preview voice: drive, EQ and a tempo-synced delay.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "sound/SoundSettings.h"
#include "sound/EffectsEq.h"
#include "sound/VectorMath.h"

namespace qarn::audio
{
    /** Corner of the delay's feedback high-pass for a 0..1 position: 20 Hz .. 2 kHz. */
    [[nodiscard]] float delayFeedbackHighPassHz (float position) noexcept;
    /** Corner of the delay's feedback low-pass for a 0..1 position: 500 Hz .. 20 kHz. */
    [[nodiscard]] float delayFeedbackLowPassHz (float position) noexcept;

    /** Seconds after the input stops until the delay's echoes have fallen 60 dB below the first
        one, at bpm; 0 when the delay is off. A host that bounces needs at least this much tail. */
    [[nodiscard]] double delayTailSeconds (const EffectsSettings& s, double bpm) noexcept;

    /** The drive stage's fixed corners (Hz), times (s) and factors. */
    struct DriveTuning
    {
        static constexpr float mixFadeSeconds = 0.02f;     // the stage fading in and out
        static constexpr float driveFadeSeconds = 0.03f;   // drive, wet share and emphasis
        static constexpr float mixEnd = 1.0e-5f;           // a stage faded below this passes its input
        static constexpr double bandSplitHz = 120.0;       // two one-pole low-passes split off the low band
        static constexpr double emphasisHz = 1500.0;       // the voicing's emphasis and de-emphasis
        static constexpr float emphasis = 7.0f;            // with the voicing that drives the highs harder
        static constexpr float emphasisEnd = 1.0e-4f;      // a fading emphasis snaps to 0 below this
        static constexpr double toneLowestHz = 800.0;      // the tone low-pass: 800 Hz x toneSpan^tone
        static constexpr double toneSpan = 20.0;
        static constexpr double pedalOdPreHz = 720.0;   // high-passes in front of the pedal kinds' shapers
        static constexpr double pedalDistPreHz = 1200.0;
        static constexpr float pedalOdLowShare = 0.35f;   // of its input the pedal od adds back behind its high-pass
        static constexpr double pedalOdPostHz = 6000.0;   // low-passes behind the shapers
        static constexpr double mufflerPostHz = 7000.0;   // lowered by 10^(mufflerPostFall x drive)
        static constexpr double mufflerPostFall = -0.6;
        static constexpr double deskPostHz = 12000.0;
        static constexpr float dcBlockPole = 0.9995f;
        static constexpr float allPassCoef = 0.81818175f;   // the dry path: an all-pass behind dryDelaySamples
        static constexpr int dryDelaySamples = 15;
        static constexpr double levelSeconds = 0.2;   // level compensation, its gain held to the limits
        static constexpr float levelLowest = 0.25f, levelHighest = 4.0f;
        static constexpr float levelFloor = 1.0e-8f;   // either side below this freezes it
    };

    /** The slew limiter's constants: d, the share of the way it covers in a step, and e, its
        largest step. */
    struct SlewConstants
    {
        float d, e;
    };

    /** The waveshaper of a kind (0..17) on one value x at the linear gain g (y = x g), as the drive
        stage shapes every value; crush and slew give y, the stage itself quantises or slews. */
    [[nodiscard]] float distortionCurve (int kind, float x, float g) noexcept;
    /** The slew limiter's constants at a 0..1 drive, for a limiter that runs at four times the rate fs. */
    [[nodiscard]] SlewConstants slewConstants (float driveAmount, double fs) noexcept;
    /** The slew limiter's next state on its way to target. */
    [[nodiscard]] float slewStep (float state, float target, SlewConstants c) noexcept;
    /** The crush kind's levels per unit at a 0..1 drive: 16 bits at 0 down to 3 bits at 1. */
    [[nodiscard]] float crushLevels (float driveAmount) noexcept;
    /** The crush kind's hold in samples at a 0..1 drive: 1 at 0 up to 16 at 1. */
    [[nodiscard]] double crushHoldSamples (float driveAmount) noexcept;

    /** The effects section: a drive stage of 18 waveshaper kinds (four times oversampled, with a
        band split at 120 Hz, emphasis, a tone low-pass and level compensation), the five-band EQ
        and a stereo or ping-pong delay with a high-pass and a low-pass in its feedback. It turns
        the mono voice into stereo.

        A chain prepared without delay memory only lends its drive stage (shapeSample) to the
        voice, which drives its oscillator before the filter with it; its process does nothing.

        Every change fades: the drive's mix over 20 ms and its drive over 30 ms, the delay's
        gains over 20 ms and its time over 50 ms. Values that are not finite are never written
        into the delay lines.

        Threads: audio thread only; prepare (which allocates) while the audio is stopped. */
    class EffectsChain
    {
    public:
        EffectsChain();

        /** Message thread, audio stopped. Sizes the delay lines (6.5 s plus 8 samples each) when
            withDelay, builds the oversampling filter and the level tables, then resets. A rate
            that is not positive counts as 44100 Hz. */
        void prepare (double sampleRate, bool withDelay);
        /** Clears every line and filter; the next updateDrive and process start at their targets. */
        void reset() noexcept;

        /** Takes the drive part of s; the drive sounds only when s.distOn and enabled. */
        void updateDrive (const EffectsSettings& s, bool enabled) noexcept;
        /** One sample through the drive stage. inputScale scales the sample into the shapers and
            back out again (the voice passes 0.3). Returns x unchanged while the drive is off. */
        [[nodiscard]] float shapeSample (float x, float inputScale) noexcept;
        /** n samples in place through the drive stage: the same as n calls of shapeSample, but
            the shapers work on many values at once. */
        void shapeBlock (float* samples, int n, float inputScale) noexcept;

        /** The oversampler's 64 taps: a Blackman-windowed sinc with its corner at a tenth of the
            four-times rate, summing to 1; made by prepare. */
        [[nodiscard]] const std::array<float, 64>& oversamplerTaps() const noexcept { return fir; }
        /** The level table's gain for kind k at a 0..1 drive x, made by prepare for its rate. */
        [[nodiscard]] float makeupGain (int kind, float x) const noexcept;

        /** Runs the oversampler on the widest lanes the processor has (the default): sixteen with
            AVX-512, eight with AVX2; or on four. The EQ takes the same choice. Every width gives
            the same bits. */
        void useWideLanes (bool wide) noexcept;
        [[nodiscard]] bool usesWideLanes() const noexcept { return oversamplerLanes > 4; }
        /** Runs the oversampler on at most lanes lanes (16, 8 or 4), the widest of them the
            processor has. */
        void useOversamplerLanes (int lanes) noexcept;
        [[nodiscard]] int oversamplerLaneCount() const noexcept { return oversamplerLanes; }

        /** Processes n samples in place: the mono input is in left; right (may be null) receives
            the right output, and without it left gets the average of both sides. bpm sets the
            delay's length in samples (held at 20..400). */
        void process (float* left, float* right, int n, const EffectsSettings& s, double bpm) noexcept;
        /** The same, for a caller that numbers its settings: settingsSerial changes whenever s may
            differ from the settings of the call before (0 counts as changed every time). While the
            settings stay and the whole chain rests (the drive off and faded with its lines at rest,
            the EQ off and faded, the delay off and empty), a silent block is passed on with only
            the positions and the time glide moved, as the whole pass would leave them. */
        void process (float* left, float* right, int n, const EffectsSettings& s, double bpm, std::uint64_t settingsSerial) noexcept;

    private:
        static constexpr int chunkSize = 32;
        void shapeChunk (float* samples, int n, float inputScale) noexcept;
        /** True when the stage is off with its fades at rest and the chunk, the dry path and the band
            split hold nothing but zeros: shaping the chunk would change nothing but the ring's position.
            Keeps (restingSilent) that the stage's own lines were found all zeros, until anything but
            this skip runs. */
        [[nodiscard]] bool offAndSilent (const float* samples, int n) noexcept;
        /** True when a sample of silence through the stage at rest would leave the dry path's
            all-pass and the band split as they are. */
        [[nodiscard]] bool filtersRestOnSilence() const noexcept;
        /** A finite positive scale keeps a +0 input +0 on its way into the lines. */
        [[nodiscard]] static bool keepsZeroAtZero (float inputScale) noexcept
        {
            return inputScale > 0.0f && inputScale <= std::numeric_limits<float>::max();
        }
        /** True when the stage is off with its fades at rest, so no sample of a chunk is shaped. */
        [[nodiscard]] bool offAndAtRest() const noexcept;
        /** True when no fade (mix, drive, wet share, emphasis) moves through a chunk: every sample's
            step gives the value the first one gives. */
        [[nodiscard]] bool fadesAtRest() const noexcept;
        void keepRateCoefficients() noexcept;
        /** The delay in samples the settings ask for at bpm. */
        [[nodiscard]] double targetDelayFor (const EffectsSettings& s, double bpm) const noexcept;
        /** The delay off, faded and emptied: the block on to the right output unchanged, the write
            position and the time glide moved on. */
        void passIdleDelay (const float* left, float* right, int n, double targetDelay) noexcept;
        /** True when the last whole pass left every stage at rest for s and the block is silence. */
        [[nodiscard]] bool restsThrough (const float* left, int n, const EffectsSettings& s) const noexcept;
        void designFir() noexcept;
        void buildCurves() noexcept;
        void prepareFilters() noexcept;
        void clearDelay() noexcept;

        double sampleRate = 44100.0;
        alignas (16) std::array<float, 64> fir {};
        float toneCoef = 1.0f;

        // voicing emphasis around 1500 Hz
        float emphasis = 0.0f, emphasisTarget = 0.0f, c1500 = 0.0f, emphasisState = 0.0f, deemphasisState = 0.0f;

        // The oversampler's input and its upsampled output, oldest first: between chunks the
        // input line holds the 15 newest inputs at its front and each phase line the 16 newest
        // values of its phase (phase p of a sample is its upsampled output 4 n + p), and a chunk
        // appends its own behind them. The spare values at the end let the last lanes of a
        // chunk's vectors read past its end; what they compute is never used.
        static constexpr int historyKept = 15, phaseKept = 16, laneSpare = 16;
        std::array<float, historyKept + chunkSize + laneSpare> historyLine {};
        alignas (32) std::array<std::array<float, phaseKept + chunkSize + laneSpare>, 4> phaseLines {};
        // The up taps in phase order (phase p, tap t at 4 t + p) and the down taps reversed, each
        // repeated over sixteen lanes.
        alignas (64) std::array<std::array<float, 16>, 64> upTaps {}, downTaps {};
        int oversamplerLanes = 4;   // 4, 8 (AVX2) or 16 (AVX-512)

        float mix = 0.0f, drive = 0.0f, mixTarget = 0.0f, driveTarget = 0.0f, mixCoef = 0.0f, driveCoef = 0.0f;
        int kind = 0;
        bool snapDrive = true;
        bool distortion303 = false;

        float toneState = 0.0f, dcIn = 0.0f, dcOut = 0.0f, lowSplit1 = 0.0f, lowSplit2 = 0.0f, c120 = 0.0f;
        float inSquare = 0.0f, outSquare = 0.0f, levelGain = 1.0f, c200ms = 0.0f;

        float crushHeld = 0.0f;
        double crushCounter = 0.0;

        float c720 = 0.0f, c1200 = 0.0f, preCoef = 0.0f, postCoef = 1.0f;
        float preState = 0.0f, postState = 0.0f, slewState = 0.0f;

        float wet = 0.0f, wetTarget = 0.0f;

        // dry path: 15 samples of delay and an all-pass, lined up with the oversampled path
        float allPassIn = 0.0f, allPassOut = 0.0f;
        std::array<float, 32> dryRing {};
        int dryIndex = 0;
        bool restingSilent = false;   // the dry ring and the history line held only +0 at the last skip

        std::array<std::array<float, 33>, 18> makeup {};
        double curvesRate = 0.0;   // the rate makeup was built for; 0 before the first prepare

        // What the smoothed drive gives for the current kind, remade only when either changes.
        struct DriveGains
        {
            float drive = -1.0f;
            int kind = -1;
            float gain = 1.0f, lowGain = 1.0f, makeup = 1.0f, lowMakeup = 1.0f;
            float slewD = 1.0f, slewE = 1.0f;
            float crushLevels = 1.0f;
            double crushHold = 1.0;
        } kept;
        void keepGainsFor (float driveAmount) noexcept;

        EffectsEq eq;

        // Coefficients that follow the rate alone, made by prepare, and those that follow one
        // setting, remade only when that setting's value changes (bit for bit).
        struct KeptCoefficient
        {
            std::uint32_t valueBits = 0;
            bool valid = false;
            float coefficient = 0.0f;
            /** The one-pole coefficient at the corner hzOf (value) gives, at rate fs. */
            [[nodiscard]] float of (float value, double fs, double (*hzOf) (float)) noexcept;
        };
        KeptCoefficient toneKept, highPassKept, lowPassKept;
        float delayFadeCoef = 0.0f;
        double delayTimeCoef = 0.0;
        int glideBlockLength = -1;     // the block length glideOverBlock was made for
        double glideOverBlock = 1.0;   // (1 - delayTimeCoef)^glideBlockLength

        std::vector<float> delayLeft, delayRight;
        int writeIndex = 0;
        float delayOnGain = 0.0f, dryGain = 0.0f, wetGain = 0.0f;
        float feedbackHighPass = 0.0f, feedbackLowPass = 0.0f;
        double currentDelay = -1.0;   // samples; negative until the first block sets it
        bool delayHasContent = false;
        bool snapDelay = true;
        std::uint64_t passedSerial = 0;   // the settings serial of the last whole pass; 0 after a reset
        // The delay's dry and wet gains while it is on, remade only when its mix or feedback
        // changes (bit for bit).
        struct MixGains
        {
            std::uint32_t mixBits = 0, feedbackBits = 0;
            bool valid = false;
            float dry = 1.0f, wet = 0.0f;
        } mixGains;
    };
}
