// The entries of the built-in maps. Each target always shows the same name, so an entry is
// written as its controller and target and the name is looked up.
#include "midimap/FactoryMidiMaps.h"

#include <initializer_list>
#include <utility>

namespace qarn
{
    namespace
    {
        // Pairs a target text with the name shown for it. Both are pointers to string literals,
        // which last as long as the program, so the table can be a compile-time constant and holds
        // no juce::String.
        struct TargetName
        {
            const char* target;
            const char* name;
        };

        // One row for each of the 14 targets the built-in maps use. An entry whose target has no
        // row here would get an empty name, so a new target needs its row too. "param:accent" and
        // "ui:tools.accents" are separate targets with names one letter apart.
        constexpr TargetName targetNames[] = {
            { "param:cutoff", "cutoff" },
            { "param:resonance", "resonance" },
            { "param:envAmount", "env mod" },
            { "param:decay", "decay" },
            { "param:accent", "accent" },
            { "param:glide", "glide" },
            { "param:kickDecay", "kick decay" },
            { "param:level", "level" },
            { "param:kickLevel", "kick level" },
            { "ui:tools.density", "density" },
            { "ui:tools.roots", "roots" },
            { "ui:tools.slides", "slides" },
            { "ui:tools.ties", "ties" },
            { "ui:tools.accents", "accents" },
        };

        juce::String nameOf (const char* target)
        {
            // One side is made a juce::String so that the characters are compared. Two plain char
            // pointers would be compared by address, and equal literals in the table and in a map
            // need not share one.
            for (const auto& entry : targetNames)
                if (juce::String (entry.target) == target)
                    return entry.name;

            // In a release build the assertion does nothing, and the entry goes on with an empty
            // name.
            jassertfalse;   // every target of a built-in map has a name above
            return {};
        }

        /** A controller number and its target. */
        using Entry = std::pair<int, const char*>;

        // Turns controller and target pairs into a full map, in the order written. Nothing here
        // compares the controller numbers: since each entry gets channel 0, the lists below must
        // keep their numbers distinct within a map.
        FactoryMidiMap makeMap (const char* name, const char* description, std::initializer_list<Entry> entries)
        {
            FactoryMidiMap map { name, description, {} };
            map.entries.reserve (entries.size());

            // The fields are filled by position, so this line depends on the field order of
            // MidiMapping. For example { 13, "param:cutoff" } becomes channel 0, CC 13,
            // "param:cutoff", "cutoff" and no port.
            for (const auto& [cc, target] : entries)
                map.entries.push_back ({ 0, cc, target, nameOf (target), {}, {} });

            return map;
        }
    }

    // The order of the push_back calls is the order of the result. The descriptions are plain text
    // that no code here compares with the entries, so a changed controller number or target has to
    // be changed in both. The "any channel" they promise comes from the 0 that makeMap sets.
    std::vector<FactoryMidiMap> factoryMidiMaps()
    {
        std::vector<FactoryMidiMap> maps;

        // Uses 14 of the template's 24 controllers: CC 13-19, 29-33 and 77-78. CC 20, 34-36 and
        // 79-84 have no entry, which leaves them free to learn. Each of the 14 named targets
        // appears once.
        maps.push_back (makeMap ("Novation Launch Control XL",
                                 "Top knobs: cutoff, resonance, env mod, decay, accent, glide, kick decay. Middle knobs: "
                                 "density, roots, slides, ties, accents. Faders 1-2: level, kick level. The rest are free "
                                 "to learn. From Novation's factory template 1 (CC 13-20, 29-36, 77-84), any channel.",
                                 {
                                     { 13, "param:cutoff" },
                                     { 14, "param:resonance" },
                                     { 15, "param:envAmount" },
                                     { 16, "param:decay" },
                                     { 17, "param:accent" },
                                     { 18, "param:glide" },
                                     { 19, "param:kickDecay" },
                                     { 29, "ui:tools.density" },
                                     { 30, "ui:tools.roots" },
                                     { 31, "ui:tools.slides" },
                                     { 32, "ui:tools.ties" },
                                     { 33, "ui:tools.accents" },
                                     { 77, "param:level" },
                                     { 78, "param:kickLevel" },
                                 }));

        // Knob n is CC 19 + n, so knob 7 is CC 26 and moves density. Eight knobs cannot reach all
        // 14 targets: kick decay, both levels, roots, slides and ties have no entry.
        maps.push_back (makeMap ("Korg nanoKEY Studio",
                                 "Knobs 1-8: cutoff, resonance, env mod, decay, accent, glide, density, accents. Its "
                                 "factory scene's knobs (CC 20-27), any channel.",
                                 {
                                     { 20, "param:cutoff" },
                                     { 21, "param:resonance" },
                                     { 22, "param:envAmount" },
                                     { 23, "param:decay" },
                                     { 24, "param:accent" },
                                     { 25, "param:glide" },
                                     { 26, "ui:tools.density" },
                                     { 27, "ui:tools.accents" },
                                 }));

        // Faders 7 and 8 (CC 6 and 7) stay free to learn.
        maps.push_back (makeMap ("Korg nanoKONTROL2",
                                 "Knobs 1-8: cutoff, resonance, env mod, decay, accent, glide, kick decay, density. "
                                 "Faders 1-6: level, kick level, roots, slides, ties, accents. Its factory CC mode (knobs "
                                 "CC 16-23, faders CC 0-7), any channel.",
                                 {
                                     { 16, "param:cutoff" },
                                     { 17, "param:resonance" },
                                     { 18, "param:envAmount" },
                                     { 19, "param:decay" },
                                     { 20, "param:accent" },
                                     { 21, "param:glide" },
                                     { 22, "param:kickDecay" },
                                     { 23, "ui:tools.density" },
                                     { 0, "param:level" },
                                     { 1, "param:kickLevel" },
                                     { 2, "ui:tools.roots" },
                                     { 3, "ui:tools.slides" },
                                     { 4, "ui:tools.ties" },
                                     { 5, "ui:tools.accents" },
                                 }));

        // The same eight targets in the same order as the nanoKEY Studio map, with knob n on CC 69
        // + n. CC 74 is accent here but cutoff in the MiniLab and TB-03 maps, which is no clash:
        // numbers must differ only within one map.
        maps.push_back (makeMap ("Akai MPK Mini MK3",
                                 "Knobs 1-8: cutoff, resonance, env mod, decay, accent, glide, density, accents. Its "
                                 "factory program's knobs (CC 70-77), any channel.",
                                 {
                                     { 70, "param:cutoff" },
                                     { 71, "param:resonance" },
                                     { 72, "param:envAmount" },
                                     { 73, "param:decay" },
                                     { 74, "param:accent" },
                                     { 75, "param:glide" },
                                     { 76, "ui:tools.density" },
                                     { 77, "ui:tools.accents" },
                                 }));

        // The controller numbers follow no sequence, so the entries go by the order of the knobs
        // and then the faders: knob 3 is CC 76 and knob 8 is CC 16. CC 17 is fader 4, although 16,
        // 18 and 19 are knobs. Kick decay and roots have no entry.
        maps.push_back (makeMap ("Arturia MiniLab 3",
                                 "Knobs 1-8: cutoff, resonance, env mod, decay, accent, glide, density, accents. Faders "
                                 "1-4: level, kick level, slides, ties. Its factory User template (knobs CC 74, 71, 76, "
                                 "77, 93, 18, 19, 16; faders CC 82, 83, 85, 17), any channel.",
                                 {
                                     { 74, "param:cutoff" },
                                     { 71, "param:resonance" },
                                     { 76, "param:envAmount" },
                                     { 77, "param:decay" },
                                     { 93, "param:accent" },
                                     { 18, "param:glide" },
                                     { 19, "ui:tools.density" },
                                     { 16, "ui:tools.accents" },
                                     { 82, "param:level" },
                                     { 83, "param:kickLevel" },
                                     { 85, "ui:tools.slides" },
                                     { 17, "ui:tools.ties" },
                                 }));

        // The first five entries equal those of the MiniLab 3 map, but later numbers differ: CC 18
        // is glide there and density here, CC 19 is density there and roots here. An edit to one
        // list therefore does not carry over to the other.
        maps.push_back (makeMap ("Arturia MiniLab MkII",
                                 "Top knobs 2-8: cutoff, resonance, env mod, decay, accent, glide, kick decay. Bottom "
                                 "knobs 10-16: density, roots, slides, ties, accents, level, kick level. Knobs 1 and 9 "
                                 "stay Arturia's. Its factory template (CC 74, 71, 76, 77, 93, 73, 75 and 18, 19, 16, "
                                 "17, 91, 79, 72), any channel.",
                                 {
                                     { 74, "param:cutoff" },
                                     { 71, "param:resonance" },
                                     { 76, "param:envAmount" },
                                     { 77, "param:decay" },
                                     { 93, "param:accent" },
                                     { 73, "param:glide" },
                                     { 75, "param:kickDecay" },
                                     { 18, "ui:tools.density" },
                                     { 19, "ui:tools.roots" },
                                     { 16, "ui:tools.slides" },
                                     { 17, "ui:tools.ties" },
                                     { 91, "ui:tools.accents" },
                                     { 79, "param:level" },
                                     { 72, "param:kickLevel" },
                                 }));

        // The same five controllers, in the same order, that the TB-03 knob input moves without
        // any mapping; this map serves when the TB-03 is chosen as the controller input.
        maps.push_back (makeMap ("Roland TB-03",
                                 "Cutoff, resonance, env mod, decay and accent move Vantorel's own. Overdrive, delay "
                                 "time, delay feedback and tuning have no counterpart here and are free to learn. The "
                                 "TB-03's fixed CCs (74, 71, 12, 75, 16), any channel.",
                                 {
                                     { 74, "param:cutoff" },
                                     { 71, "param:resonance" },
                                     { 12, "param:envAmount" },
                                     { 75, "param:decay" },
                                     { 16, "param:accent" },
                                 }));

        return maps;
    }
}
