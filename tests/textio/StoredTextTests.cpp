// Stored number texts: the strict reader every stored number goes through, and the float a
// number reads back as once stored.
#include <gtest/gtest.h>

#include "textio/StoredText.h"

#include <cmath>
#include <limits>

// JUCE's getDoubleValue overflows an int on an exponent of ten digits, even one of a zero.
TEST (StoredText, NumbersAreReadWhollyAndStrictlyAndNeverHandedToJuceWithALongExponent)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        { "2.5", 2.5 },
        { " -0.125\t", -0.125 },
        { "+5", 5.0 },
        { "1.", 1.0 },
        { ".5", 0.5 },
        { "007", 7.0 },
        { "1e3", 1000.0 },
        { "2.5E-2", 0.025 },
        { "1e+0004", 10000.0 },
        { "1e+00004", std::nullopt },
        { "1e9999", inf },
        { "-1e999", -inf },
        { "1e-999", 0.0 },
        { "0.0000001e-999", 0.0 },
        { "1e4444444444", std::nullopt },
        { "0e99999999999", std::nullopt },
        { "1e", std::nullopt },
        { "e5", std::nullopt },
        { ".", std::nullopt },
        { "1-2", std::nullopt },
        { "1..2", std::nullopt },
        { "1.2.3", std::nullopt },
        { "--1", std::nullopt },
        { "+-1", std::nullopt },
        { "1e2e3", std::nullopt },
        { "", std::nullopt },
        { "inf", std::nullopt },
        { "0x10", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (qarn::parseStoredNumber (c.text), c.value);
    }
}

TEST (StoredText, AStoredFloatReadsBackAsItselfOnceStored)
{
    for (const auto value : { 0.1234567f, 123.45678f, 19999.999f, -0.00004f, 1.0000999f, 3.0e38f })
    {
        SCOPED_TRACE (value);
        const auto stored = qarn::storedFloat (value, 6);
        EXPECT_EQ (qarn::storedFloat (stored, 6), stored);
        EXPECT_EQ (qarn::parseStoredNumber (qarn::trimmedFixedText (stored, 6)), static_cast<double> (qarn::trimmedFixedText (stored, 6).getDoubleValue()));
    }
    EXPECT_TRUE (std::isinf (qarn::storedFloat (std::numeric_limits<float>::infinity(), 4)));
}
