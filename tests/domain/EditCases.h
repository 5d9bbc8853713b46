// Tables of pattern edits for tests: the steps before, the edit, and the steps it must leave.
#pragma once

#include "domain/PatternSketch.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace qarn::test
{
    using PatternEdit = std::function<domain::Pattern (const domain::Pattern&)>;

    struct EditCase
    {
        const char* name;
        const char* before;   // sketch notation
        PatternEdit edit;
        const char* after;   // the steps of the result, trailing rests left out
        std::int32_t stepCount = 16;
    };

    /** Each edit gives the expected steps and keeps the step count. */
    inline void checkEdits (const std::vector<EditCase>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto before = sketch (c.before, c.stepCount);
            const auto after = c.edit (before);
            EXPECT_EQ (sketchOf (after), padded (c.after));
            EXPECT_EQ (after.stepCount, before.stepCount);
        }
    }

    /** Edits refused for their arguments hand back the input byte for byte. */
    inline void checkRefusals (const domain::Pattern& before, const std::vector<std::pair<const char*, PatternEdit>>& edits)
    {
        for (const auto& [name, edit] : edits)
        {
            SCOPED_TRACE (name);
            EXPECT_EQ (edit (before), before);
        }
    }
}
