// Test entry for everything that needs JUCE: one GUI initialiser for the whole run.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/XErrors.h"

int main (int argc, char** argv)
{
    ignoreXErrors();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
