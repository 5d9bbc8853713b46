// One guitar-amp model for the five amp types: gain stages, tone stack, sagging power stage, cabinet.
#pragma once

#include "sound/stomp/Biquad.h"
#include "sound/stomp/OnePole.h"
#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace stomp::dsp
{

    /** The constants that make one amp type. Frequencies in Hz, gains in dB unless said. */
    struct AmpModel
    {
        float inputHighPassHz;
        float preEqHz, preEqDb, preEqQ;
        std::int32_t stages;            // gain stages, 1 to 4
        float gainMinDb, gainMaxDb;     // all stages together, at drive 0 and at drive 1
        float bias;                     // offset inside every stage's tanh (asymmetry)
        float stageHighPassHz;          // coupling before each stage
        float stageLowPassHz;           // after each stage
        float mid1Hz, mid1Db;           // Q 0.8
        float mid2Hz, mid2Db;           // Q 1.0
        float powerDrive;               // linear gain into the power stage
        float sag;                      // how far the power-stage envelope lowers that gain
        float postHighPassHz;           // Q 0.9
        float presenceHz, presenceDb;   // Q 1.2
        float cabinetHz;                // low-pass Q 0.9, then a second one at 1.15 x, Q 0.6
        float outputGain;               // linear
    };

    inline constexpr AmpModel tweedAmp { 60.0f, 700.0f, 3.0f, 0.7f, 2, 4.0f, 38.0f, 0.28f, 30.0f, 6000.0f, 500.0f, 0.0f, 100.0f, 0.0f, 1.7f, 0.6f, 90.0f, 2500.0f, 3.0f, 4500.0f, 0.5f };
    inline constexpr AmpModel chimeAmp { 100.0f, 2200.0f, 5.0f, 0.8f, 2, 4.0f, 36.0f, 0.15f, 60.0f, 9000.0f, 500.0f, 0.0f, 100.0f, 0.0f, 1.3f, 0.3f, 100.0f, 3200.0f, 5.0f, 6000.0f, 0.5f };
    inline constexpr AmpModel stackAmp { 110.0f, 900.0f, 6.0f, 0.7f, 3, 14.0f, 54.0f, 0.2f, 70.0f, 7000.0f, 500.0f, 0.0f, 110.0f, 2.0f, 1.5f, 0.25f, 100.0f, 2800.0f, 4.0f, 5000.0f, 0.45f };
    inline constexpr AmpModel leadAmp { 150.0f, 750.0f, 9.0f, 0.9f, 4, 24.0f, 68.0f, 0.1f, 90.0f, 6500.0f, 500.0f, 0.0f, 110.0f, 2.0f, 1.2f, 0.15f, 95.0f, 2400.0f, 3.0f, 5200.0f, 0.42f };
    inline constexpr AmpModel modernAmp { 180.0f, 1400.0f, 4.0f, 0.8f, 4, 30.0f, 74.0f, 0.05f, 100.0f, 7500.0f, 650.0f, -9.0f, 110.0f, 6.0f, 1.1f, 0.1f, 80.0f, 3500.0f, 5.0f, 5500.0f, 0.4f };

    /** Drive spreads the model's total gain evenly over its stages; Tone is a +-9 dB shelf above
        1800 Hz, smoothed per block and redesigned only when it moves by more than 0.001 dB. Each stage
        subtracts tanh(bias), so silence stays silence. The power stage's gain drops under load with a
        10 ms attack and a 120 ms release. */
    class AmpPedal final : public PedalRunningSlotOutput<AmpPedal>
    {
    public:
        /** What every model shares: the Qs of its sections, the cabinet's second low-pass (its
            corner a ratio of cabinetHz), the Tone shelf (Hz, Q, dB either way), the least move
            that redesigns it (dB) and the sag's times (s). */
        static constexpr double mid1Q = 0.8, mid2Q = 1.0, postHighPassQ = 0.9, presenceQ = 1.2;
        static constexpr double cabinetQ = 0.9, cabinet2Ratio = 1.15, cabinet2Q = 0.6;
        static constexpr double toneShelfHz = 1800.0, toneShelfQ = 0.7071;
        static constexpr float toneRangeDb = 9.0f, toneRedesignDb = 0.001f;
        static constexpr double sagAttackSeconds = 0.01, sagReleaseSeconds = 0.12;

        explicit AmpPedal (const AmpModel& ampModel);

        void prepare (double newSampleRate) override;
        void reset() override;

        [[nodiscard]] const AmpModel& getModel() const noexcept { return model; }

    private:
        enum Section
        {
            preEq,
            mid1,
            mid2,
            tone,
            postHighPass,
            presence,
            cabinet1,
            cabinet2,
            numSections
        };

        static constexpr int chunkSize = 256;

        friend class PedalRunningSlotOutput<AmpPedal>;
        template <typename Output>
        void run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept;

        /** One channel of a chunk, ending in the channel's output; the first channel's run also
            advances the drive glide. */
        template <bool advanceGains, typename Output>
        void processChannel (float* y, int channel, int n, float biasOffset, int stages, Output& output) noexcept;

        AmpModel model;
        ParamSmoother stageGain;
        OnePole inputHighPass[2];
        float stageHighPassCoefficient = 0.0f, stageLowPassCoefficient = 0.0f;   // shared by every stage
        float stageHighPassState[2][4] {}, stageLowPassState[2][4] {};           // [channel][stage]
        Biquad sections[numSections];
        float sagEnvelope[2] {};
        float sagAttack = 1.0f, sagRelease = 1.0f;
        float designedToneDb = 100.0f;
        float smoothedToneDb = 0.0f;
        bool toneFirstBlock = true;
        float chunkGains[chunkSize] {};   // the drive glide of the chunk in hand, shared by every stage
    };

    extern template class PedalRunningSlotOutput<AmpPedal>;

}   // namespace stomp::dsp
