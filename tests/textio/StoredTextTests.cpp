// Stored number texts: the strict reader every stored number goes through and the float a number
// reads back as once stored; and the safe write of a stored document.
#include <gtest/gtest.h>

#include "textio/StoredText.h"

#include <cmath>
#include <csignal>
#include <limits>

#include <sys/resource.h>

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

// A full disk takes part of a write without an error; the target must stay as it was.
TEST (StoredText, AWriteCutShortByAFullDiskLeavesTheTargetAsItWas)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto target = folder.getFile().getChildFile ("kept.xml");
    const juce::String before = "<Kept value=\"1\"/>";
    ASSERT_TRUE (target.replaceWithText (before));

    juce::String error;
    bool written = true;
    {
        // Files may grow to 64 bytes only, as on a full disk; the signal that raises is ignored.
        rlimit old {};
        getrlimit (RLIMIT_FSIZE, &old);
        auto capped = old;
        capped.rlim_cur = 64;
        const auto previous = std::signal (SIGXFSZ, SIG_IGN);
        setrlimit (RLIMIT_FSIZE, &capped);
        written = qarn::writeStoredDocument (target, juce::String::repeatedString ("<Longer than the room left/>", 8), error);
        setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, previous);
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (error, "could not write " + target.getFullPathName());
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary file is left";
}
