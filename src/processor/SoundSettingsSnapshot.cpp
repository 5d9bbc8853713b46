// Per-block readers of the parameters for the voice and the effects chain.
#include "processor/SoundSettingsSnapshot.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "processor/Parameters.h"
#include "sound/EffectsChain.h"

namespace qarn
{

    namespace
    {
        using Parameter = juce::RangedAudioParameter;

        // A null pointer, left by the constructor for an identifier the tree lacks, gives the
        // caller's fallback. Passing a record field's own initial value therefore leaves that
        // field as it was; onOr and indexOr follow the same rule.
        float valueOr (const Parameter* p, float fallback) noexcept
        {
            return p != nullptr ? params::denormalisedValue (*p) : fallback;
        }

        bool onOr (const Parameter* p, bool fallback) noexcept
        {
            return p != nullptr ? params::isOn (*p) : fallback;
        }

        int indexOr (const Parameter* p, int fallback) noexcept
        {
            return p != nullptr ? params::choiceIndex (*p) : fallback;
        }
    }

    SoundSettingsSnapshot::SoundSettingsSnapshot (juce::AudioProcessorValueTreeState& parameters,
                                                  std::shared_ptr<params::CalibrationLive> calibrationToUse,
                                                  std::shared_ptr<params::SoundModelLive> soundModelToUse)
        : calibration (std::move (calibrationToUse)),
          soundModel (std::move (soundModelToUse))
    {
        // Each row pairs the address of a pointer member with its identifier, so the string
        // lookups end here and the readers only follow pointers. A new parameter needs a member, a
        // row and a higher parameterCount.
        const struct
        {
            Parameter** slot;
            const char* id;
        } lookups[] = {
            { &waveform, "waveform" },
            { &glide, "glide" },
            { &cutoff, "cutoff" },
            { &resonance, "resonance" },
            { &envAmount, "envAmount" },
            { &decay, "decay" },
            { &accent, "accent" },
            { &level, "level" },
            { &tempo, "tempo" },
            { &previewOn, "previewOn" },
            { &kickOn, "kickOn" },
            { &kickStyle, "kickStyle" },
            { &kickLevel, "kickLevel" },
            { &kickDecay, "kickDecay" },
            { &oscRetrigger, "oscRetrigger" },
            { &outInvert, "outInvert" },
            { &playPattern, "playPattern" },
            { &midiOut, "midiOut" },
            { &midiOutChannelParam, "midiOutChannel" },
            { &incomingMidi, "incomingMidi" },
            { &midiOutStyleParam, "midiOutStyle" },
            { &fxDistOn, "fxDistOn" },
            { &fxDrive, "fxDrive" },
            { &fxDistTone, "fxDistTone" },
            { &fxDelayOn, "fxDelayOn" },
            { &fxDelayTime, "fxDelayTime" },
            { &fxDelayFeedback, "fxDelayFeedback" },
            { &fxDelayMix, "fxDelayMix" },
            { &fxDelayTone, "fxDelayTone" },
            { &fxDelayHighPass, "fxDelayHighPass" },
            { &fxDelayPingPong, "fxDelayPingPong" },
            { &fxDistType, "fxDistType" },
            { &fxDistPre, "fxDistPre" },
            { &fxDistMix, "fxDistMix" },
            { &fxBypass, "fxBypass" },
            { &eqOn, "eqOn" },
            { &eqLowCut, "eqLowCut" },
            { &eqHighCut, "eqHighCut" },
            { &eqLowShelfFreq, "eqLowShelfFreq" },
            { &eqLowShelfGain, "eqLowShelfGain" },
            { &eqMidFreq, "eqMidFreq" },
            { &eqMidGain, "eqMidGain" },
            { &eqMidQ, "eqMidQ" },
            { &eqHighShelfFreq, "eqHighShelfFreq" },
            { &eqHighShelfGain, "eqHighShelfGain" },
        };
        // A row added without raising the count, or the reverse, stops the build; otherwise the
        // loop below could skip a row or read past the table.
        static_assert (std::size (lookups) == parameterCount);
        for (std::size_t i = 0; i < parameterCount; ++i)
        {
            auto* const parameter = parameters.getParameter (lookups[i].id);
            *lookups[i].slot = parameter;
            // The assertion only stops debug builds. Elsewhere the null stays in the member and
            // the readers use their fallbacks.
            jassert (parameter != nullptr);
            listened[i] = parameter;
            if (parameter != nullptr)
                parameter->addListener (this);
        }
    }

    SoundSettingsSnapshot::~SoundSettingsSnapshot()
    {
        // The parameters must still exist here. A parameter that kept this listener would call
        // into a destroyed object on its next move.
        for (auto* parameter : listened)
            if (parameter != nullptr)
                parameter->removeListener (this);
    }

    SoundSettingsSnapshot::LiveKey SoundSettingsSnapshot::currentLiveKey() const noexcept
    {
        LiveKey key {};
        std::size_t k = 0;
        if (calibration != nullptr)
        {
            const auto cal = calibration->load();
            // The values are kept as bit patterns, so a NaN equals itself and cannot force a
            // remake on every call. 0.0 and -0.0 count as different, which merely costs a remake.
            for (const auto value : { cal.cutoffLowHz, cal.cutoffHighHz, cal.envLowOct, cal.envHighOct, cal.accentLowOct, cal.accentHighOct })
                key[k++] = std::bit_cast<std::uint32_t> (value);
        }
        // The model's four entries start at index 6 even without a calibration, whose entries 0 to
        // 5 then stay zero, so a position means the same thing in every key.
        k = 6;
        if (soundModel != nullptr)
        {
            key[k++] = soundModel->filter303.load() ? 1u : 0u;
            key[k++] = static_cast<std::uint32_t> (soundModel->filter303Version.load());
            key[k++] = soundModel->distortion303.load() ? 1u : 0u;
            key[k++] = static_cast<std::uint32_t> (soundModel->distortionVoicing.load());
        }
        return key;
    }

    const SoundSettingsSnapshot::Records& SoundSettingsSnapshot::blockRecords() noexcept
    {
        // The flag is taken and the live objects read before the records: a value that changes
        // in between raises the flag again or makes the next call's key differ, so the records
        // catch up one call later at most.
        const auto moved = parametersMoved.take();
        const auto live = currentLiveKey();
        // Serial 0 means that nothing has been made yet, so the first call builds the records
        // whatever the flag and the key say.
        if (moved || live != keptLive || kept.serial == 0)
        {
            keptLive = live;
            // The old serial is read before the assignment replaces it: the first making gives 1,
            // the next 2.
            kept = { voiceSettings(), effectsSettings(), callbackSettings(), kept.serial + 1 };
        }
        // The reference leads to the kept records themselves, which the next remake overwrites. A
        // caller that wants to notice a remake has to hold on to the serial, not the reference.
        return kept;
    }

    VoiceSettings SoundSettingsSnapshot::voiceSettings() const noexcept
    {
        VoiceSettings v;
        v.square = onOr (waveform, false) ? 1u : 0u;
        v.glideMs = valueOr (glide, v.glideMs);
        const auto knob = valueOr (cutoff, v.cutoffHz);
        v.cutoffHz = knob;
        // Both knob positions come from the parameter's own frequency, not from the calibrated one
        // set further down. A calibration changes cutoffHz but neither position.
        v.cutoffLogNorm = params::cutoffLogPosition (knob);
        if (soundModel != nullptr)
        {
            v.filter303 = soundModel->filter303.load();
            v.filter303Version = soundModel->filter303Version.load();
        }
        v.cutoffParamNorm = params::cutoffKnobPosition (knob);
        // Without a calibration the cutoff stays at the knob's frequency, and the envelope and
        // accent ranges keep the record's initial values.
        if (calibration != nullptr)
        {
            // The knob's logarithmic travel laid onto the calibrated cutoff range.
            const auto cal = calibration->load();
            // Position 0 gives the low end and 1 the high end, with equal ratios between. With a
            // range of 100 to 400 Hz, position 0.5 gives 100 * 4^0.5 = 200 Hz, not 250.
            v.cutoffHz = cal.cutoffLowHz * std::pow (cal.cutoffHighHz / cal.cutoffLowHz, v.cutoffLogNorm);
            v.envLowOct = cal.envLowOct;
            v.envHighOct = cal.envHighOct;
            v.accentLowOct = cal.accentLowOct;
            v.accentHighOct = cal.accentHighOct;
            v.calibration = cal;
        }
        v.resonance = valueOr (resonance, v.resonance);
        v.envAmount = valueOr (envAmount, v.envAmount);
        v.decayMs = valueOr (decay, v.decayMs);
        // Derived from the decay already stored in the record, so both fields agree even when the
        // parameter is missing and the initial value stands.
        v.decayNorm = params::decayKnobPosition (v.decayMs);
        v.accent = valueOr (accent, v.accent);
        v.levelDb = valueOr (level, v.levelDb);
        v.oscRetrigger = onOr (oscRetrigger, v.oscRetrigger);
        v.outInvert = onOr (outInvert, v.outInvert);
        return v;
    }

    EffectsSettings SoundSettingsSnapshot::effectsSettings() const noexcept
    {
        EffectsSettings e;
        e.distOn = onOr (fxDistOn, e.distOn);
        e.drive = valueOr (fxDrive, e.drive);
        e.distTone = valueOr (fxDistTone, e.distTone);
        e.distMix = valueOr (fxDistMix, e.distMix);
        e.delayOn = onOr (fxDelayOn, e.delayOn);
        // Row 6 stands in for a missing parameter. The clamp keeps any index inside the table, so
        // an index past the end takes the last row.
        const auto row = std::clamp (indexOr (fxDelayTime, 6), 0, (int) params::delayTimeTable.size() - 1);
        e.delayBeats = params::delayTimeTable[(size_t) row].quarters;
        e.delayFeedback = valueOr (fxDelayFeedback, e.delayFeedback);
        e.delayMix = valueOr (fxDelayMix, e.delayMix);
        e.delayTone = valueOr (fxDelayTone, e.delayTone);
        e.delayHighPass = valueOr (fxDelayHighPass, e.delayHighPass);
        e.delayPingPong = onOr (fxDelayPingPong, e.delayPingPong);
        e.distType = indexOr (fxDistType, e.distType);
        e.distPre = onOr (fxDistPre, e.distPre);
        if (soundModel != nullptr)
        {
            // The voicing is copied even while the 303 distortion is off; only the switch below
            // decides whether distortion303 is set.
            e.distortionVoicing = soundModel->distortionVoicing.load();
            if (soundModel->distortion303.load())
            {
                // The 303 distortion always runs after the filter.
                e.distortion303 = true;
                // This has to follow the reading of fxDistPre above, which would otherwise put the
                // parameter's value back.
                e.distPre = false;
            }
        }
        e.eqOn = onOr (eqOn, e.eqOn);
        e.eqLowCutHz = valueOr (eqLowCut, e.eqLowCutHz);
        e.eqHighCutHz = valueOr (eqHighCut, e.eqHighCutHz);
        e.eqLowShelfHz = valueOr (eqLowShelfFreq, e.eqLowShelfHz);
        e.eqLowShelfDb = valueOr (eqLowShelfGain, e.eqLowShelfDb);
        e.eqMidHz = valueOr (eqMidFreq, e.eqMidHz);
        e.eqMidDb = valueOr (eqMidGain, e.eqMidDb);
        e.eqMidQ = valueOr (eqMidQ, e.eqMidQ);
        e.eqHighShelfHz = valueOr (eqHighShelfFreq, e.eqHighShelfHz);
        e.eqHighShelfDb = valueOr (eqHighShelfGain, e.eqHighShelfDb);
        // Bypass comes last so that it overrides the three switches read above. The other fields
        // keep their values, and tailLengthSeconds, which builds on this record, sees the delay as
        // off too.
        if (onOr (fxBypass, false))
            e.delayOn = e.eqOn = e.distOn = false;
        return e;
    }

    // The output channel and style are not in this record; midiOutChannel and midiOutStyle read
    // them on each call. Moving either parameter still remakes the records and raises the serial,
    // with the same contents.
    CallbackSettings SoundSettingsSnapshot::callbackSettings() const noexcept
    {
        CallbackSettings c;
        c.tempo = valueOr (tempo, c.tempo);
        c.playPattern = onOr (playPattern, c.playPattern);
        c.previewOn = onOr (previewOn, c.previewOn);
        c.midiOut = onOr (midiOut, c.midiOut);
        c.kickOn = onOr (kickOn, c.kickOn);
        c.kickStyle = indexOr (kickStyle, c.kickStyle);
        c.kickLevelDb = valueOr (kickLevel, c.kickLevelDb);
        c.kickDecayMs = valueOr (kickDecay, c.kickDecayMs);
        return c;
    }

    int SoundSettingsSnapshot::midiOutChannel() const noexcept
    {
        const auto index = indexOr (midiOutChannelParam, 0);
        // Indexes 0 to 15 are channels 1 to 16, so index 9 gives channel 10, and anything from 16
        // up is Omni. A missing parameter reads as index 0, which is channel 1.
        if (index >= 16)
            return 0;
        return std::clamp (index + 1, 1, 16);
    }

    int SoundSettingsSnapshot::midiOutStyle() const noexcept
    {
        return std::clamp (indexOr (midiOutStyleParam, 0), 0, 2);
    }

    // This reads the parameters afresh instead of using blockRecords, whose kept records belong to
    // the audio thread, so another thread can ask without disturbing them.
    double SoundSettingsSnapshot::tailLengthSeconds (double bpm) const noexcept
    {
        return 0.05 + audio::delayTailSeconds (effectsSettings(), bpm);
    }

}   // namespace qarn
