// The voice's chunked render against a plain voice that takes every sample through every stage
// before the next, for every filter model with the borrowed drive, through model changes and
// notes after silence, with either waveform; and the same output whatever the block sizes, with
// and without an insert.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sound/ClassicLadder.h"
#include "sound/DiodeLadder.h"
#include "sound/DspMath.h"
#include "sound/EffectsChain.h"
#include "sound/Filter303Maps.h"
#include "sound/PreFilterInsert.h"
#include "sound/PreviewVoice.h"
#include "DelayInsert.h"

using qarn::VoiceSettings;
using namespace qarn::audio;

namespace
{
    // The voice without an insert, one sample at a time: every sample goes through glide,
    // smoothing, envelopes, oscillator, drive and filter before the next one, each coefficient
    // made where it is used with the library's exponential. The times, corners and factors are
    // the voice's own.
    struct PlainVoice
    {
        using T = VoiceTuning;

        double fs;
        VoiceSettings s;
        EffectsChain* lender = nullptr;
        // Both filters are kept, but at the ends of the model fade only one of them runs, so the
        // other's state goes stale and is cleared before it is heard again.
        ClassicLadder classic;
        DiodeLadder diode;
        double phase = 0, pitch = 0, targetPitch = 0;   // the first event is a note start
        int stage = 0;                                  // 0 idle, 1 attack, 2 decay, 3 release
        // The three coefficients are the share of the remaining distance covered in one sample.
        // envCoef stays 0 until the first noteOn sets it from the filter decay.
        float level = 0, envLevel = 0, envCoef = 0, decayCoef;
        float cutoff, resonance, gain, polarity, logNorm, paramNorm, modelMix;
        // preHp and dc hold low-passed copies that are subtracted to make high-passes; postLp is
        // blended in instead. noteOn clears these three from idle, while accentLevel carries on
        // across notes.
        float preHp = 0, dc = 0, accentLevel = 0, postLp = 0;
        bool accent = false;

        // Smoothed values start at their targets and modelMix at one end, so the first samples
        // contain no ramp and no cross-fade. A start from zero would differ from a voice whose
        // settings were in place before prepare.
        PlainVoice (double rate, const VoiceSettings& settings)
            : fs (rate),
              s (settings)
        {
            classic.prepare (fs);
            diode.prepare (fs);
            decayCoef = coef (T::decaySeconds);
            cutoff = s.cutoffHz, resonance = s.resonance, gain = std::pow (10.0f, s.levelDb / 20.0f);
            polarity = s.outInvert ? -1.0f : 1.0f;
            logNorm = s.cutoffLogNorm, paramNorm = s.cutoffParamNorm, modelMix = s.filter303 ? 1.0f : 0.0f;
        }

        // One-pole step for a time constant in seconds: tau 0.01 at 44100 Hz is 441 samples,
        // giving 1 - e^(-1/441), about 0.00227. A tau of zero or less gives 1, which jumps
        // straight to the target and avoids dividing by zero.
        float coef (double tau) const { return tau > 0 ? (float) (1.0 - std::exp (-1.0 / (tau * fs))) : 1.0f; }
        // Pitch is the base-2 logarithm of the frequency in Hz, so an octave is exactly 1.0: note
        // 69 gives log2 440, about 8.78, and note 81 about 9.78. Glides therefore cover equal
        // musical intervals alike.
        static double pitchOf (int note) { return std::log2 (440.0 * std::pow (2.0, (note - 69) / 12.0)); }
        // Version 1 of the 303 filter runs the diode ladder but keeps the classic times, gains and
        // pulse width; the settings tied to this flag start at version 2.
        bool model303() const { return s.filter303 && s.filter303Version >= 2; }

        void noteOn (int note, bool withAccent)
        {
            pitch = targetPitch = pitchOf (note);
            if (s.oscRetrigger)
                phase = 0;
            accent = withAccent;
            // Only a note from idle clears the filters. A note over a sounding one keeps their
            // states, and level too is left alone, so the new attack climbs from wherever the old
            // note stood.
            if (stage == 0)
            {
                classic.reset();
                diode.reset();
                dc = preHp = postLp = 0;
            }
            stage = 1;
            // filterDecaySeconds is the time to fall to a tenth, so dividing by ln 10 gives the
            // time constant: 0.2 s becomes about 0.087 s.
            const double f = PreviewVoice::filterDecaySeconds (s, withAccent) / std::log (10.0);
            envLevel = 1;
            // A decay of zero or less gives a coefficient of 1, which empties the envelope on the
            // first rendered sample.
            envCoef = f <= 0 ? 1.0f : (float) (1.0 - std::exp (-1.0 / (f * fs)));
        }
        // Only the pitch target and the accent change. The stage, both envelopes and the phase run
        // on, which is what makes the note legato.
        void slideTo (int note, bool withAccent)
        {
            targetPitch = pitchOf (note);
            accent = withAccent;
        }
        // Idle must stay idle: moving it to stage 3 would make a noteOn that follows at once skip
        // clearing the filters.
        void release()
        {
            if (stage != 0)
                stage = 3;
        }
        // Nothing jumps here. render moves the smoothed values and modelMix towards the new
        // settings sample by sample.
        void setSettings (const VoiceSettings& settings) { s = settings; }

        // Correction that rounds off a step at the cycle's wrap, for phase t and d cycles per
        // sample. It acts only within one sample of the wrap: from -1 at t = 0 back to 0 at t = d,
        // and from 0 at t = 1 - d up towards 1. With d = 0.01 and t = 0.005, x is 0.5 and the
        // result -0.25.
        static double blep (double t, double d)
        {
            if (t < d)
            {
                const double x = t / d;
                return 2 * x - x * x - 1;
            }
            if (t > 1 - d)
            {
                const double x = (t - 1) / d;
                return x * x + 2 * x + 1;
            }
            return 0;
        }

        void render (float* out, int n)
        {
            // Everything down to the loop is worked out once per call from the settings and the
            // accent, so those may change only between calls; play cuts its blocks at the events
            // for this reason.
            const auto& row = filter303Voicing (s.filter303Version);
            const bool m303 = model303();
            const float targetGain = std::pow (10.0f, s.levelDb / 20.0f) * (accent ? 1.0f + (m303 ? row.accentGain : T::accentGain) * s.accent : 1.0f);
            const float accentUp = coef (m303 ? row.accentAttackSeconds : T::accentAttackSeconds);
            const float accentDown = coef (m303 ? row.accentReleaseSeconds : T::accentReleaseSeconds);
            // The envelope's depth in octaves lies between the low and high settings by envAmount,
            // and an accent adds its own span on top. Only the classic filter uses it; the 303
            // maps take envAmount directly.
            float envOct = s.envLowOct + (s.envHighOct - s.envLowOct) * s.envAmount;
            if (accent)
                envOct += s.accentLowOct + (s.accentHighOct - s.accentLowOct) * s.accent;
            // The glide setting spans several time constants: with three, 40 ms makes one of about
            // 13.3 ms. The floor keeps a glide of 0 from dividing by zero.
            const double glide = 1.0 - std::exp (-1.0 / (std::max (s.glideMs * 0.001 / T::glideTimeConstants, T::glideFloorSeconds) * fs));
            decayCoef = coef (m303 ? T::decaySeconds303 : T::decaySeconds);
            diode.setConstants (m303 ? T::ladder303 : T::ladder);
            const double width = m303 ? T::pulseWidth303 : T::pulseWidth;
            const float smooth = coef (T::smoothingSeconds);

            for (int i = 0; i < n; ++i)
            {
                pitch += (targetPitch - pitch) * glide;
                cutoff += (s.cutoffHz - cutoff) * smooth;
                resonance += (s.resonance - resonance) * smooth;
                gain += (targetGain - gain) * smooth;
                polarity += ((s.outInvert ? -1.0f : 1.0f) - polarity) * smooth;
                // The attack is a straight ramp, the later stages are exponential. One branch at
                // most changes the stage per sample, so decay begins on the sample after level
                // reaches 1. Release has to end at a threshold, as an exponential would not reach
                // zero by itself in reasonable time.
                if (stage == 1 && (level += (float) (1.0 / (T::attackSeconds * fs))) >= 1.0f)
                    level = 1, stage = 2;
                else if (stage == 2)
                    level -= level * decayCoef;
                else if (stage == 3 && (level -= level * coef (T::releaseSeconds)) < T::releaseEndLevel)
                    level = 0, stage = 0;
                // The filter envelope steps before it is used, so a note's first sample already
                // sees it one step below 1. It also runs on through silence.
                envLevel -= envLevel * envCoef;
                // While idle, glide and the smoothing above go on, but the phase, the filters, the
                // model fade and the two normalised cutoffs below stand still. Moving this exit up
                // or down would change what the next note starts from.
                if (stage == 0)
                {
                    out[i] = 0;
                    continue;
                }

                // Cycles per sample: 440 Hz at 44100 Hz is about 0.01. The phase is read before it
                // advances, so a retriggered note sounds from phase 0.
                const double d = std::exp2 (pitch) / fs, p = phase;
                // The saw jumps down at the wrap, so its correction is subtracted. The pulse jumps
                // up at the wrap and down at width, hence one correction of each sign, the second
                // with the phase shifted to put that edge at 0. Its mean, 2 * width - 1, is taken
                // off to leave no offset.
                double osc = s.square == 0 ? (2 * p - 1) - blep (p, d)
                                           : blep (p, d) + (p < width ? 1 : -1) - blep (std::fmod (p + 1 - width, 1.0), d) - (2 * width - 1);
                phase += d;
                // floor removes any number of whole cycles, so the phase stays within its cycle
                // even when d exceeds 1.
                phase -= std::floor (phase);
                float x = (float) osc;
                if (lender != nullptr)
                    x = lender->shapeSample (x, T::driveInputScale);

                // the filter section
                const float target = s.filter303 ? 1.0f : 0.0f;
                // A fade leaving an exact end clears the filter that was not running there. If the
                // model flips back halfway, modelMix is at neither end and both filters keep their
                // states, as both are sounding.
                if (modelMix != target)
                {
                    if (modelMix == 0)
                        diode.reset();
                    else if (modelMix == 1)
                        classic.reset();
                    modelMix += (target - modelMix) * coef (T::modelFadeSeconds);
                    // The exponential only creeps towards its target; the snap brings modelMix to
                    // exactly 0 or 1, which the comparisons here need to skip a filter and to spot
                    // the next fade.
                    if (std::abs (target - modelMix) < T::modelFadeEnd)
                        modelMix = target;
                }
                // The envelope shifts the cutoff in octaves: a depth of 2 at envelope level 0.5
                // doubles it.
                const float classicOut = modelMix < 1 ? classic.process (x, std::exp2 (envLevel * envOct) * cutoff, resonance) : 0.0f;
                logNorm += (s.cutoffLogNorm - logNorm) * smooth;
                paramNorm += (s.cutoffParamNorm - paramNorm) * smooth;
                // The accent follows the filter envelope through separate rise and fall times, so
                // it lags behind the envelope and dies away after an unaccented note takes over.
                const float accentTarget = accent ? envLevel * (m303 ? expCurve (s.accent, row.accentCurve) : s.accent) : 0.0f;
                accentLevel += (accentTarget - accentLevel) * (accentTarget > accentLevel ? accentUp : accentDown);
                float y = classicOut;
                if (modelMix > 0)
                {
                    // Version 1 maps the cutoff from logNorm, later versions from paramNorm, and
                    // these also bend the resonance. The cutoff uses the unbent resonance in both
                    // cases.
                    const float fc = m303 ? cutoffHz303 (paramNorm, s.envAmount, envLevel, accentLevel, resonance, s.calibration, s.filter303Version)
                                          : cutoffHz303v1 (logNorm, s.envAmount, envLevel, accentLevel, resonance, s.calibration);
                    const float r = m303 ? resonance303 (resonance, s.filter303Version) : resonance;
                    preHp += (x - preHp) * (float) (1.0 - std::exp (-T::preHighPassRadiansPerSecond / fs));
                    float ladder = diode.step (x - preHp, fc, r);
                    if (m303)
                    {
                        // The low-pass corner follows the ladder's cutoff but is capped at a share
                        // of the sample rate. The blend grows with r, so at zero resonance the
                        // ladder's output passes unchanged.
                        const auto corner = std::min (T::postLowPassHighestShare * fs, T::postLowPassRatio * fc);
                        postLp += (ladder - postLp) * (float) (1.0 - std::exp (-2.0 * M_PI * corner / fs));
                        ladder += (postLp - ladder) * T::postLowPassMix * r;
                    }
                    dc += (ladder - dc) * (float) (1.0 - std::exp (-T::dcBlockRadiansPerSecond / fs));
                    // A linear cross-fade: at modelMix 1 classicOut is 0 and only the ladder
                    // remains, with its offset removed.
                    y = classicOut + ((ladder - dc) - classicOut) * modelMix;
                }
                // An inverted output is reached by polarity sliding from 1 to -1 through zero,
                // which avoids a step in the sound.
                out[i] = y * level * gain * polarity * T::outputScale;
            }
        }
    };

    // Notes at fixed samples: a slide, accents, a release into silence and a note after it,
    // and at sample 20000 the other filter model, so the two cross-fade.
    struct Event
    {
        // Events must be in ascending order and lie below length, since play waits for the
        // position to equal the next one's.
        int at;
        int note;
        bool accent, slide, releases, switchesModel;
    };
    const Event events[] = {
        { 100, 40, true, false, false, false },
        { 4100, 47, false, true, false, false },
        { 8100, 52, true, false, false, false },
        { 12000, 0, false, false, true, false },
        { 15000, 45, false, false, false, false },
        { 20000, 0, false, false, false, true },
        { 22000, 33, true, true, false, false },
        { 26000, 0, false, false, true, false },
        { 27000, 50, true, false, false, false },
    };
    constexpr int length = 32000;

    // Model 0 is the classic filter and 1 to 4 are the 303 versions. Model 0 still gets version 1,
    // so the switch at sample 20000 fades it into 303 version 1.
    VoiceSettings settingsFor (int model)
    {
        VoiceSettings s;
        s.filter303 = model > 0;
        s.filter303Version = std::max (model, 1);
        s.resonance = 0.85f;
        s.envAmount = 0.7f;
        s.accent = 0.8f;
        s.glideMs = 40.0f;
        s.cutoffParamNorm = 0.4f;
        return s;
    }

    // Each voice gets a lender of its own, so that driving one voice cannot disturb the state the
    // other one hears. The voices hold only a pointer, so the lender has to outlive their
    // rendering.
    EffectsChain drivingLender (double fs)
    {
        EffectsChain lender;
        lender.prepare (fs, false);
        qarn::EffectsSettings drive;
        drive.distOn = true;
        drive.distType = 2;
        lender.updateDrive (drive, true);
        return lender;
    }

    /** An event through the note calls (and the sound model flag in s) of a voice or the plain one. */
    template <typename Voice>
    void apply (const Event& e, Voice& voice, VoiceSettings& s)
    {
        // The switch is tested first because such events carry note 0, which the last branch would
        // otherwise start. The flip is kept in the caller's s, so a second run needs fresh
        // settings.
        if (e.switchesModel)
        {
            s.filter303 = ! s.filter303;
            voice.setSettings (s);
        }
        else if (e.releases)
            voice.release();
        else if (e.slide)
            voice.slideTo (e.note, e.accent);
        else
            voice.noteOn (e.note, e.accent);
    }

    /** Renders the events through render calls of the given sizes (cut at every event). */
    template <typename Voice, typename OnEvent>
    std::vector<float> play (Voice& voice, const std::vector<int>& blocks, OnEvent&& onEvent)
    {
        std::vector<float> out ((size_t) length, 0.0f);
        size_t next = 0, b = 0;
        for (int done = 0; done < length;)
        {
            while (next < std::size (events) && events[next].at == done)
                onEvent (events[next++]);
            // Sizes are taken in turn and cut so that the next event falls on a block start. With
            // { 512 } the first call renders 100 samples, then seven of 512 and one of 416 reach
            // 4100. Without the cut, the equality test above would miss the event.
            auto n = std::min (blocks[b++ % blocks.size()], length - done);
            if (next < std::size (events))
                n = std::min (n, events[next].at - done);
            voice.render (out.data() + done, n);
            done += n;
        }
        return out;
    }
}

TEST (PreviewVoice, RendersWhatAPlainSampleBySampleVoiceRenders)
{
    for (int model = 0; model <= 4; ++model)
        for (std::uint32_t square : { 0u, 1u })
        {
            SCOPED_TRACE ("model " + std::to_string (model) + (square != 0 ? ", pulse" : ", saw"));
            const double fs = 44100.0;
            auto s = settingsFor (model);
            s.square = square;
            PreviewVoice voice;
            voice.setSettings (s);
            voice.prepare (fs);
            auto lender = drivingLender (fs), plainLender = drivingLender (fs);
            voice.setDriveLender (&lender);
            PlainVoice plain (fs, s);
            plain.lender = &plainLender;

            const auto got = play (voice, { 512, 77, 1, 300 }, [&] (const Event& e)
                                   { apply (e, voice, s); });
            // The first run flipped the model in s, so the plain voice begins from a new copy.
            auto t = settingsFor (model);
            t.square = square;
            // The plain voice's blocks end only at events, so its per-call values are as fresh as
            // it needs.
            const auto want = play (plain, { length }, [&] (const Event& e)
                                    { apply (e, plain, t); });

            float peak = 0, worst = 0;
            for (size_t i = 0; i < want.size(); ++i)
            {
                peak = std::max (peak, std::abs (want[i]));
                worst = std::max (worst, std::abs (got[i] - want[i]));
            }
            // The tolerance scales with the peak: at a peak of 0.5 the two may differ by less than
            // 5e-7. This check makes sure there is a real signal to compare.
            EXPECT_GT (peak, 0.05f);
            // Only the 303 model's low-pass coefficient comes from another exponential, within
            // double rounding of the library's.
            EXPECT_LT (worst, 1.0e-6f * peak);
        }
}

TEST (PreviewVoice, RendersTheSameWhateverTheBlockSizes)
{
    // With an insert too: its chunks start wherever a render call starts.
    for (bool withInsert : { false, true })
        for (int model : { 0, 4 })
        {
            SCOPED_TRACE (std::string (withInsert ? "insert, " : "") + "model " + std::to_string (model));
            std::vector<std::vector<float>> outs;
            for (const auto& blocks : std::vector<std::vector<int>> { { 512 }, { 1 }, { 7, 33, 64 }, { 4096 } })
            {
                auto s = settingsFor (model);
                PreviewVoice voice;
                voice.setSettings (s);
                voice.prepare (48000.0);
                auto lender = drivingLender (48000.0);
                voice.setDriveLender (&lender);
                // The insert holds delayed samples, so each run gets a new one. At 48 samples its
                // latency is longer than some of the blocks and shorter than others, so delayed
                // events fall inside render calls as well.
                DelayInsert insert (48);
                if (withInsert)
                    voice.setPreFilterInsert (&insert);
                outs.push_back (play (voice, blocks, [&] (const Event& e)
                                      {
                    if (e.switchesModel)
                    {
                        s.filter303 = ! s.filter303;
                        voice.setSettings (s);
                    }
                    else if (e.releases)
                        voice.gateOff();
                    else
                        voice.playNote (e.note, e.accent, e.slide); }));
            }
            EXPECT_GT (*std::max_element (outs[0].begin(), outs[0].end()), 0.05f);
            // The match is exact: any state that depended on where a chunk begins would show up as
            // a differing bit.
            for (size_t k = 1; k < outs.size(); ++k)
                EXPECT_EQ (outs[k], outs[0]) << "block pattern " << k;
        }
}

TEST (PreviewVoice, ASignalThatIsNotANumberPassesNoneOnWhereverTheBlocksFall)
{
    // One sample of the signal at 5000 is not a number: the diode ladder starts clean at that
    // sample and at every one after it, until the note after silence clears every filter. The
    // ladder runs a chunk at a time and checks the chunk once, so this must come out the same in
    // any chunk position.
    struct NanInsert : PreFilterInsert
    {
        // The count runs on across process calls, so the bad sample is the 5000th one the insert
        // receives, however the calls are cut, and it comes only once.
        int count = 0;
        int latencySamples() const noexcept override { return 0; }
        void process (float* buffer, int n) noexcept override
        {
            for (int i = 0; i < n; ++i)
                if (++count == 5000)
                    buffer[i] = std::numeric_limits<float>::quiet_NaN();
        }
    };
    for (int model : { 1, 4 })
    {
        SCOPED_TRACE ("model " + std::to_string (model));
        std::vector<std::vector<float>> outs;
        for (const auto& blocks : std::vector<std::vector<int>> { { 512 }, { 1 }, { 7, 33, 64 } })
        {
            // Settings, voice and insert are new for every block pattern; a count carried over
            // would never reach 5000 again.
            PreviewVoice voice;
            voice.setSettings (settingsFor (model));
            voice.prepare (48000.0);
            NanInsert insert;
            voice.setPreFilterInsert (&insert);
            outs.push_back (play (voice, blocks, [&] (const Event& e)
                                  {
                // The model switch is left out, which keeps the diode ladder in use for the whole
                // run.
                if (e.releases)
                    voice.gateOff();
                else if (! e.switchesModel)
                    voice.playNote (e.note, e.accent, e.slide); }));
        }
        EXPECT_TRUE (std::all_of (outs[0].begin(), outs[0].end(), [] (float v)
                                  { return std::isfinite (v); }));
        // The window starts 100 samples into the note at 15000, the first one to begin from
        // silence after the bad sample. It shows that the output is finite because the voice
        // recovered, not because it stayed silent.
        EXPECT_GT (*std::max_element (outs[0].begin() + 15100, outs[0].begin() + 17000), 0.05f);   // sounding again
        for (size_t k = 1; k < outs.size(); ++k)
            EXPECT_EQ (outs[k], outs[0]) << "block pattern " << k;
    }
}
