// The tool settings record: its defaults and its exact equality.
#include <gtest/gtest.h>

#include "domain/ToolSettings.h"

#include <cmath>
#include <limits>

using namespace qarn::domain;

// Equality has to be exact, so several rows move a double to its nearest neighbour with
// std::nextafter, a change that a tolerance would swallow. The literal passed there must match the
// field's default: if only the default changes, the row still passes but no longer tests the
// smallest step. A new field needs a row of its own, since nothing here fails without one.
TEST (ToolSettings, DefaultsAndExactEquality)
{
    const ToolSettings fresh;
    EXPECT_EQ (fresh, ToolSettings {});
    EXPECT_EQ (fresh.scaleMask, 4095);
    EXPECT_EQ (fresh.weight, makeDefaultNoteWeights());
    EXPECT_EQ (fresh.randomizer, RandomizerSettings {});
    EXPECT_EQ (fresh.randomizer.octave, makeDefaultOctaveChances());
    EXPECT_EQ (fresh.randomizer.randomOctaves, 28);

    // Changing any one field, a weight or a share by the smallest amount, makes them differ.
    const struct
    {
        const char* name;
        void (*change) (ToolSettings&);
    } changes[] = {
        { "root", [] (ToolSettings& t)
          { t.scaleRoot = 1; } },
        { "no scale", [] (ToolSettings& t)
          { t.scaleMask = 0; } },
        { "global", [] (ToolSettings& t)
          { t.scaleGlobal = true; } },
        { "fit", [] (ToolSettings& t)
          { t.fitNotes = false; } },
        { "follow root", [] (ToolSettings& t)
          { t.rootTransposes = false; } },
        { "one weight", [] (ToolSettings& t)
          { t.weight[7] = std::nextafter (1.0, 2.0); } },
        { "density", [] (ToolSettings& t)
          { t.randomizer.density = std::nextafter (1.0, 0.0); } },
        { "ties", [] (ToolSettings& t)
          { t.randomizer.ties = 1e-300; } },
        { "octave set", [] (ToolSettings& t)
          { t.randomizer.randomOctaves = 29; } },
        { "octave share", [] (ToolSettings& t)
          { t.randomizer.octave[11] = std::nextafter (0.2, 1.0); } },
        { "fold", [] (ToolSettings& t)
          { t.foldScale = true; } },
        { "by degree", [] (ToolSettings& t)
          { t.byDegree = true; } },
        { "evolve", [] (ToolSettings& t)
          { t.evolve = std::nextafter (0.3, 1.0); } },
        { "keep roots", [] (ToolSettings& t)
          { t.evolveKeepRoots = false; } },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        // A new record for each row, so that an earlier change cannot hide a field left out of the
        // comparison.
        ToolSettings changed;
        c.change (changed);
        EXPECT_NE (changed, fresh);
    }

    // A NaN dial is never equal, not even to a copy of itself.
    ToolSettings odd;
    // IEEE arithmetic makes NaN unequal even to itself, so comparing the values reports a
    // difference although the copy was made from this very record.
    odd.randomizer.roots = std::numeric_limits<double>::quiet_NaN();
    const auto copy = odd;
    EXPECT_NE (copy, odd);
}
