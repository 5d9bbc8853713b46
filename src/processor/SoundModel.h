// The session's sound model (303 filter and distortion with their versions), the filter
// calibration, and the current sound and board presets: applying, stepping, Init, capturing, and
// what marks a preset modified.
#pragma once

#include "processor/HubNotices.h"
#include "processor/PresetStatus.h"
#include "session/SessionState.h"
#include "sound/CalibrationValues.h"
#include "sound/SoundSettings.h"
#include "storage/Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace qarn
{
    /** The groups of parameters the Init sound resets. */
    struct SoundGroups
    {
        bool synth = false;
        bool effects = false;   // the effects chain
        bool kick = false;

        bool all() const noexcept { return synth && effects && kick; }
        bool operator== (const SoundGroups&) const noexcept = default;
    };

    /** The audio thread reads the model and the calibration only through their live atomics,
        which every setter writes right after the session. A preset covers the parameters of its
        kind and the model fields of its kind (the filter for synth presets, the distortion for
        effects presets, both for everything presets); moving one of them marks the preset
        modified, unless a preset or Init is being applied. While the model is locked, presets and
        Init leave the four model fields alone.

        Threads: message thread, except the preset watch, which runs on whatever thread moves a
        parameter (the host's automation thread included) and only raises atomics the pump takes;
        getSoundModelSerial on any thread. */
    class SoundModel
    {
    public:
        /** The live calibration and model are the ones the parameter tree's cutoff texts read;
            defaultCalibrationFile gives "Default calibration.vntrcal" beside the settings file, or
            no file. Everything handed in outlives this. */
        SoundModel (juce::AudioProcessorValueTreeState& parameters, std::shared_ptr<params::CalibrationLive> calibrationLive,
                    std::shared_ptr<params::SoundModelLive> soundModelLive, juce::CriticalSection& mainLock, SessionState& session,
                    HubNotices& notices, std::function<juce::File()> defaultCalibrationFile);

        /** The preset watch listens to every parameter a preset covers, or stops listening. */
        void watchPresetParameters (bool watch);

        //==============================================================================
        void setFilter303 (bool on);
        /** Held to 1-4. */
        void setFilter303Version (int version);
        void setDistortion303 (bool on);
        /** Held to 1-2. */
        void setDistortionVoicing (int voicing);
        void setModelLocked (bool on);
        bool isModelLocked() const;

        /** Values that do not validate are refused without a word. commit false is a live value
            while a control is dragged; commit true also saves it as the user's default calibration. */
        void setCalibration (const CalibrationValues& values, bool commit);
        CalibrationValues getCalibration() const;
        /** The user's default calibration file, or the built-in default. */
        CalibrationValues defaultCalibrationValues() const;
        /** Records that this session goes with the default calibration, leaving its own values. */
        void decideForDefaultCalibration();
        /** The session's calibration is not the default and the session did not decide for it. */
        bool calibrationDiffersFromDefault() const;

        /** Raised by every change of the filter model, its version, the calibration and every
            state restore; the synth panel polls it. Any thread. */
        int getSoundModelSerial() const noexcept { return soundModelSerial.load(); }

        //==============================================================================
        /** The preset of the kind's parameters with the sound-model keys the kind carries. */
        presets::Preset capturePresetWithModel (presets::Kind kind, const juce::String& name);
        /** Applies the values and, unless the model is locked, the model keys; the preset becomes
            the current sound preset (a board preset the current board preset). Returns the apply
            report. */
        juce::String applyPreset (const presets::Preset& preset);
        /** The next (+1) or previous (-1) preset of the current kind, built-in ones first; false
            when there is none or a user preset no longer reads. */
        bool stepPreset (int direction);
        /** Sets the chosen groups' parameters to their defaults; all three make "Init" current. */
        void initSound (SoundGroups groups);
        void setCurrentPreset (const presets::Preset& preset);
        PresetStatus getCurrentPreset() const;
        void markPresetModified();
        juce::String getBoardPresetName() const;
        bool isBoardPresetModified() const;

        //==============================================================================
        /** The pump: a sound preset the preset watch saw move is marked modified. */
        void takeSoundPresetTouch();
        /** The 20 ms timer: a board preset the preset watch saw move is marked modified; the flag
            stays raised until a preset is applied or made current. */
        void settleBoardPresetTouch();
        bool isSoundPresetTouched() const noexcept { return soundPresetTouched.load(); }

        /** Under the main lock: the session's calibration and sound model into the live atomics
            the audio thread and the cutoff texts read. */
        void mirrorSoundModelLocked() noexcept;
        /** Under the main lock: the session's preset kind for the preset watch. */
        void mirrorPresetKindLocked() noexcept;
        /** Under the main lock, after a state restore replaced the session: everything mirrored
            again and the serial raised. */
        void adoptRestoredSessionLocked() noexcept;
        /** A restored parameter tree: every parameter moves, and none of that marks the restored
            preset modified. */
        void restoreParameters (const juce::ValueTree& state);

    private:
        /** Marks the current sound preset or the board preset modified when one of their
            parameters moves. Any thread that sets a parameter: it only raises atomics. */
        class PresetWatch final : public juce::AudioProcessorValueTreeState::Listener
        {
        public:
            explicit PresetWatch (SoundModel& owner)
                : model (owner) {}
            void parameterChanged (const juce::String& parameterID, float newValue) override;

        private:
            SoundModel& model;
        };

        void markHostDirty() { notices.markHostDirty(); }
        /** Stores one sound-model field in the session and its live atomic, then marks the preset
            that holds the field modified and the host dirty. A filter field also raises the serial
            and has the host re-read the cutoff's texts. */
        template <typename Value>
        void storeModelField (Value SessionState::*field, std::atomic<Value>& live, Value value, bool filterField);
        void markPresetModifiedForModel (bool filterField);
        juce::File defaultCalibrationFile() const { return calibrationFile(); }

        juce::AudioProcessorValueTreeState& parameters;
        const std::shared_ptr<params::CalibrationLive> calibrationLive;
        const std::shared_ptr<params::SoundModelLive> soundModelLive;
        juce::CriticalSection& mainLock;
        SessionState& session;
        HubNotices& notices;
        const std::function<juce::File()> calibrationFile;

        PresetWatch presetWatch { *this };
        std::atomic<bool> applyingPreset { false };
        std::atomic<bool> soundPresetTouched { false };
        std::atomic<bool> boardPresetTouched { false };
        std::atomic<int> livePresetKind { static_cast<int> (presets::Kind::everything) };
        std::atomic<int> soundModelSerial { 0 };
        const juce::StringArray synthParameterIds, effectParameterIds, kickParameterIds;
    };
}
