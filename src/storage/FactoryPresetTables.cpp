// The built-in synth, effects and pedal-board preset tables.
#include "storage/FactoryPresetTables.h"

#include "storage/PresetParameters.h"

#include <algorithm>

namespace qarn::presets
{
    namespace
    {
        using S = SynthPresetRow;
        using E = EffectsPresetRow;

        //==============================================================================
        SynthPresetRow synthRow (const char* name, const char* category, std::array<float, S::fieldCount> values)
        {
            // The array has a fixed size, so a row with too many numbers does not compile, but one
            // with too few does, and its last fields become 0. Count the values when adding a row.
            return { name, category, values };
        }

        std::vector<SynthPresetRow> buildSynthTable()
        {
            // waveform, glide ms, cutoff Hz, resonance, envAmount, decay ms, accent, level dB,
            // oscRetrigger, outInvert, model:filter303
            const char* const classicSaw = "Classic filter/Saw";
            // The category repeats what the row's numbers say: "Classic filter" rows end in model
            // 0 and "303 filter" rows in 1, while "Saw" rows start with waveform 0 and "Square"
            // rows with 1. Nothing ties the two together, so change both. "Init" has no category
            // and uses the 303 model.
            const char* const classicSquare = "Classic filter/Square";
            const char* const modelSaw = "303 filter/Saw";
            const char* const modelSquare = "303 filter/Square";

            return {
                synthRow ("Init", "", { 0, 60, 500, 0.6f, 0.5f, 400, 0.5f, -6, 1, 0, 1 }),

                synthRow ("Classic acid", classicSaw, { 0, 60, 400, 0.75f, 0.6f, 350, 0.7f, -6, 1, 0, 0 }),
                synthRow ("Squelch", classicSaw, { 0, 60, 350, 0.88f, 0.7f, 300, 0.8f, -7, 1, 0, 0 }),
                synthRow ("Deep and round", classicSaw, { 0, 80, 220, 0.35f, 0.35f, 700, 0.4f, -5, 1, 0, 0 }),
                synthRow ("Long sweep", classicSaw, { 0, 90, 300, 0.7f, 0.8f, 1400, 0.6f, -7, 1, 0, 0 }),
                synthRow ("Screaming saw", classicSaw, { 0, 50, 900, 0.95f, 0.65f, 300, 0.9f, -9, 1, 0, 0 }),
                synthRow ("Rubber saw", classicSaw, { 0, 120, 450, 0.8f, 0.55f, 500, 0.6f, -7, 1, 0, 0 }),
                synthRow ("Tight saw", classicSaw, { 0, 40, 600, 0.65f, 0.5f, 180, 0.7f, -6, 1, 0, 0 }),
                synthRow ("Hollow saw", classicSaw, { 0, 60, 700, 0.5f, 0.3f, 450, 0.5f, -6, 1, 0, 0 }),
                synthRow ("Dark saw", classicSaw, { 0, 70, 150, 0.55f, 0.4f, 600, 0.5f, -5, 1, 0, 0 }),
                synthRow ("Bright saw", classicSaw, { 0, 60, 1800, 0.45f, 0.4f, 400, 0.5f, -8, 1, 0, 0 }),
                synthRow ("Wobbly saw", classicSaw, { 0, 200, 380, 0.8f, 0.6f, 800, 0.6f, -7, 1, 0, 0 }),
                synthRow ("Slow glide saw", classicSaw, { 0, 350, 400, 0.7f, 0.55f, 500, 0.6f, -7, 1, 0, 0 }),
                synthRow ("Hard accent saw", classicSaw, { 0, 50, 350, 0.8f, 0.6f, 300, 1, -8, 1, 0, 0 }),
                synthRow ("Free-run saw", classicSaw, { 0, 60, 400, 0.75f, 0.6f, 350, 0.7f, -6, 0, 0, 0 }),

                synthRow ("Square bite", classicSquare, { 1, 60, 500, 0.7f, 0.6f, 300, 0.7f, -6, 1, 0, 0 }),
                synthRow ("Plucky", classicSquare, { 1, 40, 700, 0.5f, 0.7f, 150, 0.5f, -6, 1, 0, 0 }),
                synthRow ("Square squelch", classicSquare, { 1, 60, 380, 0.85f, 0.7f, 320, 0.8f, -7, 1, 0, 0 }),
                synthRow ("Hollow square", classicSquare, { 1, 60, 800, 0.4f, 0.3f, 500, 0.4f, -6, 1, 0, 0 }),
                synthRow ("Deep square", classicSquare, { 1, 80, 200, 0.4f, 0.35f, 700, 0.4f, -5, 1, 0, 0 }),
                synthRow ("Square sub", classicSquare, { 1, 60, 90, 0.2f, 0.2f, 1000, 0.3f, -4, 1, 0, 0 }),
                synthRow ("Reedy square", classicSquare, { 1, 60, 1200, 0.55f, 0.35f, 450, 0.5f, -8, 1, 0, 0 }),
                synthRow ("Square sweep", classicSquare, { 1, 90, 300, 0.7f, 0.85f, 1300, 0.6f, -7, 1, 0, 0 }),
                synthRow ("Short square", classicSquare, { 1, 40, 550, 0.6f, 0.6f, 120, 0.6f, -6, 1, 0, 0 }),
                synthRow ("Square glide", classicSquare, { 1, 300, 420, 0.7f, 0.55f, 500, 0.6f, -7, 1, 0, 0 }),
                synthRow ("Free-run square", classicSquare, { 1, 60, 500, 0.7f, 0.6f, 300, 0.7f, -6, 0, 0, 0 }),

                synthRow ("303 Acid line", modelSaw, { 0, 60, 400, 0.85f, 0.55f, 350, 0.7f, -6, 1, 0, 1 }),
                synthRow ("303 Squelch", modelSaw, { 0, 60, 350, 0.92f, 0.7f, 300, 0.8f, -7, 1, 0, 1 }),
                synthRow ("303 Rubber", modelSaw, { 0, 110, 450, 0.85f, 0.5f, 500, 0.6f, -7, 1, 0, 1 }),
                synthRow ("303 Wow", modelSaw, { 0, 70, 300, 0.9f, 0.85f, 900, 0.7f, -7, 1, 0, 1 }),
                synthRow ("303 Dark tail", modelSaw, { 0, 70, 180, 0.75f, 0.4f, 1200, 0.5f, -6, 1, 0, 1 }),
                synthRow ("303 Hollow", modelSaw, { 0, 60, 650, 0.6f, 0.35f, 450, 0.5f, -6, 1, 0, 1 }),
                synthRow ("303 Screamer", modelSaw, { 0, 50, 900, 1, 0.7f, 300, 0.95f, -9, 1, 0, 1 }),
                synthRow ("303 Rolling", modelSaw, { 0, 60, 420, 0.8f, 0.6f, 250, 0.7f, -6, 1, 0, 1 }),
                synthRow ("303 Deep", modelSaw, { 0, 80, 200, 0.6f, 0.4f, 700, 0.5f, -5, 1, 0, 1 }),
                synthRow ("303 Tight", modelSaw, { 0, 40, 550, 0.75f, 0.5f, 180, 0.7f, -6, 1, 0, 1 }),
                synthRow ("303 Long sweep", modelSaw, { 0, 90, 300, 0.85f, 0.8f, 1500, 0.6f, -7, 1, 0, 1 }),
                synthRow ("303 Free-run", modelSaw, { 0, 60, 400, 0.85f, 0.55f, 350, 0.7f, -6, 0, 0, 1 }),

                synthRow ("303 Square acid", modelSquare, { 1, 60, 420, 0.85f, 0.6f, 350, 0.7f, -6, 1, 0, 1 }),
                synthRow ("303 Square bite", modelSquare, { 1, 50, 550, 0.8f, 0.65f, 280, 0.8f, -7, 1, 0, 1 }),
                synthRow ("303 Square deep", modelSquare, { 1, 80, 200, 0.6f, 0.4f, 700, 0.5f, -5, 1, 0, 1 }),
                synthRow ("303 Reed", modelSquare, { 1, 60, 1100, 0.6f, 0.35f, 450, 0.5f, -8, 1, 0, 1 }),
                synthRow ("303 Square wow", modelSquare, { 1, 70, 320, 0.9f, 0.85f, 900, 0.7f, -7, 1, 0, 1 }),
                synthRow ("303 Square pluck", modelSquare, { 1, 40, 650, 0.7f, 0.7f, 140, 0.6f, -6, 1, 0, 1 }),
                synthRow ("303 Square scream", modelSquare, { 1, 50, 900, 1, 0.7f, 300, 1, -8, 1, 0, 1 }),
            };
        }

        //==============================================================================
        /** The values of the effects "Init" row. */
        E::Values initEffectsValues()
        {
            // The numbers go by position in the row, not by the order of the parameter ids: the
            // distortion mix stands next to last here, while effectsRowValues sends it sixth. Each
            // effects row starts as a copy of these values, so a change here reaches every field
            // that a row does not set itself.
            return { 0, 1, 0, 0.5f, 0.6f,                         // distortion off, pre, soft clip
                     0, 20, 20000, 120, 0, 1000, 0, 1, 5000, 0,   // EQ off, the default block
                     0, 6, 0.4f, 0.3f, 0.6f, 0.2f, 0,             // delay off, 1/8D
                     1, 0 };                                      // full mix, classic distortion
        }

        struct Distortion
        {
            // Switches and choices are floats too, since they are copied straight into the row's
            // float array. Rows fill the fields by position: { 1, 0, 8, 0.45f, 0.55f } of "Tape
            // warmth" is on, after the filter, type 8 (tape), drive 0.45, tone 0.55.
            float on, pre, type, drive, tone;
        };
        struct Delay
        {
            // The time is an index into the delay time choices, not a length: 4 is the eighth of
            // "Eighth echo", 6 the dotted eighth.
            float on, time, feedback, mix, tone, highPass, pingPong;
        };

        // Switched off, but with the same settings as the delay part of initEffectsValues, so a
        // row without a delay does not differ from "Init" there. Keep the two in step.
        constexpr Delay noDelay { 0, 6, 0.4f, 0.3f, 0.6f, 0.2f, 0 };

        void setEq (E::Values& v, const EqBlock& eq)
        {
            // The switch is derived from the block: one equal to the default leaves the EQ off,
            // and a changed field turns it on. The {} of "Fuzz box" gives 0, the 9000 Hz high cut
            // of "Worn tape" gives 1.
            v[E::eqOn] = eq != EqBlock() ? 1.0f : 0.0f;
            // The settings are copied even when the switch is off, so the row then holds the
            // default block and nothing from an earlier state.
            v[E::eqLowCut] = eq.lowCut;
            v[E::eqHighCut] = eq.highCut;
            v[E::eqLowShelfFreq] = eq.lowShelfFreq;
            v[E::eqLowShelfGain] = eq.lowShelfGain;
            v[E::eqMidFreq] = eq.midFreq;
            v[E::eqMidGain] = eq.midGain;
            v[E::eqMidQ] = eq.midQ;
            v[E::eqHighShelfFreq] = eq.highShelfFreq;
            v[E::eqHighShelfGain] = eq.highShelfGain;
        }

        void setDistortion (E::Values& v, const Distortion& d)
        {
            // Sets five fields only. The distortion mix and the 303 switch keep what the row
            // already holds, which is 1 and 0 after initEffectsValues.
            v[E::fxDistOn] = d.on;
            v[E::fxDistPre] = d.pre;
            v[E::fxDistType] = d.type;
            v[E::fxDrive] = d.drive;
            v[E::fxDistTone] = d.tone;
        }

        EqBlock eqWith (std::initializer_list<std::pair<float EqBlock::*, float>> changes)
        {
            // Starts from the default block and overwrites just the named fields, in list order,
            // so a field named twice would keep its last value. "Telephone echo" names both cuts
            // and the three mid fields; its shelves stay at their defaults.
            EqBlock eq;
            for (const auto& [field, value] : changes)
                eq.*field = value;
            return eq;
        }

        /** A row that combines a distortion, an EQ block and a delay. */
        EffectsPresetRow combinedRow (const char* name, const char* category, const Distortion& d, const EqBlock& eq,
                                      const Delay& delay, float distortion303)
        {
            // Starting from the "Init" values matters for the distortion mix, which none of the
            // steps below sets: it stays at 1, so the distortion is heard in full.
            auto v = initEffectsValues();
            setDistortion (v, d);
            setEq (v, eq);
            v[E::fxDelayOn] = delay.on;
            v[E::fxDelayTime] = delay.time;
            v[E::fxDelayFeedback] = delay.feedback;
            v[E::fxDelayMix] = delay.mix;
            v[E::fxDelayTone] = delay.tone;
            v[E::fxDelayHighPass] = delay.highPass;
            v[E::fxDelayPingPong] = delay.pingPong;
            // Tells the "303 distortion/Combined" rows from the "Combined" ones. The category is a
            // separate argument, so the caller has to keep the two in agreement.
            v[E::distortion303] = distortion303;
            return { name, category, v };
        }

        EffectsPresetRow delayRow (const char* name, const char* category, const Delay& d, const EqBlock& eq = {})
        {
            // The field d.on is not handed on, because makeDelayEffectsRow switches the delay on
            // itself. The leading 1 in the delay rows therefore only keeps the other numbers in
            // their places.
            return { name, category, makeDelayEffectsRow (d.time, d.feedback, d.mix, d.tone, d.highPass, d.pingPong, eq) };
        }

        /** A "Delay/Tape" row: a delay with the tape distortion after the filter. */
        EffectsPresetRow tapeRow (const char* name, float drive, float tone, const Delay& d, const EqBlock& eq = {})
        {
            // Gives a complete row with the distortion still off, which the next step overwrites.
            // The other order would not work, since delayRow builds its row from scratch.
            auto row = delayRow (name, "Delay/Tape", d, eq);
            // The 0 puts the distortion after the filter, and 8 is the place of "tape" in
            // distortionKinds, so it has to follow if that list changes.
            setDistortion (row.values, { 1, 0, 8, drive, tone });
            return row;
        }

        struct DistortionKind
        {
            // Kept in lower case; capitalised() makes the form shown in preset names and
            // categories.
            const char* name;
            // The light and hot drives serve the rows that distort before the filter. The drive of
            // the "post" row is worked out from the hot one, and the "303" rows use none of these
            // three numbers.
            float tone, lightDrive, hotDrive;
        };

        // The "fxDistType" choices in index order, with the tone and drives of their presets.
        constexpr DistortionKind distortionKinds[] = {
            { "soft clip", 0.7f, 0.35f, 0.8f },
            { "overdrive", 0.7f, 0.35f, 0.8f },
            { "tube", 0.65f, 0.35f, 0.75f },
            { "hard clip", 0.55f, 0.3f, 0.7f },
            { "fuzz", 0.5f, 0.3f, 0.65f },
            { "fold", 0.6f, 0.3f, 0.7f },
            { "rectify", 0.6f, 0.35f, 0.8f },
            { "crush", 0.7f, 0.25f, 0.55f },
            { "tape", 0.65f, 0.35f, 0.8f },
            { "sine", 0.65f, 0.35f, 0.75f },
            { "pedal od", 0.75f, 0.35f, 0.75f },
            { "pedal dist", 0.55f, 0.35f, 0.75f },
            { "muffler", 0.9f, 0.35f, 0.8f },
            { "desk", 0.75f, 0.4f, 0.85f },
            { "crossover", 0.7f, 0.4f, 0.85f },
            { "slew", 1.0f, 0.4f, 0.85f },
            { "half rectify", 0.6f, 0.35f, 0.8f },
            { "harmonic", 0.85f, 0.4f, 0.9f },
        };

        juce::String capitalised (const char* lowerCaseName)
        {
            // Only the first letter changes, so "pedal od" becomes "Pedal od". An empty name stays
            // empty.
            const juce::String name (lowerCaseName);
            return name.substring (0, 1).toUpperCase() + name.substring (1);
        }

        void addDistortionRows (std::vector<EffectsPresetRow>& table)
        {
            // Each kind gives three rows in a fixed order, light, hot and post, so the 18 kinds
            // make 54 rows.
            for (size_t i = 0; i < std::size (distortionKinds); ++i)
            {
                const auto& kind = distortionKinds[i];
                const auto name = capitalised (kind.name);
                // The three variants of a kind share one subcategory: "Distortion/Fuzz" holds
                // "Fuzz light", "Fuzz hot" and "Fuzz post".
                const auto category = "Distortion/" + name;
                // The place in the table is the stored type. A kind inserted in the middle would
                // shift the types after it, and the type numbers written out in the tape and
                // combined rows would then mean other kinds. New kinds belong at the end.
                const auto type = (float) i;
                // The row after the filter gets 0.15 more drive than the hot one, capped at full:
                // fuzz goes from 0.65 to 0.8, while harmonic would reach 1.05 and is held at 1.
                const float postDrive = std::min (kind.hotDrive + 0.15f, 1.0f);   // 32-bit sum on purpose

                // The tuples of the braced list must all have the same type for it to compile,
                // which is why the pre switch is written as 1.0f and 0.0f and not as plain
                // integers.
                for (const auto& [suffix, pre, drive] : { std::tuple { " light", 1.0f, kind.lightDrive },
                                                          std::tuple { " hot", 1.0f, kind.hotDrive },
                                                          std::tuple { " post", 0.0f, postDrive } })
                {
                    // A fresh copy for each variant, so nothing carries over from the row before.
                    auto v = initEffectsValues();
                    setDistortion (v, { 1, pre, type, drive, kind.tone });
                    table.push_back ({ name + suffix, category, v });
                }
            }
        }

        void add303DistortionRows (std::vector<EffectsPresetRow>& table)
        {
            // One row for each kind, in the same order as the plain distortion rows, but placed
            // after the filter and with the 303 switch on.
            for (size_t i = 0; i < std::size (distortionKinds); ++i)
            {
                // Type 7 gets 0.45, type 15 gets 0.8 and the rest 0.7. The tests go by position,
                // so they have to move along with the entries of distortionKinds.
                const float drive = i == 7 ? 0.45f : (i == 15 ? 0.8f : 0.7f);   // crush and slew are hotter
                auto v = initEffectsValues();
                // The tone is 0.8 for every kind; the tone listed with the kind is for the plain
                // distortion rows.
                setDistortion (v, { 1, 0, (float) i, drive, 0.8f });
                // Set separately because setDistortion leaves this field alone; without it the row
                // would keep the 0 of "Init".
                v[E::distortion303] = 1;
                table.push_back ({ "303 " + capitalised (distortionKinds[i].name), "303 distortion/Pedals", v });
            }
        }

        std::vector<EffectsPresetRow> buildEffectsTable()
        {
            using Eq = EqBlock;
            std::vector<EffectsPresetRow> table;
            // "Init" comes first and has no category, as in the synth table. The calls below
            // append, so their order is the order of the table.
            table.push_back ({ "Init", "", initEffectsValues() });

            addDistortionRows (table);

            // Delays: time index, feedback, mix, tone, high-pass, ping-pong.
            const char* const classic = "Delay/Classic";
            // The name and the time index are chosen separately and nothing checks one against the
            // other: 6 goes with the dotted eighth, 4 with the eighth, 7 with the quarter, 2 with
            // the triplet and 1 with the sixteenth.
            table.push_back (delayRow ("Dotted 8th", classic, { 1, 6, 0.45f, 0.3f, 0.6f, 0.2f, 0 }));
            table.push_back (delayRow ("Eighth echo", classic, { 1, 4, 0.4f, 0.28f, 0.6f, 0.2f, 0 }));
            table.push_back (delayRow ("Quarter echo", classic, { 1, 7, 0.4f, 0.28f, 0.55f, 0.2f, 0 }));
            table.push_back (delayRow ("Triplet echo", classic, { 1, 2, 0.4f, 0.28f, 0.6f, 0.2f, 0 }));
            table.push_back (delayRow ("Sixteenth echo", classic, { 1, 1, 0.3f, 0.22f, 0.65f, 0.25f, 0 }));

            // Set apart from the classic delays by more feedback (0.7 to 0.8 against 0.3 to 0.45)
            // and a lower tone (0.22 to 0.3 against 0.55 to 0.65).
            const char* const dub = "Delay/Dub";
            table.push_back (delayRow ("Dub echo", dub, { 1, 7, 0.7f, 0.35f, 0.3f, 0.35f, 0 }));
            table.push_back (delayRow ("Dub dotted 8th", dub, { 1, 6, 0.72f, 0.35f, 0.3f, 0.35f, 0 }));
            table.push_back (delayRow ("Dub quarter", dub, { 1, 7, 0.78f, 0.38f, 0.25f, 0.4f, 0 }));
            table.push_back (delayRow ("Dub space", dub, { 1, 9, 0.8f, 0.3f, 0.22f, 0.45f, 1 }));

            // What makes these rows ping-pong is the last number, not the category. "Dub space"
            // above sets it as well.
            const char* const pingPong = "Delay/Ping-pong";
            table.push_back (delayRow ("Ping-pong 1/8", pingPong, { 1, 4, 0.45f, 0.3f, 0.6f, 0.2f, 1 }));
            table.push_back (delayRow ("Ping-pong dotted", pingPong, { 1, 6, 0.5f, 0.3f, 0.6f, 0.2f, 1 }));
            table.push_back (delayRow ("Ping-pong 1/16", pingPong, { 1, 1, 0.4f, 0.25f, 0.65f, 0.25f, 1 }));
            table.push_back (delayRow ("Ping-pong triplet", pingPong, { 1, 2, 0.45f, 0.3f, 0.6f, 0.2f, 1 }));

            // The two lowest time indexes with feedback near 0.1, so little is heard after the
            // first repeat.
            const char* const slapback = "Delay/Slapback";
            table.push_back (delayRow ("Slap 1/32", slapback, { 1, 0, 0.1f, 0.25f, 0.7f, 0.2f, 0 }));
            table.push_back (delayRow ("Slap 1/16", slapback, { 1, 1, 0.12f, 0.25f, 0.7f, 0.2f, 0 }));

            // The first two numbers are the drive and tone of the tape distortion; tapeRow adds
            // the category and the type.
            table.push_back (tapeRow ("Tape dotted", 0.25f, 0.55f, { 1, 6, 0.5f, 0.3f, 0.35f, 0.3f, 0 }));
            table.push_back (tapeRow ("Tape quarter", 0.3f, 0.55f, { 1, 7, 0.55f, 0.3f, 0.32f, 0.3f, 0 }));
            table.push_back (tapeRow ("Worn tape", 0.4f, 0.45f, { 1, 6, 0.6f, 0.32f, 0.25f, 0.35f, 0 },
                                      eqWith ({ { &Eq::highCut, 9000 } })));

            // Each of these passes an EQ block that differs from the default, and that alone
            // switches the EQ on in setEq.
            const char* const filtered = "Delay/Filtered";
            table.push_back (delayRow ("Thin echo", filtered, { 1, 6, 0.5f, 0.3f, 0.5f, 0.6f, 0 },
                                       eqWith ({ { &Eq::lowCut, 150 }, { &Eq::midFreq, 1500 }, { &Eq::midGain, 4 }, { &Eq::midQ, 0.8f } })));
            table.push_back (delayRow ("Telephone echo", filtered, { 1, 4, 0.45f, 0.3f, 0.45f, 0.7f, 0 },
                                       eqWith ({ { &Eq::lowCut, 400 }, { &Eq::highCut, 3500 }, { &Eq::midFreq, 1500 }, { &Eq::midGain, 6 }, { &Eq::midQ, 1.2f } })));
            // Only the gain of the high shelf is named, so its frequency stays at the default of
            // the block.
            table.push_back (delayRow ("Dark echo", filtered, { 1, 6, 0.55f, 0.3f, 0.15f, 0.2f, 0 },
                                       eqWith ({ { &Eq::highCut, 4000 }, { &Eq::highShelfGain, -6 } })));

            // Distortion, EQ and delay together: on, pre, type, drive, tone.
            const char* const combined = "Combined";
            // Appends through a reference to the table, so rows land in call order. The typed
            // parameters let a row write its distortion and delay as plain braces, and {} stands
            // for the default EQ block, which means EQ off.
            const auto add = [&table] (const char* name, const char* category, Distortion d, EqBlock eq, Delay delay,
                                       float distortion303)
            { table.push_back (combinedRow (name, category, d, eq, delay, distortion303)); };

            // Shared by "Rave stack" and "303 Rave stack", as is the delay below, so an edit
            // changes both presets.
            const auto raveStackEq = eqWith ({ { &Eq::lowCut, 60 }, { &Eq::highCut, 16000 }, { &Eq::midFreq, 2000 }, { &Eq::midGain, 3 } });
            const Delay raveStackDelay { 1, 6, 0.45f, 0.25f, 0.55f, 0.3f, 1 };
            // Shared as well, by "Warehouse grit" and "303 Warehouse".
            const auto warehouseEq = eqWith ({ { &Eq::lowCut, 40 }, { &Eq::midFreq, 800 }, { &Eq::midGain, 2 } });

            // Type 10 is "pedal od" in distortionKinds. The mid gain is given without a frequency,
            // so the boost sits at the default mid frequency of the block.
            add ("Screamer", combined, { 1, 1, 10, 0.6f, 0.75f }, eqWith ({ { &Eq::midGain, 3 } }), noDelay, 0);
            add ("Tape warmth", combined, { 1, 0, 8, 0.45f, 0.55f }, eqWith ({ { &Eq::lowShelfGain, 2 } }), noDelay, 0);
            add ("Fuzz box", combined, { 1, 1, 4, 0.7f, 0.5f }, {}, noDelay, 0);
            add ("Acid rave", combined, { 1, 1, 1, 0.65f, 0.7f }, {}, { 1, 6, 0.4f, 0.25f, 0.6f, 0.25f, 0 }, 0);
            add ("Rave stack", combined, { 1, 1, 11, 0.7f, 0.6f }, raveStackEq, raveStackDelay, 0);
            add ("Warehouse grit", combined, { 1, 1, 3, 0.6f, 0.55f }, warehouseEq, noDelay, 0);
            add ("Mid push", combined, { 1, 1, 2, 0.45f, 0.65f },
                 eqWith ({ { &Eq::midFreq, 1200 }, { &Eq::midGain, 5 }, { &Eq::midQ, 0.9f } }), noDelay, 0);
            add ("Muffled dub", combined, { 1, 1, 12, 0.5f, 0.9f }, eqWith ({ { &Eq::highCut, 5000 } }),
                 { 1, 7, 0.7f, 0.35f, 0.25f, 0.35f, 0 }, 0);
            add ("Crushed echo", combined, { 1, 1, 7, 0.4f, 0.7f }, {}, { 1, 4, 0.5f, 0.3f, 0.5f, 0.3f, 0 }, 0);
            add ("Slew growl", combined, { 1, 1, 15, 0.7f, 1 }, eqWith ({ { &Eq::lowShelfGain, 3 } }), noDelay, 0);
            add ("Spitting acid", combined, { 1, 1, 6, 0.75f, 0.6f },
                 eqWith ({ { &Eq::midFreq, 2500 }, { &Eq::midGain, 4 } }), { 1, 1, 0.3f, 0.2f, 0.65f, 0.3f, 0 }, 0);
            // With {} and noDelay both other sections stay off, so the distortion is all that sets
            // this row apart from "Init".
            add ("Octave grit", combined, { 1, 1, 16, 0.65f, 0.6f }, {}, noDelay, 0);
            add ("Warm harmonics", combined, { 1, 0, 17, 0.5f, 0.85f },
                 eqWith ({ { &Eq::lowShelfGain, 2 }, { &Eq::highShelfGain, -2 } }), noDelay, 0);
            add ("Fold and echo", combined, { 1, 1, 5, 0.55f, 0.6f }, {}, { 1, 6, 0.45f, 0.3f, 0.55f, 0.25f, 1 }, 0);
            add ("Grit and slap", combined, { 1, 1, 3, 0.5f, 0.55f }, {}, { 1, 0, 0.12f, 0.25f, 0.7f, 0.2f, 0 }, 0);
            add ("Tape echo grit", combined, { 1, 0, 8, 0.6f, 0.5f }, {}, { 1, 7, 0.55f, 0.3f, 0.3f, 0.3f, 0 }, 0);
            add ("Dark drive", combined, { 1, 1, 1, 0.6f, 0.4f }, eqWith ({ { &Eq::highCut, 6000 } }), noDelay, 0);
            add ("Bright fuzz", combined, { 1, 1, 4, 0.65f, 0.9f }, eqWith ({ { &Eq::highShelfGain, 4 } }), noDelay, 0);
            add ("Lo-fi", combined, { 1, 0, 7, 0.5f, 0.5f },
                 eqWith ({ { &Eq::lowCut, 200 }, { &Eq::highCut, 6000 } }), { 1, 4, 0.3f, 0.2f, 0.4f, 0.4f, 0 }, 0);
            add ("Radio", combined, { 1, 0, 13, 0.45f, 0.7f },
                 eqWith ({ { &Eq::lowCut, 300 }, { &Eq::highCut, 4000 }, { &Eq::midFreq, 1500 }, { &Eq::midGain, 6 } }),
                 noDelay, 0);
            add ("Big room", combined, { 1, 1, 0, 0.5f, 0.7f }, eqWith ({ { &Eq::lowShelfGain, 3 } }),
                 { 1, 7, 0.5f, 0.3f, 0.5f, 0.3f, 1 }, 0);

            // Added after the plain combined rows, so that the rows of both "303 distortion"
            // categories stand together at the end of the table.
            add303DistortionRows (table);

            const char* const combined303 = "303 distortion/Combined";
            // The same EQ and delay as "Rave stack", but with the distortion after the filter,
            // drive 0.75 in place of 0.7, tone 0.75 in place of 0.6, and the 303 switch on. The
            // rows of this category all have pre at 0 and end in 1.
            add ("303 Rave stack", combined303, { 1, 0, 11, 0.75f, 0.75f }, raveStackEq, raveStackDelay, 1);
            add ("303 Warehouse", combined303, { 1, 0, 3, 0.7f, 0.8f }, warehouseEq, noDelay, 1);
            add ("303 Scream echo", combined303, { 1, 0, 10, 0.75f, 0.8f }, {}, { 1, 6, 0.45f, 0.28f, 0.55f, 0.25f, 0 }, 1);
            add ("303 Dub pedal", combined303, { 1, 0, 11, 0.6f, 0.7f }, eqWith ({ { &Eq::highCut, 6000 } }),
                 { 1, 7, 0.7f, 0.35f, 0.25f, 0.35f, 0 }, 1);
            add ("303 Fuzz slap", combined303, { 1, 0, 4, 0.7f, 0.8f }, {}, { 1, 0, 0.12f, 0.25f, 0.7f, 0.2f, 0 }, 1);
            add ("303 Desk grit", combined303, { 1, 0, 13, 0.7f, 0.8f },
                 eqWith ({ { &Eq::midFreq, 1500 }, { &Eq::midGain, 3 } }), noDelay, 1);
            add ("303 Tape scream", combined303, { 1, 0, 8, 0.8f, 0.7f }, {}, { 1, 6, 0.5f, 0.3f, 0.35f, 0.3f, 0 }, 1);
            add ("303 Crushed rave", combined303, { 1, 0, 7, 0.45f, 0.8f }, eqWith ({ { &Eq::lowCut, 60 } }),
                 { 1, 4, 0.4f, 0.25f, 0.5f, 0.3f, 1 }, 1);

            return table;
        }

        //==============================================================================
        // Pedal ids of the pedal catalog.
        enum Pedal
        {
            // Only the first number is written out; the others count up from it to 15 for eq.
            // boardRow stores them in the rows, so a pedal inserted in the middle would renumber
            // those after it.
            rodent = 1,
            chainsaw,
            fold,
            warm,
            tape,
            iron,
            glitch,
            tweed,
            chime,
            stack,
            lead,
            modern,
            push,
            filter,
            eq
        };

        struct Used
        {
            // Typed as the enum, so a row cannot put a bare number where the pedal belongs. It
            // becomes a float only when boardRow fills the slot.
            Pedal pedal;
            float drive, character, level;
        };
        struct Strip
        {
            // The defaults let most rows give the output alone: { -3 } means low keep 20 and gate
            // -80. Rows are filled by position, so setting the gate means writing the low keep
            // too, as in { -3, 20, -65 }.
            float output, lowKeep = 20.0f, gate = -80.0f;
        };

        /** A board row with the used slots filled from slot 1 on, each switched on; the other slots
            and the input, mix, limiter and DC block stay as in "Empty". */
        BoardPresetRow boardRow (const char* name, const char* category, std::initializer_list<Used> used,
                                 const Strip& strip, float split = 0.0f)
        {
            // Slots and strip fields not assigned below keep the defaults of the row type, which
            // are those of the "Empty" preset.
            BoardPresetRow row;
            row.name = name;
            row.category = category;

            // The index is not checked, so the list must not hold more pedals than the row has
            // slots. The order of the list is the order of the slots: the { rodent, 0.85f, 0.6f,
            // -10 } of "Rodent scream" becomes { 1, 1, 0.85, 0.6, -10 } in the first one.
            size_t slot = 0;
            for (const auto& u : used)
                row.slots[slot++] = { (float) u.pedal, 1.0f, u.drive, u.character, u.level };

            row.output = strip.output;
            row.lowKeep = strip.lowKeep;
            row.gate = strip.gate;
            // Left at 0 by the rows that give no last argument. The rows that pass 1 have their
            // first pedal before the filter.
            row.split = split;
            return row;
        }

        std::vector<BoardPresetRow> buildBoardTable()
        {
            // Short names so that a row fits on one line; the text is what the preset list gets as
            // the category.
            const char* const w = "Warm";
            const char* const c = "Crunch";
            const char* const d = "Drive";
            const char* const s = "Scream";
            const char* const o = "Over the top";
            // Each row of this category has one pedal and split 1, so that pedal feeds the filter
            // and nothing follows it.
            const char* const b = "Before the filter";
            // Two pedals and split 1: the first runs before the filter and the second after it, so
            // swapping them changes the sound. In "Fold in, amp out" the fold feeds the filter and
            // the tweed comes after.
            const char* const both = "Both sides";

            return {
                boardRow ("Empty", "", {}, { 0 }),

                boardRow ("Warm tape", w, { { warm, 0.3f, 0.6f, 0 }, { tape, 0.35f, 0.3f, 0 } }, { -5.5f }),
                boardRow ("Iron body", w, { { iron, 0.5f, 0.4f, 0 } }, { -3 }),
                boardRow ("Tape glow", w, { { tape, 0.45f, 0.35f, 0 } }, { -4 }),
                boardRow ("Worn tape", w, { { tape, 0.55f, 0.8f, -2 } }, { -3 }),
                boardRow ("Tweed warm", w, { { tweed, 0.35f, 0.5f, -4 } }, { -2 }),
                boardRow ("Chime sparkle", w, { { chime, 0.3f, 0.65f, -4 } }, { -2 }),
                boardRow ("Iron and tape", w, { { iron, 0.45f, 0.35f, 0 }, { tape, 0.4f, 0.4f, 0 } }, { -5 }),
                boardRow ("Warm, EQ'd", w, { { warm, 0.4f, 0.55f, 0 }, { eq, 0.6f, 0.45f, 1.5f } }, { -4 }),

                boardRow ("Rodent crunch", c, { { rodent, 0.3f, 0.3f, -6 } }, { -2 }),
                boardRow ("Tweed crunch", c, { { tweed, 0.6f, 0.5f, -6 } }, { -2 }),
                boardRow ("Chime crunch", c, { { chime, 0.6f, 0.55f, -6 } }, { -2 }),
                boardRow ("Stack crunch", c, { { stack, 0.5f, 0.5f, -6 } }, { -2 }),
                boardRow ("Push into Warm", c, { { push, 0.4f, 0.5f, 0 }, { warm, 0.5f, 0.5f, -2 } }, { -4 }),
                boardRow ("Tape into Rodent", c, { { tape, 0.4f, 0.3f, 0 }, { rodent, 0.35f, 0.35f, -6 } }, { -3 }),
                boardRow ("Filtered Rodent", c, { { rodent, 0.4f, 0.3f, -6 }, { filter, 0.3f, 0.55f, 0 } }, { -2 }),

                boardRow ("Rodent", d, { { rodent, 0.55f, 0.35f, -6 } }, { -3, 60 }),
                boardRow ("Push into Rodent", d, { { push, 0.5f, 0.45f, 0 }, { rodent, 0.55f, 0.35f, -8 } }, { -3 }),
                boardRow ("Stack", d, { { stack, 0.7f, 0.5f, -8 } }, { -2 }),
                boardRow ("Lead", d, { { lead, 0.6f, 0.5f, -8 } }, { -2 }),
                boardRow ("Rodent into Stack", d, { { rodent, 0.4f, 0.35f, -6 }, { stack, 0.55f, 0.5f, -8 } }, { -3 }),
                boardRow ("Warm into Lead", d, { { warm, 0.45f, 0.5f, 0 }, { lead, 0.55f, 0.5f, -8 } }, { -3 }),
                boardRow ("Iron under Rodent", d, { { iron, 0.5f, 0.35f, 0 }, { rodent, 0.5f, 0.4f, -8 } }, { -3 }),
                boardRow ("Tweed pushed", d, { { push, 0.45f, 0.5f, 0 }, { tweed, 0.7f, 0.5f, -8 } }, { -2 }),

                boardRow ("Rodent scream", s, { { rodent, 0.85f, 0.6f, -10 } }, { -3, 20, -65 }),
                boardRow ("Lead scream", s, { { lead, 0.85f, 0.6f, -10 } }, { -3, 20, -65 }),
                boardRow ("Modern", s, { { push, 0.5f, 0.5f, 0 }, { modern, 0.65f, 0.5f, -8 }, { eq, 0.5f, 0.45f, 0 } },
                          { 1, 90 }),
                boardRow ("Resonance tear", s, { { push, 0.7f, 0.6f, 0 }, { rodent, 0.75f, 0.5f, -10 } }, { -3 }),
                boardRow ("Push into Chainsaw", s, { { push, 0.5f, 0.5f, 0 }, { chainsaw, 0.5f, 0.5f, -10 } }, { -4, 20, -60 }),
                boardRow ("Stack into Rodent", s, { { stack, 0.6f, 0.5f, -6 }, { rodent, 0.6f, 0.45f, -10 } }, { -4 }),
                boardRow ("Chime into Lead", s, { { chime, 0.55f, 0.55f, -6 }, { lead, 0.7f, 0.5f, -10 } }, { -3 }),
                boardRow ("Modern, filtered", s, { { modern, 0.75f, 0.5f, -8 }, { filter, 0.3f, 0.4f, 0 } }, { -2, 80 }),

                boardRow ("Chainsaw", o, { { chainsaw, 0.5f, 0.6f, -10 } }, { -4, 20, -60 }),
                boardRow ("Chainsaw wall", o, { { chainsaw, 0.85f, 0.9f, -12 } }, { -5, 20, -55 }),
                boardRow ("Folded", o, { { fold, 0.4f, 0.3f, -6 } }, { -3 }),
                boardRow ("Fold scream", o, { { fold, 0.75f, 0.7f, -10 } }, { -4 }),
                boardRow ("Glitch", o, { { glitch, 0.5f, 0.3f, -8 } }, { -3 }),
                boardRow ("Fold into glitch", o, { { fold, 0.45f, 0.4f, -4 }, { glitch, 0.4f, 0.35f, -8 } }, { -4 }),
                boardRow ("Chainsaw into Fold", o, { { chainsaw, 0.5f, 0.5f, -8 }, { fold, 0.45f, 0.5f, -8 } }, { -5, 20, -60 }),
                boardRow ("Saw into stack", o, { { chainsaw, 0.4f, 0.5f, -8 }, { stack, 0.55f, 0.5f, -8 } }, { -5 }),
                boardRow ("The whole board", o, { { push, 0.5f, 0.5f, 0 }, { rodent, 0.6f, 0.4f, -6 }, { chainsaw, 0.4f, 0.6f, -6 }, { fold, 0.4f, 0.5f, -6 }, { glitch, 0.3f, 0.3f, -8 }, { modern, 0.5f, 0.5f, -6 } },
                          { -4, 20, -55 }),

                // The first slot runs before the filter, the others after it.
                boardRow ("Fold into filter", b, { { fold, 0.45f, 0.4f, -1 } }, { 12 }, 1),
                boardRow ("Fuzz into filter", b, { { rodent, 0.7f, 0.3f, -4 } }, { 8 }, 1),
                boardRow ("Rodent into filter", b, { { rodent, 0.5f, 0.35f, -3 } }, { 6 }, 1),
                boardRow ("Warm into filter", b, { { warm, 0.6f, 0.5f, 0 } }, { 4 }, 1),
                boardRow ("Glitch into filter", b, { { glitch, 0.45f, 0.3f, -3 } }, { 6 }, 1),
                boardRow ("Tape into filter", b, { { tape, 0.6f, 0.4f, 0 } }, { 4 }, 1),
                boardRow ("Stack into filter", b, { { stack, 0.65f, 0.5f, -4 } }, { 6 }, 1),

                boardRow ("Fold in, amp out", both, { { fold, 0.4f, 0.4f, -3 }, { tweed, 0.55f, 0.5f, -4 } }, { 1.5f }, 1),
                boardRow ("Glitch in, tape out", both, { { glitch, 0.4f, 0.3f, -3 }, { tape, 0.45f, 0.4f, 0 } }, { 0 }, 1),
                boardRow ("Rodent both sides", both, { { rodent, 0.4f, 0.3f, -3 }, { rodent, 0.5f, 0.4f, -8 } }, { 0 }, 1),
                boardRow ("Warm in, Chainsaw out", both, { { warm, 0.5f, 0.5f, 0 }, { chainsaw, 0.45f, 0.5f, -10 } }, { -3, 20, -60 }, 1),
                boardRow ("Iron in, Lead out", both, { { iron, 0.5f, 0.4f, 0 }, { lead, 0.6f, 0.5f, -8 } }, { -1 }, 1),
                boardRow ("Fold in, Rodent out", both, { { fold, 0.45f, 0.45f, -3 }, { rodent, 0.5f, 0.4f, -8 } }, { -1 }, 1),
            };
        }
    }

    //==============================================================================
    const std::vector<SynthPresetRow>& synthFactoryTable()
    {
        // Built on the first call and kept until the program ends, so callers may hold on to the
        // reference. The language makes this first build happen once even when several threads
        // call at the same time.
        static const auto table = buildSynthTable();
        return table;
    }

    const std::vector<EffectsPresetRow>& effectsFactoryTable()
    {
        // Built once on first use, like the synth table. That first call creates every row and its
        // strings, so it costs far more than later ones.
        static const auto table = buildEffectsTable();
        return table;
    }

    const std::vector<BoardPresetRow>& boardFactoryTable()
    {
        // Kept for the life of the program as well, so rows may be referred to without copying
        // them.
        static const auto table = buildBoardTable();
        return table;
    }

    std::vector<ParamValue> synthRowValues (const SynthPresetRow& row)
    {
        // The ids must come in the field order of SynthPresetRow, because the loop uses one index
        // for both. A parameter added to only one of them would pair values with the wrong ids.
        const auto ids = synthParameterIds();
        std::vector<ParamValue> values;

        for (int i = 0; i < S::fieldCount; ++i)
            values.push_back ({ ids[i], row.values[(size_t) i] });

        // Not part of the row, because it is the same for each synth preset, including those with
        // the classic filter.
        values.push_back ({ modelKey::filter303Version, 4.0f });
        return values;
    }

    std::vector<ParamValue> effectsRowValues (const EffectsPresetRow& row)
    {
        // The effects id list in order, each with its place in the row.
        static constexpr E::Field order[] = {
            E::fxDistOn, E::fxDistPre, E::fxDistType, E::fxDrive, E::fxDistTone, E::fxDistMix,
            E::eqOn, E::eqLowCut, E::eqHighCut, E::eqLowShelfFreq, E::eqLowShelfGain, E::eqMidFreq, E::eqMidGain,
            E::eqMidQ, E::eqHighShelfFreq, E::eqHighShelfGain,
            E::fxDelayOn, E::fxDelayTime, E::fxDelayFeedback, E::fxDelayMix, E::fxDelayTone, E::fxDelayHighPass,
            E::fxDelayPingPong, E::distortion303
        };

        // The list has to match the table above entry for entry. That table is needed because the
        // row keeps its fields in another order than the ids.
        const auto ids = effectsParameterIds();
        std::vector<ParamValue> values;

        // The index picks the id and order[i] picks the place in the row: at i = 5 the id of the
        // distortion mix gets the value stored at E::fxDistMix, not the sixth number of the row.
        for (size_t i = 0; i < std::size (order); ++i)
            values.push_back ({ ids[(int) i], row.values[(size_t) order[i]] });

        // Added outside the row because it is the same for each effects preset, whether or not its
        // distortion is switched on.
        values.push_back ({ modelKey::distortionVoicing, 2.0f });
        return values;
    }

    std::vector<ParamValue> boardRowValues (const BoardPresetRow& row)
    {
        // Expected order: five ids for each slot, slot by slot, then the eight of the strip.
        const auto ids = boardParameterIds();
        std::vector<ParamValue> values;

        // Unused slots are sent too, with their default values, so the list covers the whole board
        // and not just the pedals the preset names.
        for (size_t slot = 0; slot < row.slots.size(); ++slot)
        {
            const auto& s = row.slots[slot];
            // Must stay in the order of the five ids of a slot, as the position in this array
            // becomes part of the id index below.
            const float fields[] = { s.type, s.on, s.drive, s.character, s.level };

            // The id index is slot * 5 + field, both counted from 0, so the character (field 3) of
            // the third slot (2) is id 13. The limit keeps the index inside the list.
            for (size_t field = 0; field < std::size (fields); ++field)
                values.push_back ({ ids[juce::jlimit (0, ids.size() - 1, (int) (slot * 5 + field))], fields[field] });
        }

        // The strip in id order: input, output, mix, low keep, gate, limiter, DC block, split.
        const float strip[] = { row.input, row.output, row.mix, row.lowKeep, row.gate, row.limiter, row.dcBlock, row.split };

        // The strip ids follow directly after those of the last slot, so counting starts at the
        // number of slots times 5. The output, i = 1, is the second id after the slots.
        for (size_t i = 0; i < std::size (strip); ++i)
            values.push_back ({ ids[(int) (row.slots.size() * 5 + i)], strip[i] });

        return values;
    }

    EffectsPresetRow::Values makeDelayEffectsRow (float timeIndex, float feedback, float mix, float tone,
                                                  float highPass, float pingPong, const EqBlock& eq)
    {
        // Supplies the distortion settings, switched off, that the arguments do not cover.
        auto v = initEffectsValues();
        // The default block leaves the EQ off; one with a changed field switches it on.
        setEq (v, eq);
        // Always on, so a caller cannot make a row with a silent delay section by accident; the
        // time is an index into the choices, like Delay::time.
        v[E::fxDelayOn] = 1;
        v[E::fxDelayTime] = timeIndex;
        v[E::fxDelayFeedback] = feedback;
        v[E::fxDelayMix] = mix;
        v[E::fxDelayTone] = tone;
        v[E::fxDelayHighPass] = highPass;
        v[E::fxDelayPingPong] = pingPong;
        // This and the next line repeat what initEffectsValues already gave, so a delay row keeps
        // the full mix and the classic distortion even if "Init" is changed.
        v[E::fxDistMix] = 1;
        v[E::distortion303] = 0;
        return v;
    }
}
