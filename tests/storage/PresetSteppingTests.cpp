// Stepping through the built-in presets of a kind and then the user's.
#include <gtest/gtest.h>

#include "storage/PresetFiles.h"
#include "storage/PresetStepping.h"
#include "support/TempHome.h"

using namespace qarn::presets;

TEST (PresetStepping, RunsThroughTheBuiltInPresetsThenTheUsersAndWraps)
{
    qarn::test::TempHome home;
    // The two names are saved in reverse order, Zz before Aa, so finding Aa at 54 and Zz at 55
    // shows the list does not follow the order of saving.
    for (const char* name : { "Zz user", "Aa user" })
    {
        juce::String error;
        ASSERT_TRUE (savePreset ({ name, Kind::board, {}, false, {}, {} }, presetFileFor (Kind::board, name), error)) << error;
    }

    const auto list = presetsForStepping (Kind::board);
    // The built-in presets fill 0 to 53 and the two saved ones follow. This asserts because the
    // lines below index up to 55.
    ASSERT_EQ (list.size(), 56u);
    EXPECT_EQ (list[53].name, "Fold in, Rodent out");
    EXPECT_EQ (list[54].name, "Aa user");
    EXPECT_FALSE (list[54].factory);
    EXPECT_EQ (list[55].name, "Zz user");

    // "Empty" sits at 0, so one step back wraps to 55. A name not in the list enters at the first
    // preset going forward and at the last going back.
    const struct
    {
        const char* current;
        int steps;
        size_t index;
    } cases[] = {
        { "Empty", 1, 1 },
        { "Empty", -1, 55 },
        { "Zz user", 1, 0 },
        { "Fold in, Rodent out", 1, 54 },
        { "Not there", 1, 0 },
        { "Not there", -1, 55 },
        { "Warm tape", -1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " " + juce::String (c.steps));
        EXPECT_EQ (steppedPresetIndex (list, c.current, c.steps), std::optional<size_t> (c.index));
    }

    // With a name listed twice, the step starts from the last of them.
    std::vector<Preset> twice { { "A", Kind::synth, {}, true, {}, {} }, { "B", Kind::synth, {}, true, {}, {} }, { "A", Kind::synth, {}, false, {}, {} } };
    // Starting from the "A" at 2, one step forward wraps to 0 and one back gives 1; the "A" at 0
    // would have given 1 and 2.
    EXPECT_EQ (steppedPresetIndex (twice, "A", 1), std::optional<size_t> (0));
    EXPECT_EQ (steppedPresetIndex (twice, "A", -1), std::optional<size_t> (1));
    EXPECT_EQ (steppedPresetIndex ({}, "A", 1), std::nullopt);
}
