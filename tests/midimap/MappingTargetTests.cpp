// Reading target texts: the known forms, the parameter id and the fixed value read as atol does.
#include <gtest/gtest.h>

#include "midimap/MappingTarget.h"

#include <climits>

using namespace qarn;

TEST (MappingTarget, KnownFormsNeedTheirPrefixInLowerCaseAndMoreThanThreeCharacters)
{
    // The length rule bites at "ui:": it has three characters and is refused, while "ui:x" has
    // four and is known. "param:" alone has six, so it passes with nothing after it. A blank
    // before the prefix is not trimmed away.
    const struct
    {
        const char* target;
        bool known;
    } cases[] = {
        { "param:cutoff", true },
        { "param:", true },
        { "param:waveform=1", true },
        { "ui:", false },
        { "ui:x", true },
        { "ui:pattern.undo", true },
        { "Param:cutoff", false },
        { "UI:pattern.undo", false },
        { " param:cutoff", false },
        { "cutoff", false },
        { "", false },
        { "par", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        EXPECT_EQ (hasKnownTargetForm (c.target), c.known);
    }

    // These two look at the prefix alone and leave out the length rule, so "ui:" counts as an
    // on-screen target here although hasKnownTargetForm refuses it above.
    EXPECT_TRUE (isParameterTarget ("param:"));
    EXPECT_FALSE (isParameterTarget ("ui:param:cutoff"));
    EXPECT_TRUE (isOnScreenTarget ("ui:"));
    EXPECT_FALSE (isOnScreenTarget ("param:ui:x"));
}

TEST (MappingTarget, ParameterIdAndFixedValue)
{
    // fixed says whether a "=" was there, not whether a number followed: "param:tempo=" and
    // "param:tempo=x5" are both fixed with value 0. Digits count up to the first other character,
    // so 4.9 gives 4, and a blank after the sign leaves no digits to read.
    const struct
    {
        const char* target;
        const char* id;
        bool fixed;
        long value;
    } cases[] = {
        { "param:cutoff", "cutoff", false, 0 },
        { "param:", "", false, 0 },
        { "param:waveform=1", "waveform", true, 1 },
        { "param:tempo=", "tempo", true, 0 },
        { "param:tempo=-12", "tempo", true, -12 },
        { "param:tempo=+7", "tempo", true, 7 },
        { "param:tempo= \t 42 beats", "tempo", true, 42 },
        { "param:tempo=4.9", "tempo", true, 4 },
        { "param:tempo=x5", "tempo", true, 0 },
        { "param:tempo=- 5", "tempo", true, 0 },
        { "param:a=b=3", "a", true, 0 },   // the first "=" ends the id
        { "param:a==3", "a", true, 0 },
        { "param:param:x", "param:x", false, 0 },   // only the first "param:" is the prefix
        { "param:big=99999999999999999999999", "big", true, LONG_MAX },
        { "param:small=-99999999999999999999999", "small", true, LONG_MIN },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        const auto parsed = parseParameterTarget (c.target);
        // Ends the test before the dereference below, which an empty optional does not allow.
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ (*parsed, (ParameterTarget { c.id, c.fixed, c.value }));
    }

    EXPECT_EQ (parseParameterTarget ("ui:pattern.undo"), std::nullopt);
    EXPECT_EQ (parseParameterTarget ("Param:cutoff"), std::nullopt);
}
