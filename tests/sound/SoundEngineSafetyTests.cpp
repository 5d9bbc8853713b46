// The whole preview path as the audio callback runs it (parameters, voice with its borrowed
// drive and an insert, effects chain, kick): it allocates nothing after prepare, and nothing
// that is not finite ever leaves it, whatever the rate, block size or settings.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "processor/ParametersFixture.h"
#include "processor/SoundSettingsSnapshot.h"
#include "sound/EffectsChain.h"
#include "sound/KickVoice.h"
#include "sound/PreFilterInsert.h"
#include "sound/PreviewVoice.h"
#include "support/AllocationCounter.h"

namespace
{
    using namespace qarn::audio;

    class HalfGainInsert : public PreFilterInsert
    {
    public:
        // This figure must equal the length of line and the wrap in process. If one of the three
        // changes alone, the insert's real delay no longer matches what it reports.
        int latencySamples() const noexcept override { return 48; }
        void process (float* buffer, int n) noexcept override
        {
            for (int i = 0; i < n; ++i)
            {
                // The swap stores the new sample and takes out the one stored 48 samples earlier,
                // so the gain below falls once on the outgoing sample. A 1.0 at sample 0 comes out
                // as 0.5 at sample 48, and the first 48 outputs are 0. As index survives between
                // calls, the delay is the same for blocks of 1 and of 8192.
                std::swap (line[(size_t) index], buffer[i]);
                buffer[i] *= 0.5f;
                index = (index + 1) % 48;
            }
        }

    private:
        std::array<float, 48> line {};
        int index = 0;
    };

    /** The preview as the processor drives it, in the processor's order. */
    struct Preview : qarn::test::ParameterTree
    {
        qarn::SoundSettingsSnapshot snapshot { tree, calibration, soundModel };
        PreviewVoice voice;
        EffectsChain effects, driveEffects;
        KickVoice kick;
        HalfGainInsert insert;
        std::vector<float> left, right, kickBuffer;
        int blocksDone = 0;

        // Everything that may allocate belongs here, since the allocation test counts only what
        // happens inside block.
        void prepare (double fs)
        {
            voice.setSettings (snapshot.voiceSettings());
            voice.prepare (fs);
            effects.prepare (fs, true);
            driveEffects.prepare (fs, false);
            // The voice is handed a pointer to this object's own driveEffects, which is a separate
            // chain from the one that processes the output.
            voice.setDriveLender (&driveEffects);
            kick.prepare (fs);
            // 8192 is the largest entry of blockSizes. block writes n samples without checking, so
            // a larger block size needs larger buffers here.
            left.assign (8192, 0.0f);
            right.assign (8192, 0.0f);
            kickBuffer.assign (8192, 0.0f);
        }

        /** One block of n samples with a note change in its middle; returns whether every
            sample out is finite. */
        bool block (int n, bool withInsert)
        {
            voice.setPreFilterInsert (withInsert ? &insert : nullptr);
            voice.setSettings (snapshot.voiceSettings());
            const auto fx = snapshot.effectsSettings();
            // The drive's settings are brought up to date before the voice renders, because the
            // voice borrows this chain while it renders.
            driveEffects.updateDrive (fx, fx.distPre);

            // The split leaves every sample rendered once: 7 becomes 3 and 4, and a block of 1
            // becomes 0 and 1, which also tries an empty render.
            const auto half = n / 2;
            voice.render (left.data(), half);
            // Four successive blocks play, press, release and close the gate, so notes change
            // while earlier sound is still running.
            switch (blocksDone % 4)
            {
            case 0: voice.playNote (36 + blocksDone % 25, blocksDone % 3 == 0, blocksDone % 2 == 0); break;
            case 1: voice.pressNote (48 + blocksDone % 13, true); break;
            // Subtracting 1 names the note pressed in the block before: block 5 presses 48 + 5 =
            // 53 and block 6 releases 53. This case is first reached at block 2, so the remainder
            // is never negative.
            case 2: voice.releaseNote (48 + (blocksDone - 1) % 13); break;
            default: voice.gateOff(); break;
            }
            voice.render (left.data() + half, n - half);

            effects.process (left.data(), right.data(), n, fx, 127.0);

            // The first argument alternates, as successive multiples of 5 are even and odd in
            // turn: blocks 0, 5 and 10 pass 0, 1 and 0.
            if (blocksDone % 5 == 0)
                kick.trigger (blocksDone % 2, 0.3);
            // Clearing first keeps the previous block's kick out of the sum below.
            std::fill (kickBuffer.begin(), kickBuffer.begin() + n, 0.0f);
            kick.render (kickBuffer.data(), n, 1.0f);
            for (int i = 0; i < n; ++i)
            {
                // The kick joins both sides after the effects, so it is never distorted or delayed
                // by them.
                left[(size_t) i] += kickBuffer[(size_t) i];
                right[(size_t) i] += kickBuffer[(size_t) i];
            }
            ++blocksDone;

            // The check comes last, on the finished mix, and stops at the first bad sample in
            // either channel.
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                    return false;
            return true;
        }

        // Takes a normalised value, 0 to 1, and gives it to every parameter, switches included. At
        // 1 this turns fxBypass on too, so a caller that wants the effects heard must clear it
        // afterwards.
        void setEverything (float normalised)
        {
            for (auto* p : host.getParameters())
                p->setValueNotifyingHost (normalised);
        }
    };

    const int blockSizes[] = { 1, 7, 64, 333, 512, 4096, 8192 };
}

TEST (SoundEngine, AllocatesNothingAfterPrepare)
{
    // Every filter model, the insert on and off, the drive before and after the filter, and
    // blocks from 1 sample to 8192 (the prepare call knows no block size at all).
    for (int model = 0; model <= 4; ++model)
    {
        SCOPED_TRACE (model);
        Preview p;
        p.soundModel->filter303 = model > 0;
        // Model 0 means the 303 filter is off, with its version held at 1; models 1 to 4 select
        // versions 1 to 4.
        p.soundModel->filter303Version = std::max (model, 1);
        p.set ("fxDistOn", 1.0f);
        p.set ("fxDelayOn", 1.0f);
        p.set ("eqOn", 1.0f);
        p.set ("fxDelayPingPong", 1.0f);
        p.prepare (48000.0);

        std::size_t allocations = 0;
        for (int b = 0; b < 60; ++b)
        {
            p.set ("fxDistPre", b % 2 == 0 ? 1.0f : 0.0f);   // parameters move outside the audio work
            p.set ("fxDelayOn", b % 17 < 12 ? 1.0f : 0.0f);
            p.set ("fxDistType", (float) (b % 18));
            // The scope opens after the parameter changes, so only the work in block is counted.
            // With 7 sizes, 2 drive positions and an insert pattern of 3, all combinations come
            // round within 42 of the 60 blocks.
            qarn::test::AllocationScope scope;
            ASSERT_TRUE (p.block (blockSizes[(size_t) b % std::size (blockSizes)], b % 3 != 0));
            allocations += scope.count();
        }
        EXPECT_EQ (allocations, 0u);
    }
}

TEST (SoundEngine, StaysFiniteAtEveryRateWithEverythingAtItsExtremes)
{
    for (double fs : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 })
        for (int model = 0; model <= 4; ++model)
        {
            SCOPED_TRACE (std::to_string (fs) + " model " + std::to_string (model));
            Preview p;
            p.soundModel->filter303 = model > 0;
            p.soundModel->filter303Version = std::max (model, 1);
            p.soundModel->distortionVoicing = 2;
            p.setEverything (1.0f);   // resonance, drive, feedback, env mod, accent, level, EQ all at the top
            // setEverything has just switched the bypass on; left so, the effects would not be put
            // to the test.
            p.set ("fxBypass", 0.0f);
            p.set ("cutoff", 30.0f);
            p.prepare (fs);

            const auto samples = (int) (0.25 * fs);
            // Whole blocks run until a quarter of a second is covered, so the count depends on the
            // rate: 6 blocks at 8000 Hz, 55 at 384000 Hz.
            for (int done = 0, b = 0; done < samples; ++b)
            {
                const auto n = blockSizes[(size_t) b % std::size (blockSizes)];
                if (b % 7 == 3)
                    p.set ("cutoff", b % 2 == 0 ? 12000.0f : 30.0f);
                if (b % 11 == 5)
                    p.soundModel->distortion303 = ! p.soundModel->distortion303;
                ASSERT_TRUE (p.block (n, b % 2 == 0)) << "block " << b;
                done += n;
            }
        }
}

TEST (SoundEngine, StaysFiniteThroughJumpsBetweenEveryParameterEnd)
{
    for (double fs : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        Preview p;
        p.prepare (fs);
        for (int b = 0; b < 400; ++b)
        {
            // Every parameter flips between its ends or is pushed outside its range, while the
            // sound model flips too. (A parameter holding a value that is not a number reads as
            // its range's start: see the parameter tests.)
            const float values[] = { 0.0f, 1.0f, 5.0f, -3.0f, 0.5f };
            // Adding the parameter's index gives neighbours different values in the same block,
            // and each parameter meets all five in five blocks. Index 2 gets 5.0 in block 0 and
            // -3.0 in block 1.
            for (auto* param : p.host.getParameters())
                param->setValue (values[(size_t) (b + param->getParameterIndex()) % std::size (values)]);
            p.soundModel->filter303 = b % 3 != 0;
            p.soundModel->filter303Version = 1 + b % 4;
            ASSERT_TRUE (p.block (blockSizes[(size_t) b % std::size (blockSizes)], b % 4 == 1)) << "block " << b;
        }
    }
}

TEST (SoundEngine, StaysFiniteWithRecordsFilledWithGarbage)
{
    const float garbage[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f, 0.0f };
    for (auto g : garbage)
    {
        SCOPED_TRACE (g);
        qarn::VoiceSettings v;
        // The loop goes through pointers so that the fields themselves are overwritten. A new
        // float setting must be added to this list to be covered.
        for (auto* f : { &v.glideMs, &v.cutoffHz, &v.resonance, &v.envAmount, &v.decayMs, &v.accent, &v.levelDb,
                         &v.envLowOct, &v.envHighOct, &v.accentLowOct, &v.accentHighOct, &v.cutoffLogNorm,
                         &v.cutoffParamNorm, &v.decayNorm, &v.calibration.cutoffLowHz, &v.calibration.cutoffHighHz,
                         &v.calibration.envLowOct, &v.calibration.envHighOct, &v.calibration.accentLowOct,
                         &v.calibration.accentHighOct })
            *f = g;
        qarn::EffectsSettings e;
        // The stages are switched on so that their bad settings are really used.
        e.distOn = e.delayOn = e.eqOn = true;
        for (auto* f : { &e.drive, &e.distTone, &e.distMix, &e.delayFeedback, &e.delayMix, &e.delayHighPass,
                         &e.delayTone, &e.eqLowCutHz, &e.eqHighCutHz, &e.eqLowShelfHz, &e.eqLowShelfDb, &e.eqMidHz,
                         &e.eqMidDb, &e.eqMidQ, &e.eqHighShelfHz, &e.eqHighShelfDb })
            *f = g;
        // This field is a double, so it cannot join the list of float pointers above.
        e.delayBeats = (double) g;

        for (int model = 0; model <= 4; ++model)
        {
            v.filter303 = model > 0;
            v.filter303Version = model == 0 ? -7 : model;
            // Gives -5, 4, 13, 22 and 31, to reach types below 0 and above the 0 to 17 used in the
            // allocation test.
            e.distType = model * 9 - 5;
            PreviewVoice voice;
            EffectsChain effects;
            voice.prepare (48000.0);
            effects.prepare (48000.0, true);
            // The bad settings arrive after prepare, so they meet a voice that was set up with its
            // defaults.
            voice.setSettings (v);
            // Here one chain serves both as the voice's drive and as the output effects, unlike in
            // Preview.
            voice.setDriveLender (&effects);
            std::vector<float> l (2048), r (2048);
            voice.noteOn (40, true);
            for (int b = 0; b < 8; ++b)
            {
                voice.render (l.data(), 2048);
                // The last argument is garbage as well, not just the settings.
                effects.process (l.data(), r.data(), 2048, e, (double) g);
                for (size_t i = 0; i < l.size(); ++i)
                    ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << "model " << model << " sample " << i;
            }
        }
    }
}
