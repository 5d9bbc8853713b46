// Incoming MIDI: notes that play the synth (snapped to the scale), transpose the pattern, pass
// through or choose a slot; the host's controllers through the mapping table; the MIDI input
// callbacks and their queues. Most of it on the incoming MIDI alone, the rest through the
// processor's audio callback.
#include "IncomingRig.h"
#include "PlaybackFixture.h"

#include <cmath>

using Wrapper = juce::AudioProcessor::WrapperType;
using Message = juce::MidiMessage;
using Messages = std::vector<std::pair<int, juce::MidiMessage>>;
using Bytes = qarn::test::IncomingRig::Bytes;
using qarn::test::IncomingRig;

namespace
{
    // Pitch as the base-2 logarithm of the frequency, the unit of the voice's targetPitch: note 69
    // is log2 (440), and each octave adds 1.
    double pitchOf (int note)
    {
        return std::log2 (440.0) + (note - 69) / 12.0;
    }

    // Channels count from 1, as JUCE has them. The cast picks the overload that takes a velocity
    // of 0..127; the other one takes a float from 0 to 1.
    Message on (int channel, int note, int velocity = 100)
    {
        return Message::noteOn (channel, note, (juce::uint8) velocity);
    }
    Message off (int channel, int note)
    {
        return Message::noteOff (channel, note);
    }
    Message cc (int channel, int controller, int value)
    {
        return Message::controllerEvent (channel, controller, value);
    }

    qarn::MidiMapping mapping (int channel, int controller, const char* target)
    {
        qarn::MidiMapping m;
        m.channel = channel;
        m.cc = controller;
        m.target = target;
        return m;
    }
}

// The slot is the note number less 36, so 36 to 99 cover slots 0 to 63. When a block brings
// several notes the last one wins: 40 then 41 ends on slot 5.
TEST (MidiIn, NotesChooseTheSlotsOfTheirNumberInTheChoosePatternMode)
{
    const struct
    {
        const char* name;
        std::vector<Message> notes;
        int slot;
    } cases[] = {
        { "36: the first slot", { on (1, 36) }, 0 },
        { "99: the last slot", { on (3, 99) }, 63 },
        { "35: below the range", { on (1, 35) }, 10 },
        { "100: above it", { on (1, 100) }, 10 },
        { "a note-off", { off (1, 40) }, 10 },
        { "the last of a block", { on (1, 40), on (1, 41) }, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Playback rig (Wrapper::wrapperType_VST3);
        rig.set ("incomingMidi", 3.0f);
        // Slot 10 is none of the slots the valid notes choose, so a note that should be ignored
        // shows up as an unchanged 10.
        rig.p().selectSlot (10);
        Messages host;
        for (const auto& m : c.notes)
            host.push_back ({ 0, m });
        const auto out = rig.block (256, host);
        // The slot is read only after a pump tick, which follows the audio block that received the
        // notes.
        rig.p().pumpTick();
        EXPECT_EQ (rig.p().getCurrentSlot(), c.slot);
        EXPECT_TRUE (out.empty());
        EXPECT_EQ (ProcessorTestAccess::voice (rig.p()).heldCount, 0) << "the synth stays silent";
    }
}

TEST (MidiIn, TheTranspositionMovesThePatternsNotesOut)
{
    Playback rig (Wrapper::wrapperType_Standalone);
    // Mode 1 transposes the pattern by the held key, counted from note 60.
    rig.set ("incomingMidi", 1.0f);
    rig.pattern ("24");
    rig.p().setPatternPlayState (qarn::PatternPlayState::playing);
    // The key and the pattern's first step share sample 0. The step already comes out transposed,
    // so incoming MIDI has to be handled before the pattern's notes of the same block are made.
    // Pattern note 24 sounds as 36, and key 63 adds 3.
    const auto out = notesOnly (rig.block (512, { { 0, on (1, 63) } }));
    ASSERT_FALSE (out.empty());
    EXPECT_EQ (out[0], heard (0, { 0x90, 39, 80 })) << "36 + 3";
}

TEST (MidiIn, AllSixteenChannelsOfNotesAndGarbageLeaveNothingHanging)
{
    Playback rig (Wrapper::wrapperType_VST3);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random random (7);
    for (int block = 0; block < 200; ++block)
    {
        rig.run (128, 128, [&] (std::int64_t, int n, juce::MidiBuffer& m)
                 {
            for (int e = 0; e < 40; ++e)
            {
                // Any byte may come first, so the stream mixes note messages on all channels with
                // data bytes that have no status and with system messages.
                std::uint8_t bytes[3] = { static_cast<std::uint8_t> (random.nextInt (256)), static_cast<std::uint8_t> (random.nextInt (256)),
                                          static_cast<std::uint8_t> (random.nextInt (256)) };
                // The length of 1 to 3 cuts some messages short. The position runs from -10 to n +
                // 9, so some events lie before the block's start or past its end.
                m.addEvent (bytes, 1 + random.nextInt (3), random.nextInt (n + 20) - 10);
            } });
    }
    // Random notes may well be held at this point. One all-notes-off on channel 1 has to release
    // them, whichever channel started them.
    rig.block (128, { { 0, cc (1, 123, 0) } });
    EXPECT_EQ (ProcessorTestAccess::voice (rig.p()).heldCount, 0);
}

TEST (IncomingMidi, PlayedNotesSnapToTheScaleAndTheirNoteOffReleasesTheSnappedNote)
{
    IncomingRig rig (false);
    // Bit n of the mask stands for the n-th semitone above C. 0xab5 sets bits 0, 2, 4, 5, 7, 9 and
    // 11; 61 falls on bit 1, which is clear, so it moves up to 62.
    rig.incoming.setIncomingScale (0xab5);   // C major, as the pump hands it over

    rig.block ({ { 0, on (1, 61) } });
    auto voice = rig.voice.probe();
    EXPECT_EQ (voice.heldCount, 1);
    EXPECT_NEAR (voice.targetPitch, pitchOf (62), 1e-9) << "C# plays D: the upper neighbour first";

    // The scale goes; the note-off of 61 still releases the 62 it started.
    rig.incoming.setIncomingScale (-1);
    // Snapping the note-off afresh would leave 61 as it is, now that no scale is set, and 62 would
    // hang. The release has to use the note remembered from the note-on.
    rig.block ({ { 0, off (1, 61) } });
    EXPECT_EQ (rig.voice.probe().heldCount, 0);
}

TEST (IncomingMidi, TheSynthHoldsSixteenKeysAndGlidesBackWhenTheTopOneIsReleased)
{
    IncomingRig rig (true);
    Messages keys;
    // The keys 40 to 56 arrive one sample apart, so their order is certain. The seventeenth pushes
    // out the oldest, 40, and leaves 41 to 56.
    for (int k = 0; k < 17; ++k)
        keys.push_back ({ k, on (1, 40 + k) });
    rig.block (keys);
    EXPECT_EQ (rig.voice.probe().heldCount, 16) << "the first key was dropped";

    // 56 is both the newest and the highest key, and the voice returns to the one before it, 55.
    rig.block ({ { 0, off (1, 56) } });
    EXPECT_NEAR (rig.voice.probe().targetPitch, pitchOf (55), 1e-9);
    // The note-off of a key that was already pushed out must not take another key with it: only
    // the release of 56 brings sixteen down to fifteen.
    rig.block ({ { 0, off (1, 40) } });
    EXPECT_EQ (rig.voice.probe().heldCount, 15) << "the dropped key is not held";
}

// The transposition is the most recently pressed key still held, less 60, and 0 when none is held.
// With 60 and 67 down it is 7, and letting go of 60 does not change that; 48 alone gives -12.
TEST (IncomingMidi, HeldKeysSetTheTranspositionFromMiddleC)
{
    IncomingRig rig (true);
    rig.set ("incomingMidi", 1.0f);
    const struct
    {
        const char* name;
        Message message;
        int transposition;
    } steps[] = {
        { "60 held", on (1, 60), 0 },
        { "65 added", on (1, 65), 5 },
        { "65 released: 60 is the last held", off (1, 65), 0 },
        { "67 pressed", on (1, 67), 7 },
        { "60 released", off (1, 60), 7 },
        { "every key released", off (1, 67), 0 },
        { "a note-on of velocity 0 is a release", Message::noteOn (1, 62, (juce::uint8) 0), 0 },
        { "48 pressed", on (1, 48), -12 },
        { "all notes off clears it", cc (1, 123, 0), 0 },
    };
    // One rig runs through all the rows, so each expected value depends on the keys the earlier
    // rows left held. Reordering the rows breaks them.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        rig.block ({ { 0, s.message } });
        EXPECT_EQ (rig.incoming.patternTransposition(), s.transposition);
    }
    EXPECT_EQ (rig.voice.probe().heldCount, 0) << "transposing keys do not play the synth";
}

TEST (IncomingMidi, PassThroughCopiesEveryMessageWithAStatusByte)
{
    IncomingRig rig (true);
    // Mode 2 passes incoming messages on to the output and keeps them from the synth.
    rig.set ("incomingMidi", 2.0f);
    const std::uint8_t programChange[] = { 0xc0, 5 };
    const std::uint8_t runningStatus[] = { 0x40, 0x7f };
    const std::uint8_t sysex[] = { 0xf0, 0x00, 0x20, 0x32, 0x00, 0xf7 };
    const std::uint8_t note[] = { 0x9f, 70, 100 };
    // Bytes, length and sample position are handed in directly, so the test can send data without
    // a status byte.
    rig.incoming.handleIncomingMidi (programChange, 2, 3);
    rig.incoming.handleIncomingMidi (runningStatus, 2, 4);
    rig.incoming.handleIncomingMidi (sysex, 6, 5);
    rig.incoming.handleIncomingMidi (note, 3, 6);
    // Each pair is a position and the message's bytes. The position is kept, and so is the
    // channel: 0x9f is a note-on for channel 16 and leaves as one.
    EXPECT_EQ (rig.outgoingMessages(), (std::vector<std::pair<int, Bytes>> { { 3, { 0xc0, 5 } }, { 6, { 0x9f, 70, 100 } } }))
        << "a program change and the note; running status and SysEx stay behind";
    EXPECT_EQ (rig.voice.probe().heldCount, 0);
}

TEST (IncomingMidi, AllNotesOffSilencesTheSynth)
{
    // In the MIDI standard 120 is All Sound Off and 123 is All Notes Off. Both have to release the
    // held keys here.
    for (const auto controller : { 120, 123 })
    {
        SCOPED_TRACE (controller);
        IncomingRig rig (true);
        rig.block ({ { 0, on (1, 50) }, { 1, on (1, 52) } });
        // Without two keys really held, the zero below would prove nothing.
        ASSERT_EQ (rig.voice.probe().heldCount, 2);
        rig.block ({ { 0, cc (1, controller, 0) } });
        const auto voice = rig.voice.probe();
        EXPECT_EQ (voice.heldCount, 0);
        EXPECT_TRUE (voice.envelopeStage == 0 || voice.envelopeStage == 3) << "released";
        // The two controllers are used up as commands. They do not reach the queue that feeds
        // learning and mappings.
        EXPECT_TRUE (rig.incoming.takeWaitingHostControllers().empty()) << "nothing queued";
    }
}

TEST (IncomingMidi, TheStandaloneProgramHearsOnlyTheNotesChannel)
{
    IncomingRig rig (false);
    // The first channel is for notes, the second for the controller input.
    rig.incoming.setChannels (2, 0);
    // The recorder has to be recording, or an empty list of events would say nothing about the
    // channel filter.
    rig.recorder.setRecordMode (qarn::RecordMode::step);
    rig.recorder.startRecording();

    rig.block ({ { 0, on (1, 50) }, { 1, cc (1, 7, 99) } });
    EXPECT_EQ (rig.voice.probe().heldCount, 0) << "channel 1 plays nothing";
    EXPECT_TRUE (rig.recorder.takeWaitingEvents().empty()) << "and records nothing";
    // The fields are channel, controller, value and whether a mapping took it. No mapping is set,
    // so the last one is false.
    EXPECT_EQ (rig.incoming.takeWaitingHostControllers(), (std::vector<qarn::HostControllerEvent> { { 1, 7, 99, false } }))
        << "controllers are not filtered";

    // The same note on the chosen channel reaches both the synth and the recorder.
    rig.block ({ { 0, on (2, 50) } });
    EXPECT_EQ (rig.voice.probe().heldCount, 1);
    EXPECT_EQ (rig.recorder.takeWaitingEvents().size(), 1u);

    // A plug-in takes every channel.
    IncomingRig plugin (true);
    // The same channel setting as above has no effect here, because the rig is built as a plug-in.
    plugin.incoming.setChannels (2, 0);
    plugin.block ({ { 0, on (1, 50) } });
    EXPECT_EQ (plugin.voice.probe().heldCount, 1);
}

TEST (IncomingMidi, TheNotesInputQueuesNoteMessagesUntilTheNextBlockAndDropsTheRest)
{
    IncomingRig rig (false);
    // What the queue held is counted by what reaches the recorder, so step recording has to run
    // before the notes arrive.
    rig.recorder.setRecordMode (qarn::RecordMode::step);
    rig.recorder.startRecording();

    // 300 notes arrive with no block between them, so 45 find the queue full and are lost.
    for (int i = 0; i < 300; ++i)
        rig.incoming.notesCallback().handleIncomingMidiMessage (nullptr, on (1, 30 + i % 60));
    rig.incoming.notesCallback().handleIncomingMidiMessage (nullptr, Message::programChange (1, 3));
    // An empty block is enough to move the waiting notes on, since the queue is drained by the
    // block itself and not by the host's MIDI.
    rig.block ({});
    EXPECT_EQ (rig.recorder.takeWaitingEvents().size(), 255u) << "255 wait at most";

    // The controller goes first, with room in the queue. The single event that comes out is the
    // note, so the controller was refused and not crowded out.
    rig.incoming.notesCallback().handleIncomingMidiMessage (nullptr, Message::controllerEvent (1, 1, 5));
    rig.incoming.notesCallback().handleIncomingMidiMessage (nullptr, on (1, 60));
    rig.block ({});
    const auto events = rig.recorder.takeWaitingEvents();
    ASSERT_EQ (events.size(), 1u) << "room again once the block took them; a controller never goes in";
    EXPECT_EQ (events[0].note, 60);
    EXPECT_EQ (events[0].type, qarn::UiEvent::noteOn);
}

TEST (IncomingMidi, AMappedHostControllerMovesItsParameterAtOnceUnlessALearnWaits)
{
    IncomingRig rig (true);
    rig.useMappings ({ mapping (0, 74, "param:cutoff") });

    // While a learn waits, a mapped controller leaves its parameter alone and is queued with its
    // mapped flag false, so the learn can take it up.
    rig.incoming.setLearning (true);
    const auto before = rig.normalised ("cutoff");
    rig.block ({ { 0, cc (5, 74, 0) } });
    EXPECT_EQ (rig.normalised ("cutoff"), before) << "the learn gets the controller instead";
    EXPECT_EQ (rig.incoming.takeWaitingHostControllers(), (std::vector<qarn::HostControllerEvent> { { 5, 74, 0, false } }));

    rig.incoming.setLearning (false);
    rig.block ({ { 10, cc (5, 74, 0) } });
    EXPECT_EQ (rig.normalised ("cutoff"), 0.0f);
    // The mark says that the host has not yet heard of the move. The pump clears it once it has
    // passed the value on.
    EXPECT_TRUE (rig.incoming.isMovedByMidi (rig.parameter ("cutoff")));
    EXPECT_EQ (rig.incoming.takeWaitingHostControllers(), (std::vector<qarn::HostControllerEvent> { { 5, 74, 0, true } }));

    // The pump tells the host: one gesture for a burst of moves, ended after a pause.
    HostEar ear;
    // The listener joins before the first pump turn, so it hears the earlier move to 0 as well as
    // the next one to 30. That makes two changes inside one gesture.
    rig.host.addListener (&ear);
    rig.pumpTurn();
    rig.block ({ { 0, cc (5, 74, 30) } });
    rig.pumpTurn();
    EXPECT_EQ (ear.begun, 1);
    EXPECT_EQ (ear.changes, 2);
    EXPECT_EQ (ear.ended, 0);
    EXPECT_FALSE (rig.incoming.isMovedByMidi (rig.parameter ("cutoff")));
    // The gesture is ended by a pump turn that comes after the pause, not by a block, so the clock
    // moves on first.
    rig.clock.advance (300.0);
    rig.pumpTurn();
    EXPECT_EQ (ear.ended, 1);
    // The listener is a local that is destroyed before the rig, so the host must let go of it
    // here.
    rig.host.removeListener (&ear);
}

// A press is a step from a low value to one of 64 or more. 60 to 70 is a press, 70 to 80 is not,
// and the value has to fall back before the next one counts. With no earlier value, 64 counts at
// once.
TEST (IncomingMidi, SwitchesTogglePerPressAndFixedValuesSetOncePerPress)
{
    const struct
    {
        const char* name;
        const char* target;
        const char* id;
        std::vector<int> values;
        // Normalised values, one after each controller value. -1 marks the tempo, which is checked
        // in BPM instead.
        std::vector<float> after;
    } cases[] = {
        { "a toggle moved from 60 to 70 is one press, on to 80 none", "param:kickOn", "kickOn", { 60, 70, 80 }, { 0, 1, 1 } },
        { "0, 100, 100, 0, 127 toggle twice", "param:kickOn", "kickOn", { 0, 100, 100, 0, 127 }, { 0, 1, 1, 1, 0 } },
        { "a first value of 64 is a press", "param:kickOn", "kickOn", { 64 }, { 1 } },
        { "a fixed value on 100, not again on 120", "param:waveform=1", "waveform", { 100, 120, 0 }, { 1, 1, 1 } },
        { "tempo in whole steps", "param:tempo", "tempo", { 64 }, { -1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs a new rig, because the last value of a controller decides whether the
        // next one is a press.
        IncomingRig rig (true);
        rig.useMappings ({ mapping (3, 20, c.target) });
        for (std::size_t i = 0; i < c.values.size(); ++i)
        {
            SCOPED_TRACE (c.values[i]);
            rig.block ({ { 0, cc (3, 20, c.values[i]) } });
            if (c.after[i] >= 0.0f)
            {
                EXPECT_EQ (rig.normalised (c.id), c.after[i]);
            }
            else
            {
                const auto bpm = rig.plain ("tempo");
                EXPECT_NEAR (bpm, std::round (bpm), 1.0e-3f);
                // 40 + 200 x 64 / 127 is 140.79, and the nearest whole tempo, 141, lies within
                // half a BPM.
                EXPECT_NEAR (bpm, 40.0f + 200.0f * 64.0f / 127.0f, 0.5f);
            }
        }
        // The queue still holds the mapped events from the loop, so only the last one is looked
        // at.
        rig.block ({ { 0, cc (4, 20, 127) } });
        EXPECT_EQ (rig.incoming.takeWaitingHostControllers().back().mapped, false) << "another channel is not mapped";
    }
}

TEST (IncomingMidi, TheControllerInputQueuesWhatPassesItsChannelAndEveryNoteOn)
{
    IncomingRig rig (false);
    // Only the controller input is held to channel 5. Note-ons pass on any channel, while
    // note-offs, pitch wheel and controller 120 are dropped.
    rig.incoming.setChannels (0, 5);
    for (const auto& m : { cc (5, 74, 10), cc (6, 74, 11), on (6, 60, 90), off (5, 60), cc (5, 120, 0), Message::pitchWheel (5, 100) })
        rig.incoming.controllerCallback().handleIncomingMidiMessage (nullptr, m);
    // The first argument is the source number the event carries. Such an input is not held to
    // channel 5: channels 9 and 2 both get through.
    rig.mappedInput (7, cc (9, 1, 64));
    rig.mappedInput (7, on (2, 40, 33));
    // This input takes the five knob controllers 74, 71, 12, 75 and 16 on any channel. Controller
    // 73 and the note are left out.
    for (const auto& m : { cc (1, 74, 1), cc (2, 71, 2), cc (3, 12, 3), cc (4, 75, 4), cc (5, 16, 5), cc (1, 73, 6), on (1, 60) })
        rig.incoming.tb03Callback().handleIncomingMidiMessage (nullptr, m);

    using E = qarn::ControllerEvent;
    // The fields are source, channel, controller and value. A note-on is written as controller 255
    // with its velocity as the value; real controllers end at 127, so the two cannot be confused.
    const std::vector<E> expected {
        { 1, 5, 74, 10 },
        { 1, 6, 255, 90 },
        { 7, 9, 1, 64 },
        { 7, 2, 255, 33 },
        { E::sourceTb03Knobs, 1, 74, 1 },
        { E::sourceTb03Knobs, 2, 71, 2 },
        { E::sourceTb03Knobs, 3, 12, 3 },
        { E::sourceTb03Knobs, 4, 75, 4 },
        { E::sourceTb03Knobs, 5, 16, 5 },
    };
    EXPECT_EQ (rig.incoming.takeWaitingControllerEvents(), expected);

    // The take above emptied the queue, so the full 511 places are free and 89 of the 600 events
    // are lost.
    for (int i = 0; i < 600; ++i)
        rig.incoming.pushControllerEvent (1, 1, 1, i % 128);
    EXPECT_EQ (rig.incoming.takeWaitingControllerEvents().size(), 511u) << "a full queue drops the rest";
}

TEST (IncomingMidi, TheTb03KnobsMoveTheirParametersAndTheHostHearsOfItFromThePump)
{
    IncomingRig rig (false);
    auto* decay = &rig.parameter ("decay");

    // Going in by the handler skips the queue, so the parameter has to move within this call,
    // before any pump turn.
    rig.incoming.handleControllerEvent (qarn::IncomingMidi::sourceTb03Knobs, 1, 75, 100, false);
    EXPECT_FLOAT_EQ (decay->getValue(), 100.0f / 127.0f);
    // The knobs are indexed in the order 74, 71, 12, 75, 16, so controller 75 is number 3. The
    // received value is kept with the outputs, which use it to avoid sending the move back.
    EXPECT_EQ (rig.outputs.tb03KnobReceivedValue (3), 100);
    EXPECT_TRUE (rig.incoming.anyMovedByMidi());

    rig.pumpTurn();
    EXPECT_FALSE (rig.incoming.anyMovedByMidi());
    // The parameter moved at once, but the plain value is checked only after the pump turn that
    // brings the tree up to date.
    EXPECT_FLOAT_EQ (rig.plain ("decay"), decay->convertFrom0to1 (100.0f / 127.0f)) << "the tree and its readers follow";

    const auto before = decay->getValue();
    const struct
    {
        const char* name;
        int channel, cc;
    } ignored[] = {
        { "controller 73 is no knob", 1, 73 },
        { "channel 0", 0, 75 },
        { "channel 17", 17, 75 },
        { "cc 128", 1, 128 },
    };
    for (const auto& c : ignored)
    {
        SCOPED_TRACE (c.name);
        // A value of 5 lies far from the 100 set above, so a wrongly accepted event would show as
        // a changed decay.
        rig.incoming.handleControllerEvent (qarn::IncomingMidi::sourceTb03Knobs, c.channel, c.cc, 5, false);
        EXPECT_EQ (decay->getValue(), before);
        EXPECT_FALSE (rig.incoming.anyMovedByMidi());
    }
}

TEST (IncomingMidi, AParameterTargetMovesOnlyIndexedParametersAsItsKindSays)
{
    IncomingRig rig (false);
    const struct
    {
        const char* name;
        const char* target;
        int value;
        // The caller decides what counts as a press and passes it in; nothing here compares the
        // value with an earlier one.
        bool press;
        const char* id;
        float expected;
    } cases[] = {
        { "continuous", "param:resonance", 127, false, "resonance", 1.0f },
        { "tempo in whole steps", "param:tempo", 64, false, "tempo", 141.0f },
        { "toggle on a press", "param:kickOn", 100, true, "kickOn", 1.0f },
        { "toggle without a press", "param:kickOn", 100, false, "kickOn", 1.0f },
        { "fixed value on a press", "param:waveform=1", 100, true, "waveform", 1.0f },
    };
    // The rows share one rig. The toggle without a press expects 1 because the row before it
    // switched the kick on.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.incoming.applyParameterTarget (c.target, c.value, c.press);
        EXPECT_NEAR (rig.plain (c.id), c.expected, 1.0e-3f);
    }

    // The rows above left their parameters marked as moved. A pump turn clears the marks, so the
    // check at the end speaks only of the three targets that must be ignored: an unknown id, an
    // on-screen action and a name without its prefix.
    rig.pumpTurn();
    for (const auto* target : { "param:noSuchParameter", "ui:pattern.undo", "cutoff" })
        rig.incoming.applyParameterTarget (target, 90, true);
    EXPECT_FALSE (rig.incoming.anyMovedByMidi());
}
