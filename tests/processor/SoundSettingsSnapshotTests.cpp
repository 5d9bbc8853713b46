// The per-block voice and effects records read from the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>

#include "processor/ParametersFixture.h"
#include "processor/SoundSettingsSnapshot.h"

using qarn::test::ParameterTree;

namespace
{
    // The tree, the calibration and the sound model come from the base and so exist before the
    // snapshot that reads them. Tests change them afterwards and expect the next reading to
    // follow.
    struct SnapshotFixture : ParameterTree
    {
        qarn::SoundSettingsSnapshot snapshot { tree, calibration, soundModel };
    };
}

TEST (SoundSettingsSnapshot, DefaultTreeGivesTheDefaultRecordsWithTheLiveObjects)
{
    SnapshotFixture f;
    const auto e = f.snapshot.effectsSettings();
    // A record with its own initial values serves as the expectation, so the table below needs no
    // numbers of its own.
    const qarn::EffectsSettings initial;
    EXPECT_TRUE (e.distPre);   // "fxDistPre" starts on; the record's own initial value is off
    EXPECT_FALSE (e.distOn || e.delayOn || e.eqOn || e.delayPingPong || e.distortion303);
    EXPECT_EQ (e.distType, 0);
    EXPECT_DOUBLE_EQ (e.delayBeats, 0.75);
    // Skewed ranges give their defaults back within float rounding.
    const struct
    {
        const char* name;
        float got, want;
    } fields[] = {
        { "drive", e.drive, initial.drive },
        { "distTone", e.distTone, initial.distTone },
        { "distMix", e.distMix, initial.distMix },
        { "delayFeedback", e.delayFeedback, initial.delayFeedback },
        { "delayMix", e.delayMix, initial.delayMix },
        { "delayHighPass", e.delayHighPass, initial.delayHighPass },
        { "delayTone", e.delayTone, initial.delayTone },
        { "eqLowCutHz", e.eqLowCutHz, initial.eqLowCutHz },
        { "eqHighCutHz", e.eqHighCutHz, initial.eqHighCutHz },
        { "eqLowShelfHz", e.eqLowShelfHz, initial.eqLowShelfHz },
        { "eqMidHz", e.eqMidHz, initial.eqMidHz },
        { "eqMidQ", e.eqMidQ, initial.eqMidQ },
        { "eqHighShelfHz", e.eqHighShelfHz, initial.eqHighShelfHz },
    };
    for (const auto& field : fields)
    {
        SCOPED_TRACE (field.name);
        // The tolerance is relative, one part in 100000 of the wanted value, because the fields
        // range from mix levels to frequencies. For a wanted 0 it is 0 as well, and the match has
        // to be exact.
        EXPECT_NEAR (field.got, field.want, std::abs (field.want) * 1.0e-5f);
    }

    const auto v = f.snapshot.voiceSettings();
    EXPECT_FALSE (v.filter303);
    EXPECT_EQ (v.filter303Version, 1);
    // These are the values of the live calibration object that the fixture supplies. envHighOct
    // below repeats the fourth of them.
    EXPECT_EQ (v.calibration, (qarn::CalibrationValues { 250.0f, 2500.0f, 0.5f, 3.0f, 0.0f, 2.0f }));
    EXPECT_FLOAT_EQ (v.envHighOct, 3.0f);
    EXPECT_NEAR (v.decayMs, 400.0f, 1.0e-3f);
    EXPECT_NEAR (v.glideMs, 60.0f, 1.0e-3f);
    EXPECT_TRUE (v.oscRetrigger);
}

TEST (SoundSettingsSnapshot, LaysTheCutoffKnobOntoTheCalibration)
{
    // The knob's place between 30 and 12000 is taken on a log scale and laid onto the calibrated
    // 250 to 2500 Hz. 600 is 20 times 30 and a twentieth of 12000, so it sits at 0.5, which gives
    // 250 * sqrt(10), about 790.6 Hz.
    const struct
    {
        float knob;
        float cutoffHz;
        float logNorm;
    } cases[] = {
        { 30.0f, 250.0f, 0.0f },
        { 600.0f, 250.0f * std::sqrt (10.0f), 0.5f },
        { 12000.0f, 2500.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        SnapshotFixture f;
        f.set ("cutoff", c.knob);
        const auto v = f.snapshot.voiceSettings();
        EXPECT_NEAR (v.cutoffHz, c.cutoffHz, c.cutoffHz * 1.0e-4f);
        EXPECT_NEAR (v.cutoffLogNorm, c.logNorm, 1.0e-5f);
    }

    SnapshotFixture f;
    f.set ("cutoff", 600.0f);
    f.set ("decay", 500.0f);
    const auto v = f.snapshot.voiceSettings();
    // The normalised positions of the two knobs themselves, independent of the calibration: 600
    // and 500 are the middles of their skewed ranges.
    EXPECT_NEAR (v.cutoffParamNorm, 0.5f, 1.0e-5f);
    EXPECT_NEAR (v.decayNorm, 0.5f, 1.0e-5f);

    // Built by hand because the fixture always passes a calibration and a sound model. The host is
    // declared before the tree, which refers to it and must be destroyed first.
    qarn::test::ParameterHost host;
    juce::AudioProcessorValueTreeState tree (host, nullptr, "Parameters", qarn::params::createParameterLayout (nullptr, nullptr));
    qarn::SoundSettingsSnapshot bare (tree, nullptr, nullptr);
    // The host call takes a normalised value, so the 600 Hz has to be converted first.
    tree.getParameter ("cutoff")->setValueNotifyingHost (tree.getParameter ("cutoff")->convertTo0to1 (600.0f));
    EXPECT_NEAR (bare.voiceSettings().cutoffHz, 600.0f, 0.01f);   // no calibration: the knob value itself
}

TEST (SoundSettingsSnapshot, TakesTheSoundModel)
{
    SnapshotFixture f;
    // The model is changed after the snapshot was built, so the readers must look at the live
    // object and not at a copy from construction.
    f.soundModel->filter303 = true;
    f.soundModel->filter303Version = 3;
    f.soundModel->distortionVoicing = 2;
    f.soundModel->distortion303 = true;
    const auto v = f.snapshot.voiceSettings();
    EXPECT_TRUE (v.filter303);
    EXPECT_EQ (v.filter303Version, 3);
    const auto e = f.snapshot.effectsSettings();
    EXPECT_EQ (e.distortionVoicing, 2);
    EXPECT_TRUE (e.distortion303);
    EXPECT_FALSE (e.distPre);   // the 303 distortion always runs after the filter, "fxDistPre" or not
}

TEST (SoundSettingsSnapshot, BypassSwitchesOffDriveEqAndDelayOnly)
{
    SnapshotFixture f;
    // Switches on everything the bypass affects and moves other effects values off their defaults,
    // so that a bypass that also reset those would be noticed.
    f.set ("fxDistOn", 1.0f);
    f.set ("fxDelayOn", 1.0f);
    f.set ("eqOn", 1.0f);
    f.set ("fxDrive", 0.8f);
    f.set ("fxDelayFeedback", 0.7f);
    f.set ("eqMidGain", 4.0f);
    f.set ("fxDelayPingPong", 1.0f);
    const auto before = f.snapshot.effectsSettings();
    EXPECT_TRUE (before.distOn && before.delayOn && before.eqOn);

    f.set ("fxBypass", 1.0f);
    auto after = f.snapshot.effectsSettings();
    EXPECT_FALSE (after.distOn);
    EXPECT_FALSE (after.delayOn);
    EXPECT_FALSE (after.eqOn);
    // Puts back the three switches that the bypass turned off. The comparison of the whole record
    // then shows that no other field has changed.
    after.distOn = after.delayOn = after.eqOn = true;
    EXPECT_EQ (after, before);
}

TEST (SoundSettingsSnapshot, ReadsChoicesAsTheirRows)
{
    // The parameter holds a row number and the record holds that row's length in beats: row 2 is a
    // third of a beat and row 9 is two beats.
    const struct
    {
        int delayIndex;
        double beats;
    } delays[] = { { 0, 0.125 }, { 2, 1.0 / 3.0 }, { 6, 0.75 }, { 9, 2.0 } };
    for (const auto& d : delays)
    {
        SCOPED_TRACE (d.delayIndex);
        SnapshotFixture f;
        f.set ("fxDelayTime", (float) d.delayIndex);
        EXPECT_DOUBLE_EQ (f.snapshot.effectsSettings().delayBeats, d.beats);
    }

    // Rows 0 to 15 are channels 1 to 16. Row 16 breaks the pattern and gives 0, so adding one to
    // the index is not enough.
    const struct
    {
        int index;
        int channel;
    } channels[] = { { 0, 1 }, { 7, 8 }, { 15, 16 }, { 16, 0 } };
    for (const auto& c : channels)
    {
        SCOPED_TRACE (c.index);
        SnapshotFixture f;
        f.set ("midiOutChannel", (float) c.index);
        EXPECT_EQ (f.snapshot.midiOutChannel(), c.channel);
    }

    SnapshotFixture f;
    f.set ("midiOutStyle", 2.0f);
    EXPECT_EQ (f.snapshot.midiOutStyle(), 2);
    f.set ("fxDistType", 17.0f);
    EXPECT_EQ (f.snapshot.effectsSettings().distType, 17);
    f.set ("waveform", 1.0f);
    // The waveform row is kept as a number, not as a bool, hence the comparison with 1u.
    EXPECT_EQ (f.snapshot.voiceSettings().square, 1u);
}

TEST (SoundSettingsSnapshot, TailCoversTheDelayEchoesWhileTheDelayIsOn)
{
    // An echo takes beats * 60 / bpm: 0.75 beats at 120 are 0.375 s. The first echo is at full
    // level, and the feedback is applied until the level is at or below 0.001. With 0.4 that takes
    // 8 repeats, so 9 echoes; with 0.9 it takes 66, so 67. A tempo of 1000 is held at 400, where
    // one beat lasts 0.15 s.
    const struct
    {
        const char* name;
        bool delayOn;
        bool bypass;
        float feedback;
        int timeIndex;
        double bpm;
        double tail;
        // The default lets the other rows leave this value out. Ping-pong adds one echo time to
        // the tail.
        bool pingPong = false;
    } cases[] = {
        { "delay off", false, false, 0.4f, 6, 120.0, 0.05 },
        { "bypassed", true, true, 0.4f, 6, 120.0, 0.05 },
        // the voice's 0.05 s, the echoes to -60 dB, and 0.1 s for the feedback filters to ring out
        { "no feedback: one echo", true, false, 0.0f, 6, 120.0, 0.05 + 0.375 + 0.1 },
        { "0.4: nine echoes", true, false, 0.4f, 6, 120.0, 0.05 + 9 * 0.375 + 0.1 },
        { "0.9 at 20 bpm, 1/2", true, false, 0.9f, 9, 20.0, 0.05 + 67 * 6.0 + 0.1 },
        { "tempo held at 400", true, false, 0.0f, 7, 1000.0, 0.05 + 0.15 + 0.1 },
        { "ping-pong repeats the last echo on the right", true, false, 0.0f, 6, 120.0, 0.05 + 2 * 0.375 + 0.1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SnapshotFixture f;
        f.set ("fxDelayOn", c.delayOn ? 1.0f : 0.0f);
        f.set ("fxBypass", c.bypass ? 1.0f : 0.0f);
        f.set ("fxDelayFeedback", c.feedback);
        f.set ("fxDelayTime", (float) c.timeIndex);
        f.set ("fxDelayPingPong", c.pingPong ? 1.0f : 0.0f);
        EXPECT_NEAR (f.snapshot.tailLengthSeconds (c.bpm), c.tail, 1.0e-6);
    }
}

TEST (SoundSettingsSnapshot, KeptBlockRecordsFollowEveryKindOfChange)
{
    SnapshotFixture f;
    // Compares the kept records with ones read afresh from the parameters. A change that the
    // keeping missed would show here as a stale record.
    const auto matchesReaders = [&f]
    {
        const auto& records = f.snapshot.blockRecords();
        EXPECT_EQ (records.voice, f.snapshot.voiceSettings());
        EXPECT_EQ (records.effects, f.snapshot.effectsSettings());
        EXPECT_EQ (records.callback, f.snapshot.callbackSettings());
    };
    matchesReaders();
    matchesReaders();   // unchanged: the kept pair

    // Each change on top of the ones before: a float on a skewed range, a switch, a choice, the
    // bypass that turns three switches off, the calibration and the sound model.
    const std::function<void()> changes[] = {
        [&f]
        { f.set ("cutoff", 1234.5f); },
        [&f]
        { f.set ("resonance", 0.91f); },
        [&f]
        { f.set ("fxDistOn", 1.0f); },
        [&f]
        { f.set ("fxDelayTime", 9.0f); },
        [&f]
        { f.set ("fxDistType", 14.0f); },
        [&f]
        { f.set ("eqMidGain", -3.5f); },
        [&f]
        { f.set ("fxBypass", 1.0f); },
        [&f]
        { f.set ("fxBypass", 0.0f); },
        [&f]
        { f.set ("tempo", 133.5f); },
        [&f]
        { f.set ("kickOn", 1.0f); },
        [&f]
        { f.set ("kickStyle", 0.0f); },
        [&f]
        { f.set ("playPattern", 0.0f); },
        [&f]
        { f.calibration->store ({ 200.0f, 3000.0f, 0.25f, 3.5f, 0.5f, 2.5f }); },
        [&f]
        { f.soundModel->filter303 = true; },
        [&f]
        { f.soundModel->filter303Version = 4; },
        [&f]
        { f.soundModel->distortion303 = true; },
        [&f]
        { f.soundModel->distortionVoicing = 2; },
    };
    for (std::size_t i = 0; i < std::size (changes); ++i)
    {
        SCOPED_TRACE (i);
        // This has to be a copy. blockRecords returns a reference to the kept records, which the
        // next call may overwrite, and then before and after would be the same object.
        const auto before = f.snapshot.blockRecords();
        changes[i]();
        matchesReaders();
        const auto& after = f.snapshot.blockRecords();
        // Guards the test itself: a change to the value already in place would pass the comparison
        // above without proving anything. At least one of the three records has to differ.
        EXPECT_FALSE (after.voice == before.voice && after.effects == before.effects && after.callback == before.callback)
            << "the change reached no record";
    }
}

TEST (SoundSettingsSnapshot, KeepsItsRecordsUntilAParameterTellsOfAMoveOrAQuietMoveIsMarked)
{
    SnapshotFixture f;
    // A copy as well, since the serial and values of this moment are compared with later ones.
    const auto first = f.snapshot.blockRecords();
    EXPECT_EQ (f.snapshot.blockRecords().serial, first.serial) << "nothing moved: the kept records";

    // A host, the views, a preset and a restore tell the parameter's listeners.
    f.set ("resonance", 0.25f);
    const auto told = f.snapshot.blockRecords();
    // The serial rises when the records are built anew, so it shows a rebuild even where the
    // values alone would not.
    EXPECT_GT (told.serial, first.serial);
    EXPECT_FLOAT_EQ (told.voice.resonance, 0.25f);

    // The incoming MIDI stores a value without telling anyone; it marks the move instead.
    auto& resonance = f.parameter ("resonance");
    // setValue stores the normalised value without calling the listeners, so the snapshot cannot
    // know of it. The unchanged serial on the next line shows that it does not poll the values
    // either.
    resonance.setValue (resonance.convertTo0to1 (0.75f));
    EXPECT_EQ (f.snapshot.blockRecords().serial, told.serial) << "an unmarked quiet move is not looked for";
    // Whoever stores a value quietly has to call this afterwards, or the kept records go on
    // showing the old value, here 0.25 instead of 0.75.
    f.snapshot.markParametersMoved();
    const auto& marked = f.snapshot.blockRecords();
    EXPECT_GT (marked.serial, told.serial);
    EXPECT_FLOAT_EQ (marked.voice.resonance, 0.75f);
    EXPECT_EQ (marked.voice, f.snapshot.voiceSettings());
}

TEST (SoundSettingsSnapshot, StopsListeningWhenItGoes)
{
    SnapshotFixture f;
    {
        // A second snapshot on the same tree, which ends with the inner scope while the tree and
        // the first snapshot live on. Its records are read once, so it has been in use before it
        // goes.
        qarn::SoundSettingsSnapshot shortLived { f.tree, f.calibration, f.soundModel };
        (void) shortLived.blockRecords();
    }
    // A listener left behind would be called on a snapshot that is gone.
    for (auto* parameter : f.host.getParameters())
        parameter->setValueNotifyingHost (0.5f);
    // The first snapshot must still hear its parameters: the other one may take away its own
    // listeners but not these.
    EXPECT_FLOAT_EQ (f.snapshot.blockRecords().voice.resonance, f.plain ("resonance"));
}
