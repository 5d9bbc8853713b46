// Per-block readers of the parameters for the voice and the effects chain.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "sound/ChangeFlag.h"
#include "sound/SoundSettings.h"

namespace qarn
{
    /** What the audio callback, its transport and its note outputs read of the parameters
        themselves. Each field holds what the parameter's own reader gives, or the value shown for
        a parameter the tree lacks. */
    struct CallbackSettings
    {
        float tempo = 120.0f;       // "tempo": the own clock's beats per minute
        bool playPattern = false;   // "playPattern": a plug-in's pattern follows the host's transport
        bool previewOn = false;
        bool midiOut = false;
        bool kickOn = false;
        int kickStyle = 1;
        float kickLevelDb = -9.0f;
        float kickDecayMs = 500.0f;

        [[nodiscard]] bool operator== (const CallbackSettings&) const noexcept = default;
    };

    /** Holds a direct pointer to each of the 45 processor parameters and shared ownership of
        the live calibration and sound model, and turns them into the plain records the voice,
        the effects chain and the audio callback take every block. The const readers keep no
        state: every call reads the current values. It listens to its parameters, so that a block
        in which nothing moved reads none of them.
        Threads: built on the message thread after the parameter tree, and gone before it; the
        const readers run on any thread and never lock, allocate or look a parameter up by
        identifier; blockRecords on the audio thread; the listener and markParametersMoved on
        whatever thread sets a parameter. */
    class SoundSettingsSnapshot : private juce::AudioProcessorParameter::Listener
    {
    public:
        /** Looks each identifier up once and listens to each parameter found. A parameter the
            tree lacks (it never should) leaves its field at the record's initial value. */
        SoundSettingsSnapshot (juce::AudioProcessorValueTreeState& parameters,
                               std::shared_ptr<params::CalibrationLive> calibration,
                               std::shared_ptr<params::SoundModelLive> soundModel);
        ~SoundSettingsSnapshot() override;

        SoundSettingsSnapshot (const SoundSettingsSnapshot&) = delete;
        SoundSettingsSnapshot& operator= (const SoundSettingsSnapshot&) = delete;

        [[nodiscard]] VoiceSettings voiceSettings() const noexcept;
        [[nodiscard]] EffectsSettings effectsSettings() const noexcept;
        [[nodiscard]] CallbackSettings callbackSettings() const noexcept;

        /** The three records as the readers above give them now, and the serial of the making
            they come from (it rises with every remake, so a reader can tell a new pair from the
            one it took before). They are remade only when a parameter told its listeners of a new
            value (or markParametersMoved was called) or the calibration or the sound model
            differs (bit for bit) from what the kept records were made of: the records are pure
            functions of those. Audio thread only (one caller at a time); lock-free, no
            allocation. */
        struct Records
        {
            VoiceSettings voice;
            EffectsSettings effects;
            CallbackSettings callback;
            std::uint64_t serial = 0;
        };
        [[nodiscard]] const Records& blockRecords() noexcept;

        /** A parameter took a value without telling its listeners (the incoming MIDI's moves,
            which the host hears of later): the next blockRecords remakes the records. Any thread;
            lock-free. */
        void markParametersMoved() noexcept { parametersMoved.raise(); }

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

        // Every parameter above, each listened to while this lives.
        static constexpr std::size_t parameterCount = 45;
        std::array<Parameter*, parameterCount> listened {};
        void parameterValueChanged (int, float) override { markParametersMoved(); }
        void parameterGestureChanged (int, bool) override {}

        // Raised by every parameter move; the calibration and the sound model are compared
        // instead, as they change without telling anyone.
        audio::ChangeFlag parametersMoved { true };
        using LiveKey = std::array<std::uint32_t, 6 + 4>;   // the calibration, the model
        [[nodiscard]] LiveKey currentLiveKey() const noexcept;
        LiveKey keptLive {};
        Records kept;
    };
}
