// Entry of the host tests: takes the bundle path from --bundle=<path> and runs the tests.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "HostFixture.h"
#include "support/TempHome.h"
#include "support/XErrors.h"

juce::String& bundlePath()
{
    static juce::String path;
    return path;
}

int main (int argc, char** argv)
{
    ignoreXErrors();
    testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith ("--bundle="))
            bundlePath() = juce::String (argv[i]).fromFirstOccurrenceOf ("=", false, false);

    juce::ScopedJuceInitialiser_GUI juce;
    // The plug-in opens its settings folder as it is made: keep it away from the real one.
    qarn::test::TempHome home;
    return RUN_ALL_TESTS();
}
