// Per-block readers of the parameters for the voice and the effects chain.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "sound/SoundSettings.h"

namespace qarn
{
    /** Holds a direct pointer to each of the 45 processor parameters and shared ownership of
        the live calibration and sound model, and turns them into the plain records the voice and
        the effects chain take every block. The const readers keep no state: every call reads the
        current values. Threads: built on the message thread after the parameter tree; the
        readers run on any thread (the audio thread every block) and never lock, allocate or
        look a parameter up by identifier. */
    class SoundSettingsSnapshot
    {
    public:
        /** Looks each identifier up once. A parameter the tree lacks (it never should) leaves
            its field at the record's initial value. */
        SoundSettingsSnapshot (juce::AudioProcessorValueTreeState& parameters,
                               std::shared_ptr<params::CalibrationLive> calibration,
                               std::shared_ptr<params::SoundModelLive> soundModel);

        [[nodiscard]] VoiceSettings voiceSettings() const noexcept;
        [[nodiscard]] EffectsSettings effectsSettings() const noexcept;

        /** Both records as the two readers above give them now. They are remade only when a
            parameter's stored value, the calibration or the sound model differs (bit for bit) from
            what the kept pair was made of: the records are pure functions of those, and reading the
            stored values costs far less than converting them through the ranges. Audio thread only
            (one caller at a time); lock-free, no allocation. */
        struct Records
        {
            VoiceSettings voice;
            EffectsSettings effects;
        };
        [[nodiscard]] const Records& blockRecords() noexcept;

        /** MIDI channel of the pattern notes sent out: 1..16, or 0 for "Omni" (every channel). */
        [[nodiscard]] int midiOutChannel() const noexcept;
        /** 0 "TD-3", 1 "TB-03", 2 "TB-03 with CC 102". */
        [[nodiscard]] int midiOutStyle() const noexcept;

        /** The processor's tail in seconds: the voice's 0.05 s release, plus, while the delay is
            on, the time its echoes take to fall by 60 dB at bpm (the tempo the effects run at). */
        [[nodiscard]] double tailLengthSeconds (double bpm) const noexcept;

    private:
        using Parameter = juce::RangedAudioParameter;

        std::shared_ptr<params::CalibrationLive> calibration;
        std::shared_ptr<params::SoundModelLive> soundModel;

        Parameter* waveform = nullptr;
        Parameter* glide = nullptr;
        Parameter* cutoff = nullptr;
        Parameter* resonance = nullptr;
        Parameter* envAmount = nullptr;
        Parameter* decay = nullptr;
        Parameter* accent = nullptr;
        Parameter* level = nullptr;
        Parameter* tempo = nullptr;
        Parameter* previewOn = nullptr;
        Parameter* kickOn = nullptr;
        Parameter* kickStyle = nullptr;
        Parameter* kickLevel = nullptr;
        Parameter* kickDecay = nullptr;
        Parameter* oscRetrigger = nullptr;
        Parameter* outInvert = nullptr;
        Parameter* playPattern = nullptr;
        Parameter* midiOut = nullptr;
        Parameter* midiOutChannelParam = nullptr;
        Parameter* incomingMidi = nullptr;
        Parameter* midiOutStyleParam = nullptr;
        Parameter* fxDistOn = nullptr;
        Parameter* fxDrive = nullptr;
        Parameter* fxDistTone = nullptr;
        Parameter* fxDelayOn = nullptr;
        Parameter* fxDelayTime = nullptr;
        Parameter* fxDelayFeedback = nullptr;
        Parameter* fxDelayMix = nullptr;
        Parameter* fxDelayTone = nullptr;
        Parameter* fxDelayHighPass = nullptr;
        Parameter* fxDelayPingPong = nullptr;
        Parameter* fxDistType = nullptr;
        Parameter* fxDistPre = nullptr;
        Parameter* fxDistMix = nullptr;
        Parameter* fxBypass = nullptr;
        Parameter* eqOn = nullptr;
        Parameter* eqLowCut = nullptr;
        Parameter* eqHighCut = nullptr;
        Parameter* eqLowShelfFreq = nullptr;
        Parameter* eqLowShelfGain = nullptr;
        Parameter* eqMidFreq = nullptr;
        Parameter* eqMidGain = nullptr;
        Parameter* eqMidQ = nullptr;
        Parameter* eqHighShelfFreq = nullptr;
        Parameter* eqHighShelfGain = nullptr;

        // Every parameter above, and those that store their plain value or index (read directly;
        // the others through their normalised value), for the kept records' key.
        static constexpr std::size_t parameterCount = 45;
        std::array<const Parameter*, parameterCount> keyed {};
        std::array<const juce::AudioParameterFloat*, parameterCount> keyedFloats {};
        std::array<const juce::AudioParameterChoice*, parameterCount> keyedChoices {};
        using Key = std::array<std::uint32_t, parameterCount + 6 + 4>;   // the values, the calibration, the model
        [[nodiscard]] Key currentKey() const noexcept;
        Key keptKey {};
        bool keptValid = false;
        Records kept;
    };
}
