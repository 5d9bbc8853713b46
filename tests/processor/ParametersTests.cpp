// The processor's 45 parameters: ids and order, defaults, ranges and every text format both ways.
#include <gtest/gtest.h>

#include <cmath>

#include "processor/ParametersFixture.h"
#include "sound/Filter303Maps.h"
#include "sound/stomp/BoardParams.h"

using qarn::test::ParameterTree;

// The table is compared by index with the list the host sees, so it pins the order too: a
// parameter inserted in the middle shifts the rows behind it and fails them. A new one needs its
// row at the same index here, ahead of the pedal board's.
TEST (Parameters, AreListedInHostOrderWithTheirNames)
{
    const struct
    {
        const char* id;
        const char* name;
    } expected[] = {
        { "waveform", "Waveform" },
        { "glide", "Glide" },
        { "cutoff", "Cutoff" },
        { "resonance", "Resonance" },
        { "envAmount", "Env Mod" },
        { "decay", "Decay" },
        { "accent", "Accent" },
        { "level", "Level" },
        { "tempo", "Tempo" },
        { "previewOn", "Preview Synth" },
        { "kickOn", "Kick" },
        { "kickStyle", "Kick Style" },
        { "kickLevel", "Kick Level" },
        { "oscRetrigger", "Osc Retrigger" },
        { "outInvert", "Invert" },
        { "playPattern", "Play Pattern" },
        { "midiOut", "MIDI Out" },
        { "midiOutChannel", "MIDI Out Channel" },
        { "incomingMidi", "Incoming MIDI" },
        { "kickDecay", "Kick Decay" },
        { "midiOutStyle", "MIDI Out Style" },
        { "fxDistOn", "Distortion" },
        { "fxDrive", "Drive" },
        { "fxDistTone", "Distortion Tone" },
        { "fxDistMix", "Distortion Mix" },
        { "fxDelayOn", "Delay" },
        { "fxDelayTime", "Delay Time" },
        { "fxDelayFeedback", "Delay Feedback" },
        { "fxDelayMix", "Delay Mix" },
        { "fxDelayTone", "Delay Low-pass" },
        { "fxDelayHighPass", "Delay High-pass" },
        { "fxDelayPingPong", "Delay Ping-pong" },
        { "fxDistType", "Distortion Type" },
        { "fxDistPre", "Distortion Pre Filter" },
        { "fxBypass", "FX Bypass" },
        { "eqOn", "EQ" },
        { "eqLowCut", "EQ Low Cut" },
        { "eqHighCut", "EQ High Cut" },
        { "eqLowShelfFreq", "EQ Low Shelf Freq" },
        { "eqLowShelfGain", "EQ Low Shelf Gain" },
        { "eqMidFreq", "EQ Mid Freq" },
        { "eqMidGain", "EQ Mid Gain" },
        { "eqMidQ", "EQ Mid Q" },
        { "eqHighShelfFreq", "EQ High Shelf Freq" },
        { "eqHighShelfGain", "EQ High Shelf Gain" },
    };

    ParameterTree t;
    const auto& list = t.host.getParameters();
    // The pedal board's 40 follow the 45 (their own tests cover them).
    ASSERT_EQ (list.size(), (int) std::size (expected) + stomp::boardRow::count);
    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        // The cast gives null for a parameter that is not a ranged one; the assertion then ends
        // the test before the id is read through the pointer.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getVersionHint(), 1);
    }
}

// Each row is checked twice: the text made from the default, and the text of the value a new tree
// holds. Cutoff has no row, because its text also depends on the calibration; it is checked after
// the loop by its stored value and by its text.
TEST (Parameters, StartAtTheirDefaults)
{
    ParameterTree t;
    const struct
    {
        const char* id;
        const char* text;
    } defaults[] = {
        { "waveform", "Saw" },
        { "glide", "60 ms" },
        { "resonance", "60 %" },
        { "envAmount", "50 %" },
        { "decay", "400 ms" },
        { "accent", "50 %" },
        { "level", "-6 dB" },
        { "tempo", "120 BPM" },
        { "previewOn", "On" },
        { "kickOn", "Off" },
        { "kickStyle", "909" },
        { "kickLevel", "-9 dB" },
        { "oscRetrigger", "On" },
        { "outInvert", "Off" },
        { "playPattern", "On" },
        { "midiOut", "On" },
        { "midiOutChannel", "1" },
        { "incomingMidi", "Play synth" },
        { "kickDecay", "500 ms" },
        { "midiOutStyle", "TD-3" },
        { "fxDistOn", "Off" },
        { "fxDrive", "50 %" },
        { "fxDistTone", "60 %" },
        { "fxDistMix", "100 %" },
        { "fxDelayOn", "Off" },
        { "fxDelayTime", "1/8D" },
        { "fxDelayFeedback", "40 %" },
        { "fxDelayMix", "30 %" },
        { "fxDelayTone", "4.6 kHz" },
        { "fxDelayHighPass", "50 Hz" },
        { "fxDelayPingPong", "Off" },
        { "fxDistType", "soft clip" },
        { "fxDistPre", "On" },
        { "fxBypass", "Off" },
        { "eqOn", "Off" },
        { "eqLowCut", "20 Hz" },
        { "eqHighCut", "20.0 kHz" },
        { "eqLowShelfFreq", "120 Hz" },
        { "eqLowShelfGain", "0.0 dB" },
        { "eqMidFreq", "1.0 kHz" },
        { "eqMidGain", "0.0 dB" },
        { "eqMidQ", "1.00" },
        { "eqHighShelfFreq", "5.0 kHz" },
        { "eqHighShelfGain", "0.0 dB" },
    };
    for (const auto& d : defaults)
    {
        SCOPED_TRACE (d.id);
        auto& p = t.parameter (d.id);
        EXPECT_EQ (p.getText (p.getDefaultValue(), 0), d.text);
        EXPECT_EQ (p.getCurrentValueAsText(), d.text);
    }
    // 500 is the knob value the tree stores, not the frequency on display; the same parameter
    // reads 737 Hz below.
    EXPECT_FLOAT_EQ (qarn::params::denormalisedValue (t.parameter ("cutoff")), 500.0f);
    // The choice index counts from 0 while the texts count from 1, so the "1" in the table is
    // index 0.
    EXPECT_EQ (qarn::params::choiceIndex (t.parameter ("midiOutChannel")), 0);
    // The new tree's cutoff shows where the classic filter starts with the live calibration
    // (250..2500 Hz): 250 x 10^(ln(500 / 30) / ln 400).
    EXPECT_EQ (t.parameter ("cutoff").getCurrentValueAsText(), "737 Hz");
}

// convertTo0to1 gives the knob's travel, so a centre has to come out at 0.5. For cutoff, whose
// knob runs from 30 to 12000, 600 is the geometric middle: the square root of 30 x 12000 = 360000.
TEST (Parameters, SkewedRangesHaveTheirCentreAtMidTravel)
{
    ParameterTree t;
    const struct
    {
        const char* id;
        float centre;
    } centres[] = {
        { "cutoff", 600.0f },
        { "glide", 80.0f },
        { "decay", 500.0f },
        { "kickDecay", 500.0f },
        { "eqLowCut", 120.0f },
        { "eqHighCut", 5000.0f },
        { "eqLowShelfFreq", 150.0f },
        { "eqMidFreq", 1000.0f },
        { "eqMidQ", 1.0f },
        { "eqHighShelfFreq", 4000.0f },
    };
    for (const auto& c : centres)
    {
        SCOPED_TRACE (c.id);
        EXPECT_NEAR (t.parameter (c.id).convertTo0to1 (c.centre), 0.5f, 1.0e-5f);
    }
    // These two functions work out a travel without a parameter. They must agree with the skew in
    // the layout, or a position taken from them would differ from the parameter's own.
    EXPECT_NEAR (qarn::params::cutoffKnobPosition (600.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (qarn::params::decayKnobPosition (500.0f), 0.5f, 1.0e-6f);
}

// textFor takes the plain value, so a percent row passes 0.6 for 60 %. The delay filter rows pass
// a travel from 0 to 1 and fit 20 x 100^x Hz for the high-pass, where 0.2 gives 50.2 and shows 50
// Hz, and 500 x 40^x Hz for the low-pass, where 0.6 gives about 4573 and shows 4.6 kHz.
TEST (Parameters, ShowValuesInTheirFormat)
{
    ParameterTree t;
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] = {
        // unit: at most two decimals, no trailing zeros, never "-0"
        { "glide", 60.0f, "60 ms" },
        { "glide", 80.25f, "80.25 ms" },
        { "tempo", 120.5f, "120.5 BPM" },
        { "level", -6.0f, "-6 dB" },
        { "level", 0.5f, "0.5 dB" },
        { "level", -0.001f, "0 dB" },
        // percent
        { "resonance", 0.6f, "60 %" },
        { "fxDelayFeedback", 0.9f, "90 %" },
        // frequency: kHz from 999.5 Hz on
        { "eqMidFreq", 999.4f, "999 Hz" },
        { "eqMidFreq", 1000.0f, "1.0 kHz" },
        { "eqHighCut", 5000.0f, "5.0 kHz" },
        { "eqLowCut", 120.0f, "120 Hz" },
        // gain: a plus only above 0.05
        { "eqMidGain", 3.5f, "+3.5 dB" },
        { "eqMidGain", 0.04f, "0.0 dB" },
        { "eqMidGain", 0.06f, "+0.1 dB" },
        { "eqMidGain", -2.0f, "-2.0 dB" },
        // delay filters: the frequency the feedback filter uses, kHz from 1000 Hz on
        { "fxDelayHighPass", 0.2f, "50 Hz" },
        { "fxDelayHighPass", 0.0f, "20 Hz" },
        { "fxDelayHighPass", 1.0f, "2.0 kHz" },
        { "fxDelayTone", 0.6f, "4.6 kHz" },
        { "fxDelayTone", 0.0f, "500 Hz" },
        // two decimals
        { "eqMidQ", 1.0f, "1.00" },
        { "eqMidQ", 0.3f, "0.30" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + std::to_string (c.value));
        EXPECT_EQ (t.textFor (c.id, c.value), c.text);
    }
    // On the boundaries the stored value drifts a little through the skewed ranges, so the text
    // rules themselves are checked there.
    EXPECT_EQ (qarn::params::gainText (0.05f), "0.1 dB");
    // 999.5 rounds to 1000 whole hertz, so the text changes to kHz here; 999.4 in the table still
    // rounds down to 999 Hz.
    EXPECT_EQ (qarn::params::frequencyText (999.5f), "1.0 kHz");
    EXPECT_EQ (qarn::params::unitText (0.25f, "ms"), "0.25 ms");
}

// A tolerance of 0 marks the rows that must land exactly on an end of the range. For the delay
// high-pass, 50 Hz is log(50 / 20) / log(100) = 0.19897 of the travel, and 5 Hz lies under the 20
// Hz end and gives 0. For the low-pass, "0.6" means 0.6 Hz and not a travel of 0.6, so it gives 0
// as well.
TEST (Parameters, ReadTypedTextInTheirFormat)
{
    const struct
    {
        const char* id;
        const char* text;
        float stored;
        float tolerance;
    } cases[] = {
        { "tempo", "121.26", 121.3f, 1.0e-4f },   // snaps to steps of 0.1
        { "glide", "250 ms", 250.0f, 1.0e-3f },
        { "glide", "fast", 10.0f, 0.0f },   // no number reads as 0, held to the range
        { "level", "-12", -12.0f, 1.0e-4f },
        { "fxDelayMix", "45", 0.45f, 1.0e-6f },
        { "fxDelayFeedback", "95", 0.9f, 1.0e-6f },   // above the range: its maximum
        { "eqMidFreq", "2k", 2000.0f, 1.0e-2f },
        { "eqMidFreq", "2K", 2000.0f, 1.0e-2f },
        { "eqMidFreq", "1.5 kHz", 1500.0f, 1.0e-2f },
        { "eqMidFreq", "440", 440.0f, 1.0e-2f },
        { "eqLowShelfGain", "+3.5 dB", 3.5f, 1.0e-4f },
        { "eqMidQ", "2.5", 2.5f, 1.0e-4f },
        // delay filters read a frequency, not a knob position
        { "fxDelayHighPass", "2k", 1.0f, 1.0e-6f },
        { "fxDelayHighPass", "2 kHz", 1.0f, 1.0e-6f },
        { "fxDelayHighPass", "50 Hz", 0.19897f, 1.0e-4f },
        { "fxDelayHighPass", "500", 0.69897f, 1.0e-4f },
        { "fxDelayHighPass", "5", 0.0f, 0.0f },
        { "fxDelayTone", "2 kHz", 0.375815f, 1.0e-4f },
        { "fxDelayTone", "30k", 1.0f, 0.0f },
        { "fxDelayTone", "0.6", 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " \"" + c.text + "\"");
        ParameterTree t;
        EXPECT_NEAR (t.valueForText (c.id, c.text), c.stored, c.tolerance);
    }
}

TEST (Parameters, DelayFilterTextsReadBackAsWhatTheyShow)
{
    ParameterTree t;
    for (auto* id : { "fxDelayHighPass", "fxDelayTone" })
        for (auto position : { 0.0f, 0.13f, 0.2f, 0.6f, 0.87f, 1.0f })
        {
            SCOPED_TRACE (std::string (id) + " " + std::to_string (position));
            const auto shown = t.textFor (id, position);
            // The texts are compared instead of the positions, because rounding loses a little:
            // 0.2 shows 50 Hz, which reads back as 0.19897 and shows 50 Hz again.
            EXPECT_EQ (t.textFor (id, t.valueForText (id, shown)), shown);
        }
}

TEST (Parameters, CutoffShowsAndReadsTheCalibratedFrequency)
{
    ParameterTree t;
    // The first two numbers are the frequencies shown at the knob's ends, 30 and 12000. In between
    // both scales are logarithmic: 1 kHz is 4 times 250 in a span of 10 times, so it sits at log 4
    // / log 10 = 0.602 of the travel, a knob value of about 1106.
    t.calibration->store ({ 250.0f, 2500.0f, 0.5f, 3.0f, 0.0f, 2.0f });

    EXPECT_EQ (t.textFor ("cutoff", 30.0f), "250 Hz");
    EXPECT_EQ (t.textFor ("cutoff", 12000.0f), "2.5 kHz");
    EXPECT_NEAR (t.valueForText ("cutoff", "1k"), 30.0f * std::pow (400.0f, std::log (4.0f) / std::log (10.0f)), 0.05f);
    EXPECT_NEAR (t.valueForText ("cutoff", "100 Hz"), 30.0f, 1.0e-3f);   // below the calibration's low end
    EXPECT_NEAR (t.valueForText ("cutoff", "9 kHz"), 12000.0f, 1.0e-1f);

    // The text follows the live calibration and model without any parameter change.
    t.set ("cutoff", 600.0f);
    // 600 is mid travel, so the text shows the geometric middle of the calibration: the square
    // root of 250 x 2500 is 790.6. After the next store it is that of 100 x 2500, which is 500.
    const auto classic = t.parameter ("cutoff").getCurrentValueAsText();
    EXPECT_EQ (classic, "791 Hz");
    t.calibration->store ({ 100.0f, 2500.0f, 0.0f, 1.0f, 0.0f, 2.0f });
    EXPECT_EQ (t.parameter ("cutoff").getCurrentValueAsText(), "500 Hz");
    t.soundModel->filter303Version = 4;
    t.soundModel->filter303 = true;
    const auto model = t.parameter ("cutoff").getCurrentValueAsText();
    EXPECT_NE (model, "500 Hz");
    // The expected frequency comes from the sound code's own function, with the same calibration
    // and version and the knob at its middle, 0.5, so the display cannot drift away from it
    // unnoticed.
    const auto expected = qarn::audio::cutoffHz303 (0.5f, 0, 0, 0, 0, { 100.0f, 2500.0f, 0.0f, 1.0f, 0.0f, 2.0f }, 4);
    EXPECT_EQ (model, juce::String ((int) std::lround (expected)) + " Hz");
}

TEST (Parameters, CutoffTextOfTheModelReadsBackToItsKnob)
{
    for (int version = 1; version <= 4; ++version)
        for (auto knob : { 30.0f, 120.0f, 600.0f, 3000.0f, 12000.0f })
        {
            SCOPED_TRACE (std::to_string (version) + " " + std::to_string (knob));
            ParameterTree t;
            t.soundModel->filter303Version = version;
            t.soundModel->filter303 = true;
            const auto shown = t.textFor ("cutoff", knob);
            const auto stored = t.valueForText ("cutoff", shown);
            // The text is rounded to whole Hz (or 10 Hz above 1 kHz), so the knob comes back close.
            EXPECT_EQ (t.textFor ("cutoff", stored), shown);
            // The logarithm of the ratio gives the same relative margin at 30 and at 12000: 0.03
            // allows about 3 percent, so a knob at 600 may come back between 582 and 618.
            EXPECT_NEAR (std::log (stored / knob), 0.0f, 0.03f);
        }
}

TEST (Parameters, WithoutACalibrationTheCutoffShowsItsKnobValue)
{
    qarn::test::ParameterHost host;
    // The two null pointers mean no calibration and no sound model. The text then has nothing to
    // convert through and shows the stored 500 as it is, where the calibrated tree shows 737 Hz.
    juce::AudioProcessorValueTreeState tree (host, nullptr, "Parameters", qarn::params::createParameterLayout (nullptr, nullptr));
    auto& cutoff = *tree.getParameter ("cutoff");
    EXPECT_EQ (cutoff.getCurrentValueAsText(), "500 Hz");
    // getValueForText returns a normalised value, so it is converted back to the plain range
    // before comparing. The "1.5k" below reads as 1.5 and is held to the low end, 30.
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValueForText ("250 Hz")), 250.0f, 1.0e-2f);
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValueForText ("1.5k")), 30.0f, 1.0e-3f);   // the plain unit reads no k
}

// Level runs in a straight line from -48 to 6 dB, so 0.5 gives the middle, -21. A value past
// either end gives that end, and not-a-number gives the low end, so no NaN comes out to spread
// through later arithmetic.
TEST (Parameters, DenormalisedValueSurvivesValuesOutsideTheRange)
{
    ParameterTree t;
    auto& level = t.parameter ("level");
    const struct
    {
        float normalised;
        float plain;
    } cases[] = {
        { 5.0f, 6.0f },
        { -3.0f, -48.0f },
        { std::nanf (""), -48.0f },
        { 0.5f, -21.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalised);
        level.setValue (c.normalised);
        EXPECT_FLOAT_EQ (qarn::params::denormalisedValue (level), c.plain);
    }
}
