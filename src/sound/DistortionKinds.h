// The drive stage's 18 waveshaper kinds, in the order of the "fxDistType" choices.
#pragma once

#include <array>

namespace qarn::audio
{
    /** One waveshaper kind: its choice name, the gain in dB the drive knob reaches at full travel,
        and the share of that gain the band below 120 Hz gets when it is shaped on its own. */
    struct DistortionKind
    {
        const char* name;
        float maxDriveDb;
        float lowBandShare;
    };

    inline constexpr int crushKind = 7;
    inline constexpr int pedalOdKind = 10;
    inline constexpr int pedalDistKind = 11;
    inline constexpr int mufflerKind = 12;
    inline constexpr int deskKind = 13;
    inline constexpr int slewKind = 15;

    inline constexpr std::array<DistortionKind, 18> distortionKindTable { {
        { "soft clip", 30.0f, 0.5f },
        { "overdrive", 30.0f, 0.5f },
        { "tube", 24.0f, 0.5f },
        { "hard clip", 30.0f, 0.5f },
        { "fuzz", 34.0f, 0.5f },
        { "fold", 24.0f, 0.5f },
        { "rectify", 18.0f, 0.5f },
        { "crush", 0.0f, 0.5f },
        { "tape", 24.0f, 0.5f },
        { "sine", 18.0f, 0.5f },
        { "pedal od", 30.0f, 0.2f },
        { "pedal dist", 26.0f, 0.5f },
        { "muffler", 24.0f, 0.5f },
        { "desk", 20.0f, 1.0f },
        { "crossover", 12.0f, 0.5f },
        { "slew", 0.0f, 0.0f },
        { "half rectify", 18.0f, 0.5f },
        { "harmonic", 12.0f, 0.0f },
    } };
}
