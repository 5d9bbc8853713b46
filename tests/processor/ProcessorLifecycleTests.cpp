// The processor as its wrappers make it: what it starts with, what it supports, what its audio
// callback costs, and that it frees nothing while an audio callback still runs.
#include "ProcessorFixture.h"

#include "storage/CalibrationFiles.h"
#include "storage/SettingsFolder.h"
#include "support/AllocationCounter.h"
#include "support/HostChangeCounter.h"
#include "support/MessagePump.h"

#include <atomic>
#include <chrono>
#include <thread>

using Wrapper = juce::AudioProcessor::WrapperType;

// The undefined wrapper separates two questions: it starts armed like a plug-in, yet isPlugin() is
// false. The starting state thus follows from not being the standalone program, not from
// isPlugin(). A play position of -1 means that the pattern is not playing.
TEST (ProcessorLifecycle, APlugInStartsArmedAndTheStandaloneProgramStopped)
{
    // Declared before any processor, so the private home is in place when the constructor looks
    // for settings and is removed only after the processor has gone.
    qarn::test::TempHome home;
    const struct
    {
        const char* name;
        Wrapper wrapper;
        qarn::PatternPlayState state;
        bool plugin;
    } cases[] = {
        { "VST3", Wrapper::wrapperType_VST3, qarn::PatternPlayState::armed, true },
        { "standalone", Wrapper::wrapperType_Standalone, qarn::PatternPlayState::stopped, false },
        { "undefined", Wrapper::wrapperType_Undefined, qarn::PatternPlayState::armed, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto processor = makeProcessor (c.wrapper);
        EXPECT_EQ (processor->wrapperType, c.wrapper);
        EXPECT_EQ (processor->getPatternPlayState(), c.state);
        EXPECT_EQ (processor->isPlugin(), c.plugin);
        EXPECT_EQ (processor->getPlayPosition(), -1.0);
    }
}

// Both parts share one home, so their order matters: the first needs a settings folder without a
// saved calibration, and the second then writes one.
TEST (ProcessorLifecycle, StartsWithTheUsersDefaultCalibrationAndThe303Filter)
{
    qarn::test::TempHome home;
    {
        SCOPED_TRACE ("no default calibration saved");
        auto processor = makeProcessor (Wrapper::wrapperType_VST3);
        const auto session = processor->getSessionSnapshot();
        EXPECT_EQ (session.calibration, qarn::fallbackDefaultCalibration());
        EXPECT_TRUE (session.filter303);
        EXPECT_EQ (session.filter303Version, 4);
        EXPECT_EQ (session.distortionVoicing, 2);
        EXPECT_FALSE (session.distortion303);
        EXPECT_EQ (session.currentSlot, 0);
        EXPECT_EQ (processor->defaultCalibrationFile(),
                   qarn::settingsFolder().getChildFile ("Default calibration.vntrcal"));
    }
    {
        SCOPED_TRACE ("one saved in the settings folder");
        const qarn::CalibrationValues saved { 80.0f, 3000.0f, 0.25f, 2.0f, 0.0f, 1.5f };
        juce::String error;
        ASSERT_TRUE (qarn::saveDefaultCalibration (saved, qarn::settingsFolder().getChildFile ("Default calibration.vntrcal"), error))
            << error;
        // Made only after the file was written, since the calibration is picked up when a
        // processor is constructed. The other wrapper shows that the standalone program reads it
        // too.
        auto processor = makeProcessor (Wrapper::wrapperType_Standalone);
        EXPECT_EQ (processor->getSessionSnapshot().calibration, saved);
    }
}

TEST (ProcessorLifecycle, SupportsOnlyAMonoOrStereoOutputWithNoInput)
{
    qarn::test::TempHome home;
    const auto processor = makeProcessor (Wrapper::wrapperType_VST3);

    const struct
    {
        const char* name;
        juce::AudioChannelSet in, out;
        bool supported;
    } cases[] = {
        { "mono out, no in", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono(), true },
        { "stereo out, no in", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), true },
        { "5.1 out", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::create5point1(), false },
        { "mono in", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        { "no out", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        // An absent input is still added, as a disabled bus with no channels, so every layout has
        // exactly one bus on each side.
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.supported);
    }
}

TEST (ProcessorLifecycle, TheAudioCallbackAllocatesNothingAndOverwritesItsOutput)
{
    qarn::test::TempHome home;
    auto processor = makeProcessor (Wrapper::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Room for the note is reserved up front, and a first block runs uncounted, so the scope below
    // sees only what an ordinary block costs.
    midi.ensureSize (256);
    processor->processBlock (buffer, midi);

    // With an empty pattern, the sound can come only from the host's note, and no pattern note can
    // appear in the outgoing MIDI.
    processor->setEditedPattern (qarn::domain::makeEmptyPattern());
    buffer.applyGain (0.0f);
    // A leftover sample stands for whatever a host may leave in the buffer. If the callback added
    // to its output instead of overwriting it, 0.7 would still be in there.
    buffer.setSample (0, 10, 0.7f);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    std::size_t allocations = 0;
    {
        // The scope encloses the callback alone. The count is copied out and checked afterwards,
        // so nothing the test framework allocates can be added to it.
        qarn::test::AllocationScope scope;
        processor->processBlock (buffer, midi);
        allocations = scope.count();
    }
    EXPECT_EQ (allocations, 0u);
    // The host's note plays the preview synth over what the buffer held; nothing goes out as MIDI
    // (the pattern is empty and incoming notes play the synth).
    EXPECT_NE (buffer.getSample (0, 10), 0.7f);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
}

namespace
{
    /** Holds an audio callback inside its in-flight section until released. */
    struct CallbackGate
    {
        // Runs on the audio thread, called by the processor through the probe. It reports its
        // arrival first and then blocks, so whoever sees entered knows that the callback is in
        // flight and will stay there until released is set.
        static void hold (void* context)
        {
            auto& gate = *static_cast<CallbackGate*> (context);
            gate.entered = true;
            while (! gate.released)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        std::atomic<bool> entered { false }, released { false };
    };
}

// Regression: the destructor used to give up after 500 waits of 1 ms and free everything the
// audio callback was still reading. It now waits for as long as a callback runs.
TEST (ProcessorLifecycle, DestructionWaitsForARunningAudioCallbackHoweverLongItTakes)
{
    qarn::test::TempHome home;
    auto processor = makeProcessor (Wrapper::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 256);
    // The other threads use a plain pointer, because reset() empties the unique_ptr before the
    // destructor runs. The pointer stays valid for as long as the held callback keeps the
    // destructor waiting.
    auto* raw = processor.get();

    CallbackGate gate;
    ProcessorTestAccess::setAudioCallbackProbe (*raw, &CallbackGate::hold, &gate);

    std::atomic<bool> callbackDone { false };
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        raw->processBlock (buffer, midi);   // continues reading the processor after the gate opens
        callbackDone = true; });
    // Destruction must not begin before the callback is inside. Otherwise the processor could be
    // gone by the time the audio thread calls it.
    while (! gate.entered)
        std::this_thread::yield();

    std::atomic<bool> destroyed { false };
    std::atomic<bool> destroyedBeforeRelease { false };
    // Starts as true, so the check at the end fails unless the releaser has really stored a false.
    std::atomic<bool> dirtyWhileGoing { true };
    std::thread releaser ([&]
                          {
        while (! ProcessorTestAccess::isShuttingDown (*raw))
            std::this_thread::yield();

        // The destructor is waiting now. Marking the host dirty does nothing while it goes.
        raw->markHostDirty();
        dirtyWhileGoing = ProcessorTestAccess::hostDirtyRequested (*raw);

        // Longer than the 500 ms after which the destructor once gave up, so a return of that
        // limit would be noticed.
        std::this_thread::sleep_for (std::chrono::milliseconds (700));
        // Read before the gate opens; once it is open, the destructor may finish at any moment and
        // the answer would mean nothing.
        destroyedBeforeRelease = destroyed.load();
        gate.released = true; });

    processor.reset();   // on the message thread, as the wrappers do
    destroyed = true;

    // Both threads use local variables of this test, so they must end before those go out of scope
    // and before the results are read.
    releaser.join();
    audio.join();
    EXPECT_FALSE (destroyedBeforeRelease.load());
    EXPECT_TRUE (callbackDone.load());
    EXPECT_FALSE (dirtyWhileGoing.load());
}

// One callback is held in the gate to keep the destructor waiting, while a second one starts after
// shutdown has begun. The second must come back at once with silence and no MIDI.
TEST (ProcessorLifecycle, ACallbackThatStartsDuringDestructionOnlyClearsItsBuffers)
{
    qarn::test::TempHome home;
    auto processor = makeProcessor (Wrapper::wrapperType_Standalone);
    auto* raw = processor.get();

    CallbackGate gate;
    ProcessorTestAccess::setAudioCallbackProbe (*raw, &CallbackGate::hold, &gate);
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        raw->processBlock (buffer, midi); });
    while (! gate.entered)
        std::this_thread::yield();

    std::atomic<bool> laterCallbackTouchedOnlyItsBuffers { false };
    std::thread late ([&]
                      {
        // Calling earlier would make this an ordinary callback, which would go on into the gate.
        while (! ProcessorTestAccess::isShuttingDown (*raw))
            std::this_thread::yield();
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.setSample (1, 5, 1.0f);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        raw->processBlock (buffer, midi);   // the gate would hold it: it must return before that
        // The buffer held a 1.0 and the MIDI buffer a note-on, so silence and emptiness prove that
        // both were cleared, not just left alone.
        laterCallbackTouchedOnlyItsBuffers = buffer.getMagnitude (0, 64) == 0.0f && midi.isEmpty();
        // Only this thread opens the gate, and only after its own callback has returned. If that
        // callback entered the gated section, the test would hang instead of failing.
        gate.released = true; });

    processor.reset();
    late.join();
    audio.join();
    EXPECT_TRUE (laterCallbackTouchedOnlyItsBuffers.load());
}

TEST (ProcessorLifecycle, MarkingTheHostDirtyReachesTheHostAsANonParameterChange)
{
    qarn::test::TempHome home;
    auto processor = makeProcessor (Wrapper::wrapperType_VST3);

    // The template argument selects which kind of change is counted, so a parameter change alone
    // would leave the count at 0.
    qarn::test::HostChangeCounter<&juce::AudioProcessorListener::ChangeDetails::nonParameterStateChanged> host;
    processor->addListener (&host);

    auto pattern = qarn::domain::makeEmptyPattern();
    pattern.entries[0] = { 30, 0, 0, 0, 0 };
    processor->setSlotPattern (1, pattern, "Load pattern");
    // The request to mark the host dirty is an asynchronous update, so the listener hears nothing
    // until the pending messages are dispatched.
    qarn::test::dispatchPendingMessages();
    EXPECT_GE (host.count, 1);
    processor->removeListener (&host);
}
