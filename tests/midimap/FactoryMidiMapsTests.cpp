// The built-in controller maps: every map and entry as the presets menu promises them, and that
// each survives the map tree, the reader and the clash rule unchanged and names only parameters
// the processor has.
#include <gtest/gtest.h>

#include "midimap/FactoryMidiMaps.h"
#include "midimap/MappingList.h"
#include "midimap/MappingTarget.h"
#include "midimap/MidiMapTree.h"
#include "support/ParametersFixture.h"

#include <map>
#include <string>
#include <vector>

using namespace qarn;

namespace
{
    // Holds what differs from entry to entry. Channel and port are the same for all of them, so
    // the tests check those directly.
    struct ExpectedEntry
    {
        // Unique within a map but not across maps: 16 drives the cutoff in the third map, the
        // accents in the fifth and the slides in the sixth. Such overlaps are no clash, since each
        // map is checked alone.
        int cc;
        // "param:" is followed by the ID of a processor parameter, "ui:" by a control that is not
        // one. The last test looks up the first kind and skips the second.
        const char* target;
        const char* name;
    };

    // Written out by hand and not derived from the factory maps, so that a change there shows up
    // as a difference here.
    struct ExpectedMap
    {
        const char* name;
        // Compared as one text. The CC numbers quoted in it are not checked against the entries,
        // so a changed number has to be changed in both places.
        const char* description;
        // Compared by index, so order counts. It need not follow the CC numbers: the third map
        // lists 16 to 23 before 0 to 5.
        std::vector<ExpectedEntry> entries;
    };

    // The seven maps as the MIDI map's presets menu offers them, every entry in its order.
    const ExpectedMap expectedMaps[] = {
        { "Novation Launch Control XL",
          "Top knobs: cutoff, resonance, env mod, decay, accent, glide, kick decay. Middle knobs: density, roots, slides, ties, accents. "
          "Faders 1-2: level, kick level. The rest are free to learn. From Novation's factory template 1 (CC 13-20, 29-36, 77-84), any channel.",
          {
              { 13, "param:cutoff", "cutoff" },
              { 14, "param:resonance", "resonance" },
              { 15, "param:envAmount", "env mod" },
              { 16, "param:decay", "decay" },
              { 17, "param:accent", "accent" },
              { 18, "param:glide", "glide" },
              { 19, "param:kickDecay", "kick decay" },
              { 29, "ui:tools.density", "density" },
              { 30, "ui:tools.roots", "roots" },
              { 31, "ui:tools.slides", "slides" },
              { 32, "ui:tools.ties", "ties" },
              { 33, "ui:tools.accents", "accents" },
              { 77, "param:level", "level" },
              { 78, "param:kickLevel", "kick level" },
          } },
        { "Korg nanoKEY Studio",
          "Knobs 1-8: cutoff, resonance, env mod, decay, accent, glide, density, accents. Its factory scene's knobs (CC 20-27), any channel.",
          {
              { 20, "param:cutoff", "cutoff" },
              { 21, "param:resonance", "resonance" },
              { 22, "param:envAmount", "env mod" },
              { 23, "param:decay", "decay" },
              { 24, "param:accent", "accent" },
              { 25, "param:glide", "glide" },
              { 26, "ui:tools.density", "density" },
              { 27, "ui:tools.accents", "accents" },
          } },
        { "Korg nanoKONTROL2",
          "Knobs 1-8: cutoff, resonance, env mod, decay, accent, glide, kick decay, density. Faders 1-6: level, kick level, roots, slides, "
          "ties, accents. Its factory CC mode (knobs CC 16-23, faders CC 0-7), any channel.",
          {
              { 16, "param:cutoff", "cutoff" },
              { 17, "param:resonance", "resonance" },
              { 18, "param:envAmount", "env mod" },
              { 19, "param:decay", "decay" },
              { 20, "param:accent", "accent" },
              { 21, "param:glide", "glide" },
              { 22, "param:kickDecay", "kick decay" },
              { 23, "ui:tools.density", "density" },
              { 0, "param:level", "level" },
              { 1, "param:kickLevel", "kick level" },
              { 2, "ui:tools.roots", "roots" },
              { 3, "ui:tools.slides", "slides" },
              { 4, "ui:tools.ties", "ties" },
              { 5, "ui:tools.accents", "accents" },
          } },
        { "Akai MPK Mini MK3",
          "Knobs 1-8: cutoff, resonance, env mod, decay, accent, glide, density, accents. Its factory program's knobs (CC 70-77), any channel.",
          {
              { 70, "param:cutoff", "cutoff" },
              { 71, "param:resonance", "resonance" },
              { 72, "param:envAmount", "env mod" },
              { 73, "param:decay", "decay" },
              { 74, "param:accent", "accent" },
              { 75, "param:glide", "glide" },
              { 76, "ui:tools.density", "density" },
              { 77, "ui:tools.accents", "accents" },
          } },
        { "Arturia MiniLab 3",
          "Knobs 1-8: cutoff, resonance, env mod, decay, accent, glide, density, accents. Faders 1-4: level, kick level, slides, ties. Its "
          "factory User template (knobs CC 74, 71, 76, 77, 93, 18, 19, 16; faders CC 82, 83, 85, 17), any channel.",
          {
              { 74, "param:cutoff", "cutoff" },
              { 71, "param:resonance", "resonance" },
              { 76, "param:envAmount", "env mod" },
              { 77, "param:decay", "decay" },
              { 93, "param:accent", "accent" },
              { 18, "param:glide", "glide" },
              { 19, "ui:tools.density", "density" },
              { 16, "ui:tools.accents", "accents" },
              { 82, "param:level", "level" },
              { 83, "param:kickLevel", "kick level" },
              { 85, "ui:tools.slides", "slides" },
              { 17, "ui:tools.ties", "ties" },
          } },
        { "Arturia MiniLab MkII",
          "Top knobs 2-8: cutoff, resonance, env mod, decay, accent, glide, kick decay. Bottom knobs 10-16: density, roots, slides, ties, "
          "accents, level, kick level. Knobs 1 and 9 stay Arturia's. Its factory template (CC 74, 71, 76, 77, 93, 73, 75 and 18, 19, 16, "
          "17, 91, 79, 72), any channel.",
          {
              { 74, "param:cutoff", "cutoff" },
              { 71, "param:resonance", "resonance" },
              { 76, "param:envAmount", "env mod" },
              { 77, "param:decay", "decay" },
              { 93, "param:accent", "accent" },
              { 73, "param:glide", "glide" },
              { 75, "param:kickDecay", "kick decay" },
              { 18, "ui:tools.density", "density" },
              { 19, "ui:tools.roots", "roots" },
              { 16, "ui:tools.slides", "slides" },
              { 17, "ui:tools.ties", "ties" },
              { 91, "ui:tools.accents", "accents" },
              { 79, "param:level", "level" },
              { 72, "param:kickLevel", "kick level" },
          } },
        { "Roland TB-03",
          "Cutoff, resonance, env mod, decay and accent move Vantorel's own. Overdrive, delay time, delay feedback and tuning have no "
          "counterpart here and are free to learn. The TB-03's fixed CCs (74, 71, 12, 75, 16), any channel.",
          {
              { 74, "param:cutoff", "cutoff" },
              { 71, "param:resonance", "resonance" },
              { 12, "param:envAmount", "env mod" },
              { 75, "param:decay", "decay" },
              { 16, "param:accent", "accent" },
          } },
    };
}

// Walks both lists side by side by index, so a swapped pair of maps or entries fails just as a
// wrong value does.
TEST (FactoryMidiMaps, EveryMapAndEveryEntryIsTheOneThePresetsMenuPromises)
{
    const auto maps = factoryMidiMaps();
    // Must stop the test and not merely report: the loop runs to maps.size() and would read past
    // the expected array if there were more maps than expected.
    ASSERT_EQ (maps.size(), std::size (expectedMaps));

    std::size_t total = 0;
    for (std::size_t m = 0; m < maps.size(); ++m)
    {
        const auto& map = maps[m];
        const auto& expected = expectedMaps[m];
        SCOPED_TRACE (expected.name);
        EXPECT_EQ (map.name, expected.name);
        EXPECT_EQ (map.description, expected.description);
        // The same guard for the inner loop, which indexes the expected entries by the factory
        // map's count. It also ends the whole test, so the maps after a mismatch are not compared
        // in that run.
        ASSERT_EQ (map.entries.size(), expected.entries.size());
        total += map.entries.size();

        for (std::size_t e = 0; e < map.entries.size(); ++e)
        {
            const auto& entry = map.entries[e];
            const auto& want = expected.entries[e];
            // Counts from 1 for the reader of the output, so the first entry shows as "entry 1,
            // param:cutoff" while the index is 0.
            SCOPED_TRACE ("entry " + std::to_string (e + 1) + ", " + want.target);
            // 0 stands for any channel and is not the first of the sixteen.
            EXPECT_EQ (entry.channel, 0) << "any channel";
            EXPECT_EQ (entry.cc, want.cc);
            EXPECT_EQ (entry.target, want.target);
            EXPECT_EQ (entry.name, want.name);
            EXPECT_TRUE (entry.port.isEmpty());
            EXPECT_TRUE (entry.portName.isEmpty());
        }
    }
    // 14 + 8 + 14 + 8 + 12 + 14 + 5 = 75. The comparison above would still pass if an entry were
    // removed from both lists at once; this total would not.
    EXPECT_EQ (total, 75u);
}

// Checks the maps against rules and not against the table, so these hold for a new map even if its
// expected entries were written with the same mistake.
TEST (FactoryMidiMaps, EveryEntryListensOnAnyChannelWithoutPortAndATargetAlwaysShowsOneName)
{
    // Shared by all maps and filled as they are walked, because one target must carry the same
    // name in each of them and not just within one.
    std::map<juce::String, juce::String> nameOfTarget;

    for (const auto& map : factoryMidiMaps())
        for (const auto& entry : map.entries)
        {
            SCOPED_TRACE ((map.name + " " + entry.target).toStdString());
            EXPECT_EQ (entry.channel, 0);
            EXPECT_TRUE (entry.port.isEmpty());
            EXPECT_TRUE (entry.portName.isEmpty());
            // Covers both kinds of target, but just their form. Whether a parameter of that name
            // exists is the matter of the last test.
            EXPECT_TRUE (hasKnownTargetForm (entry.target));
            EXPECT_TRUE (entry.name.isNotEmpty());

            // emplace does not overwrite, so known points to the name stored first. A new target
            // is compared with itself and passes; a later one is held against the first.
            // "param:cutoff" is in all seven maps, so it is stored once and checked against that
            // six times.
            const auto [known, added] = nameOfTarget.emplace (entry.target, entry.name);
            EXPECT_EQ (known->second, entry.name) << "the same target shows two names";
        }

    // Nine parameters and five "ui:" controls. A misspelt target would add a fifteenth even if its
    // form and name were fine.
    EXPECT_EQ (nameOfTarget.size(), 14u);
}

// Uses the same path as a stored map: entries to tree, tree to entries. What comes back must equal
// the start, so a map cannot change by being saved and loaded.
TEST (FactoryMidiMaps, EachSurvivesTheMapTreeAndTheReaderAndHasNoClash)
{
    for (const auto& map : factoryMidiMaps())
    {
        SCOPED_TRACE (map.name);

        // New for each map, so that entries read from one cannot make up for entries missing from
        // the next.
        std::vector<MidiMapping> read;
        // The result is an error text, empty on success, and the entries arrive through the second
        // argument. Comparing with "" puts the reason in the output when it fails.
        EXPECT_EQ (readMidiMap (midiMapToValueTree (map.entries), read), "");
        EXPECT_TRUE (equalMidiMappings (read, map.entries));

        // A list without a clash must come back as it was. Two entries of one map that listen to
        // the same CC on any channel would clash, and the lists would differ.
        EXPECT_TRUE (equalMidiMappings (withoutConflicts (map.entries), map.entries));
    }
}

// Ties the target texts to the real parameter list. An ID renamed in the processor would leave the
// text well formed, and nothing but this lookup would notice.
TEST (FactoryMidiMaps, ParameterTargetsNameParametersOfTheProcessor)
{
    // Built once before the loops, since the lookups do not change it.
    const test::ParameterTree parameters;

    for (const auto& map : factoryMidiMaps())
        for (const auto& entry : map.entries)
            if (const auto target = parseParameterTarget (entry.target))
            {
                // Reached by 52 of the 75 entries. For the other 23, the "ui:" ones, the parse
                // gives nothing and the condition skips them without a failure.
                SCOPED_TRACE ((map.name + " " + entry.target).toStdString());
                // A target can also carry a fixed value; the built-in maps must not use that form,
                // so each entry names its parameter and nothing more.
                EXPECT_FALSE (target->hasFixedValue);
                EXPECT_NE (parameters.tree.getParameter (target->parameterId), nullptr);
            }
}
