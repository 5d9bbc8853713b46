// The built-in preset tables and the lists of built-in presets.
#include <gtest/gtest.h>

#include "storage/FactoryPresetTables.h"
#include "storage/FactoryPresets.h"
#include "storage/PresetParameters.h"

#include <map>

using namespace qarn::presets;

namespace
{
    // Linear search by exact name. A name the table lacks is recorded as a failure but the test
    // goes on with the first row, so a single typo shows up as that failure plus any mismatches
    // that follow. The table must hold at least one row, because front() has no meaning on an
    // empty one, and must outlive the returned reference, which points into it.
    template <typename Row>
    const Row& row (const std::vector<Row>& table, const char* name)
    {
        const auto found = std::find_if (table.begin(), table.end(), [name] (const Row& r)
                                         { return r.name == name; });
        EXPECT_NE (found, table.end()) << name;
        return found != table.end() ? *found : table.front();
    }

    // Answers without recording a failure, unlike row(), so a caller can phrase its own
    // expectation and message when a name is absent.
    template <typename Row>
    bool hasRow (const std::vector<Row>& table, const char* name)
    {
        return std::any_of (table.begin(), table.end(), [name] (const Row& r)
                            { return r.name == name; });
    }

    // Rows without a category are counted under the empty string, which is why the whole-map
    // comparisons below carry an entry { "", 1 } for the first row.
    template <typename Row>
    std::map<juce::String, int> categoryCounts (const std::vector<Row>& table)
    {
        std::map<juce::String, int> counts;
        for (const auto& r : table)
            ++counts[r.category];
        return counts;
    }

    // Returns the first value with this id. A missing id is recorded as a failure and gives -1e9,
    // far from the values these tests expect, so the comparison at the call fails as well instead
    // of passing by chance.
    float valueOf (const std::vector<ParamValue>& values, const char* id)
    {
        const auto found = std::find_if (values.begin(), values.end(), [id] (const ParamValue& v)
                                         { return v.id == id; });
        EXPECT_NE (found, values.end()) << id;
        return found != values.end() ? found->value : -1e9f;
    }

    using E = EffectsPresetRow;
    using S = SynthPresetRow;
}

TEST (FactoryTables, HoldTheirRowsWithInitFirstAndUniqueNames)
{
    // These totals tie in with the category counts further down: the synth table is 1 + 14 + 11 +
    // 12 + 7 = 45 and the board table 1 + 8 + 7 + 8 + 8 + 9 + 7 + 6 = 54. Adding a row means
    // changing both the total and its category.
    EXPECT_EQ (synthFactoryTable().size(), 45u);
    EXPECT_EQ (effectsFactoryTable().size(), 123u);
    EXPECT_EQ (boardFactoryTable().size(), 54u);
    EXPECT_EQ (everythingFactoryTable().size(), 46u);

    EXPECT_EQ (synthFactoryTable().front().name, "Init");
    EXPECT_EQ (effectsFactoryTable().front().name, "Init");
    EXPECT_EQ (boardFactoryTable().front().name, "Empty");
    // Converting to juce::String makes this a comparison of text; two plain char pointers would be
    // compared by address.
    EXPECT_EQ (juce::String (everythingFactoryTable().front().name), "Init");
    EXPECT_TRUE (synthFactoryTable().front().category.isEmpty());
    EXPECT_TRUE (effectsFactoryTable().front().category.isEmpty());
    EXPECT_TRUE (boardFactoryTable().front().category.isEmpty());

    // A repeated name would make the everything table and preset stepping pick the wrong row.
    for (auto kind : { Kind::synth, Kind::effects, Kind::board, Kind::everything })
    {
        juce::StringArray names;
        for (const auto& p : factoryPresets (kind))
            names.add (p.name);
        // The count has to be taken first, because removeDuplicates shrinks the array in place.
        // With false it respects case, so two names that differ just in capitals still count as
        // different.
        const auto count = names.size();
        names.removeDuplicates (false);
        EXPECT_EQ (names.size(), count) << kindFileWord (kind);
    }
}

TEST (FactoryTables, CategoriesHoldTheirNumberOfRows)
{
    // Comparing complete maps also catches a category that should not exist, such as a misspelt
    // one, since it would appear as an extra key.
    EXPECT_EQ (categoryCounts (synthFactoryTable()), (std::map<juce::String, int> {
                                                         { "", 1 }, { "Classic filter/Saw", 14 }, { "Classic filter/Square", 11 }, { "303 filter/Saw", 12 }, { "303 filter/Square", 7 } }));

    EXPECT_EQ (categoryCounts (boardFactoryTable()), (std::map<juce::String, int> {
                                                         { "", 1 }, { "Warm", 8 }, { "Crunch", 7 }, { "Drive", 8 }, { "Scream", 8 }, { "Over the top", 9 }, { "Before the filter", 7 }, { "Both sides", 6 } }));

    // Held in a non-const map because operator[] inserts a zero for a missing key, so an absent
    // category fails as 0 against its count. The listed categories are spot checks; an additional
    // category would not be noticed here, though it would change the table's total.
    auto effects = categoryCounts (effectsFactoryTable());
    EXPECT_EQ (effects["Delay/Classic"], 5);
    EXPECT_EQ (effects["Delay/Dub"], 4);
    EXPECT_EQ (effects["Delay/Ping-pong"], 4);
    EXPECT_EQ (effects["Delay/Slapback"], 2);
    EXPECT_EQ (effects["Delay/Tape"], 3);
    EXPECT_EQ (effects["Delay/Filtered"], 3);
    EXPECT_EQ (effects["Combined"], 21);
    EXPECT_EQ (effects["303 distortion/Pedals"], 18);
    EXPECT_EQ (effects["303 distortion/Combined"], 8);
    EXPECT_EQ (effects["Distortion/Soft clip"], 3);
    EXPECT_EQ (effects["Distortion/Half rectify"], 3);
}

TEST (SynthTable, FollowsTheRulesOfItsCategoriesAndHoldsTheToldRows)
{
    for (const auto& r : synthFactoryTable())
    {
        SCOPED_TRACE (r.name);
        // The first row has no category, so neither waveform rule below applies to it, and it
        // falls on the 303 side of the filter rule because its category does not start with
        // "Classic filter/". That agrees with the 1 at the end of the Init row told below.
        EXPECT_EQ (r.values[S::outInvert], 0.0f);
        if (r.category.endsWith ("/Saw"))
        {
            EXPECT_EQ (r.values[S::waveform], 0.0f);
        }
        if (r.category.endsWith ("/Square"))
        {
            EXPECT_EQ (r.values[S::waveform], 1.0f);
        }
        EXPECT_EQ (r.values[S::filter303], r.category.startsWith ("Classic filter/") ? 0.0f : 1.0f);
        // The rows that let the oscillator run on are picked out by name, so renaming one of them,
        // or adding another, has to be matched here.
        const bool freeRunning = r.name == "Free-run saw" || r.name == "Free-run square" || r.name == "303 Free-run";
        EXPECT_EQ (r.values[S::oscRetrigger], freeRunning ? 0.0f : 1.0f);
    }

    const struct
    {
        const char* name;
        // Positions follow the field order of the row, with oscRetrigger, outInvert and filter303
        // as the last three. "Free-run saw", for example, equals "Classic acid" except for the
        // ninth value, oscRetrigger, which is 0 instead of 1.
        std::array<float, S::fieldCount> values;
    } told[] = {
        { "Init", { 0, 60, 500, 0.6f, 0.5f, 400, 0.5f, -6, 1, 0, 1 } },
        { "Classic acid", { 0, 60, 400, 0.75f, 0.6f, 350, 0.7f, -6, 1, 0, 0 } },
        { "Free-run saw", { 0, 60, 400, 0.75f, 0.6f, 350, 0.7f, -6, 0, 0, 0 } },
        { "Square sub", { 1, 60, 90, 0.2f, 0.2f, 1000, 0.3f, -4, 1, 0, 0 } },
        { "303 Acid line", { 0, 60, 400, 0.85f, 0.55f, 350, 0.7f, -6, 1, 0, 1 } },
        { "303 Square scream", { 1, 50, 900, 1, 0.7f, 300, 1, -8, 1, 0, 1 } },
    };
    for (const auto& t : told)
        EXPECT_EQ (row (synthFactoryTable(), t.name).values, t.values) << t.name;

    // The list is one longer than the row: eleven row values come first, with filter303 at index
    // 10 under its model id, then the filter version is appended at index 11. The version is 4 for
    // the classic filter row below as well as for the 303 one.
    const auto init = synthRowValues (synthFactoryTable().front());
    ASSERT_EQ (init.size(), 12u);
    EXPECT_EQ (init[10], (ParamValue { "model:filter303", 1 }));
    EXPECT_EQ (init[11], (ParamValue { "model:filter303Version", 4 }));

    const auto acid = synthRowValues (row (synthFactoryTable(), "Classic acid"));
    EXPECT_EQ (acid[10], (ParamValue { "model:filter303", 0 }));
    EXPECT_EQ (acid[11], (ParamValue { "model:filter303Version", 4 }));

    // The order counts as much as the ids, because the combined list of the everything presets is
    // checked position by position against its own id list.
    for (size_t i = 0; i < init.size(); ++i)
        EXPECT_EQ (init[i].id, synthParameterIds()[(int) i]);
}

TEST (EffectsTable, FollowsItsBuildOrderAndRules)
{
    const auto& table = effectsFactoryTable();

    // The indexes mark where each block starts. Row 0 is Init, 1 to 54 are the distortion rows, 55
    // to 75 the 21 delay rows (5 + 4 + 4 + 2 + 3 + 3), 76 to 96 the 21 Combined rows and 97 to 122
    // the 303 rows (18 + 8), 123 in all. A row inserted in one block shifts the blocks after it.
    EXPECT_EQ (table[1].name, "Soft clip light");
    EXPECT_EQ (table[2].name, "Soft clip hot");
    EXPECT_EQ (table[3].name, "Soft clip post");
    EXPECT_EQ (table[1].category, "Distortion/Soft clip");
    EXPECT_EQ (table[54].name, "Harmonic post");
    EXPECT_EQ (table[55].name, "Dotted 8th");
    EXPECT_EQ (table[76].name, "Screamer");
    EXPECT_EQ (table[97].name, "303 Soft clip");
    EXPECT_EQ (table.back().name, "303 Crushed rave");

    for (const auto& r : table)
    {
        SCOPED_TRACE (r.name);
        EXPECT_EQ (r.values[E::fxDistMix], 1.0f);
        EXPECT_EQ (r.values[E::distortion303], r.category.startsWith ("303 distortion/") ? 1.0f : 0.0f);

        if (r.category.startsWith ("Delay/"))
        {
            EXPECT_EQ (r.values[E::fxDelayOn], 1.0f);
            // Tape rows are exempt because they may combine the delay with distortion, as "Tape
            // dotted" does.
            if (r.category != "Delay/Tape")
            {
                EXPECT_EQ (r.values[E::fxDistOn], 0.0f);
            }

            // Rebuilds the EQ part of the row as a block so it can be compared with the default in
            // one step. The aggregate is filled by position, so this order has to match the
            // members of EqBlock.
            const EqBlock eq { r.values[E::eqLowCut], r.values[E::eqHighCut], r.values[E::eqLowShelfFreq],
                               r.values[E::eqLowShelfGain], r.values[E::eqMidFreq], r.values[E::eqMidGain],
                               r.values[E::eqMidQ], r.values[E::eqHighShelfFreq], r.values[E::eqHighShelfGain] };
            // The switch is derived from the settings: a flat default block means off, and one
            // changed field means on.
            EXPECT_EQ (r.values[E::eqOn], eq != EqBlock() ? 1.0f : 0.0f);
        }

        const auto values = effectsRowValues (r);
        // 24 row values plus the distortion voicing, which comes last and is 2 for these rows.
        ASSERT_EQ (values.size(), 25u);
        // The conversion does not simply copy the row from front to back. Place 5 of the Init row
        // holds 0 while its fxDistMix is 1, so the mix is moved to sixth place to agree with the
        // id list.
        EXPECT_EQ (values[5].id, "fxDistMix");
        EXPECT_EQ (values[24], (ParamValue { "model:distortionVoicing", 2 }));
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i].id, effectsParameterIds()[(int) i]);
    }
}

TEST (EffectsTable, DistortionPresetsTakeTheirDrivesFromTheTypeTable)
{
    const auto& table = effectsFactoryTable();
    const struct
    {
        const char* name;
        // pre is 1 for the light and hot rows and 0 for the post and 303 rows; model is 1 for the
        // 303 rows. Crush post is written 0.70000005f because 0.55f + 0.15f gives that in 32-bit
        // floats, one step above 0.7f, and the drive is compared exactly.
        float pre, type, drive, tone, model;
    } cases[] = {
        { "Crush light", 1, 7, 0.25f, 0.7f, 0 },
        { "Crush hot", 1, 7, 0.55f, 0.7f, 0 },
        { "Crush post", 0, 7, 0.70000005f, 0.7f, 0 },
        { "Fuzz post", 0, 4, 0.79999995f, 0.5f, 0 },
        { "Desk post", 0, 13, 1.0f, 0.75f, 0 },
        { "Harmonic post", 0, 17, 1.0f, 0.85f, 0 },
        { "Pedal dist light", 1, 11, 0.35f, 0.55f, 0 },
        { "303 Crush", 0, 7, 0.45f, 0.8f, 1 },
        { "303 Slew", 0, 15, 0.8f, 0.8f, 1 },
        { "303 Soft clip", 0, 0, 0.7f, 0.8f, 1 },
        { "303 Half rectify", 0, 16, 0.7f, 0.8f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& v = row (table, c.name).values;
        EXPECT_EQ (v[E::fxDistOn], 1.0f);
        EXPECT_EQ (v[E::fxDistPre], c.pre);
        EXPECT_EQ (v[E::fxDistType], c.type);
        EXPECT_EQ (v[E::fxDrive], c.drive);   // exact: the post drive is a 32-bit sum
        EXPECT_EQ (v[E::fxDistTone], c.tone);
        EXPECT_EQ (v[E::distortion303], c.model);
        // These rows carry distortion alone, so the two other effects have to be off.
        EXPECT_EQ (v[E::fxDelayOn], 0.0f);
        EXPECT_EQ (v[E::eqOn], 0.0f);
    }
}

TEST (EffectsTable, HoldsTheToldRowsAsTheirDifferencesFromInit)
{
    const auto& init = effectsFactoryTable().front().values;
    // The first row is pinned in full, since the rows below are described by what they change from
    // it. A change to this default therefore shows up in their comparisons too.
    const E::Values expectedInit { 0, 1, 0, 0.5f, 0.6f, 0, 20, 20000, 120, 0, 1000, 0, 1, 5000, 0, 0, 6, 0.4f, 0.3f, 0.6f, 0.2f, 0, 1, 0 };
    EXPECT_EQ (init, expectedInit);

    const struct
    {
        const char* name;
        // Fields that equal Init are left out. "Dotted 8th" does not mention its delay time
        // because Init already holds 6, although its delay is off there.
        std::vector<std::pair<E::Field, float>> differences;
    } told[] = {
        { "Dotted 8th", { { E::fxDelayOn, 1 }, { E::fxDelayFeedback, 0.45f } } },
        { "Dub space", { { E::fxDelayOn, 1 }, { E::fxDelayTime, 9 }, { E::fxDelayFeedback, 0.8f }, { E::fxDelayTone, 0.22f }, { E::fxDelayHighPass, 0.45f }, { E::fxDelayPingPong, 1 } } },
        { "Tape dotted", { { E::fxDistOn, 1 }, { E::fxDistPre, 0 }, { E::fxDistType, 8 }, { E::fxDrive, 0.25f }, { E::fxDistTone, 0.55f }, { E::fxDelayOn, 1 }, { E::fxDelayFeedback, 0.5f }, { E::fxDelayTone, 0.35f }, { E::fxDelayHighPass, 0.3f } } },
        { "Thin echo", { { E::eqOn, 1 }, { E::eqLowCut, 150 }, { E::eqMidFreq, 1500 }, { E::eqMidGain, 4 }, { E::eqMidQ, 0.8f }, { E::fxDelayOn, 1 }, { E::fxDelayFeedback, 0.5f }, { E::fxDelayTone, 0.5f }, { E::fxDelayHighPass, 0.6f } } },
        { "Rave stack", { { E::fxDistOn, 1 }, { E::fxDistType, 11 }, { E::fxDrive, 0.7f }, { E::eqOn, 1 }, { E::eqLowCut, 60 }, { E::eqHighCut, 16000 }, { E::eqMidFreq, 2000 }, { E::eqMidGain, 3 }, { E::fxDelayOn, 1 }, { E::fxDelayFeedback, 0.45f }, { E::fxDelayMix, 0.25f }, { E::fxDelayTone, 0.55f }, { E::fxDelayHighPass, 0.3f }, { E::fxDelayPingPong, 1 } } },
    };

    for (const auto& t : told)
    {
        SCOPED_TRACE (t.name);
        auto expected = init;
        for (const auto& [field, value] : t.differences)
            expected[(size_t) field] = value;
        EXPECT_EQ (row (effectsFactoryTable(), t.name).values, expected);
    }

    // A copy, so the table row stays as it is. The 303 variant keeps the type, EQ and delay of
    // "Rave stack" and differs in four fields: it moves the distortion from pre to post, raises
    // the drive from 0.7 to 0.75, sets the tone to 0.75 and selects the 303 model.
    auto scream = row (effectsFactoryTable(), "Rave stack").values;
    scream[E::fxDistPre] = 0;
    scream[E::fxDrive] = 0.75f;
    scream[E::fxDistTone] = 0.75f;
    scream[E::distortion303] = 1;
    EXPECT_EQ (row (effectsFactoryTable(), "303 Rave stack").values, scream);
}

TEST (EffectsTable, DelayRowsSwitchTheEqOnOnlyWhenItDiffers)
{
    // The numbers are delay time, feedback, mix, tone, high-pass and ping-pong. All but the
    // feedback equal Init, which is why the result is the whole "Dotted 8th" row.
    const auto plain = makeDelayEffectsRow (6, 0.45f, 0.3f, 0.6f, 0.2f, 0, EqBlock());
    EXPECT_EQ (plain[E::eqOn], 0.0f);
    EXPECT_EQ (plain[E::fxDelayOn], 1.0f);
    EXPECT_EQ (plain[E::fxDistOn], 0.0f);
    EXPECT_EQ (plain, row (effectsFactoryTable(), "Dotted 8th").values);

    // One gain away from the default is enough to turn the EQ on.
    EqBlock mid;
    mid.midGain = 4;
    const auto shaped = makeDelayEffectsRow (4, 0.3f, 0.2f, 0.5f, 0.3f, 1, mid);
    EXPECT_EQ (shaped[E::eqOn], 1.0f);
    EXPECT_EQ (shaped[E::eqMidGain], 4.0f);
    EXPECT_EQ (shaped[E::fxDelayTime], 4.0f);
    EXPECT_EQ (shaped[E::fxDelayPingPong], 1.0f);
    EXPECT_EQ (shaped[E::fxDistMix], 1.0f);
    EXPECT_EQ (shaped[E::distortion303], 0.0f);
}

TEST (BoardTable, FillsSlotsFromTheFirstAndSplitsOnlyWhereItsCategorySays)
{
    const BoardSlotRow emptySlot;

    for (const auto& r : boardFactoryTable())
    {
        SCOPED_TRACE (r.name);
        // Latches at the first unused slot, so a used slot after it is reported as a gap. Slots 1
        // and 3 used with 2 empty would fail at slot 3.
        bool unusedSeen = false;
        for (const auto& slot : r.slots)
        {
            if (slot.type == 0.0f)
            {
                unusedSeen = true;
                // Type 0 marks a slot as unused, and its other values must be the defaults too, so
                // no leftover settings hide in it.
                EXPECT_EQ (slot, emptySlot);
            }
            else
            {
                EXPECT_FALSE (unusedSeen) << "a gap before a used slot";
                EXPECT_EQ (slot.on, 1.0f);
                EXPECT_GE (slot.type, 1.0f);
                EXPECT_LE (slot.type, 15.0f);
            }
        }
        EXPECT_EQ (r.input, 0.0f);
        EXPECT_EQ (r.mix, 1.0f);
        EXPECT_EQ (r.limiter, 1.0f);
        EXPECT_EQ (r.dcBlock, 1.0f);
        // Derived from the category: rows meant to work before the filter, or on both sides of it,
        // need the split and the others must not have it.
        EXPECT_EQ (r.split, (r.category == "Before the filter" || r.category == "Both sides") ? 1.0f : 0.0f);

        const auto values = boardRowValues (r);
        // Six slots of five values make 30, and the eight values for the whole board (input,
        // output, lowKeep, gate, mix, limiter, dcBlock, split) bring it to 38.
        ASSERT_EQ (values.size(), 38u);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i].id, boardParameterIds()[(int) i]);
    }

    const auto& empty = boardFactoryTable().front();
    for (const auto& slot : empty.slots)
        EXPECT_EQ (slot, emptySlot);
    EXPECT_EQ (empty.output, 0.0f);
    EXPECT_EQ (empty.lowKeep, 20.0f);
    EXPECT_EQ (empty.gate, -80.0f);
    EXPECT_EQ (empty.split, 0.0f);

    // Checks values against their ids at fixed places. The row's slot { 3, 1, 0.45, 0.4, -1 }
    // gives type 3 at index 0 and level -1 at index 4, and the output of 12 follows the slots at
    // index 31.
    const auto fold = boardRowValues (row (boardFactoryTable(), "Fold into filter"));
    EXPECT_EQ (fold[36], (ParamValue { "stompDcBlock", 1 }));
    EXPECT_EQ (fold[37], (ParamValue { "stompSplit", 1 }));
    EXPECT_EQ (fold[0], (ParamValue { "stompSlot1Type", 3 }));
    EXPECT_EQ (fold[4], (ParamValue { "stompSlot1Level", -1 }));
    EXPECT_EQ (fold[31], (ParamValue { "stompOutput", 12 }));
}

TEST (BoardTable, HoldsTheToldRows)
{
    struct Told
    {
        const char* name;
        // Lists just the used slots; the comparison fills the remaining ones with the default
        // slot, so an extra pedal in the table fails.
        std::vector<BoardSlotRow> slots;
        float output, lowKeep, gate, split;
    };
    const Told told[] = {
        { "Warm tape", { { 4, 1, 0.3f, 0.6f, 0 }, { 5, 1, 0.35f, 0.3f, 0 } }, -5.5f, 20, -80, 0 },
        { "Modern", { { 13, 1, 0.5f, 0.5f, 0 }, { 12, 1, 0.65f, 0.5f, -8 }, { 15, 1, 0.5f, 0.45f, 0 } }, 1, 90, -80, 0 },
        { "The whole board", { { 13, 1, 0.5f, 0.5f, 0 }, { 1, 1, 0.6f, 0.4f, -6 }, { 2, 1, 0.4f, 0.6f, -6 }, { 3, 1, 0.4f, 0.5f, -6 }, { 7, 1, 0.3f, 0.3f, -8 }, { 12, 1, 0.5f, 0.5f, -6 } }, -4, 20, -55, 0 },
        { "Fold into filter", { { 3, 1, 0.45f, 0.4f, -1 } }, 12, 20, -80, 1 },
        { "Fold in, amp out", { { 3, 1, 0.4f, 0.4f, -3 }, { 8, 1, 0.55f, 0.5f, -4 } }, 1.5f, 20, -80, 1 },
    };

    for (const auto& t : told)
    {
        SCOPED_TRACE (t.name);
        const auto& r = row (boardFactoryTable(), t.name);
        for (size_t s = 0; s < r.slots.size(); ++s)
            EXPECT_EQ (r.slots[s], s < t.slots.size() ? t.slots[s] : BoardSlotRow()) << "slot " << s + 1;
        EXPECT_EQ (r.output, t.output);
        EXPECT_EQ (r.lowKeep, t.lowKeep);
        EXPECT_EQ (r.gate, t.gate);
        EXPECT_EQ (r.split, t.split);
    }
}

TEST (FactoryPresets, ListEveryKindAsBuiltInPresets)
{
    const struct
    {
        Kind kind;
        // The everything count of 78 values is 12 synth + 25 effects + 3 kick + 38 board. The last
        // case passes a number outside the named kinds, which has to be listed as everything and
        // also labelled so.
        size_t count, values;
    } cases[] = {
        { Kind::synth, 45, 12 },
        { Kind::effects, 123, 25 },
        { Kind::board, 54, 38 },
        { Kind::everything, 46, 78 },
        { static_cast<Kind> (5), 46, 78 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.kind);
        const auto presets = factoryPresets (c.kind);
        ASSERT_EQ (presets.size(), c.count);
        for (const auto& p : presets)
        {
            EXPECT_TRUE (p.factory);
            EXPECT_TRUE (p.file.isEmpty());
            EXPECT_EQ (p.kind, c.kind == static_cast<Kind> (5) ? Kind::everything : c.kind);
            EXPECT_EQ (p.values.size(), c.values);
        }
    }

    const auto synth = factoryPresets (Kind::synth);
    EXPECT_EQ (synth[1].name, "Classic acid");
    EXPECT_EQ (synth[1].category, "Classic filter/Saw");
    // Presets keep the index of their table row, so index 1 in both refers to "Classic acid".
    EXPECT_EQ (synth[1].values, synthRowValues (synthFactoryTable()[1]));
}

TEST (EverythingPresets, CombineTheirRowsInTheOrderOfTheEverythingIds)
{
    // Every row names rows that exist: a typo would silently give the first row instead.
    for (const auto& r : everythingFactoryTable())
    {
        SCOPED_TRACE (r.name);
        EXPECT_TRUE (hasRow (synthFactoryTable(), r.synthPreset)) << r.synthPreset;
        EXPECT_TRUE (hasRow (effectsFactoryTable(), r.effectsPreset)) << r.effectsPreset;
        EXPECT_TRUE (hasRow (boardFactoryTable(), r.boardPreset)) << r.boardPreset;
    }

    const auto everything = factoryPresets (Kind::everything);
    const auto ids = parameterIdsForKind (Kind::everything);
    for (const auto& p : everything)
        for (size_t i = 0; i < p.values.size(); ++i)
            EXPECT_EQ (p.values[i].id, ids[(int) i]) << p.name;

    const auto& init = everything.front();
    EXPECT_EQ (init.name, "Init");
    // Builds the expected list by hand in the required order: synth at 0 to 11, effects at 12 to
    // 36, kick at 37 to 39, board from 40. Appending the parts in another order would break the
    // comparison with the ids as well.
    auto expected = synthRowValues (synthFactoryTable().front());
    const auto effects = effectsRowValues (effectsFactoryTable().front());
    expected.insert (expected.end(), effects.begin(), effects.end());
    expected.push_back ({ "kickStyle", 1 });
    expected.push_back ({ "kickDecay", 500 });
    expected.push_back ({ "kickLevel", -9 });
    const auto board = boardRowValues (boardFactoryTable().front());
    expected.insert (expected.end(), board.begin(), board.end());
    EXPECT_EQ (init.values, expected);

    const auto minimal = std::find_if (everything.begin(), everything.end(), [] (const Preset& p)
                                       { return p.name == "Minimal"; });
    // Stops the test here if the name is gone, since the lines below dereference the iterator.
    ASSERT_NE (minimal, everything.end());
    EXPECT_EQ (minimal->category, "Techno");
    // These differ from Init's 1, 500 and -9, which shows that the kick values come from the row
    // itself.
    EXPECT_EQ (valueOf (minimal->values, "kickStyle"), 0.0f);
    EXPECT_EQ (valueOf (minimal->values, "kickDecay"), 300.0f);
    EXPECT_EQ (valueOf (minimal->values, "kickLevel"), -12.0f);

    const auto foldAcid = std::find_if (everything.begin(), everything.end(), [] (const Preset& p)
                                        { return p.name == "Fold acid"; });
    ASSERT_NE (foldAcid, everything.end());
    // The "Empty" board has a split of 0, so a 1 here shows that the board was found by name and
    // not replaced by the first row.
    EXPECT_EQ (valueOf (foldAcid->values, "stompSplit"), 1.0f);
}

TEST (EverythingPresets, ANameNoTableHoldsTakesThatTablesFirstRow)
{
    // The three numbers are the kick's style, decay and level. They have no table to look up, so
    // they are kept even though the three names fall back to first rows.
    const EverythingPresetRow unknown { "X", "", "No such synth", "No such effects", 0, 100, -3, "No such board" };
    const auto values = everythingRowValues (unknown);
    // Has to stop the test on a wrong size: the board comparison below reads 38 values from index
    // 40, exactly up to 78.
    ASSERT_EQ (values.size(), 78u);

    const auto synth = synthRowValues (synthFactoryTable().front());
    const auto effects = effectsRowValues (effectsFactoryTable().front());
    const auto board = boardRowValues (boardFactoryTable().front());
    EXPECT_TRUE (std::equal (synth.begin(), synth.end(), values.begin()));
    EXPECT_TRUE (std::equal (effects.begin(), effects.end(), values.begin() + 12));
    EXPECT_TRUE (std::equal (board.begin(), board.end(), values.begin() + 40));
    EXPECT_EQ (values[37], (ParamValue { "kickStyle", 0 }));
}
