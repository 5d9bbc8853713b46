// The processor's 45 parameters and their texts; the pedal board's 40 follow them.
#include "processor/Parameters.h"

#include <cmath>
#include <cstdio>

#include "sound/DistortionKinds.h"
#include "sound/DspMath.h"
#include "sound/EffectsChain.h"
#include "sound/Filter303Maps.h"
#include "sound/stomp/Rig.h"

namespace qarn::params
{

    namespace
    {
        using audio::limit;

        // The logarithmic maps further down write this minimum as 30 and the ratio 12000 / 30 as
        // 400, so changing either limit means changing those literals too.
        constexpr float cutoffMinHz = 30.0f, cutoffMaxHz = 12000.0f, cutoffCentreHz = 600.0f;

        // The skew that puts centre at the middle of the travel.
        float skewForCentre (float lo, float hi, float centre) noexcept
        {
            // JUCE raises the linear proportion to the skew, so this solves proportion^skew = 0.5.
            // For the cutoff, (600 - 30) / (12000 - 30) is 1/21, which gives a skew of about
            // 0.228. The centre must lie strictly between the ends: at hi the divisor would be log
            // 1 = 0.
            return std::log (0.5f) / std::log ((centre - lo) / (hi - lo));
        }

        float skewedPosition (float v, float lo, float hi, float centre) noexcept
        {
            // Uses the same formula as a skewed NormalisableRange, so the result equals the
            // parameter's normalised value. The value is limited first because a negative base
            // with a fractional exponent would give NaN.
            return std::pow ((limit (v, lo, hi) - lo) / (hi - lo), skewForCentre (lo, hi, centre));
        }

        juce::String fixed (double v, int decimals)
        {
            // snprintf cuts a text that is too long at the buffer's size instead of writing past
            // it.
            char text[64];
            std::snprintf (text, sizeof (text), "%.*f", decimals, v);
            return text;
        }

        // Two decimals at most, trailing zeros and point dropped, "-0" written as "0".
        juce::String shortNumber (double v)
        {
            // Trimming the zeros before the point keeps the zeros of whole numbers: 100.00 becomes
            // "100." and then "100", while 12.50 becomes "12.5".
            auto text = fixed (std::round (v * 100.0) / 100.0, 2);
            if (text.containsChar ('.'))
                text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
            // A small negative value gets here with its sign: -0.001 rounds to -0, prints as
            // "-0.00" and is trimmed to "-0".
            return text == "-0" ? juce::String ("0") : text;
        }

        float leadingNumber (const juce::String& text)
        {
            // Reads the number at the start and ignores what follows, so "400 ms" gives 400. Text
            // without a number gives 0, which the callers then bring into their own range.
            return text.getFloatValue();
        }

        // A frequency rounded to whole Hz, or in kHz with one decimal from the threshold on.
        juce::String hzOrKhz (float hz, float khzFrom)
        {
            // The threshold is compared with the unrounded frequency, so each caller decides what
            // happens just below 1000 Hz.
            if (hz >= khzFrom)
                return fixed (hz / 1000.0, 1) + " kHz";
            return fixed (std::round (hz), 0) + " Hz";
        }

        // Picks the pair of functions that write a value as text and read typed text back. A new
        // entry needs its own case in attributesFor; without one the parameter would get default
        // attributes.
        enum class Format
        {
            ms,
            db,
            bpm,
            percent,
            frequency,
            // Unlike db, this shows a plus sign on boosts and keeps one decimal.
            gain,
            // For this and delayLowPass the parameter is a position from 0 to 1, and the hertz
            // exist in the text alone.
            delayHighPass,
            delayLowPass,
            twoDecimals,
            cutoff
        };

        // One float parameter as plain data. floatRow fills it by position, so the order of the
        // fields has to match the braces there.
        struct FloatRow
        {
            // Saved states and host automation find the parameter by this id, so renaming it cuts
            // them off; the name can change freely.
            const char* id;
            const char* name;
            float minimum, maximum;
            float centre;   // 0: linear
            float step;     // 0: continuous
            float defaultValue;
            Format format;
        };

        using Attributes = juce::AudioParameterFloatAttributes;

        // The functions outlive this call, so they capture the unit and the limits by value. Typed
        // values are limited to the range: for the glide, "900" gives 500 ms, and text without a
        // number gives the minimum of 10 ms.
        Attributes unitAttributes (const juce::String& unit, float lo, float hi)
        {
            return Attributes().withLabel (unit).withStringFromValueFunction ([unit] (float v, int)
                                                                              { return unitText (v, unit); })
                .withValueFromStringFunction ([lo, hi] (const juce::String& t)
                                              { return limit (leadingNumber (t), lo, hi); });
        }

        // The cutoff functions hold shared pointers, so the calibration and the sound model live
        // as long as the parameter, and each text is made from their values at that moment.
        Attributes attributesFor (const FloatRow& row, const std::shared_ptr<CalibrationLive>& calibration,
                                  const std::shared_ptr<SoundModelLive>& soundModel)
        {
            const auto lo = row.minimum, hi = row.maximum;
            switch (row.format)
            {
            case Format::ms: return unitAttributes ("ms", lo, hi);
            case Format::db: return unitAttributes ("dB", lo, hi);
            case Format::bpm: return unitAttributes ("BPM", lo, hi);
            // The parameter holds a fraction while the text is a hundred times larger: "45" is
            // read as 0.45. The row's limit applies after the division, so "95" for the delay
            // feedback gives 0.9.
            case Format::percent:
                return Attributes().withLabel ("%").withStringFromValueFunction ([] (float v, int)
                                                                                 { return percentText (v); })
                    .withValueFromStringFunction ([lo, hi] (const juce::String& t)
                                                  { return limit (leadingNumber (t) / 100.0f, lo, hi); });
            case Format::frequency:
                return Attributes().withLabel ("Hz").withStringFromValueFunction ([] (float v, int)
                                                                                  { return frequencyText (v); })
                    .withValueFromStringFunction ([lo, hi] (const juce::String& t)
                                                  { return limit (frequencyFromText (t), lo, hi); });
            case Format::gain:
                return Attributes().withLabel ("dB").withStringFromValueFunction ([] (float v, int)
                                                                                  { return gainText (v); })
                    .withValueFromStringFunction ([lo, hi] (const juce::String& t)
                                                  { return limit (leadingNumber (t), lo, hi); });
            // No limits are captured here because delayHighPassFromText limits to 0-1 itself; a
            // row with this format therefore needs the range 0 to 1.
            case Format::delayHighPass:
                return Attributes().withLabel ("Hz").withStringFromValueFunction ([] (float v, int)
                                                                                  { return delayFilterText (audio::delayFeedbackHighPassHz (v)); })
                    .withValueFromStringFunction ([] (const juce::String& t)
                                                  { return delayHighPassFromText (t); });
            case Format::delayLowPass:
                return Attributes().withLabel ("Hz").withStringFromValueFunction ([] (float v, int)
                                                                                  { return delayFilterText (audio::delayFeedbackLowPassHz (v)); })
                    .withValueFromStringFunction ([] (const juce::String& t)
                                                  { return delayLowPassFromText (t); });
            case Format::twoDecimals:
                return Attributes().withStringFromValueFunction ([] (float v, int)
                                                                 { return twoDecimalsText (v); })
                    .withValueFromStringFunction ([lo, hi] (const juce::String& t)
                                                  { return limit (leadingNumber (t), lo, hi); });
            case Format::cutoff:
                // Without a calibration the parameter's own hertz are shown and read, as with the
                // other plain units.
                if (calibration == nullptr)
                    return unitAttributes ("Hz", lo, hi);
                return Attributes().withLabel ("Hz").withStringFromValueFunction ([calibration, soundModel] (float v, int)
                                                                                  { return cutoffText (v, calibration.get(), soundModel.get()); })
                    .withValueFromStringFunction ([calibration, soundModel] (const juce::String& t)
                                                  { return cutoffFromText (t, calibration.get(), soundModel.get()); });
            }
            // Not reached for the formats listed above; it gives the function a return value after
            // the switch.
            return {};
        }

        constexpr FloatRow floatRow (const char* id, const char* name, float lo, float hi, float centre, float step, float def, Format f)
        {
            return { id, name, lo, hi, centre, step, def, f };
        }

        // The order of the texts is the order of the choice indexes, which are what the parameter
        // stores.
        juce::StringArray choicesOf (std::initializer_list<const char*> texts)
        {
            juce::StringArray a;
            for (auto* t : texts)
                a.add (t);
            return a;
        }
    }

    //==============================================================================
    juce::AudioProcessorValueTreeState::ParameterLayout
    createParameterLayout (std::shared_ptr<CalibrationLive> calibration, std::shared_ptr<SoundModelLive> soundModel)
    {
        // Parameters are numbered in the order they are added, and some hosts address them by that
        // number, so moving an entry changes what such a host controls.
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        const auto addFloat = [&] (const FloatRow& s)
        {
            // Starts out linear with a skew of 1; a step of 0 leaves the value continuous.
            juce::NormalisableRange<float> range (s.minimum, s.maximum, s.step, 1.0f);
            // Zero marks a linear row, so a centre at or below zero cannot be asked for this way.
            if (s.centre > 0.0f)
                range.skew = skewForCentre (s.minimum, s.maximum, s.centre);
            // The 1 is JUCE's version hint, which Audio Unit builds use to order parameters; it is
            // not part of the id.
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { s.id, 1 }, s.name, range, s.defaultValue,
                                                                     attributesFor (s, calibration, soundModel)));
        };
        const auto addBool = [&] (const char* id, const char* name, bool def)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, def));
        };
        const auto addChoice = [&] (const char* id, const char* name, const juce::StringArray& choices, int def)
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, def));
        };

        // Indexes 0 to 15 stand for channels 1 to 16 and index 16 for Omni, so the stored index is
        // not itself a channel number.
        juce::StringArray channels;
        for (int c = 1; c <= 16; ++c)
            channels.add (juce::String (c));
        channels.add ("Omni");
        // Built from the shared table, so a choice index is also a row index. Inserting a row in
        // the middle would give saved indexes another delay time.
        juce::StringArray delayTimes;
        for (const auto& row : delayTimeTable)
            delayTimes.add (row.text);
        // The same holds for the distortion kinds: the index chosen is the row in
        // distortionKindTable.
        juce::StringArray distortionKinds;
        for (const auto& row : audio::distortionKindTable)
            distortionKinds.add (row.name);

        addChoice ("waveform", "Waveform", choicesOf ({ "Saw", "Square" }), 0);
        addFloat (floatRow ("glide", "Glide", 10.0f, 500.0f, 80.0f, 0.0f, 60.0f, Format::ms));
        // The value is the knob's position written in hertz, with 600 at mid-travel. With a
        // calibration, the text shows the frequency cutoffStartHz derives from it instead.
        addFloat (floatRow ("cutoff", "Cutoff", cutoffMinHz, cutoffMaxHz, cutoffCentreHz, 0.0f, 500.0f, Format::cutoff));
        addFloat (floatRow ("resonance", "Resonance", 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, Format::percent));
        addFloat (floatRow ("envAmount", "Env Mod", 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, Format::percent));
        addFloat (floatRow ("decay", "Decay", 100.0f, 2500.0f, 500.0f, 0.0f, 400.0f, Format::ms));
        addFloat (floatRow ("accent", "Accent", 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, Format::percent));
        // The first 0 after the limits means linear, not 0 dB at mid-travel: the middle of this
        // range is -21 dB.
        addFloat (floatRow ("level", "Level", -48.0f, 6.0f, 0.0f, 0.0f, -6.0f, Format::db));
        // The one row here with a step: the tempo moves in tenths of a BPM.
        addFloat (floatRow ("tempo", "Tempo", 40.0f, 240.0f, 0.0f, 0.1f, 120.0f, Format::bpm));
        addBool ("previewOn", "Preview Synth", true);
        addBool ("kickOn", "Kick", false);
        addChoice ("kickStyle", "Kick Style", choicesOf ({ "808", "909" }), 1);
        addFloat (floatRow ("kickLevel", "Kick Level", -48.0f, 6.0f, 0.0f, 0.0f, -9.0f, Format::db));
        addBool ("oscRetrigger", "Osc Retrigger", true);
        addBool ("outInvert", "Invert", false);
        addBool ("playPattern", "Play Pattern", true);
        addBool ("midiOut", "MIDI Out", true);
        addChoice ("midiOutChannel", "MIDI Out Channel", channels, 0);
        addChoice ("incomingMidi", "Incoming MIDI", choicesOf ({ "Play synth", "Transpose", "Pass through", "Choose pattern" }), 0);
        addFloat (floatRow ("kickDecay", "Kick Decay", 50.0f, 2500.0f, 500.0f, 0.0f, 500.0f, Format::ms));
        addChoice ("midiOutStyle", "MIDI Out Style", choicesOf ({ "TD-3", "TB-03", "TB-03 with CC 102" }), 0);
        addBool ("fxDistOn", "Distortion", false);
        addFloat (floatRow ("fxDrive", "Drive", 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, Format::percent));
        addFloat (floatRow ("fxDistTone", "Distortion Tone", 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, Format::percent));
        addFloat (floatRow ("fxDistMix", "Distortion Mix", 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, Format::percent));
        addBool ("fxDelayOn", "Delay", false);
        // The default is row 6, counted from 0, of delayTimeTable, so it shifts if rows are added
        // before it.
        addChoice ("fxDelayTime", "Delay Time", delayTimes, 6);
        addFloat (floatRow ("fxDelayFeedback", "Delay Feedback", 0.0f, 0.9f, 0.0f, 0.0f, 0.4f, Format::percent));
        addFloat (floatRow ("fxDelayMix", "Delay Mix", 0.0f, 1.0f, 0.0f, 0.0f, 0.3f, Format::percent));
        // By the inverse in delayLowPassFromText, 0.6 stands for 500 x 40^0.6, about 4.6 kHz.
        addFloat (floatRow ("fxDelayTone", "Delay Low-pass", 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, Format::delayLowPass));
        // By the inverse in delayHighPassFromText, 0.2 stands for 20 x 100^0.2, about 50 Hz.
        addFloat (floatRow ("fxDelayHighPass", "Delay High-pass", 0.0f, 1.0f, 0.0f, 0.0f, 0.2f, Format::delayHighPass));
        addBool ("fxDelayPingPong", "Delay Ping-pong", false);
        addChoice ("fxDistType", "Distortion Type", distortionKinds, 0);
        addBool ("fxDistPre", "Distortion Pre Filter", true);
        addBool ("fxBypass", "FX Bypass", false);
        addBool ("eqOn", "EQ", false);
        addFloat (floatRow ("eqLowCut", "EQ Low Cut", 20.0f, 1000.0f, 120.0f, 0.0f, 20.0f, Format::frequency));
        addFloat (floatRow ("eqHighCut", "EQ High Cut", 1000.0f, 20000.0f, 5000.0f, 0.0f, 20000.0f, Format::frequency));
        addFloat (floatRow ("eqLowShelfFreq", "EQ Low Shelf Freq", 40.0f, 500.0f, 150.0f, 0.0f, 120.0f, Format::frequency));
        // Linear over a symmetric range, so 0 dB falls at mid-travel without a centre being set.
        addFloat (floatRow ("eqLowShelfGain", "EQ Low Shelf Gain", -15.0f, 15.0f, 0.0f, 0.0f, 0.0f, Format::gain));
        addFloat (floatRow ("eqMidFreq", "EQ Mid Freq", 100.0f, 8000.0f, 1000.0f, 0.0f, 1000.0f, Format::frequency));
        addFloat (floatRow ("eqMidGain", "EQ Mid Gain", -15.0f, 15.0f, 0.0f, 0.0f, 0.0f, Format::gain));
        addFloat (floatRow ("eqMidQ", "EQ Mid Q", 0.3f, 6.0f, 1.0f, 0.0f, 1.0f, Format::twoDecimals));
        addFloat (floatRow ("eqHighShelfFreq", "EQ High Shelf Freq", 1000.0f, 12000.0f, 4000.0f, 0.0f, 5000.0f, Format::frequency));
        addFloat (floatRow ("eqHighShelfGain", "EQ High Shelf Gain", -15.0f, 15.0f, 0.0f, 0.0f, 0.0f, Format::gain));

        // Pedal board.
        stomp::Rig::createParameters (layout);
        return layout;
    }

    //==============================================================================
    float cutoffKnobPosition (float hz) noexcept
    {
        // Shares its constants with the "cutoff" row, so it gives the parameter's normalised
        // value: 600 Hz is 0.5.
        return skewedPosition (hz, cutoffMinHz, cutoffMaxHz, cutoffCentreHz);
    }

    float cutoffLogPosition (float hz) noexcept
    {
        // Equal frequency ratios take equal travel here. This agrees with cutoffKnobPosition at
        // both ends and at 600 Hz (log 20 / log 400 = 0.5) but not between: 120 Hz is 0.23 here
        // and 0.33 there.
        return std::log (limit (hz, cutoffMinHz, cutoffMaxHz) / cutoffMinHz) / std::log (400.0f);
    }

    float decayKnobPosition (float ms) noexcept
    {
        // These numbers repeat the range and centre of the "decay" row and must change with it.
        return skewedPosition (ms, 100.0f, 2500.0f, 500.0f);
    }

    float cutoffStartHz (float knobHz, const CalibrationValues& cal, const SoundModelLive* soundModel) noexcept
    {
        // A missing sound model counts as the 303 filter being off, which leads to the plain
        // calibrated curve below.
        if (soundModel != nullptr && soundModel->filter303.load())
        {
            const auto version = soundModel->filter303Version.load();
            // The two maps expect different positions: from version 2 on the skewed knob position,
            // before that the logarithmic one. Swapping them would shift the frequency everywhere
            // but at the ends and the middle of the travel.
            if (version >= 2)
                return audio::cutoffHz303 (cutoffKnobPosition (knobHz), 0.0f, 0.0f, 0.0f, 0.0f, cal, version);
            return audio::cutoffHz303v1 (cutoffLogPosition (knobHz), 0.0f, 0.0f, 0.0f, 0.0f, cal);
        }
        // Runs exponentially from cutoffLowHz at position 0 to cutoffHighHz at 1. With a
        // calibration of 200 to 3200 Hz, a knob at 600 Hz is position 0.5 and gives 200 x 16^0.5 =
        // 800 Hz.
        return cal.cutoffLowHz * std::pow (cal.cutoffHighHz / cal.cutoffLowHz, cutoffLogPosition (knobHz));
    }

    //==============================================================================
    juce::String unitText (float value, const juce::String& unit)
    {
        return shortNumber (value) + " " + unit;
    }

    juce::String percentText (float fraction)
    {
        // Adding +0 turns a rounded -0 into 0.
        return fixed (std::round ((double) fraction * 100.0) + 0.0, 0) + " %";
    }

    juce::String frequencyText (float hz)
    {
        // The threshold is 999.5 because rounding to whole hertz would show "1000 Hz" from there
        // on; this way it reads "1.0 kHz".
        return hzOrKhz (hz, 999.5f);
    }

    juce::String gainText (float db)
    {
        // The sign waits until the rounded text is above zero: 0.04 shows as "0.0 dB" and 0.06 as
        // "+0.1 dB".
        return (db > 0.05f ? "+" : "") + fixed (db, 1) + " dB";
    }

    juce::String delayFilterText (float hz)
    {
        // The switch to kHz comes at 1000 here, so 999.7 reads "1000 Hz".
        return hzOrKhz (hz, 1000.0f);
    }

    juce::String twoDecimalsText (float value)
    {
        return fixed (value, 2);
    }

    float frequencyFromText (const juce::String& text)
    {
        const auto number = leadingNumber (text);
        // A k anywhere in the text multiplies by 1000, so "2.5 kHz" and "2.5k" both give 2500,
        // while "800" stays 800.
        return text.containsAnyOf ("kK") ? number * 1000.0f : number;
    }

    juce::String cutoffText (float knobHz, const CalibrationLive* calibration, const SoundModelLive* soundModel)
    {
        if (calibration == nullptr)
            return unitText (knobHz, "Hz");
        // Goes through the calibration and the filter model, so the same knob value can read
        // differently once either changes.
        const auto f = cutoffStartHz (knobHz, calibration->load(), soundModel);
        if (f >= 999.5f)
            return shortNumber (f / 1000.0) + " kHz";
        return fixed (std::round (f), 0) + " Hz";
    }

    float cutoffFromText (const juce::String& text, const CalibrationLive* calibration, const SoundModelLive* soundModel)
    {
        // This is the frequency as shown, which cutoffText took from cutoffStartHz; what is
        // returned is the knob value that leads to it.
        const auto target = frequencyFromText (text);
        if (calibration == nullptr)
            return limit (target, cutoffMinHz, cutoffMaxHz);

        // Loaded once, so that every step of the search below works with the same calibration.
        const auto cal = calibration->load();
        if (soundModel != nullptr && soundModel->filter303.load())
        {
            // The model's map has no closed inverse: bisect the knob's logarithmic position.
            double lower = 0.0, upper = 1.0;
            // Thirty halvings narrow the position to about a billionth of the travel, finer than
            // the float result can hold. The search relies on the frequency rising with the knob;
            // a target beyond the map's range ends at the nearer end of the travel.
            for (int i = 0; i < 30; ++i)
            {
                const auto m = (lower + upper) / 2.0;
                const auto knob = static_cast<float> (30.0 * std::pow (400.0, m));
                // Equality moves the upper bound, so where several knob values give the target,
                // the search settles on the lowest. The first step tries m = 0.5, a knob at 600
                // Hz.
                if (target <= cutoffStartHz (knob, cal, soundModel))
                    upper = m;
                else
                    lower = m;
            }
            // The limit catches float rounding at the ends of the travel.
            return limit (static_cast<float> (30.0 * std::pow (400.0, (lower + upper) / 2.0)), cutoffMinHz, cutoffMaxHz);
        }

        const auto span = std::log (cal.cutoffHighHz / cal.cutoffLowHz);
        // Written as a negated comparison so that a NaN span is caught as well; dividing by such a
        // span would give no usable position.
        if (! (std::abs (span) > 0.0f) || ! std::isfinite (span))
            return cutoffMinHz;   // a calibration without a range shows one frequency at every knob value
        // The plain curve can be inverted directly. With a calibration of 200 to 3200 Hz, "800"
        // gives log 4 / log 16 = 0.5, and 30 x 400^0.5 is the knob at 600 Hz, the reverse of
        // cutoffStartHz.
        const auto p = std::log (limit (target, cal.cutoffLowHz, cal.cutoffHighHz) / cal.cutoffLowHz) / span;
        return limit (30.0f * std::pow (400.0f, p), cutoffMinHz, cutoffMaxHz);
    }

    // 200 Hz gives log 10 / log 100 = 0.5. Text without a number reads as 0 Hz, whose logarithm is
    // minus infinity, and ends at position 0.
    float delayHighPassFromText (const juce::String& text)
    {
        // inverse of 20 x 100^x Hz
        return limit (std::log (frequencyFromText (text) / 20.0f) / std::log (100.0f), 0.0f, 1.0f);
    }

    // 2000 Hz gives log 4 / log 40, about 0.38; anything from 0 to 500 Hz ends at 0 and anything
    // from 20 kHz up at 1.
    float delayLowPassFromText (const juce::String& text)
    {
        // inverse of 500 x 40^x Hz
        return limit (std::log (frequencyFromText (text) / 500.0f) / std::log (40.0f), 0.0f, 1.0f);
    }

}   // namespace qarn::params
