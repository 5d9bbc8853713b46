// The preview voice: silence, a note's start, legato and glide, the insert's latency, the event
// ring, retrigger, filter decays, the 303 model's envelope and the model cross-fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "sound/PreFilterInsert.h"
#include "sound/PreviewVoice.h"
#include "DelayInsert.h"

using qarn::VoiceSettings;
using qarn::audio::PreviewVoice;

namespace
{
    double pitchOf (int note)
    {
        return std::log2 (440.0) + (note - 69) / 12.0;
    }

    std::vector<float> render (PreviewVoice& voice, int n)
    {
        std::vector<float> out ((size_t) n, 1.0f);
        voice.render (out.data(), n);
        return out;
    }

    PreviewVoice preparedVoice (double fs = 48000.0, VoiceSettings s = {})
    {
        PreviewVoice voice;
        voice.setSettings (s);
        voice.prepare (fs);
        return voice;
    }

    enum
    {
        idle = 0,
        attack = 1,
        decay = 2,
        releasing = 3
    };
}

TEST (PreviewVoice, IsSilentWithoutANoteAndAfterItsRelease)
{
    auto voice = preparedVoice();
    EXPECT_EQ (render (voice, 1000), std::vector<float> (1000, 0.0f));

    voice.noteOn (48, true);
    const auto sounding = render (voice, 4800);
    EXPECT_GT (*std::max_element (sounding.begin(), sounding.end()), 0.01f);
    voice.release();
    (void) render (voice, 4800);   // a 4 ms release is long over
    EXPECT_EQ (voice.probe().envelopeStage, idle);
    EXPECT_EQ (render (voice, 1000), std::vector<float> (1000, 0.0f));
}

TEST (PreviewVoice, ANoteStartsAtItsSampleAndRisesToFullLevelIn3Ms)
{
    // At 48 kHz: silence up to the note, then a linear rise over 144 samples into the decay.
    auto voice = preparedVoice();
    EXPECT_EQ (render (voice, 100), std::vector<float> (100, 0.0f));
    voice.noteOn (48, false);
    EXPECT_EQ (voice.probe().envelopeStage, attack);
    const auto start = render (voice, 72);
    EXPECT_NE (std::count (start.begin(), start.begin() + 4, 0.0f), 4) << "the note sounds from its first samples";
    EXPECT_NEAR (voice.probe().envelopeLevel, 0.5f, 1.0e-5f);
    (void) render (voice, 72);
    EXPECT_NEAR (voice.probe().envelopeLevel, 1.0f, 1.0e-5f);
    (void) render (voice, 2);   // one more step, should the sum of the steps fall short of 1
    EXPECT_EQ (voice.probe().envelopeStage, decay);
}

TEST (PreviewVoice, KeysPlayLegatoAndGlideBackToTheOlderKey)
{
    auto voice = preparedVoice();
    voice.pressNote (48, false);
    (void) render (voice, 960);
    EXPECT_EQ (voice.probe().envelopeStage, decay);

    voice.pressNote (55, false);   // held over: glides, no new attack
    EXPECT_EQ (voice.probe().envelopeStage, decay);
    EXPECT_DOUBLE_EQ (voice.probe().targetPitch, pitchOf (55));
    EXPECT_LT (voice.probe().pitch, pitchOf (55) - 0.1);
    (void) render (voice, 9600);
    EXPECT_NEAR (voice.probe().pitch, pitchOf (55), 1.0e-3);

    voice.releaseNote (55);   // the newer key goes: back to the older one
    EXPECT_DOUBLE_EQ (voice.probe().targetPitch, pitchOf (48));
    EXPECT_EQ (voice.probe().envelopeStage, decay);
    voice.releaseNote (48);
    EXPECT_EQ (voice.probe().envelopeStage, releasing);

    // Releasing the older key first changes nothing until the newer one goes.
    auto other = preparedVoice();
    other.pressNote (48, false);
    other.pressNote (55, false);
    (void) render (other, 480);
    other.releaseNote (48);
    EXPECT_DOUBLE_EQ (other.probe().targetPitch, pitchOf (55));
    EXPECT_EQ (other.probe().envelopeStage, decay);
    other.releaseNote (55);
    EXPECT_EQ (other.probe().envelopeStage, releasing);
}

TEST (PreviewVoice, ASeventeenthKeyDropsTheOldest)
{
    auto voice = preparedVoice();
    for (int note = 40; note < 57; ++note)
        voice.pressNote (note, false);
    EXPECT_EQ (voice.probe().heldCount, 16);
    voice.releaseNote (40);   // already dropped: nothing changes
    EXPECT_EQ (voice.probe().heldCount, 16);
}

TEST (PreviewVoice, PatternSlidesGlideOnlyFromASoundingNote)
{
    auto voice = preparedVoice();
    voice.playNote (45, false, true);   // the first note of a pattern never glides
    EXPECT_DOUBLE_EQ (voice.probe().pitch, pitchOf (45));
    EXPECT_EQ (voice.probe().envelopeStage, attack);
    (void) render (voice, 480);

    voice.playNote (52, true, true);   // gate held: glides and takes the accent
    EXPECT_NEAR (voice.probe().pitch, pitchOf (45), 1.0e-9);
    EXPECT_DOUBLE_EQ (voice.probe().targetPitch, pitchOf (52));
    EXPECT_TRUE (voice.probe().accent);
    EXPECT_EQ (voice.probe().envelopeStage, decay);

    voice.gateOff();
    EXPECT_EQ (voice.probe().envelopeStage, releasing);
}

TEST (PreviewVoice, GlideTimeSpansThreeTimeConstantsWithAOneMillisecondFloor)
{
    // The share of the way still to go after a while: e^(-elapsed / max(glide / 3, 1 ms)).
    const struct
    {
        float glideMs;
        int afterSamples;
        double left;
        double tolerance;
    } cases[] = {
        { 0.0f, 96, std::exp (-2.0), 1.0e-3 },       // 2 ms: two of the 1 ms minimum time constants
        { 300.0f, 4800, std::exp (-1.0), 1.0e-3 },   // 100 ms: one of three
        { 60.0f, 2880, std::exp (-3.0), 1.0e-3 },    // the whole glide time: three
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.glideMs);
        VoiceSettings s;
        s.glideMs = c.glideMs;
        auto voice = preparedVoice (48000.0, s);
        voice.pressNote (48, false);
        voice.pressNote (60, false);
        (void) render (voice, c.afterSamples);
        EXPECT_NEAR ((pitchOf (60) - voice.probe().pitch) / (pitchOf (60) - pitchOf (48)), c.left, c.tolerance);
    }
}

TEST (PreviewVoice, OscillatorRetriggerResetsThePhaseOnlyWhenOn)
{
    for (bool retrigger : { true, false })
    {
        SCOPED_TRACE (retrigger);
        VoiceSettings s;
        s.oscRetrigger = retrigger;
        auto voice = preparedVoice (48000.0, s);
        voice.noteOn (50, false);
        (void) render (voice, 1234);
        const auto before = voice.probe().phase;
        ASSERT_GT (before, 0.0);
        voice.noteOn (50, false);
        EXPECT_EQ (voice.probe().phase, retrigger ? 0.0 : before);
    }
}

TEST (PreviewVoice, InsertLatencyDelaysTheEnvelopesButNotThePitch)
{
    DelayInsert insert (100);
    auto voice = preparedVoice();
    voice.setPreFilterInsert (&insert);
    (void) render (voice, 37);

    voice.noteOn (57, true);
    EXPECT_DOUBLE_EQ (voice.probe().pitch, pitchOf (57));
    EXPECT_FALSE (voice.probe().accent);
    const auto silent = render (voice, 100);
    EXPECT_EQ (silent, std::vector<float> (100, 0.0f));
    EXPECT_EQ (voice.probe().envelopeStage, idle);
    (void) render (voice, 1);
    EXPECT_EQ (voice.probe().envelopeStage, attack);   // at sample 37 + 100
    EXPECT_TRUE (voice.probe().accent);

    // Detaching the insert applies what still waits at once.
    voice.release();
    EXPECT_EQ (voice.probe().queuedEvents, 1);
    voice.setPreFilterInsert (nullptr);
    EXPECT_EQ (voice.probe().queuedEvents, 0);
    EXPECT_EQ (voice.probe().envelopeStage, releasing);
}

TEST (PreviewVoice, AFullEventRingAppliesItsEventsBeforeTakingMore)
{
    DelayInsert insert (4000);
    auto voice = preparedVoice();
    voice.setPreFilterInsert (&insert);
    for (int i = 0; i < 64; ++i)
        i % 2 == 0 ? voice.noteOn (40 + i % 12, false) : voice.release();
    EXPECT_EQ (voice.probe().queuedEvents, 64);
    EXPECT_EQ (voice.probe().envelopeStage, idle);

    voice.noteOn (60, true);   // the 65th: the first 64 are applied at once
    EXPECT_EQ (voice.probe().queuedEvents, 1);
    EXPECT_EQ (voice.probe().envelopeStage, releasing);   // the 64th was a release
}

TEST (PreviewVoice, FilterDecayFollowsTheModelAndTheAccent)
{
    const auto with = [] (bool filter303, int version, float decayMs, float decayNorm, float accent)
    {
        VoiceSettings s;
        s.filter303 = filter303;
        s.filter303Version = version;
        s.decayMs = decayMs;
        s.decayNorm = decayNorm;
        s.accent = accent;
        return s;
    };
    const struct
    {
        const char* name;
        VoiceSettings s;
        bool accent;
        double seconds;
        double tolerance;
    } cases[] = {
        { "classic, accented, 1 s", with (false, 1, 1000, 0.5f, 0.5f), true, 0.2, 1e-12 },
        { "classic, accented, 0.1 s", with (false, 1, 100, 0.5f, 0.5f), true, 0.1, 1e-9 },
        { "classic, plain, 1 s", with (false, 1, 1000, 0.5f, 0.5f), false, 1.0, 1e-9 },
        { "303 v1 acts as classic", with (true, 1, 1000, 0.5f, 0.5f), true, 0.2, 1e-12 },
        { "303 v2 uses the decay time", with (true, 2, 700, 0.0f, 0.5f), false, 0.7, 1e-6 },
        { "303 v2 accented", with (true, 2, 700, 0.0f, 0.5f), true, 0.2, 1e-9 },
        // From version 3 on the decay knob sets the time, 77 ms at its bottom; the accent knob moves
        // an accented note's time geometrically towards 0.2038 s.
        { "303 v3 knob at 0", with (true, 3, 400, 0.0f, 0.5f), false, 0.077, 1e-9 },
        { "303 v3 knob at 1", with (true, 3, 400, 1.0f, 0.5f), false, 1.006068, 1e-6 },
        { "303 v4 knob at 1", with (true, 4, 400, 1.0f, 0.5f), false, 20.00636, 1e-5 },
        { "303 v4 accent 1", with (true, 4, 400, 1.0f, 1.0f), true, 0.2038, 1e-9 },
        { "303 v4 accent 0", with (true, 4, 400, 1.0f, 0.0f), true, 20.00636, 1e-5 },
        { "303 v4 accent 0.5", with (true, 4, 400, 1.0f, 0.5f), true, 2.019231, 1e-6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (PreviewVoice::filterDecaySeconds (c.s, c.accent), c.seconds, c.tolerance);
    }

    // The filter envelope falls to a tenth of its start in that time.
    auto voice = preparedVoice (48000.0, with (false, 1, 500, 0.5f, 0.5f));
    voice.noteOn (48, false);
    (void) render (voice, 24000);
    EXPECT_NEAR (voice.probe().filterEnvelopeLevel, 0.1f, 0.001f);
}

TEST (PreviewVoice, AmplitudeDecaysOver2SecondsInThe303ModelFromTheFirstBlock)
{
    for (bool model : { false, true })
    {
        SCOPED_TRACE (model);
        VoiceSettings s;
        s.filter303 = model;
        s.filter303Version = 4;
        auto voice = preparedVoice (48000.0, s);
        voice.noteOn (48, false);
        (void) render (voice, 144);     // the 3 ms attack
        (void) render (voice, 48000);   // one second of decay
        EXPECT_NEAR (voice.probe().envelopeLevel, std::exp (-1.0 / (model ? 2.0 : 1.2)), 2.0e-3);
    }
}

TEST (PreviewVoice, ModelChangeCrossFadesAndSnaps)
{
    auto voice = preparedVoice();
    voice.noteOn (45, false);
    (void) render (voice, 480);
    EXPECT_EQ (voice.probe().modelMix, 0.0f);

    VoiceSettings s;
    s.filter303 = true;
    s.filter303Version = 3;
    voice.setSettings (s);
    (void) render (voice, 48);   // 1 ms of the 7 ms time constant
    const auto early = voice.probe().modelMix;
    EXPECT_GT (early, 0.1f);
    EXPECT_LT (early, 0.2f);
    (void) render (voice, 4800);
    EXPECT_EQ (voice.probe().modelMix, 1.0f);

    voice.setSettings (VoiceSettings {});
    (void) render (voice, 4800);
    EXPECT_EQ (voice.probe().modelMix, 0.0f);
}

TEST (PreviewVoice, ChangesOfLevelAndPolarityAreSmoothed)
{
    VoiceSettings quiet;
    quiet.levelDb = -48.0f;
    auto voice = preparedVoice (48000.0, quiet);
    voice.noteOn (36, false);
    (void) render (voice, 4800);

    auto loud = quiet;
    loud.levelDb = 6.0f;
    loud.outInvert = true;
    voice.setSettings (loud);
    const auto out = render (voice, 48);
    // After one sample the gain has moved about 1/240 of the way: nothing near full level yet.
    EXPECT_LT (std::abs (out[0]), 0.05f);
}

TEST (PreviewVoice, NotesAboveTheSampleRateKeepThePhaseInItsCycle)
{
    // MIDI 127 is 12.5 kHz, more than a whole cycle per sample at 8 kHz.
    for (int square : { 0, 1 })
    {
        SCOPED_TRACE (square);
        VoiceSettings s;
        s.square = (std::uint32_t) square;
        auto voice = preparedVoice (8000.0, s);
        voice.noteOn (127, true);
        for (int b = 0; b < 100; ++b)
        {
            const auto out = render (voice, 80);
            for (auto v : out)
                ASSERT_TRUE (std::isfinite (v));
            ASSERT_GE (voice.probe().phase, 0.0);
            ASSERT_LT (voice.probe().phase, 1.0);
        }
    }
}
