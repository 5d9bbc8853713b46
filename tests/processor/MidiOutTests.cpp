// MIDI out: the two note styles and their slides, channels and Omni, controller 102, the
// hardware outputs, note-offs when a route closes, the knob controllers, and the outgoing buffer
// and port note-offs that must survive what the host does.
#include "PlaybackFixture.h"

#include "support/AllocationCounter.h"

using Wrapper = juce::AudioProcessor::WrapperType;
using Bytes = std::vector<std::uint8_t>;

namespace
{
    // Narrows the output to control changes and keeps their order and positions, so a test can
    // check controller 102 or the knobs without listing the notes.
    std::vector<HeardMidi> controllers (const std::vector<HeardMidi>& all)
    {
        std::vector<HeardMidi> out;
        for (const auto& m : all)
            if (m.status() == 0xb0)
                out.push_back (m);
        return out;
    }

    /** The standalone program playing a pattern on its own clock at 120 BPM. */
    std::unique_ptr<Playback> playing (const std::string& pattern, double rate = 48000.0)
    {
        // At 48 kHz and 120 BPM a step is 6000 samples, and a plain note lasts half of that, 3000.
        // The positions expected below rest on these numbers. A pattern note sounds 12 higher than
        // written: 24 goes out as 36.
        auto rig = std::make_unique<Playback> (Wrapper::wrapperType_Standalone, rate, 512);
        rig->pattern (pattern);
        rig->p().setPatternPlayState (qarn::PatternPlayState::playing);
        return rig;
    }

    /** A hardware route through its sender, collected by a sink. */
    void routeToSink (qarn::device::PatternPortSender& sender, SinkRecorder& recorder)
    {
        sender.setSink ("test", recorder.sink());
    }
}

TEST (MidiOut, TheStylesSlideWithOrWithoutOverlapAcrossBlockEnds)
{
    // 44.1 kHz: a step is 5512.5 samples, the TB-03 overlap round (0.02 x 44100) = 882.
    const struct
    {
        const char* name;
        int style;
        // The second step starts at 5512.5, rounded to 5513, and its note ends half a step later,
        // at 8268.75, rounded to 8269. In the TB-03 styles the old note ends at 5513 + 882 = 6395.
        std::vector<HeardMidi> expected;
    } cases[] = {
        { "TD-3: the new note, then at once the old one's end", 0, { heard (0, { 0x90, 36, 80 }), heard (5513, { 0x90, 38, 80 }), heard (5513, { 0x80, 36, 0 }), heard (8269, { 0x80, 38, 0 }) } },
        { "TB-03: the old note ends 20 ms later", 1, { heard (0, { 0x90, 36, 64 }), heard (5513, { 0x90, 38, 64 }), heard (6395, { 0x80, 36, 0 }), heard (8269, { 0x80, 38, 0 }) } },
        { "TB-03 with CC 102", 2, { heard (0, { 0x90, 36, 64 }), heard (0, { 0xb0, 102, 127 }), heard (5513, { 0x90, 38, 64 }), heard (5513, { 0xb0, 102, 0 }), heard (6395, { 0x80, 36, 0 }), heard (8269, { 0x80, 38, 0 }) } },
    };
    for (const auto& c : cases)
        for (const auto blockSize : { 64, 512, 6000 })
        {
            // The block size must not move any event. With blocks of 6000 the slide starts in the
            // first block and the old note's end falls in the second, so the pending note-off has
            // to be carried over.
            SCOPED_TRACE (testing::Message() << c.name << ", blocks of " << blockSize);
            auto rig = playing ("24s 26", 44100.0);
            rig->set ("midiOutStyle", static_cast<float> (c.style));
            EXPECT_EQ (rig->run (9000, blockSize), c.expected);
        }
}

// A second note-on would strike the note again, and a note-off for the first step would cut it.
// The note therefore runs on through the second step and ends at 6000 + 3000.
TEST (MidiOut, ASlideToTheNoteThatSoundsSendsNothing)
{
    auto rig = playing ("24s 24");
    EXPECT_EQ (rig->run (10000, 512), (std::vector<HeardMidi> { heard (0, { 0x90, 36, 80 }), heard (9000, { 0x80, 36, 0 }) }));
}

TEST (MidiOut, ControllerOneHundredTwoChangesOnlyWhereTheSlideDoes)
{
    auto rig = playing ("24s 26s 28s 29 30 30");
    rig->set ("midiOutStyle", 2.0f);
    // The value is sent only when it differs from the last one, so the sliding steps at 6000 and
    // 12000 and the plain ones after 18000 add nothing.
    EXPECT_EQ (controllers (rig->run (6 * 6000, 512)),
               (std::vector<HeardMidi> { heard (0, { 0xb0, 102, 127 }), heard (18000, { 0xb0, 102, 0 }) }))
        << "127 after the first of the sliding steps, 0 after the first plain one";
}

TEST (MidiOut, OmniSendsEveryNoteOnAllSixteenChannelsWhileTheHardwareUsesChannelOne)
{
    auto rig = playing ("24");
    // The values 0 to 15 stand for channels 1 to 16, and 16 stands for all of them.
    rig->set ("midiOutChannel", 16.0f);   // "Omni"
    SinkRecorder td3;
    routeToSink (ProcessorTestAccess::td3Sender (rig->p()), td3);
    rig->p().setSendToTd3 (true);

    const auto out = rig->run (4000, 512);
    // The loop indexes up to 31, so the test stops here if the count is wrong. All sixteen
    // note-ons come first in channel order, then the sixteen note-offs.
    ASSERT_EQ (out.size(), 32u);
    for (int ch = 0; ch < 16; ++ch)
    {
        SCOPED_TRACE (ch);
        EXPECT_EQ (out[(std::size_t) ch], heard (0, { static_cast<std::uint8_t> (0x90 | ch), 36, 80 }));
        EXPECT_EQ (out[(std::size_t) (16 + ch)], heard (3000, { static_cast<std::uint8_t> (0x80 | ch), 36, 0 }));
    }
    EXPECT_EQ (td3.messages(), (std::vector<Bytes> { { 0x90, 36, 80 }, { 0x80, 36, 0 } }));
}

TEST (MidiOut, TheHardwareOutputsKeepTheirOwnStyles)
{
    auto rig = playing ("24a 26s 28");
    // The main output's style is set to one of the TB-03's, yet the TD-3 below still gets its own
    // velocities and no controller 102.
    rig->set ("midiOutStyle", 2.0f);
    SinkRecorder td3, tb03;
    routeToSink (ProcessorTestAccess::td3Sender (rig->p()), td3);
    routeToSink (ProcessorTestAccess::tb03Sender (rig->p()), tb03);
    rig->p().setSendToTd3 (true);
    rig->p().setSendToTb03 (true);

    // The sinks compare bytes and order only, without positions. The TB-03's overlap shows in the
    // order: controller 102 falls to 0 before note 38 ends. Its first plain step sends no 0,
    // because the controller already counts as off.
    rig->run (3 * 6000 + 100, 512);
    EXPECT_EQ (td3.messages(), (std::vector<Bytes> { { 0x90, 36, 112 }, { 0x80, 36, 0 }, { 0x90, 38, 80 }, { 0x90, 40, 80 }, { 0x80, 38, 0 }, { 0x80, 40, 0 } }))
        << "TD-3: accent 112, the slide's note-off right after the new note";
    EXPECT_EQ (tb03.messages(), (std::vector<Bytes> { { 0x90, 36, 127 }, { 0x80, 36, 0 }, { 0x90, 38, 64 }, { 0xb0, 102, 127 }, { 0x90, 40, 64 }, { 0xb0, 102, 0 }, { 0x80, 38, 0 }, { 0x80, 40, 0 } }))
        << "TB-03: accent 127, controller 102, the old note ends 20 ms after the new one";
}

TEST (MidiOut, APlugInSendsOnChannelOneToTheHostOnly)
{
    Playback rig (Wrapper::wrapperType_VST3);
    rig.pattern ("24");
    // The channel setting is ignored in a plug-in: the notes below still go out with status 0x90,
    // on channel 1.
    rig.set ("midiOutChannel", 4.0f);   // channel 5
    SinkRecorder td3;
    routeToSink (ProcessorTestAccess::td3Sender (rig.p()), td3);
    rig.p().setSendToTd3 (true);
    // A plug-in follows the host's transport, so the play head has to run before any step sounds.
    rig.head.play (0.0, 120.0);

    EXPECT_EQ (rig.run (4000, 512), (std::vector<HeardMidi> { heard (0, { 0x90, 36, 80 }), heard (3000, { 0x80, 36, 0 }) }));
    EXPECT_TRUE (td3.messages().empty()) << "pattern notes never go to the hardware from a plug-in";
}

// The dashes keep the note sounding past the first 1024 samples, so the route closes while it is
// held. Its note-off then falls on the first sample of the next block, 1024.
TEST (MidiOut, TurningMidiOutOffMidNoteEndsItAtTheNextBlockOnEveryOutput)
{
    auto rig = playing ("24 - - -");
    SinkRecorder tb03;
    routeToSink (ProcessorTestAccess::tb03Sender (rig->p()), tb03);
    rig->p().setSendToTb03 (true);

    EXPECT_EQ (rig->run (1024, 512), (std::vector<HeardMidi> { heard (0, { 0x90, 36, 80 }) }));
    rig->set ("midiOut", 0.0f);
    EXPECT_EQ (rig->run (512, 512), (std::vector<HeardMidi> { heard (1024, { 0x80, 36, 0 }) }));
    // Five more steps pass in silence: the pattern's notes stay away, and the note-off is not sent
    // twice.
    EXPECT_TRUE (rig->run (30000, 512).empty());
    EXPECT_EQ (tb03.messages(), (std::vector<Bytes> { { 0x90, 36, 64 }, { 0x80, 36, 0 } }));
}

TEST (MidiOut, TheKnobsGoToTheUnitsWithoutEchoingTheTb03sOwnMoves)
{
    auto rig = std::make_unique<Playback> (Wrapper::wrapperType_Standalone);
    auto& p = rig->p();
    SinkRecorder tb03, td3;
    routeToSink (ProcessorTestAccess::tb03Sender (p), tb03);
    routeToSink (ProcessorTestAccess::td3Sender (p), td3);
    p.setTb03Controller (true);
    p.setTd3Controller (true);
    // This switch decides whether moves made on the TB-03's own knobs are passed on to the TD-3.
    p.setTd3ReceivesTb03 (false);

    rig->set ("cutoff", 30.0f);   // the knob's lowest value: controller value 0
    rig->run (512, 512);
    const auto first = tb03.messages();
    // No knob has been sent yet, so the first block sends the TB-03 all five. The TD-3 gets the
    // cutoff alone.
    ASSERT_EQ (first.size(), 5u);
    EXPECT_EQ (first[0], (Bytes { 0xb0, 74, 0 }));
    EXPECT_EQ ((std::vector<int> { first[1][1], first[2][1], first[3][1], first[4][1] }), (std::vector<int> { 71, 12, 75, 16 }));
    EXPECT_EQ (td3.messages(), (std::vector<Bytes> { { 0xb0, 74, 0 } }));

    rig->run (512, 512);
    EXPECT_EQ (tb03.messages().size(), 5u) << "unchanged knobs are not sent again";

    // The TB-03's own cutoff knob moved the parameter: no echo to the TB-03, and the TD-3-MO
    // gets it only when it takes the TB-03's knobs.
    p.applyTb03Knob (74, 127);   // the TB-03 sent it
    // The received value has to be noted before the block that looks for changed knobs. Otherwise
    // this new cutoff would count as news for the TB-03 and be sent back to it.
    rig->set ("cutoff", 12000.0f);
    rig->run (512, 512);
    EXPECT_EQ (tb03.messages().size(), 5u);
    EXPECT_EQ (td3.messages().size(), 1u);

    p.setTb03Controller (true);
    p.setTd3Controller (true);
    p.setTd3ReceivesTb03 (true);
    p.applyTb03Knob (74, 0);
    rig->set ("cutoff", 30.0f);
    rig->run (512, 512);
    // Only the last message is checked, as the one that carries the TB-03's move on to the TD-3.
    EXPECT_EQ (td3.messages().back(), (Bytes { 0xb0, 74, 0 }));
}

TEST (MidiOut, KnobsWaitWhileTheHostRendersOfflineAndThenGoThroughTheHostForASecond)
{
    Playback rig (Wrapper::wrapperType_VST3);
    SinkRecorder tb03;
    routeToSink (ProcessorTestAccess::tb03Sender (rig.p()), tb03);
    rig.p().setTb03Controller (true);
    rig.p().setTd3Controller (false);
    rig.p().setTd3ReceivesTb03 (false);

    EXPECT_TRUE (controllers (rig.run (512, 512)).empty()) << "the TB-03's own output takes them";
    EXPECT_EQ (tb03.messages().size(), 5u);

    rig.p().setNonRealtime (true);
    // The knob changes while the processor is rendering offline, so neither the host nor the TB-03
    // may receive it in this block.
    rig.set ("resonance", 0.0f);
    EXPECT_TRUE (controllers (rig.run (512, 512)).empty()) << "nothing while the host renders offline";
    rig.p().setNonRealtime (false);

    // The change is kept, not lost. It leaves at sample 1024, the start of the first block after
    // offline rendering, and alone, because the other four knobs have not moved. The TB-03's own
    // output stays at five messages.
    EXPECT_EQ (controllers (rig.run (512, 512)), (std::vector<HeardMidi> { heard (1024, { 0xb0, 71, 0 }) }))
        << "just after offline rendering, through the host's track on channel 1";
    EXPECT_EQ (tb03.messages().size(), 5u);
}

TEST (MidiOut, TheOutgoingBufferKeepsItsReservedMemoryWhateverBufferTheHostHandsIn)
{
    // Swapping it with the host's would hand the reserved memory away, and a later block would
    // allocate on the audio thread.
    auto rig = playing ("24 26 28 29 30 31 32 33 34 35 36 37 38 39 40 41");
    rig->set ("midiOutChannel", 16.0f);   // "Omni": sixteen messages an event
    auto& p = rig->p();
    // The test compares the address of the storage, so even a buffer with the same contents in
    // other memory would fail it.
    const auto* reserved = ProcessorTestAccess::outgoingMidiStorage (p);
    ASSERT_NE (reserved, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    int heardEvents = 0;
    for (int block = 0; block < 200; ++block)
    {
        juce::MidiBuffer fresh;   // a host that hands a new, empty buffer every time
        // The buffer goes in empty and comes back with the output, so its events after the call
        // are the messages sent. The block is called directly here so that the test chooses the
        // buffer.
        p.processBlock (buffer, fresh);
        heardEvents += fresh.getNumEvents();
        EXPECT_EQ (ProcessorTestAccess::outgoingMidiStorage (p), reserved);
    }
    // 200 blocks of 512 samples cover a little over 17 steps. Sixteen note-ons on sixteen channels
    // make 256, so the output has to go beyond one pass of note-ons to get past this.
    EXPECT_GT (heardEvents, 16 * 16) << "the host still gets every message";
}

TEST (MidiOut, ANoteSentToThePatternPortEndsThereEvenWhenTheHostTurnsToOfflineRendering)
{
    auto rig = playing ("24 - - -");
    SinkRecorder port;
    routeToSink (ProcessorTestAccess::portSender (rig->p()), port);

    // With a sink on the pattern port the notes go there and not into the host's buffer.
    EXPECT_TRUE (rig->run (512, 512).empty()) << "the standalone pattern port takes the notes";
    ASSERT_EQ (port.messages(), (std::vector<Bytes> { { 0x90, 36, 80 } }));

    // The mode changes while the note is held. The note-off must go to the port that got the
    // note-on, even though the output is now routed for offline rendering, or the instrument there
    // would sound on.
    rig->p().setNonRealtime (true);
    // 24000 samples are four steps, long enough for the held note to reach its end.
    rig->run (24000, 512);
    EXPECT_EQ (port.messages(), (std::vector<Bytes> { { 0x90, 36, 80 }, { 0x80, 36, 0 } }))
        << "every note that went out gets its note-off";
    rig->p().setNonRealtime (false);
}
