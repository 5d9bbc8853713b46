// The processor's host state: setStateInformation, then getStateInformation, also after the
// message loop has run. A refused block comes back byte for byte with a "Session state: "
// sentence waiting; an accepted one comes back as a block that restores to itself.
//
// One processor serves the whole run, its construction being far dearer than a restore; before
// each input it is set back to the state it was made with, so that an input means the same
// whatever ran before it.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

namespace
{
    using qarn::fuzz::check;

    struct Bench
    {
        Bench()
        {
            qarn::fuzz::privateHome();
            qarn::fuzz::startJuce();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
            processor = std::make_unique<VantorelAudioProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            settle();
            start = state();
        }

        juce::MemoryBlock state()
        {
            juce::MemoryBlock block;
            processor->getStateInformation (block);
            return block;
        }

        /** What the message thread does between two host calls: waiting messages and a pump turn. */
        void settle()
        {
            qarn::test::dispatchPendingMessages();
            processor->pumpTick();
            qarn::test::dispatchPendingMessages();
        }

        std::unique_ptr<VantorelAudioProcessor> processor;
        juce::MemoryBlock start;
    };

    Bench& bench()
    {
        static auto* const made = new Bench();   // lives until exit, as JUCE does
        return *made;
    }
}

QARN_FUZZ_TARGET (processorState)
{
    auto& b = bench();
    auto& processor = *b.processor;

    processor.setStateInformation (b.start.getData(), static_cast<int> (b.start.getSize()));
    b.settle();
    (void) processor.takeStateProblem();

    const auto input = static_cast<int> (size);
    {
        qarn::fuzz::MemoryWatch watch;
        processor.setStateInformation (data, input);
        watch.check ("a restore", size, { qarn::fuzz::xmlMemory.factor, 8 * 1024 * 1024 });
    }
    const auto problem = processor.takeStateProblem();
    const auto first = b.state();

    if (size == 0)
    {
        check (first == b.start, "no block changes nothing");
        return;
    }

    const juce::MemoryBlock given (data, size);
    if (problem.isNotEmpty())
    {
        qarn::fuzz::checkRefusal (problem.toStdString(), "Session state: ");
        check (first == given, "a refused block comes back byte for byte", problem.toStdString());
        b.settle();
        check (b.state() == given, "a refused block comes back byte for byte after the message loop ran", problem.toStdString());
        return;
    }

    // Accepted: what the host saves now restores to itself.
    processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    check (processor.takeStateProblem().isEmpty(), "a block the processor gave restores");
    check (b.state() == first, "a block the processor gave restores to itself");
}
