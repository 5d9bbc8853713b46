// The audio callback under load keeps the audio thread's rules: after prepareToPlay it allocates
// nothing, whatever plays and whatever the block size, and sends only numbers to the host.
#include "PlaybackFixture.h"

#include "support/AllocationCounter.h"

#include <limits>

using Wrapper = juce::AudioProcessor::WrapperType;

namespace
{
    /** Blocks of each size with the host's MIDI; the allocations counted from the second block
        on (the first may still touch what the test set up). */
    std::size_t allocationsWhilePlaying (Playback& rig, const std::vector<int>& blockSizes)
    {
        // Taken at 8192 samples, the longest block the callers ask for, so that setSize below,
        // with avoidReallocating on, reuses this memory for the shorter ones. A list with a longer
        // block needs a larger start size here.
        juce::AudioBuffer<float> buffer (rig.buffer.getNumChannels(), 8192);
        juce::MidiBuffer midi;
        // The processor puts its output into the same MIDI buffer it reads from, inside the
        // counted scope, so the room for it has to be there beforehand.
        midi.ensureSize (65536);

        std::size_t allocations = 0;
        auto note = 40;
        // Round 0 runs one block of each size without counting, as a warm-up; rounds 1 to 3 count.
        // With six sizes that is 24 blocks, 18 of them counted.
        for (int round = 0; round < 4; ++round)
        {
            for (const auto n : blockSizes)
            {
                buffer.setSize (buffer.getNumChannels(), n, false, false, true);
                midi.clear();
                // Eight groups on channels 1 to 8, spread over the block: with n = 512 they start
                // at samples 0, 64, 128 and on to 448, with n = 1 all at sample 0. The note-off
                // names the note below the one just started, so it does not end that note. The
                // note steps through 40, 77, 54, 31 and stays within 30 to 89.
                for (int e = 0; e < 8; ++e)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1 + e, note, (juce::uint8) (60 + e * 8)), e * n / 8);
                    midi.addEvent (juce::MidiMessage::controllerEvent (1 + e, 74, (e * 16) % 128), e * n / 8);
                    midi.addEvent (juce::MidiMessage::noteOff (1 + e, note - 1), e * n / 8 + 1);
                    note = 30 + (note + 7) % 60;
                }
                // Controller 20 is the one loadEverything maps to kickOn. It comes on the block's
                // last sample, 127 in even rounds and 0 in odd ones, so the value differs from
                // round to round.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, round % 2 == 0 ? 127 : 0), n - 1);
                const std::uint8_t sysex[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
                midi.addEvent (sysex, 6, 0);

                {
                    // The scope closes around processBlock alone. Filling the MIDI buffer before
                    // it and the sender passes after it are not the callback's work and may
                    // allocate.
                    qarn::test::AllocationScope scope;
                    rig.p().processBlock (buffer, midi);
                    if (round > 0)
                        allocations += scope.count();
                }
                rig.clock.advance (static_cast<double> (n) * 1000.0 / rig.sampleRate);   // in real time
                ProcessorTestAccess::runSenderPasses (rig.p());
            }
        }
        return allocations;
    }

    // Has to run before any counting, since building the pattern and the mapping list allocates.
    // The mappings answer controllers 74 and 20, the ones the counted blocks send.
    void loadEverything (Playback& rig)
    {
        rig.pattern ("24as 26 - 28s 30 . 31a 33s 35 36 - . 24 26as 28 30", 16);
        rig.set ("kickOn", 1.0f);
        rig.set ("fxDistOn", 1.0f);
        rig.set ("fxDelayOn", 1.0f);
        rig.set ("eqOn", 1.0f);
        rig.set ("midiOutChannel", 16.0f);   // "Omni"
        rig.set ("midiOutStyle", 2.0f);
        qarn::MidiMapping cutoff;
        cutoff.cc = 74;
        cutoff.target = "param:cutoff";
        qarn::MidiMapping kick;
        kick.cc = 20;
        kick.target = "param:kickOn";
        qarn::MappingSetup mappings;
        mappings.mappings = { cutoff, kick };
        rig.p().applyMappingSetup (mappings);
    }
}

TEST (PlaybackRealTime, APlayingPluginAllocatesNothingInAnyModeOrBlockSize)
{
    for (const auto mode : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (testing::Message() << "incoming MIDI mode " << mode);
        Playback rig (Wrapper::wrapperType_VST3, 48000.0, 512);
        loadEverything (rig);
        rig.set ("incomingMidi", static_cast<float> (mode));
        rig.head.play (0.0, 133.0);
        rig.head.loop (2.0, 3.5);
        // Recording starts before the counted blocks, so the host notes they carry arrive while a
        // take is running.
        rig.p().setRecordMode (qarn::RecordMode::overdub);
        rig.p().startRecording();

        EXPECT_EQ (allocationsWhilePlaying (rig, { 512, 1, 64, 2048, 8192, 333 }), 0u)
            << "blocks up to 16 times the prepared size included";
        rig.p().stopRecording();
    }
}

TEST (PlaybackRealTime, TheStandaloneProgramAllocatesNothingFeedingTheHardwareSenders)
{
    Playback rig (Wrapper::wrapperType_Standalone, 44100.0, 256);
    loadEverything (rig);
    // Recorders take the place of the three output ports, so the senders have somewhere to deliver
    // without a device being opened.
    SinkRecorder td3, tb03, port;
    ProcessorTestAccess::td3Sender (rig.p()).setSink ("td3", td3.sink());
    ProcessorTestAccess::tb03Sender (rig.p()).setSink ("tb03", tb03.sink());
    ProcessorTestAccess::portSender (rig.p()).setSink ("port", port.sink());
    rig.p().setSendToTd3 (true);
    rig.p().setSendToTb03 (true);
    rig.p().setTb03Controller (true);
    rig.p().setTd3Controller (true);
    rig.p().setTd3ReceivesTb03 (true);
    rig.p().setPatternPlayState (qarn::PatternPlayState::playing);

    EXPECT_EQ (allocationsWhilePlaying (rig, { 256, 4096, 17, 1 }), 0u);
    // Guards the zero above: it would mean little if no note had got as far as the sender.
    EXPECT_FALSE (td3.messages().empty()) << "the notes reached the hardware";
}

TEST (PlaybackRealTime, OnlyNumbersLeaveTheCallbackWhateverTheSettings)
{
    Playback rig (Wrapper::wrapperType_VST3, 96000.0, 512);
    loadEverything (rig);
    // These go to normalised 1.0, the top of each range whatever its plain units are; cutoff and
    // level below are given in plain values, which set() converts.
    for (const auto* id : { "resonance", "envAmount", "accent", "fxDrive", "fxDelayFeedback", "fxDelayMix", "kickLevel" })
    {
        auto* parameter = rig.p().getParameters()[rig.index (id)];
        parameter->setValueNotifyingHost (1.0f);
    }
    rig.set ("cutoff", 12000.0f);
    rig.set ("level", 6.0f);
    rig.head.play (0.0, 999.0);
    // One second at 96 kHz. The returned MIDI is dropped; the test lies in checkFinite, which
    // run() calls after each block.
    rig.run (96000, 512);   // the fixture fails on any sample that is not finite
    EXPECT_GT (rig.buffer.getMagnitude (0, 512), 0.0f);
}

TEST (PlaybackRealTime, AutomationOnTheAudioThreadReachesThePresetWatchWithoutAllocating)
{
    // A host may set parameters and tell their listeners from its audio thread, between blocks.
    Playback rig (Wrapper::wrapperType_VST3, 48000.0, 512);
    loadEverything (rig);
    rig.head.play (0.0, 120.0);
    for (const auto kind : { qarn::presets::Kind::synth, qarn::presets::Kind::effects, qarn::presets::Kind::everything })
    {
        SCOPED_TRACE (testing::Message() << "preset kind " << static_cast<int> (kind));
        qarn::presets::Preset current;
        current.name = "Current";
        current.kind = kind;
        // The preset becomes current and the pump ticks once before the moves, so that a touched
        // preset at the end comes from the moves below.
        rig.p().setCurrentPreset (current);
        rig.p().pumpTick();

        std::size_t allocations = 0;
        for (int round = 0; round < 4; ++round)
            for (const auto* id : { "cutoff", "fxDrive", "kickLevel", "decay" })
            {
                auto* parameter = parameterById (rig.p(), id);
                ASSERT_NE (parameter, nullptr) << id;
                // Switching between 0.25 and 0.75 makes each parameter's value differ from the one
                // it got a round earlier, so later rounds are real changes too.
                const auto value = round % 2 == 0 ? 0.25f : 0.75f;
                qarn::test::AllocationScope scope;
                parameter->setValue (value);
                parameter->sendValueChangedMessageToListeners (value);
                // Read before rig.run, which collects MIDI in vectors and may allocate while this
                // scope is still alive.
                allocations += scope.count();
                rig.run (64, 64);
            }
        EXPECT_EQ (allocations, 0u);
        EXPECT_TRUE (ProcessorTestAccess::soundPresetTouched (rig.p())) << "the watch heard the moves";
    }
}

TEST (PlaybackRealTime, TheStandaloneProgramWiredToBothUnitsAllocatesNothingWhileTheirKnobsTurn)
{
    auto rig = standalone();
    plugInTheUnits (*rig);
    loadEverything (*rig);
    auto& p = rig->p();
    p.setSendToTd3 (true);
    p.setSendToTb03 (true);
    p.setTb03Controller (true);
    p.setTd3Controller (true);
    p.setTd3ReceivesTb03 (true);
    p.setPatternPlayState (qarn::PatternPlayState::playing);
    // Two blocks of 512 as a warm-up, outside the count.
    rig->run (1024, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    std::size_t allocations = 0;
    for (int block = 0; block < 200; ++block)
    {
        // The message thread's side between blocks: a TB-03 knob turns and the pump hands it on.
        rig->ports.feed ("tb03-in", juce::MidiMessage::controllerEvent (1, 71, (block * 13) % 128));
        p.pumpTick();

        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, (block * 7) % 128), 3);   // mapped to cutoff
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 24, (juce::uint8) 100), 100);
        {
            qarn::test::AllocationScope scope;
            p.processBlock (buffer, midi);
            allocations += scope.count();
        }
        rig->clock.advance (512.0 * 1000.0 / rig->sampleRate);   // in real time
        ProcessorTestAccess::runSenderPasses (p);
    }
    EXPECT_EQ (allocations, 0u);
    // Shows that both units were really being fed during the blocks that counted no allocation.
    EXPECT_GE (rig->ports.sentTo ("unit-out").size(), 8u);
    EXPECT_GE (rig->ports.sentTo ("tb03-out").size(), 8u);
}
