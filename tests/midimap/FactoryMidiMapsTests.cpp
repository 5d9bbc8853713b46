// The built-in controller maps: their shape, and that each survives the map tree, the reader
// and the clash rule unchanged and names only parameters the processor has.
#include <gtest/gtest.h>

#include "midimap/FactoryMidiMaps.h"
#include "midimap/MappingList.h"
#include "midimap/MappingTarget.h"
#include "midimap/MidiMapTree.h"
#include "support/ParametersFixture.h"

#include <map>

using namespace qarn;

TEST (FactoryMidiMaps, SevenMapsInMenuOrderWithTheirEntryCounts)
{
    const auto maps = factoryMidiMaps();

    const struct
    {
        const char* name;
        std::size_t entries;
    } expected[] = {
        { "Novation Launch Control XL", 14 },
        { "Korg nanoKEY Studio", 8 },
        { "Korg nanoKONTROL2", 14 },
        { "Akai MPK Mini MK3", 8 },
        { "Arturia MiniLab 3", 12 },
        { "Arturia MiniLab MkII", 14 },
        { "Roland TB-03", 5 },
    };

    ASSERT_EQ (maps.size(), std::size (expected));
    std::size_t total = 0;

    for (std::size_t i = 0; i < maps.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (maps[i].name, expected[i].name);
        EXPECT_EQ (maps[i].entries.size(), expected[i].entries);
        EXPECT_TRUE (maps[i].description.endsWith ("any channel.")) << maps[i].description;
        total += maps[i].entries.size();
    }

    EXPECT_EQ (total, 75u);
}

TEST (FactoryMidiMaps, EveryEntryListensOnAnyChannelWithoutPortAndATargetAlwaysShowsOneName)
{
    std::map<juce::String, juce::String> nameOfTarget;

    for (const auto& map : factoryMidiMaps())
        for (const auto& entry : map.entries)
        {
            SCOPED_TRACE ((map.name + " " + entry.target).toStdString());
            EXPECT_EQ (entry.channel, 0);
            EXPECT_TRUE (entry.port.isEmpty());
            EXPECT_TRUE (entry.portName.isEmpty());
            EXPECT_TRUE (hasKnownTargetForm (entry.target));
            EXPECT_TRUE (entry.name.isNotEmpty());

            const auto [known, added] = nameOfTarget.emplace (entry.target, entry.name);
            EXPECT_EQ (known->second, entry.name) << "the same target shows two names";
        }

    EXPECT_EQ (nameOfTarget.size(), 14u);
}

TEST (FactoryMidiMaps, EachSurvivesTheMapTreeAndTheReaderAndHasNoClash)
{
    for (const auto& map : factoryMidiMaps())
    {
        SCOPED_TRACE (map.name);

        std::vector<MidiMapping> read;
        EXPECT_EQ (readMidiMap (midiMapToValueTree (map.entries), read), "");
        EXPECT_TRUE (equalMidiMappings (read, map.entries));

        EXPECT_TRUE (equalMidiMappings (withoutConflicts (map.entries), map.entries));
    }
}

TEST (FactoryMidiMaps, ParameterTargetsNameParametersOfTheProcessor)
{
    const test::ParameterTree parameters;

    for (const auto& map : factoryMidiMaps())
        for (const auto& entry : map.entries)
            if (const auto target = parseParameterTarget (entry.target))
            {
                SCOPED_TRACE ((map.name + " " + entry.target).toStdString());
                EXPECT_FALSE (target->hasFixedValue);
                EXPECT_NE (parameters.tree.getParameter (target->parameterId), nullptr);
            }
}

TEST (FactoryMidiMaps, NanoKontrolLevelFaderIsControllerZero)
{
    const auto maps = factoryMidiMaps();
    const auto* level = findMappingForTarget (maps[2].entries, "param:level");

    ASSERT_NE (level, nullptr);
    EXPECT_EQ (level->cc, 0);
    EXPECT_EQ (level->name, "level");
}
