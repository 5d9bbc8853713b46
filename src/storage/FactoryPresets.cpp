// The built-in presets of every kind.
#include "storage/FactoryPresets.h"

#include "storage/FactoryPresetTables.h"

namespace qarn::presets
{
    namespace
    {
        /** The first row of that name (compared with regard to case), else the table's first row. */
        template <typename Row>
        const Row& rowNamed (const std::vector<Row>& table, const char* name)
        {
            // The scan stops at the first match, so of two rows sharing a name only the earlier
            // one can be reached. The reference points into the table itself and is valid only as
            // long as that table lives.
            for (const auto& row : table)
                if (row.name == name)
                    return row;
            // front() needs at least one row, so an empty table must never be passed in. A name
            // that matches nothing is not reported: the everything preset still gets built, with
            // the first row's sound in that part.
            return table.front();
        }

        // One template serves all four tables. Row needs a name and a category that juce::String
        // can be made from, which covers both the String members of the part tables and the const
        // char* members of EverythingPresetRow. toValues runs once for each row and sets the order
        // of the values.
        template <typename Row, typename ToValues>
        std::vector<Preset> presetsOf (const std::vector<Row>& table, Kind kind, ToValues toValues)
        {
            std::vector<Preset> presets;
            presets.reserve (table.size());

            // The braces fill Preset by position: name, kind, values, factory, file, category.
            // True marks the preset as built in and the empty braces leave file blank, so a change
            // to the member order of Preset has to be made here too.
            for (const auto& row : table)
                presets.push_back ({ row.name, kind, toValues (row), true, {}, row.category });

            return presets;
        }

        // The synth, effects and board columns are looked up by exact spelling, so renaming a row
        // in one of those tables means renaming it here as well. "Acid rave", for example, joins
        // the synth row "Squelch", the effects row "Acid rave" and the board row "Empty" with kick
        // style 1, a decay of 400 ms and a level of -9 dB.
        std::vector<EverythingPresetRow> buildEverythingTable()
        {
            // name, category, synth, effects, kick style, decay ms, level dB, board
            return {
                { "Init", "", "Init", "Init", 1, 500, -9, "Empty" },
                { "Acid rave", "Acid", "Squelch", "Acid rave", 1, 400, -9, "Empty" },
                { "Acid classic", "Acid", "Classic acid", "Dotted 8th", 1, 400, -9, "Empty" },
                { "Acid scream", "Acid", "Screaming saw", "Rave stack", 1, 380, -8, "Empty" },
                { "Acid rubber", "Acid", "Rubber saw", "Mid push", 1, 420, -9, "Empty" },
                { "Square acid", "Acid", "Square squelch", "Ping-pong dotted", 1, 400, -9, "Empty" },
                { "Warehouse", "Techno", "Classic acid", "Screamer", 1, 450, -8, "Empty" },
                { "Minimal", "Techno", "Plucky", "Ping-pong 1/8", 0, 300, -12, "Empty" },
                { "Warehouse grit", "Techno", "Tight saw", "Warehouse grit", 1, 350, -8, "Empty" },
                { "Hypnotic", "Techno", "Wobbly saw", "Ping-pong triplet", 1, 450, -9, "Empty" },
                { "Dub techno", "Dub", "Deep and round", "Dub echo", 0, 800, -10, "Empty" },
                { "Dub chords", "Dub", "Hollow square", "Dub space", 0, 700, -10, "Empty" },
                { "Muffled dub", "Dub", "Dark saw", "Muffled dub", 0, 800, -10, "Empty" },
                { "Hard acid", "Hard", "Hard accent saw", "Spitting acid", 1, 300, -7, "Empty" },
                { "Fuzz acid", "Hard", "Squelch", "Fuzz box", 1, 350, -8, "Empty" },
                { "Crushed", "Hard", "Short square", "Crushed echo", 1, 300, -8, "Empty" },
                { "Clean saw", "Clean", "Classic acid", "Init", 1, 500, -9, "Empty" },
                { "Clean square", "Clean", "Square bite", "Init", 1, 500, -9, "Empty" },
                { "Sub bass", "Clean", "Square sub", "Init", 0, 900, -10, "Empty" },
                { "303 Acid", "303", "303 Acid line", "303 Warehouse", 1, 400, -9, "Empty" },
                { "303 Rave", "303", "303 Squelch", "303 Rave stack", 1, 380, -8, "Empty" },
                { "303 Wow echo", "303", "303 Wow", "Dotted 8th", 1, 420, -9, "Empty" },
                { "303 Scream", "303", "303 Screamer", "303 Scream echo", 1, 350, -8, "Empty" },
                { "303 Dub", "303", "303 Dark tail", "303 Dub pedal", 0, 800, -10, "Empty" },
                { "303 Clean", "303", "303 Acid line", "Init", 1, 450, -9, "Empty" },
                { "303 Square rave", "303", "303 Square acid", "303 Fuzz slap", 1, 400, -9, "Empty" },
                { "303 Warehouse", "303", "303 Rolling", "303 Desk grit", 1, 450, -8, "Empty" },
                { "303 Lo-fi", "303", "303 Tight", "303 Crushed rave", 1, 350, -9, "Empty" },
                { "303 Hypnotic", "303", "303 Long sweep", "Ping-pong triplet", 1, 450, -9, "Empty" },
                { "Warm tape acid", "Pedals", "303 Acid line", "Init", 1, 420, -9, "Warm tape" },
                { "Tape dub", "Pedals", "303 Dark tail", "Dub echo", 0, 800, -10, "Iron and tape" },
                { "Iron bass", "Pedals", "303 Deep", "Init", 0, 600, -10, "Iron body" },
                { "Tweed acid", "Pedals", "303 Rolling", "Dotted 8th", 1, 420, -9, "Tweed crunch" },
                { "Rodent acid", "Pedals", "303 Acid line", "Init", 1, 400, -9, "Rodent" },
                { "Amp stack acid", "Pedals", "303 Acid line", "Init", 1, 420, -8, "Stack" },
                { "Fuzz into filter", "Pedals", "303 Rubber", "Dotted 8th", 1, 400, -9, "Fuzz into filter" },
                { "Fold acid", "Pedals", "303 Squelch", "Init", 1, 380, -8, "Fold into filter" },
                { "Rodent scream", "Pedals", "303 Screamer", "Init", 1, 380, -8, "Rodent scream" },
                { "Lead acid", "Pedals", "303 Long sweep", "Ping-pong 1/8", 1, 420, -8, "Lead scream" },
                { "Resonance tear", "Pedals", "303 Squelch", "Init", 1, 380, -8, "Resonance tear" },
                { "Modern acid", "Pedals", "303 Tight", "Init", 1, 350, -8, "Modern" },
                { "Chainsaw rave", "Pedals", "303 Rolling", "Init", 1, 350, -8, "Chainsaw" },
                { "Wall of saw", "Pedals", "303 Screamer", "Init", 1, 330, -7, "Chainsaw wall" },
                { "Glitch pedals", "Pedals", "303 Tight", "Init", 1, 350, -9, "Glitch in, tape out" },
                { "Fold in, amp out", "Pedals", "303 Acid line", "Dotted 8th", 1, 400, -9, "Fold in, amp out" },
                { "The whole board", "Pedals", "303 Screamer", "Init", 1, 330, -7, "The whole board" },
            };
        }
    }

    const std::vector<EverythingPresetRow>& everythingFactoryTable()
    {
        // Initialisation of a local static is thread-safe in C++: a second thread arriving during
        // the first call waits until the table is complete. The table is const afterwards, so it
        // can be read without a lock.
        static const auto table = buildEverythingTable();
        return table;
    }

    std::vector<Preset> factoryPresets (Kind kind)
    {
        // Kind has int as its fixed underlying type, so a value cast from a stored integer may
        // match no case. Such a value leaves the switch and is handled as everything.
        switch (kind)
        {
        case Kind::synth: return presetsOf (synthFactoryTable(), kind, synthRowValues);
        case Kind::effects: return presetsOf (effectsFactoryTable(), kind, effectsRowValues);
        case Kind::board: return presetsOf (boardFactoryTable(), kind, boardRowValues);
        case Kind::everything:
        default: break;
        }

        // Passes Kind::everything and not the argument, so that a call with, say, 7 still yields
        // presets carrying a valid kind.
        return presetsOf (everythingFactoryTable(), Kind::everything, everythingRowValues);
    }

    // Joins the parts in a fixed order: 12 synth entries, 25 effects entries, 3 kick entries and
    // 38 board entries, 78 in all. The synth list is a fresh vector, so it serves as the start of
    // the result and the rest is appended to it.
    std::vector<ParamValue> everythingRowValues (const EverythingPresetRow& row)
    {
        auto values = synthRowValues (rowNamed (synthFactoryTable(), row.synthPreset));

        const auto effects = effectsRowValues (rowNamed (effectsFactoryTable(), row.effectsPreset));
        values.insert (values.end(), effects.begin(), effects.end());

        // The kick has no table of its own; its values come straight from the row. They take
        // positions 37 to 39, after 12 + 25 entries, and the board follows from 40 to 77.
        values.push_back ({ "kickStyle", row.kickStyle });
        values.push_back ({ "kickDecay", row.kickDecay });
        values.push_back ({ "kickLevel", row.kickLevel });

        const auto board = boardRowValues (rowNamed (boardFactoryTable(), row.boardPreset));
        values.insert (values.end(), board.begin(), board.end());
        return values;
    }
}
