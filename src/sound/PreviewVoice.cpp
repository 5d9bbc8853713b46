// The monophonic 303-style voice that auditions patterns and played notes.
#include "sound/PreviewVoice.h"

#include <algorithm>
#include <cmath>

#include "sound/DiodeLadderStep.h"
#include "sound/DspMath.h"
#include "sound/EffectsChain.h"
#include "sound/Filter303Maps.h"
#include "sound/PreFilterInsert.h"
#include "sound/VectorMath.h"

namespace qarn::audio
{

    namespace
    {
        // Renders one gliding oscillator through a classic ladder, a diode ladder or a cross-fade
        // of both, under an amplitude and a filter envelope. Note calls move the pitch at once;
        // with an insert they queue the envelope changes until its latency has passed. render
        // works in chunks: first the envelopes and controls of the sounding samples, then the
        // terms that depend on the cutoff, then the filters. The block controls and the cutoff
        // curve are kept between calls, and setSettings marks both as stale.
        constexpr int ringSize = 64;
        constexpr int maxHeld = 16;
        constexpr double ln10 = 2.302585092994046;
        const double startPitch = std::log2 (440.0 * std::exp2 (-2.75));   // 65.406 Hz, MIDI note 36

        double pitchOf (int note) noexcept
        {
            // Pitch is held in octaves, as log2 of the frequency, so a glide moves evenly in
            // musical intervals. Note 57 gives log2 220, about 7.78.
            return std::log2 (440.0) + ((double) note - 69.0) / 12.0;
        }

        // t < d and t > 1 - d: the two sides of a step, smoothed over one sample.
        double polyBlep (double t, double d) noexcept
        {
            if (t < d)
            {
                // Runs from -1 at the step to 0 one sample later. Subtracted from a saw that has
                // just dropped to -1, it puts the first value at 0, halfway through the jump.
                const auto x = t / d;
                return 2.0 * x - x * x - 1.0;
            }
            if (t > 1.0 - d)
            {
                // Runs from 0 one sample before the step up to 1 at the step, so a saw about to
                // wrap is also drawn to the middle.
                const auto x = (t - 1.0) / d;
                return x * x + 2.0 * x + 1.0;
            }
            return 0.0;
        }

        // The filters around the diode ladder, one sample: the high-pass in front of it (returns
        // the ladder's input) and, behind it, the 303 model's low-pass mixed in by the resonance
        // and the DC blocker. Their states are the caller's, members or locals.
        [[gnu::always_inline]] inline float highPassedForLadder (float x, float& highPass, float coef) noexcept
        {
            // The state follows the slow part of the input, and the return value is what remains.
            // The state moves first, so the output already uses the new value.
            highPass += (x - highPass) * coef;
            return x - highPass;
        }

        template <bool model303>
        [[gnu::always_inline]] inline float afterLadder (float y, float resonance, float lowPassCoef, float& lowPass,
                                                         float& dc, float dcCoef) noexcept
        {
            if constexpr (model303)
            {
                lowPass += (y - lowPass) * lowPassCoef;
                // The share of the low-pass grows with resonance: at 0 the ladder's output passes
                // unchanged, though the low-pass state still follows it.
                y += (lowPass - y) * VoiceTuning::postLowPassMix * resonance;
            }
            // Comes after the low-pass mix, so an offset left by either path is tracked and taken
            // out.
            dc += (y - dc) * dcCoef;
            return y - dc;
        }
    }

    PreviewVoice::PreviewVoice() noexcept
    {
        // Gives every coefficient a usable value before the first prepare from outside.
        prepare (44100.0);
    }

    void PreviewVoice::prepare (double rate) noexcept
    {
        const auto fs = usableSampleRate (rate);
        sampleRate = fs;
        filterEnv.sampleRate = fs;
        classic.prepare (fs);

        // The attack is a straight line: a time of 1 ms at 48000 Hz would mean 48 steps of 1/48.
        attackStep = static_cast<float> (1.0 / (VoiceTuning::attackSeconds * fs));
        // Records the time decayCoef was made for. makeBlockControls compares against it, so the
        // two must change together.
        decayTimeFor = VoiceTuning::decaySeconds;
        decayCoef = static_cast<float> (onePoleFromTime (decayTimeFor, fs));
        releaseCoef = static_cast<float> (onePoleFromTime (VoiceTuning::releaseSeconds, fs));
        smoothingCoef = static_cast<float> (onePoleFromTime (VoiceTuning::smoothingSeconds, fs));
        modelMixCoef = static_cast<float> (onePoleFromTime (VoiceTuning::modelFadeSeconds, fs));
        accentAttackCoef = static_cast<float> (onePoleFromTime (VoiceTuning::accentAttackSeconds, fs));
        accentReleaseCoef = static_cast<float> (onePoleFromTime (VoiceTuning::accentReleaseSeconds, fs));
        preHighPassCoef = static_cast<float> (1.0 - std::exp (-VoiceTuning::preHighPassRadiansPerSecond / fs));
        dcCoef = static_cast<float> (1.0 - std::exp (-VoiceTuning::dcBlockRadiansPerSecond / fs));
        // A pitch no note reaches, so the next oscillatorSample works out the increment again for
        // the new rate.
        incrementPitch = -1.0e9;
        // The kept controls hold coefficients made for the old rate.
        keptControlsValid = false;

        diode.prepare (fs);
        reset();
    }

    void PreviewVoice::reset() noexcept
    {
        phase = 0.0;
        envelopeStage = EnvelopeStage::idle;
        envelopeLevel = 0.0f;
        filterEnv.level = 0.0f;
        classic.reset();
        diode.reset();
        preHighPass = dcState = accentLevel = postLowPass = 0.0f;
        clearFiltersPending = false;
        // The smoothers start at their targets, so the first note after a reset does not sweep in
        // from old settings.
        smoothedLogNorm = settings.cutoffLogNorm;
        smoothedParamNorm = settings.cutoffParamNorm;
        modelMix = settings.filter303 ? 1.0f : 0.0f;
        heldCount = 0;
        gate = false;
        lastAccent = false;
        // Pitch and target are set together, so no glide is left running.
        pitch = targetPitch = startPitch;
        smoothedCutoff = settings.cutoffHz;
        smoothedResonance = settings.resonance;
        smoothedGain = gainFromDb (settings.levelDb);
        smoothedPolarity = settings.outInvert ? -1.0f : 1.0f;
    }

    void PreviewVoice::setSettings (const VoiceSettings& s) noexcept
    {
        // Wide limits: every value a parameter can hold passes unchanged, and nothing a record
        // filled by hand holds can make a map overflow or a logarithm meet zero.
        auto& v = settings;
        // Copies the whole record first; the fields not named below keep the value they came with.
        v = s;
        v.square = s.square != 0 ? 1u : 0u;
        v.glideMs = limit (s.glideMs, 0.0f, 10000.0f);
        v.cutoffHz = limit (s.cutoffHz, 1.0f, 100000.0f);
        v.resonance = limit (s.resonance, 0.0f, 1.0f);
        v.envAmount = limit (s.envAmount, 0.0f, 1.0f);
        v.decayMs = limit (s.decayMs, 1.0f, 60000.0f);
        v.accent = limit (s.accent, 0.0f, 1.0f);
        v.levelDb = limit (s.levelDb, -120.0f, 24.0f);
        for (auto* octaves : { &v.envLowOct, &v.envHighOct, &v.accentLowOct, &v.accentHighOct,
                               &v.calibration.envLowOct, &v.calibration.envHighOct,
                               &v.calibration.accentLowOct, &v.calibration.accentHighOct })
            *octaves = limit (*octaves, -10.0f, 10.0f);
        // calibrationShift takes the logarithm of both ends, so they must stay above zero.
        v.calibration.cutoffLowHz = limit (s.calibration.cutoffLowHz, 1.0f, 100000.0f);
        v.calibration.cutoffHighHz = limit (s.calibration.cutoffHighHz, 1.0f, 100000.0f);
        v.cutoffLogNorm = limit (s.cutoffLogNorm, 0.0f, 1.0f);
        v.cutoffParamNorm = limit (s.cutoffParamNorm, 0.0f, 1.0f);
        v.decayNorm = limit (s.decayNorm, 0.0f, 1.0f);
        v.filter303Version = std::clamp (s.filter303Version, 1, 4);
        // The curve also depends on the calibration and the version, which are not among the
        // values filterControls compares. Without this line a change to either could leave the old
        // curve in use.
        curveValid = false;
        keptControlsValid = false;
    }

    void PreviewVoice::setPreFilterInsert (PreFilterInsert* newInsert) noexcept
    {
        if (newInsert == insert)
            return;
        // With no insert set, applyDueEvents ignores the due times and applies the whole queue.
        // Events timed for the old insert's latency therefore do not wait under the new one.
        insert = nullptr;
        applyDueEvents();
        insert = newInsert;
    }

    //==============================================================================
    void PreviewVoice::noteOn (int note, bool accent) noexcept
    {
        // Setting both values makes the note start on its pitch without a glide.
        pitch = targetPitch = pitchOf (note);
        if (settings.oscRetrigger)
            phase = 0.0;
        // Pitch and phase change at once because the oscillator feeds the insert. The envelopes
        // act behind the insert, so they wait for its latency.
        if (insert != nullptr)
            queueEvent (VoiceEventKind::noteStart, accent);
        else
            startEnvelopes (accent);
    }

    void PreviewVoice::slideTo (int note, bool accent) noexcept
    {
        // Moves just the target: glideStep carries the pitch there and the envelopes run on. The
        // accent flag changes the gain and the accent sweep.
        targetPitch = pitchOf (note);
        if (insert != nullptr)
            queueEvent (VoiceEventKind::slide, accent);
        else
            lastAccent = accent;
    }

    void PreviewVoice::release() noexcept
    {
        if (insert != nullptr)
            queueEvent (VoiceEventKind::release, false);
        else
            enterRelease();
    }

    void PreviewVoice::enterRelease() noexcept
    {
        // A release must not wake an idle voice, or the next note would not count as a note after
        // silence and would skip the filter clearing.
        if (envelopeStage != EnvelopeStage::idle)
            envelopeStage = EnvelopeStage::releasing;
    }

    void PreviewVoice::playNote (int note, bool accent, bool slide) noexcept
    {
        // A slide needs a note to slide from, either a held key or an open gate. After a rest the
        // slid note starts like any other.
        if (slide && (heldCount > 0 || gate))
            slideTo (note, accent);
        else
            noteOn (note, accent);
        // Set after the test above, which has to see the gate as the previous note left it.
        gate = true;
    }

    void PreviewVoice::gateOff() noexcept
    {
        gate = false;
        // Keys still held keep the note sounding after the gate closes.
        if (heldCount == 0)
            release();
    }

    void PreviewVoice::pressNote (int note, bool accent) noexcept
    {
        // Read before the list changes, so pressing the one held key again still counts as legato.
        const auto legato = heldCount > 0 || gate;
        const auto end = heldNotes.begin() + heldCount;
        // Takes out an earlier entry of the same note, so that it appears once and moves to the
        // newest place.
        heldCount = (int) (std::remove (heldNotes.begin(), end, note) - heldNotes.begin());
        // A seventeenth key pushes out the oldest: the other 15 move down one place and the new
        // one takes the last.
        if (heldCount == maxHeld)
        {
            std::copy (heldNotes.begin() + 1, heldNotes.end(), heldNotes.begin());
            --heldCount;
        }
        heldNotes[(size_t) heldCount++] = note;

        if (legato)
            slideTo (note, accent);
        else
            noteOn (note, accent);
    }

    void PreviewVoice::releaseNote (int note) noexcept
    {
        // Has to be read before the removal, which changes what the last entry is.
        const auto wasNewest = heldCount > 0 && heldNotes[(size_t) heldCount - 1] == note;
        const auto end = heldNotes.begin() + heldCount;
        heldCount = (int) (std::remove (heldNotes.begin(), end, note) - heldNotes.begin());

        if (heldCount == 0)
        {
            // An open gate still holds the voice when the last key goes up.
            if (! gate)
                release();
        }
        else if (wasNewest)
        {
            // Falls back to the newest key still down. With 40, 43 and 47 held, letting go of 47
            // slides to 43, while letting go of 40 changes no pitch.
            slideTo (heldNotes[(size_t) heldCount - 1], lastAccent);
        }
    }

    void PreviewVoice::allNotesOff() noexcept
    {
        heldCount = 0;
        gate = false;
        // Goes through the normal release, so the sound fades out and, with an insert, waits for
        // its latency.
        release();
    }

    //==============================================================================
    void PreviewVoice::queueEvent (VoiceEventKind kind, bool accent) noexcept
    {
        // A full ring is emptied by applying every event at once, early but in order, so none is
        // lost. Taking the insert away for the call makes applyDueEvents ignore the due times.
        if (eventCount == ringSize)
        {
            auto* const kept = insert;
            insert = nullptr;
            applyDueEvents();
            insert = kept;
        }
        const auto latency = insert != nullptr ? insert->latencySamples() : 0;
        // The free slot lies behind the last event, wrapped round the ring: head 60 with 6 events
        // gives slot 2.
        events[(size_t) ((eventHead + eventCount) % ringSize)] = { (std::int64_t) sampleCounter + latency, kind, accent };
        ++eventCount;
    }

    void PreviewVoice::applyDueEvents() noexcept
    {
        while (eventCount > 0)
        {
            const auto event = events[(size_t) eventHead];
            // Stops at the first event not yet due, so a later one cannot overtake it even if the
            // insert's latency has dropped in between.
            if (insert != nullptr && event.dueSample > (std::int64_t) sampleCounter)
                return;
            eventHead = (eventHead + 1) % ringSize;
            --eventCount;

            switch (event.kind)
            {
            case VoiceEventKind::noteStart: startEnvelopes (event.accent); break;
            case VoiceEventKind::slide: lastAccent = event.accent; break;
            case VoiceEventKind::release: enterRelease(); break;
            }
        }
    }

    double PreviewVoice::filterDecaySeconds (const VoiceSettings& s, bool accent) noexcept
    {
        if (s.filter303 && s.filter303Version >= 2)
        {
            const auto& row = filter303Voicing (s.filter303Version);
            // With the version 3 row the knob runs from 0.077 s at 0 to about 1.0 s at 1, by equal
            // ratios.
            const auto base = row.decayFromKnob ? row.decayBaseSeconds * std::exp ((double) limit (s.decayNorm, 0.0f, 1.0f) * row.decayCurve)
                                                : (double) s.decayMs * 0.001;
            if (! accent)
                return base;
            // The smaller of the two, so an accent cannot lengthen a decay that is already short.
            auto f = std::min (row.accentDecaySeconds, base);
            // With version 3, a base of 1 s and the accent at 0.5, the result is the geometric
            // mean of 1 and 0.2038 s, about 0.45 s.
            if (row.accentScalesDecay)   // the accent knob moves the decay geometrically towards the short one
                f = std::exp (std::log (base) + (std::log (f) - std::log (base)) * (double) limit (s.accent, 0.0f, 1.0f));
            return f;
        }
        const auto base = (double) s.decayMs * 0.001;
        // Here an accent caps the decay at 200 ms: 500 ms becomes 200 ms and 100 ms stays.
        return accent && base > 0.2 ? 0.2 : base;
    }

    void PreviewVoice::startEnvelopes (bool accent) noexcept
    {
        lastAccent = accent;
        // A note after silence starts from a clean filter; a retrigger while sounding does not. The
        // filters are cleared before they next run (see FilterSample).
        if (envelopeStage == EnvelopeStage::idle)
            clearFiltersPending = true;
        // envelopeLevel is left as it is, so a retrigger climbs from the present level instead of
        // dropping to zero with a click.
        envelopeStage = EnvelopeStage::attack;

        // The filter envelope falls to a tenth of its start in the decay time.
        const auto t = filterDecaySeconds (settings, accent) / ln10;
        // The filter envelope has no attack: it jumps to full level and falls from there.
        filterEnv.level = 1.0f;
        filterEnv.decayCoef = static_cast<float> (onePoleFromTime (t, filterEnv.sampleRate));
    }

    const VoiceBlockControls& PreviewVoice::blockControls() noexcept
    {
        // Of the values the controls are made from, the accent is the one that moves without a
        // call to setSettings or prepare, so it is compared here.
        if (! keptControlsValid || keptControlsAccent != lastAccent)
        {
            keptControls = makeBlockControls();
            keptControlsAccent = lastAccent;
            keptControlsValid = true;
        }
        return keptControls;
    }

    // Besides filling the record, this sets decayCoef and the diode ladder's constants for the
    // model, so it has to run before the samples that use them.
    VoiceBlockControls PreviewVoice::makeBlockControls() noexcept
    {
        VoiceBlockControls c;
        c.model303 = settings.filter303 && settings.filter303Version >= 2;
        // Version 1 gets the version 4 row here, so every use of the row below depends on
        // model303.
        const auto& row = filter303Voicing (settings.filter303Version);

        // An accent gain of 2 with the knob at 0.5 doubles the level: 1 + 2 x 0.5.
        const auto accentBoost = lastAccent ? 1.0f + (c.model303 ? row.accentGain : VoiceTuning::accentGain) * settings.accent : 1.0f;
        c.targetGain = gainFromDb (settings.levelDb) * accentBoost;

        if (c.model303)
        {
            c.accentAttackCoef = static_cast<float> (onePoleFromTime (row.accentAttackSeconds, sampleRate));
            c.accentReleaseCoef = static_cast<float> (onePoleFromTime (row.accentReleaseSeconds, sampleRate));
        }

        // With the accentCurve of 10 in versions 3 and 4, the knob at 0.5 gives a depth of about
        // 0.007, so the sweep comes in near the top of the travel.
        c.accentDepth = c.model303 ? expCurve (settings.accent, row.accentCurve) : settings.accent;
        // This depth serves the classic ladder; the diode ladder takes its sweep from the cutoff
        // curve.
        c.envModOct = settings.envLowOct + (settings.envHighOct - settings.envLowOct) * settings.envAmount;
        if (lastAccent)
            c.envModOct += settings.accentLowOct + (settings.accentHighOct - settings.accentLowOct) * settings.accent;

        // The set glide time spans three time constants.
        const auto glideSeconds = std::max ((double) settings.glideMs * 0.001 / VoiceTuning::glideTimeConstants, VoiceTuning::glideFloorSeconds);
        c.glideCoef = onePoleFromTime (glideSeconds, sampleRate);

        const auto ampDecay = c.model303 ? VoiceTuning::decaySeconds303 : VoiceTuning::decaySeconds;
        if (ampDecay != decayTimeFor)
        {
            decayTimeFor = ampDecay;
            decayCoef = static_cast<float> (onePoleFromTime (ampDecay, sampleRate));
        }

        diode.setConstants (c.model303 ? VoiceTuning::ladder303 : VoiceTuning::ladder);
        c.pulseWidth = c.model303 ? VoiceTuning::pulseWidth303 : VoiceTuning::pulseWidth;
        return c;
    }

    //==============================================================================
    float PreviewVoice::oscillatorSample (float pulseWidth) noexcept
    {
        // The exponential is worked out again just when the pitch has moved, so a settled note
        // reuses its increment.
        if (pitch != incrementPitch)
        {
            increment = std::exp2 (pitch) / sampleRate;
            incrementPitch = pitch;
        }
        const auto d = increment;
        const auto p = phase;

        double s;
        if (settings.square == 0)
        {
            s = (2.0 * p - 1.0) - polyBlep (p, d);
        }
        else
        {
            // The last term takes out the pulse's DC offset (none at width 0.5).
            const auto w = (double) pulseWidth;
            // p < 1 and w > 0 keep p + 1 - w below 2, so one subtraction wraps it, exactly as fmod does.
            auto shifted = p + 1.0 - w;
            // shifted is the phase since the falling edge at w: p = 0.6 with w = 0.5 gives 1.1,
            // wrapped to 0.1.
            if (shifted >= 1.0)
                shifted -= 1.0;
            // The rising edge at phase 0 and the falling edge at w are smoothed with opposite
            // signs. A pulse of width w has a mean of 2 w - 1.
            s = polyBlep (p, d) + (p < w ? 1.0 : -1.0) - polyBlep (shifted, d) - (2.0 * w - 1.0);
        }

        phase += d;
        if (phase >= 1.0)
            phase -= std::floor (phase);   // also wraps notes above the sample rate
        return static_cast<float> (s);
    }

    void PreviewVoice::glideStep (const VoiceBlockControls& c) noexcept
    {
        pitch += (targetPitch - pitch) * c.glideCoef;
    }

    PreviewVoice::MovingSmoothers PreviewVoice::movingSmoothers (const VoiceBlockControls& c) const noexcept
    {
        MovingSmoothers m;
        // A smoother whose next step would not change it stays put while its target stands still,
        // so a flag taken at the start holds until the controls are remade.
        m.cutoff = ! stepLeavesUnchanged (smoothedCutoff, settings.cutoffHz, smoothingCoef);
        m.resonance = ! stepLeavesUnchanged (smoothedResonance, settings.resonance, smoothingCoef);
        m.gain = ! stepLeavesUnchanged (smoothedGain, c.targetGain, smoothingCoef);
        m.polarity = ! stepLeavesUnchanged (smoothedPolarity, settings.outInvert ? -1.0f : 1.0f, smoothingCoef);
        m.logNorm = ! stepLeavesUnchanged (smoothedLogNorm, settings.cutoffLogNorm, smoothingCoef);
        m.paramNorm = ! stepLeavesUnchanged (smoothedParamNorm, settings.cutoffParamNorm, smoothingCoef);
        // The curve depends on the resonance and on one cutoff knob, and the model decides which.
        // The envelope-mod knob is not smoothed, so it has no flag.
        m.curve = m.resonance || (c.model303 ? m.paramNorm : m.logNorm);
        return m;
    }

    bool PreviewVoice::advanceEnvelopes (const VoiceBlockControls& c, const MovingSmoothers& moving) noexcept
    {
        if (moving.cutoff)
            smoothedCutoff += (settings.cutoffHz - smoothedCutoff) * smoothingCoef;
        if (moving.resonance)
            smoothedResonance += (settings.resonance - smoothedResonance) * smoothingCoef;
        if (moving.gain)
            smoothedGain += (c.targetGain - smoothedGain) * smoothingCoef;
        if (moving.polarity)
            smoothedPolarity += ((settings.outInvert ? -1.0f : 1.0f) - smoothedPolarity) * smoothingCoef;

        switch (envelopeStage)
        {
        case EnvelopeStage::attack:
            envelopeLevel += attackStep;
            if (envelopeLevel >= 1.0f)
            {
                envelopeLevel = 1.0f;
                envelopeStage = EnvelopeStage::decay;
            }
            break;
        case EnvelopeStage::decay:
            // Falls towards zero with no sustain level, so a held note dies away too.
            envelopeLevel -= envelopeLevel * decayCoef;
            break;
        case EnvelopeStage::releasing:
            envelopeLevel -= envelopeLevel * releaseCoef;
            // An exponential fall would take very long to reach zero. This threshold ends it and
            // lets the voice go idle.
            if (envelopeLevel < VoiceTuning::releaseEndLevel)
            {
                envelopeStage = EnvelopeStage::idle;
                envelopeLevel = 0.0f;
            }
            break;
        case EnvelopeStage::idle:
            break;
        }
        // Runs in every stage, idle too, which is why idleAndSettled also waits for it to stop
        // changing.
        filterEnv.level -= filterEnv.level * filterEnv.decayCoef;
        // The sample on which the release ends already counts as idle and comes out silent.
        return envelopeStage != EnvelopeStage::idle;
    }

    void PreviewVoice::filterControls (FilterSample& f, const VoiceBlockControls& c, const MovingSmoothers& moving,
                                       bool& curveChecked, float& cutoffExponent, float& cutoffScale) noexcept
    {
        f.envelope = envelopeLevel;
        f.gain = smoothedGain;
        f.polarity = smoothedPolarity;
        // The request travels with this sample's record, because the filters run in a later pass
        // and must be cleared exactly at this sample. It is then taken back so that it acts once.
        f.clearFilters = clearFiltersPending;
        clearFiltersPending = false;
        const auto envLevel = filterEnv.level;

        const auto target = settings.filter303 ? 1.0f : 0.0f;
        f.clearDiode = f.clearClassic = false;
        if (modelMix != target)
        {
            // The filter about to fade in starts clean.
            if (modelMix == 0.0f)
                f.clearDiode = true;
            else if (modelMix == 1.0f)
                f.clearClassic = true;
            modelMix += (target - modelMix) * modelMixCoef;
            // The one-pole step only creeps towards its target. Snapping to exactly 0 or 1 lets
            // the exact tests elsewhere stop the silent ladder.
            if (std::abs (target - modelMix) < VoiceTuning::modelFadeEnd)
                modelMix = target;
        }
        f.modelMix = modelMix;
        // filterTick tests the same condition, so these two fields are read just when they have
        // been filled.
        if (modelMix < 1.0f)
        {
            f.classicCutoff = std::exp2 (envLevel * c.envModOct) * smoothedCutoff;
            f.classicResonance = smoothedResonance;
        }

        // Both knob smoothers move whichever model sounds, so a change of model finds them in
        // step.
        if (moving.logNorm)
            smoothedLogNorm += (settings.cutoffLogNorm - smoothedLogNorm) * smoothingCoef;
        if (moving.paramNorm)
            smoothedParamNorm += (settings.cutoffParamNorm - smoothedParamNorm) * smoothingCoef;

        // The accent level chases the filter envelope scaled by the depth, rising and falling at
        // different speeds. Without an accent it falls back to zero.
        const auto accentTarget = lastAccent ? envLevel * c.accentDepth : 0.0f;
        const auto rising = accentTarget > accentLevel;
        const auto accentCoef = c.model303 ? (rising ? c.accentAttackCoef : c.accentReleaseCoef)
                                           : (rising ? accentAttackCoef : accentReleaseCoef);
        accentLevel += (accentTarget - accentLevel) * accentCoef;

        // This exit comes after the smoothers and the accent level have moved, so a ladder that
        // fades in later starts from current values.
        if (modelMix <= 0.0f)
        {
            // the ladder does not run for this sample: any cutoff serves
            cutoffExponent = 0.0f;
            cutoffScale = 1.0f;
            return;
        }

        const auto version = settings.filter303Version;
        const auto knob = c.model303 ? smoothedParamNorm : smoothedLogNorm;
        // The first sample of a chunk that needs the ladder compares the stored knob values. Later
        // samples compare them again just while a smoother that feeds the curve is moving.
        if ((! curveChecked || moving.curve) && (! curveValid || knob != curveCutoff || settings.envAmount != curveEnvMod || smoothedResonance != curveResonance || c.model303 != curveModel303))
        {
            curve = c.model303 ? cutoffCurve303 (knob, settings.envAmount, smoothedResonance, settings.calibration, version)
                               : cutoffCurve303v1 (knob, settings.envAmount, smoothedResonance, settings.calibration);
            curveLadderResonance = c.model303 ? resonance303 (smoothedResonance, version) : smoothedResonance;
            curveCutoff = knob;
            curveEnvMod = settings.envAmount;
            curveResonance = smoothedResonance;
            curveModel303 = c.model303;
            curveValid = true;
        }
        curveChecked = true;
        f.ladderResonance = curveLadderResonance;
        // The exponent is handed on instead of Hz, so that renderChunk can run the exponentials in
        // pairs.
        cutoffExponent = curve.exponent (envLevel, accentLevel);
        cutoffScale = curve.scale;
    }

    void PreviewVoice::clearFilters() noexcept
    {
        classic.reset();
        diode.reset();
        // Leaves the envelopes and the accent level alone: a new note clears the filters, not its
        // own controls.
        dcState = preHighPass = postLowPass = 0.0f;
    }

    float PreviewVoice::filterTick (float x, const FilterSample& f, const DiodeLadder::CutoffTerms& ladder,
                                    float postLowPassCoef, const VoiceBlockControls& c) noexcept
    {
        // Clearing has to come before either ladder takes the input, or the sample would still
        // carry the old sound.
        if (f.clearFilters)
            clearFilters();
        if (f.clearDiode)
            diode.reset();
        if (f.clearClassic)
            classic.reset();

        float classicOut = 0.0f;
        if (f.modelMix < 1.0f)
            classicOut = classic.process (x, f.classicCutoff, f.classicResonance);
        // Returns before the ladder terms are read; they are not filled when the diode ladder is
        // silent for the whole chunk.
        if (f.modelMix <= 0.0f)
            return classicOut;

        // The ladder takes the plain input, not the tanh-shaped one of the classic ladder.
        const auto r = f.ladderResonance;
        const auto ladderOut = diode.step (highPassedForLadder (x, preHighPass, preHighPassCoef), ladder, r);
        const auto y = c.model303 ? afterLadder<true> (ladderOut, r, postLowPassCoef, postLowPass, dcState, dcCoef)
                                  : afterLadder<false> (ladderOut, r, postLowPassCoef, postLowPass, dcState, dcCoef);
        // A linear cross-fade: a mix of 0.25 gives three quarters classic and one quarter diode
        // ladder. At 1, classicOut is zero and y remains.
        return classicOut + (y - classicOut) * f.modelMix;
    }

    template <bool model303>
    bool PreviewVoice::ladderAlone (float* __restrict out, const FilterSample* sounding, const float* input,
                                    const DiodeLadder::CutoffTerms* ladder, const float* postLowPassCoefs, int count) noexcept
    {
        // Works on copies of the filter states. If the run fails, the members still hold the
        // chunk's starting point and the caller can go through it again.
        auto state = diode.getState();
        auto hp = preHighPass, lp = postLowPass, dc = dcState;
        double check = 0.0;   // not finite once the ladder met a value that is not
        for (int j = 0; j < count; ++j)
        {
            const auto& f = sounding[j];
            const auto x = input[j];
            const auto r = f.ladderResonance;
            const auto ladderOut = diode.advance (state, highPassedForLadder (x, hp, preHighPassCoef), ladder[j], r);
            // Once an infinity or a NaN enters a sum it cannot become finite again, so one test
            // after the loop covers every sample.
            check += DiodeLadder::stateSum (state) + ladderOut;
            auto y = afterLadder<model303> (ladderOut, r, postLowPassCoefs[j], lp, dc, dcCoef);
            y = 0.0f + y;   // the cross-fade's sum with the silent classic ladder: -0 comes out as +0
            out[f.index] = y * f.envelope * f.gain * f.polarity * VoiceTuning::outputScale;
        }
        if (! std::isfinite (check))
            return false;
        diode.setState (state);
        preHighPass = hp;
        postLowPass = lp;
        dcState = dc;
        return true;
    }

    //==============================================================================
    void PreviewVoice::render (float* buffer, int n) noexcept
    {
        if (n <= 0 || buffer == nullptr)
            return;

        // A copy, because renderChunk may replace it when a queued event changes the accent.
        auto c = blockControls();
        // Idle and settled without an insert, the voice stays so through every chunk of the call:
        // what the chunks would do, at once.
        if (insert == nullptr && idleAndSettled (c))
        {
            std::fill (buffer, buffer + n, 0.0f);
            // Event due times are measured on this counter, so it advances through silence too.
            sampleCounter += (std::uint64_t) n;
            return;
        }
        auto seenAccent = lastAccent;
        for (int start = 0; start < n; start += (int) chunk.size())
            renderChunk (buffer + start, std::min ((int) chunk.size(), n - start), c, seenAccent);
    }

    // The knob-position smoothers, the accent level and the model fade are not tested: they move
    // in filterControls, which runs for sounding samples only.
    bool PreviewVoice::idleAndSettled (const VoiceBlockControls& c) const noexcept
    {
        // Each is the step the sample loop takes, so "unchanged" here means unchanged for every
        // sample of the chunk: an idle voice with nothing in motion renders silence and only
        // counts its samples.
        return envelopeStage == EnvelopeStage::idle && pitch + (targetPitch - pitch) * c.glideCoef == pitch && stepLeavesUnchanged (smoothedCutoff, settings.cutoffHz, smoothingCoef) && stepLeavesUnchanged (smoothedResonance, settings.resonance, smoothingCoef) && stepLeavesUnchanged (smoothedGain, c.targetGain, smoothingCoef) && stepLeavesUnchanged (smoothedPolarity, settings.outInvert ? -1.0f : 1.0f, smoothingCoef) && filterEnv.level - filterEnv.level * filterEnv.decayCoef == filterEnv.level;
    }

    void PreviewVoice::renderChunk (float* __restrict out, int m, VoiceBlockControls& c, bool& seenAccent) noexcept
    {
        const auto withInsert = insert != nullptr;
        // Tested again for each chunk, since the voice may fall silent part way through a call.
        // With an insert there is no shortcut: it needs its input and queued events may come due.
        if (! withInsert && idleAndSettled (c))
        {
            std::fill (out, out + m, 0.0f);
            sampleCounter += (std::uint64_t) m;
            return;
        }
        if (withInsert)
        {
            // The oscillator runs whatever the envelope does: the insert hears a continuous signal.
            for (int i = 0; i < m; ++i)
            {
                glideStep (c);
                chunk[(size_t) i] = oscillatorSample (c.pulseWidth);
            }
            if (driveLender != nullptr)
                driveLender->shapeBlock (chunk.data(), m, VoiceTuning::driveInputScale);
            insert->process (chunk.data(), m);
        }

        // First every sample's envelopes and the filter's controls; the oscillator (without an
        // insert) runs only while the envelope sounds.
        std::array<FilterSample, chunkSize> sounding;
        // Holds the sounding samples packed together; index in FilterSample says where each
        // belongs in the output.
        std::array<float, chunkSize> input;
        std::array<float, chunkSize + 1> ladderHz;   // one spare, for the second lane of an odd count
        std::array<float, chunkSize> cutoffExponents, cutoffScales;
        // The diode ladder sounds alone all through the chunk when it does at its start: the model
        // stays through a render call.
        const auto ladderAloneHere = modelMix == 1.0f && settings.filter303;
        auto clearsLater = false;   // a note after silence past the chunk's first sounding sample
        auto moving = movingSmoothers (c);
        auto curveChecked = false;
        int count = 0;
        for (int i = 0; i < m; ++i)
        {
            if (withInsert)
            {
                // Checked before every sample's envelopes, so a delayed note starts on its exact
                // sample and not at the next chunk.
                applyDueEvents();
                // The accent changes the target gain and the coefficients, so both the controls
                // and the flags taken from them are remade.
                if (lastAccent != seenAccent)
                {
                    c = blockControls();
                    seenAccent = lastAccent;
                    moving = movingSmoothers (c);
                }
            }
            else
            {
                glideStep (c);
            }

            // Counts after the due events are applied, so an event queued with a latency of 0 acts
            // on the very next sample.
            ++sampleCounter;
            if (! advanceEnvelopes (c, moving))
            {
                out[i] = 0.0f;   // idle: no filter work
                continue;
            }
            auto& f = sounding[(size_t) count];
            f.index = i;
            // Without an insert the oscillator's phase stands still while the voice is idle.
            input[(size_t) count] = withInsert ? chunk[(size_t) i] : oscillatorSample (c.pulseWidth);
            filterControls (f, c, moving, curveChecked, cutoffExponents[(size_t) count], cutoffScales[(size_t) count]);
            // A clear on the first sounding sample can be done ahead of the lean loop. One further
            // in cannot, so it sends the chunk through the general loop.
            clearsLater = clearsLater || (count > 0 && f.clearFilters);
            ++count;
        }
        if (! withInsert && driveLender != nullptr && count > 0)
            driveLender->shapeBlock (input.data(), count, VoiceTuning::driveInputScale);

        // What depends on the ladder's cutoff alone, two samples at a time: the cutoff itself, the
        // ladder's terms and the 303 model's low-pass at 4.191 times the cutoff. Nothing while the
        // classic ladder sounds alone: the cross-fade moves one way through a render call, so its
        // first and last say.
        const auto ladderRuns = modelMix > 0.0f || (count > 0 && sounding[0].modelMix > 0.0f);
        std::array<DiodeLadder::CutoffTerms, chunkSize> ladder;
        if (ladderRuns)
        {
            cutoffHzOfExponents (cutoffExponents.data(), cutoffScales.data(), ladderHz.data(), count);
            // Fills the second lane when count is odd: 3 samples make the pairs 0-1 and 2-filler,
            // and the filler's result is not used.
            ladderHz[(size_t) count] = 1000.0f;
            diode.cutoffTerms (ladderHz.data(), ladder.data(), count);
        }
        // Starts at zero because filterTick is handed a coefficient even when the low-pass does
        // not run. The spare slot takes the second lane of an odd count.
        std::array<float, chunkSize + 1> postLowPassCoefs {};
        if (ladderRuns && c.model303)
        {
            for (int j = 0; j < count; j += 2)
            {
                Double2 fp = VoiceTuning::postLowPassRatio * Double2 { ladderHz[(size_t) j], ladderHz[(size_t) j + 1] };
                const auto highest = VoiceTuning::postLowPassHighestShare * sampleRate;
                // Holds the low-pass corner to a fixed share of the sample rate when the cutoff is
                // high.
                fp = fp < highest ? fp : highest;
                // A ladder cutoff of 1000 Hz puts the corner at 4191 Hz. At 44100 Hz that gives a
                // coefficient of about 0.45, if the limit above is not reached.
                const auto coefs = 1.0 - expLanes (-twoPi * fp / sampleRate);
                postLowPassCoefs[(size_t) j] = static_cast<float> (coefs[0]);
                postLowPassCoefs[(size_t) j + 1] = static_cast<float> (coefs[1]);
            }
        }

        // Then the filters, sample by sample. Mostly the diode ladder sounds alone with nothing to
        // clear but, after silence, at the chunk's first sample; that takes the lean loop.
        if (ladderAloneHere && ! clearsLater && count > 0)
        {
            if (sounding[0].clearFilters)
                clearFilters();
            const auto done = c.model303 ? ladderAlone<true> (out, sounding.data(), input.data(), ladder.data(), postLowPassCoefs.data(), count)
                                         : ladderAlone<false> (out, sounding.data(), input.data(), ladder.data(), postLowPassCoefs.data(), count);
            // After a failed run the general loop below starts from the same states and overwrites
            // what was written to out.
            if (done)
                return;
        }
        for (int j = 0; j < count; ++j)
        {
            const auto& f = sounding[(size_t) j];
            const auto y = filterTick (input[(size_t) j], f, ladder[(size_t) j], postLowPassCoefs[(size_t) j], c);
            // Idle samples already hold the zero from the first pass; this fills the others.
            out[f.index] = y * f.envelope * f.gain * f.polarity * VoiceTuning::outputScale;
        }
    }

    PreviewVoice::Probe PreviewVoice::probe() const noexcept
    {
        // Filled by position, so the order here must follow the fields of Probe.
        return { static_cast<int> (envelopeStage), envelopeLevel, filterEnv.level, pitch, targetPitch, phase,
                 lastAccent, modelMix, heldCount, eventCount, sampleCounter };
    }

}   // namespace qarn::audio
