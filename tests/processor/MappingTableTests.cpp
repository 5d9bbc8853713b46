// The audio thread's mapping table: which mapping fills a cell, the kinds its targets give, the
// values a controller gives each kind, and the pump's rebuild after the mappings change.
#include "IncomingRig.h"
#include "processor/MappingCells.h"

#include <gtest/gtest.h>

using qarn::MappingKind;
using qarn::MappingTable;

namespace
{
    // Channel 0 makes a mapping answer on every channel; 1 to 16 tie it to one. A mapping that
    // names a port is passed over when a cell is filled, so only the row that tests this gives
    // one.
    qarn::MidiMapping mapping (int channel, int controller, const char* target, const char* port = "")
    {
        qarn::MidiMapping m;
        m.channel = channel;
        m.cc = controller;
        m.target = target;
        m.port = port;
        return m;
    }

    /** The processor's parameters in their order, as the mappings name them, and the incoming
        MIDI that keeps the table. */
    class MappingTableTest : public testing::Test,
                             protected qarn::test::IncomingRig
    {
    protected:
        // True builds the rig as a plug-in, false as the standalone program.
        MappingTableTest()
            : IncomingRig (true) {}

        const std::vector<juce::RangedAudioParameter*>& list() const { return ranged; }

        // Compares addresses, not names, because a cell stores a position in this very list. An id
        // missing from the list gives the list's size, one past the last valid index.
        int indexOf (const char* id) const
        {
            const auto found = std::find (ranged.begin(), ranged.end(), &parameter (id));
            return static_cast<int> (found - ranged.begin());
        }
    };
}

TEST_F (MappingTableTest, TheFirstPortlessMappingOfAParameterFillsTheCell)
{
    const struct
    {
        const char* name;
        std::vector<qarn::MidiMapping> mappings;
        const char* parameterId;   // nullptr: the cell stays empty
        MappingKind kind;
        // Normalised to 0..1, and 0 for the kinds that do not use it. The tempo runs from 40 to
        // 240, so 500 is held to 240 and stored as 1.
        float fixedValue;
    } cases[] = {
        { "none", {}, nullptr, MappingKind::continuous, 0 },
        { "a knob", { mapping (0, 7, "param:cutoff") }, "cutoff", MappingKind::continuous, 0 },
        { "a switch toggles", { mapping (0, 7, "param:kickOn") }, "kickOn", MappingKind::toggle, 0 },
        { "the tempo moves in whole steps", { mapping (0, 7, "param:tempo") }, "tempo", MappingKind::tempo, 0 },
        { "a fixed choice", { mapping (0, 7, "param:waveform=1") }, "waveform", MappingKind::fixed, 1.0f },
        { "a fixed value snapped into the range", { mapping (0, 7, "param:tempo=500") }, "tempo", MappingKind::fixed, 1.0f },
        { "on its own channel", { mapping (3, 7, "param:cutoff") }, "cutoff", MappingKind::continuous, 0 },
        { "another channel's", { mapping (4, 7, "param:cutoff") }, nullptr, MappingKind::continuous, 0 },
        { "an on-screen target decides alone", { mapping (0, 7, "ui:pattern.undo"), mapping (0, 7, "param:cutoff") }, nullptr, MappingKind::continuous, 0 },
        { "an unknown parameter", { mapping (0, 7, "param:nothing") }, nullptr, MappingKind::continuous, 0 },
        { "a mapping of one input only", { mapping (0, 7, "param:cutoff", "some-port") }, nullptr, MappingKind::continuous, 0 },
        { "the first of two", { mapping (0, 7, "param:decay"), mapping (3, 7, "param:cutoff") }, "decay", MappingKind::continuous, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every row asks for channel 3, controller 7. The first mapping that matches settles the
        // cell, even when its target is no parameter: the undo target leaves it empty although
        // cutoff follows. In the last row decay wins by its place in the list, not by how closely
        // its channel matches.
        const auto cell = qarn::mappingCellFor (c.mappings, 3, 7, list());
        if (c.parameterId == nullptr)
        {
            EXPECT_FALSE (cell.isMapped());
            continue;
        }
        ASSERT_TRUE (cell.isMapped());
        EXPECT_EQ (cell.parameterIndex(), indexOf (c.parameterId));
        EXPECT_EQ (cell.kind(), c.kind);
        EXPECT_FLOAT_EQ (cell.fixedValue, c.fixedValue);
    }
}

TEST_F (MappingTableTest, EachKindTurnsAControllerValueIntoAParameterValue)
{
    auto& cutoff = parameter ("cutoff");
    auto& kickOn = parameter ("kickOn");
    auto& tempo = parameter ("tempo");
    // A toggle is worked out from the parameter's present value, so the switch needs a known
    // start.
    kickOn.setValue (0.0f);

    EXPECT_FLOAT_EQ (*qarn::mappedParameterValue (cutoff, MappingKind::continuous, 0, 127, false), 1.0f);
    EXPECT_FLOAT_EQ (*qarn::mappedParameterValue (cutoff, MappingKind::continuous, 0, 0, true), 0.0f);
    EXPECT_FLOAT_EQ (*qarn::mappedParameterValue (cutoff, MappingKind::continuous, 0, 500, false), 1.0f) << "held to 0..127";

    EXPECT_FALSE (qarn::mappedParameterValue (kickOn, MappingKind::toggle, 0, 100, false).has_value()) << "no press, no toggle";
    EXPECT_FLOAT_EQ (*qarn::mappedParameterValue (kickOn, MappingKind::toggle, 0, 100, true), 1.0f);
    // The same press now gives the opposite result, since only the parameter's own value has
    // changed.
    kickOn.setValue (1.0f);
    EXPECT_FLOAT_EQ (*qarn::mappedParameterValue (kickOn, MappingKind::toggle, 0, 100, true), 0.0f);

    // The fixed value comes back as given: 0.25 is not snapped to the switch's 0 or 1, and the
    // controller value 100 plays no part beyond the press.
    EXPECT_FALSE (qarn::mappedParameterValue (kickOn, MappingKind::fixed, 0.25f, 100, false).has_value());
    EXPECT_FLOAT_EQ (*qarn::mappedParameterValue (kickOn, MappingKind::fixed, 0.25f, 100, true), 0.25f);

    // The result is normalised even for the tempo, so it is turned back into BPM before the check.
    // 40 + 200 / 127 is 41.57.
    const auto bpm = tempo.convertFrom0to1 (*qarn::mappedParameterValue (tempo, MappingKind::tempo, 0, 1, false));
    EXPECT_NEAR (bpm, 42.0f, 1.0e-3f) << "40 + 200 / 127 rounds to 42";
}

TEST_F (MappingTableTest, ARebuildFollowsTheSessionsMappings)
{
    // One reference serves the whole test, so each rebuild has to show through the same table
    // object.
    const auto& table = incoming.getMappingTable();
    EXPECT_FALSE (table.cell (1, 74).isMapped());

    session.mappings = { mapping (0, 74, "param:cutoff") };
    incoming.rebuildMappingTable();
    // A single mapping on channel 0 has to fill sixteen cells, one for each channel.
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_EQ (table.cell (channel, 74).parameterIndex(), indexOf ("cutoff")) << channel;
    EXPECT_FALSE (table.cell (1, 75).isMapped());

    session.mappings.clear();
    incoming.rebuildMappingTable();
    // A rebuild also empties cells whose mapping has gone; it does not just add new ones.
    EXPECT_FALSE (table.cell (1, 74).isMapped());

    // Channels count from 1, so 17 is the first one past the end.
    const auto outside = table.cell (17, 74);
    EXPECT_FALSE (outside.isMapped()) << "outside the table reads as empty";
}
