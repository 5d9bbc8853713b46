// The note outputs on their own: one slide rule for the host's output and both units, the knob
// output's one-time sends, and the note-offs that a prepare leaves for the next block.
#include "processor/NoteOutputs.h"

#include "platform/VirtualMidiPorts.h"
#include "processor/ParametersFixture.h"
#include "support/SinkRecorder.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Passes = qarn::device::PatternPortSender::Passes;

namespace
{
    constexpr double rate = 48000.0;

    /** The outputs of the standalone program (or the plug-in) over a real parameter tree, with
        each sender feeding a recorder; the senders' passes run on the test's clock. */
    struct OutputsRig : qarn::test::ParameterTree
    {
        explicit OutputsRig (bool plugin = false)
            : outputs (plugin,
                       { &parameter ("midiOut"),
                         { &parameter ("cutoff"), &parameter ("resonance"), &parameter ("envAmount"), &parameter ("decay"),
                           &parameter ("accent") } },
                       snapshot, clock, lastOfflineSeenMs, outgoing, { td3, tb03, port })
        {
            td3.setSink ("td3", td3Heard.sink());
            tb03.setSink ("tb03", tb03Heard.sink());
            outgoing.ensureSize (4096);
            outputs.prepare (rate);
        }

        /** One block of 512 samples: the calls between its start and its end, then the senders'
            passes. Returns what went to the host. */
        template <typename Events>
        std::vector<Bytes> block (Events&& events)
        {
            outgoing.clear();
            outputs.beginBlock (clock.nowMs(), false);
            events();
            outputs.endBlock (512);
            clock.advance (512 * 1000.0 / rate);
            for (auto* sender : { &td3, &tb03, &port })
                while (sender->isActive() && sender->runPass() == qarn::device::SenderWait::none())
                {
                }

            std::vector<Bytes> toHost;
            for (const auto m : outgoing)
                toHost.emplace_back (m.data, m.data + m.numBytes);
            return toHost;
        }

        std::vector<Bytes> block()
        {
            return block ([] {});
        }

        qarn::platform::ManualClock clock;
        qarn::platform::VirtualMidiPorts ports { clock };
        qarn::device::PatternPortSender td3 { clock, ports, Passes::calledByOwner };
        qarn::device::PatternPortSender tb03 { clock, ports, Passes::calledByOwner };
        qarn::device::PatternPortSender port { clock, ports, Passes::calledByOwner };
        qarn::test::SinkRecorder td3Heard, tb03Heard;
        qarn::SoundSettingsSnapshot snapshot { tree, calibration, soundModel };
        std::atomic<double> lastOfflineSeenMs { -1.0e9 };
        juce::MidiBuffer outgoing;
        qarn::NoteOutputs outputs;
    };

    /** A plain note, a slide into another note with the slide on, a slide into the note that
        sounds, a plain note, and the end. */
    std::vector<Bytes> playTheSlides (OutputsRig& rig)
    {
        std::vector<Bytes> host;
        for (const auto& part : { rig.block ([&]
                                             {
                                                 rig.outputs.noteOn (36, { true, false, true }, 0);
                                                 rig.outputs.noteOn (40, { false, true, true }, 100);
                                                 rig.outputs.noteOn (40, { false, true, false }, 200);
                                                 rig.outputs.noteOn (43, { false, false, false }, 300);
                                                 rig.outputs.noteOff (400); }),
                                  rig.block(), rig.block() })
            host.insert (host.end(), part.begin(), part.end());
        return host;
    }
}

TEST (NoteOutputs, TheHostAndBothUnitsFollowTheSameSlideRuleInTheirStyle)
{
    // The TD-3-MO always plays the TD-3 style, the TB-03 always the TB-03 style, with controller
    // 102 only in "TB-03 with CC 102"; the host's output plays the chosen style.
    const Bytes on36 { 0x90, 36, 112 }, on40 { 0x90, 40, 80 }, on43 { 0x90, 43, 80 };
    const Bytes off36 { 0x80, 36, 0 }, off40 { 0x80, 40, 0 }, off43 { 0x80, 43, 0 };
    const std::vector<Bytes> td3Style { on36, on40, off36, off40, on43, off43 };
    const std::vector<Bytes> tb03Style { { 0x90, 36, 127 }, { 0x90, 40, 64 }, off40, { 0x90, 43, 64 }, off43, off36 };
    const std::vector<Bytes> cc102Style { { 0x90, 36, 127 }, { 0xb0, 102, 127 }, { 0x90, 40, 64 }, off40, { 0x90, 43, 64 }, { 0xb0, 102, 0 }, off43, off36 };

    const struct
    {
        const char* name;
        int style;
        const std::vector<Bytes>& host;
        const std::vector<Bytes>& tb03;
    } cases[] = {
        { "TD-3", 0, td3Style, tb03Style },
        { "TB-03", 1, tb03Style, tb03Style },
        { "TB-03 with CC 102", 2, cc102Style, cc102Style },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OutputsRig rig;
        rig.set ("midiOutStyle", static_cast<float> (c.style));
        rig.outputs.setRouting ({ true, true, false, false, false });

        EXPECT_EQ (playTheSlides (rig), c.host);
        EXPECT_EQ (rig.td3Heard.messages(), td3Style);
        EXPECT_EQ (rig.tb03Heard.messages(), c.tb03);
    }
}

TEST (NoteOutputs, TheTb03StyleEndsTheOldNoteTwentyMillisecondsAfterTheSlideEvenBlocksLater)
{
    OutputsRig rig;
    rig.set ("midiOutStyle", 1.0f);
    std::vector<std::pair<int, int>> offs;   // block, sample of each note-off of note 36
    for (int b = 0; b < 4; ++b)
    {
        rig.outgoing.clear();
        rig.outputs.beginBlock (rig.clock.nowMs(), false);
        if (b == 0)
        {
            rig.outputs.noteOn (36, { false, false, true }, 0);
            rig.outputs.noteOn (38, { false, true, false }, 200);
        }
        rig.outputs.endBlock (512);
        for (const auto m : rig.outgoing)
            if (m.data[0] == 0x80 && m.data[1] == 36)
                offs.emplace_back (b, m.samplePosition);
    }
    // 200 + 0.02 x 48000 = 1160 samples from the first block's start.
    EXPECT_EQ (offs, (std::vector<std::pair<int, int>> { { 2, 1160 - 1024 } }));
}

TEST (NoteOutputs, AKnobModeThatComesOnSendsEveryKnobOnceAndTheTb03NeverHearsItsOwnValue)
{
    OutputsRig rig;
    rig.set ("cutoff", 500.0f);
    const auto cutoff = static_cast<std::uint8_t> (std::lround (rig.parameter ("cutoff").getValue() * 127.0f));
    const auto knobsOf = [] (const std::vector<Bytes>& messages)
    {
        std::vector<int> controllers;
        for (const auto& m : messages)
            if ((m[0] & 0xf0) == 0xb0)
                controllers.push_back (m[1]);
        return controllers;
    };

    rig.outputs.setRouting ({ false, false, false, true, false });
    rig.block();
    EXPECT_EQ (knobsOf (rig.tb03Heard.messages()), (std::vector<int> { 74, 71, 12, 75, 16 }));

    rig.block();
    rig.outputs.setRouting ({ false, false, false, true, false });
    rig.block();
    EXPECT_EQ (rig.tb03Heard.messages().size(), 5u) << "no knob moved and the mode was on already";

    rig.outputs.resendTb03Knobs();
    rig.block();
    EXPECT_EQ (rig.tb03Heard.messages().size(), 10u) << "the TB-03's output opened again";

    // The TB-03 sends a cutoff of its own, then the cutoff moves to that value: no echo.
    rig.outputs.receivedTb03Knob (0, cutoff + 1);
    rig.parameter ("cutoff").setValueNotifyingHost ((cutoff + 1) / 127.0f);
    rig.block();
    EXPECT_EQ (rig.tb03Heard.messages().size(), 10u);
    EXPECT_EQ (rig.outputs.tb03KnobReceivedValue (0), cutoff + 1);
}

TEST (NoteOutputs, APrepareEndsWhatSoundsOnEveryOutputAtTheNextBlocksStart)
{
    OutputsRig rig;
    rig.outputs.setRouting ({ true, true, false, false, false });
    rig.block ([&]
               { rig.outputs.noteOn (36, { false, false, false }, 10); });

    rig.outputs.prepare (rate);
    EXPECT_EQ (rig.block(), (std::vector<Bytes> { { 0x80, 36, 0 } }));
    EXPECT_EQ (rig.td3Heard.messages(), (std::vector<Bytes> { { 0x90, 36, 80 }, { 0x80, 36, 0 } }));
    EXPECT_EQ (rig.tb03Heard.messages(), (std::vector<Bytes> { { 0x90, 36, 64 }, { 0x80, 36, 0 } }));
}

TEST (NoteOutputs, APlugInSendsPatternNotesToTheHostAloneWhateverTheRouting)
{
    OutputsRig rig (true);
    rig.outputs.setRouting ({ true, true, false, false, false });
    EXPECT_EQ (rig.block ([&]
                          {
                              rig.outputs.noteOn (36, {}, 0);
                              rig.outputs.noteOff (100); }),
               (std::vector<Bytes> { { 0x90, 36, 80 }, { 0x80, 36, 0 } }));
    EXPECT_TRUE (rig.td3Heard.messages().empty());
    EXPECT_TRUE (rig.tb03Heard.messages().empty());
}
