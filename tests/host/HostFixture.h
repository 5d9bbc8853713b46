// Loads the built VST3 bundle through JUCE's VST3 hosting, as a DAW does.
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Finds the bundle's single plug-in description before each test and creates instances from it on
// request. bundlePath() returns a reference, which main fills before the tests run and SetUp
// reads.
juce::String& bundlePath();

class HostFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundlePath().isNotEmpty()) << "run with --bundle=<path to Vantorel.vst3>";
        ASSERT_TRUE (juce::File (bundlePath()).exists()) << bundlePath();

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundlePath());
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        // A load error is recorded without stopping the test, and the pointer may be null, so
        // callers assert it before use.
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};
