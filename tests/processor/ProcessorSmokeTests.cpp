// The processor builds, renders a block and makes its editor without a display.
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/TempHome.h"

TEST (Processor, RendersABlockAndMakesItsEditor)
{
    qarn::test::TempHome home;
    VantorelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    processor.releaseResources();
}

#include "support/AllocationCounter.h"

TEST (AllocationScope, CountsAllocationsOnThisThread)
{
    static int* volatile escaped = nullptr;
    qarn::test::AllocationScope scope;
    escaped = new int (3);   // the volatile store keeps the compiler from eliding the pair
    delete escaped;
    EXPECT_EQ (scope.count(), 1u);
}
