// The processor's collaborators across their threads: the message thread, the audio thread and
// the MIDI input threads run their sides at once, for a fixed number of turns, and every value
// that crosses must arrive whole. Built into its own program, which the thread-sanitizer build
// runs; nothing here depends on how fast the machine is.
#include "IncomingRig.h"
#include "domain/PatternSketch.h"
#include "processor/PatternTransport.h"
#include "processor/SoundModel.h"
#include "support/FakePlayHead.h"
#include "support/SinkRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Passes = qarn::device::PatternPortSender::Passes;

namespace
{
    /** Sixteen notes of one pitch: a pattern that is whole only when every step agrees. */
    qarn::domain::Pattern allSteps (int pitch)
    {
        // Starting from an empty pattern leaves everything beside the entries as makeEmptyPattern
        // sets it; the pitch is then written to all entries alike, with zeros behind it.
        auto pattern = qarn::domain::makeEmptyPattern();
        for (auto& entry : pattern.entries)
            entry = { static_cast<std::uint8_t> (pitch), 0, 0, 0, 0 };
        return pattern;
    }

    // Two threads' work can mix only by leaving two pitches in one pattern, so every entry is held
    // against the first: eight steps of 30 followed by eight of 31 give false. The rest check
    // catches an entry that does not come from allSteps, which writes 0 there.
    bool isWhole (const qarn::domain::Pattern& pattern)
    {
        for (const auto& entry : pattern.entries)
            if (entry.note != pattern.entries[0].note || entry.rest != 0)
                return false;
        return true;
    }

    /** Runs the body on a thread of its own until the test's side is done, then joins it. */
    class Side
    {
    public:
        // The body is copied into the thread, but what it captured by reference stays with the
        // test. A Side must therefore be declared after everything its body uses, so that it is
        // destroyed, and joined, first.
        template <typename Body>
        explicit Side (Body body)
            : thread ([this, body]
                      {
                          // The flag is read before each turn, so a turn under way runs to its
                          // end, and a side finished very early may not have run its body at all.
                          while (! done.load())
                              body(); }) {}

        // Joining here covers a test that leaves early: destroying a std::thread that is still
        // joinable ends the whole program.
        ~Side() { finish(); }

        // Once this returns the body has stopped and its writes are visible to the caller, so
        // plain variables it used may be read. Calling it again is harmless.
        void finish()
        {
            done = true;
            // The destructor calls finish a second time after a test has done so; joining an
            // already joined thread would throw.
            if (thread.joinable())
                thread.join();
        }

    private:
        // Declared before the thread because members are made in this order and the thread reads
        // the flag as soon as it starts.
        std::atomic<bool> done { false };
        std::thread thread;
    };
}

TEST (CollaboratorThreads, TheAudioThreadAlwaysPlaysAWholeEditedOrQueuedPattern)
{
    juce::CriticalSection lock;
    qarn::SessionState session;
    qarn::test::CountingNotices notices;
    std::atomic<double> playPosition { 1.0 };   // playing, so that requests wait for the end
    qarn::SlotMemory slots { lock, session, notices, playPosition };
    {
        // The publishing call expects the lock to be held. The scope lets it go again before the
        // audio side starts.
        const juce::ScopedLock hold (lock);
        slots.publishEditedPatternLocked();
    }
    // Slots 1 to 7 hold their own number as pitch while edited patterns use 30 to 39, so a mix of
    // a queued and an edited pattern cannot look whole.
    for (int slot = 1; slot < 8; ++slot)
        slots.setSlotPattern (slot, allSteps (slot), "Load pattern");
    slots.setChangeAtEnd (true);
    slots.setEditedPattern (allSteps (30));

    // Counted on the audio side and judged once after the join, so many torn patterns give one
    // failure instead of thousands.
    std::atomic<int> torn { 0 };
    Side audio ([&]
                {
                    if (! isWhole (slots.takePlayedPattern()))
                        ++torn;
                    // Null means that no change is waiting. The message thread may cancel or
                    // replace the change between these two calls, and the pattern switched to must
                    // be whole even then.
                    if (const auto* waiting = slots.waitingChange())
                        if (! isWhole (slots.switchToQueuedChange (*waiting)))
                            ++torn; });

    for (int turn = 0; turn < 3000; ++turn)
    {
        // Successive turns write different pitches, 30, 31 and so on to 39, so a copy that
        // straddles two edits shows both.
        slots.setEditedPattern (allSteps (30 + turn % 10));
        slots.requestSlot (1 + turn % 7);
        // Cancelling on every fifth turn against a cycle of seven slots reaches them all: turns 0,
        // 5, 10, 15, 20, 25 and 30 cancel slots 1, 6, 4, 2, 7, 5 and 3.
        if (turn % 5 == 0)
            slots.cancelQueuedSlotChange();
        // Called each turn whether or not the audio side has switched since the last one, so
        // taking with nothing there is exercised as well.
        slots.takeQueuedSlotChange();
    }
    audio.finish();
    EXPECT_EQ (torn.load(), 0);
}

// Three threads meet here: one plays blocks of notes, one runs the senders' passes, and the test's
// own rewrites the routing, the knob values and the open state under them.
TEST (CollaboratorThreads, TheNoteOutputsFollowTheRoutingTheMessageThreadWrites)
{
    qarn::test::IncomingRig rig (false);
    // The recorders come before the senders that hold their sinks, so they are destroyed after
    // them.
    qarn::test::SinkRecorder td3Heard, tb03Heard;
    qarn::device::PatternPortSender td3 { rig.clock, rig.ports, Passes::calledByOwner };
    qarn::device::PatternPortSender tb03 { rig.clock, rig.ports, Passes::calledByOwner };
    qarn::device::PatternPortSender port { rig.clock, rig.ports, Passes::calledByOwner };
    td3.setSink ("td3", td3Heard.sink());
    tb03.setSink ("tb03", tb03Heard.sink());
    std::atomic<double> lastOfflineSeenMs { -1.0e9 };
    juce::MidiBuffer outgoing;
    // Room is reserved up front so that adding a block's few events need not allocate; clear()
    // keeps the memory.
    outgoing.ensureSize (4096);
    qarn::NoteOutputs outputs (false,
                               { &rig.parameter ("midiOut"),
                                 { &rig.parameter ("cutoff"), &rig.parameter ("resonance"), &rig.parameter ("envAmount"),
                                   &rig.parameter ("decay"), &rig.parameter ("accent") } },
                               rig.snapshot, rig.clock, lastOfflineSeenMs, outgoing, { td3, tb03, port });
    // Done before the audio side exists, so preparing does not overlap a block.
    outputs.prepare (48000.0);

    Side audio ([&]
                {
                    // Events add up in the buffer, so without this it would grow with each turn.
                    outgoing.clear();
                    outputs.beginBlock (0.0, false);
                    // The two notes carry opposite flags, so each flag is met both set and clear.
                    // Note 40 starts at 100 with no release before it, and the release at 200
                    // still falls inside the 256 samples of the block.
                    outputs.noteOn (36, { true, false, true }, 0);
                    outputs.noteOn (40, { false, true, false }, 100);
                    outputs.noteOff (200);
                    outputs.endBlock (256); });
    Side senders ([&]
                  {
                      // A pass that answers none() is followed by another at once; any other
                      // answer moves on to the next sender. One thread turns both senders, so
                      // passes of the same sender do not overlap.
                      for (auto* sender : { &td3, &tb03 })
                          while (sender->runPass() == qarn::device::SenderWait::none())
                          {
                          } });

    for (int turn = 0; turn < 3000; ++turn)
    {
        const auto on = turn % 2 == 0;
        // All five switches flip from one turn to the next, 1 0 1 0 1 and then 0 1 0 1 0, so the
        // audio side meets both settings of each.
        outputs.setRouting ({ on, ! on, on, ! on, on });
        // The index stays within the five knob parameters given above and the value within 0 to
        // 127. As 5 and 128 share no factor, every pair comes up within 640 turns.
        outputs.receivedTb03Knob (static_cast<std::size_t> (turn % 5), turn % 128);
        outputs.setUnitOutputOpen (on);
        // Seven is odd, so the resends fall on even and odd turns alike and meet both routings.
        if (turn % 7 == 0)
            outputs.resendTb03Knobs();
    }
    // The audio side stops first, and the senders must be joined before the recorder is read, as
    // their passes are what fills it.
    audio.finish();
    senders.finish();
    // Note and controller messages are a status byte and two data bytes, so another length means a
    // broken one. How many arrived is not asked, since that depends on timing.
    for (const auto& message : td3Heard.messages())
        EXPECT_EQ (message.size(), 3u);
}

TEST (CollaboratorThreads, ControllerEventsFromThreeInputsArriveWholeWhileTheTableIsRebuilt)
{
    qarn::test::IncomingRig rig (false);
    rig.incoming.setChannels (0, 0);
    constexpr int perInput = 2000;

    // Each input sends its own controller; the value tells the order within the input.
    std::vector<std::thread> inputs;
    // Every controller thread has its own pair of channel and controller, 1 and 20 here, 2 and 21,
    // 3 and 74 below, so an event put together from two inputs matches none of them.
    inputs.emplace_back ([&]
                         {
                             for (int i = 0; i < perInput; ++i)
                                 rig.incoming.controllerCallback().handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 20, i % 128)); });
    inputs.emplace_back ([&]
                         {
                             // The 7 is the source number that the check below expects. The
                             // callback object lives inside the thread's function and so outlasts
                             // its loop.
                             qarn::IncomingMidi::MappedInputCallback mapped (rig.incoming, 7);
                             for (int i = 0; i < perInput; ++i)
                                 mapped.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (2, 21, i % 128)); });
    inputs.emplace_back ([&]
                         {
                             for (int i = 0; i < perInput; ++i)
                                 rig.incoming.tb03Callback().handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (3, 74, i % 128)); });
    inputs.emplace_back ([&]
                         {
                             for (int i = 0; i < perInput; ++i)
                                 rig.incoming.notesCallback().handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 40 + i % 20, (juce::uint8) 90)); });

    // The audio thread plays the host's controllers through the table and takes the queued notes.
    Side audio ([&]
                {
                    // Controller 74 is the one the mapping below answers, so the same message
                    // meets the table with the mapping and without it. Channel 1 with 74 matches
                    // no accepted input, so this host event would count as bad among the
                    // controller events.
                    const auto message = juce::MidiMessage::controllerEvent (1, 74, 64);
                    rig.incoming.handleIncomingMidi (message.getRawData(), message.getRawDataSize(), 0);
                    rig.incoming.handleQueuedNotes();
                    (void) rig.incoming.takeVoiceSettingsRefresh(); });

    qarn::MidiMapping cutoff;
    cutoff.cc = 74;
    cutoff.target = "param:cutoff";
    // A plain int is enough, unlike the atomic count in the first test: only this thread touches
    // it.
    int bad = 0;
    for (int turn = 0; turn < 400; ++turn)
    {
        {
            // The mappings are replaced under the lock, and the scope ends before the rebuild is
            // asked for, so the lock is not held across that call.
            const juce::ScopedLock hold (rig.lock);
            rig.session.mappings = turn % 2 == 0 ? std::vector<qarn::MidiMapping> { cutoff } : std::vector<qarn::MidiMapping> {};
        }
        rig.incoming.rebuildMappingTable();
        // Turns 0, 3, 6 and so on write the mask and the others write -1, so the notes arrive
        // while the scale changes.
        rig.incoming.setIncomingScale (turn % 3 == 0 ? 0xab5 : -1);
        // Arrivals are not counted, because a full queue drops events; those that do come out must
        // have a matching source, channel and controller.
        for (const auto& event : rig.incoming.takeWaitingControllerEvents())
        {
            const auto fromController = event.source == qarn::ControllerEvent::sourceControllerInput && event.channel == 1 && event.controller == 20;
            const auto fromMapped = event.source == 7 && event.channel == 2 && event.controller == 21;
            const auto fromTb03 = event.source == qarn::IncomingMidi::sourceTb03Knobs && event.channel == 3 && event.controller == 74;
            if (! (fromController || fromMapped || fromTb03) || event.value < 0 || event.value > 127)
                ++bad;
        }
        (void) rig.incoming.takeWaitingHostControllers();
        rig.incoming.tellHostAboutMidiMoves();
    }
    // The inputs are joined while the audio side still runs, so queued notes go on being taken
    // until the last input is done.
    for (auto& input : inputs)
        input.join();
    audio.finish();
    EXPECT_EQ (bad, 0);

    // The last burst of moves ends its gesture with the host.
    rig.incoming.tellHostAboutMidiMoves();
    // Time moves by hand here: the call before it passes on what was left, and the one after it
    // finds 300 ms gone by without a move.
    rig.clock.advance (300.0);
    rig.incoming.tellHostAboutMidiMoves();
}

TEST (CollaboratorThreads, TheRecorderTakesWhatTheAudioThreadMarksWhileTakesStartAndStop)
{
    juce::CriticalSection lock;
    qarn::SessionState session;
    qarn::test::CountingNotices notices;
    std::atomic<double> playPosition { -1.0 };
    qarn::SlotMemory slots { lock, session, notices, playPosition };
    qarn::Recorder recorder { slots, notices };
    const auto pattern = qarn::test::sketch ("24 . 26 .", 4);

    // A plain integer will do because the audio side alone uses it.
    std::int64_t sample = 0;
    Side audio ([&]
                {
                    qarn::BlockTransport t;
                    t.playing = true;
                    t.bpm = 120.0;
                    t.sampleRate = 48000.0;
                    t.numSamples = 512;
                    // The position has to agree with the tempo and rate given: at 120 bpm and
                    // 48000 Hz a quarter note is 24000 samples, so a block of 512 advances about
                    // 0.021 and a beat takes some 47 blocks.
                    t.ppqPosition = static_cast<double> (sample) / 24000.0;
                    recorder.trackLoopsAtBlockStart (pattern, t, 0.0);
                    // The take may be stopped between this question and the call that follows, and
                    // the recorder has to cope with a note that comes just too late.
                    if (recorder.isRecording())
                        recorder.recordIncomingNote (true, 36, 90, 100);
                    recorder.trackLoopsAtBlockEnd();
                    sample += 512; });

    for (int take = 0; take < 300; ++take)
    {
        recorder.setRecordMode (static_cast<qarn::RecordMode> (take % 3));
        recorder.startRecording();
        // Nothing waits for the audio side, so a take may end before a single block has run; empty
        // takes are covered along with filled ones.
        for (int turn = 0; turn < 5; ++turn)
            recorder.drainRecordEvents();
        (void) recorder.stopRecording();
    }
    audio.finish();
    EXPECT_FALSE (recorder.isRecording());
}

TEST (CollaboratorThreads, TheTransportsMirrorsAndPlayStateCrossWithoutALock)
{
    juce::AudioParameterFloat tempo { juce::ParameterID { "tempo", 1 }, "Tempo", { 40.0f, 240.0f, 0.1f }, 120.0f };
    juce::AudioParameterBool playPattern { juce::ParameterID { "playPattern", 1 }, "Play Pattern", true };
    juce::CriticalSection lock;
    qarn::SessionState session;
    qarn::test::CountingNotices notices;
    // The transport is handed the addresses of both parameters, so they are declared first and
    // outlive it.
    qarn::PatternTransport transport { true, qarn::PatternPlayState::armed, &tempo, &playPattern, lock, session, notices };
    transport.prepare (48000.0);

    qarn::test::FakePlayHead head;
    int block = 0;
    Side audio ([&]
                {
                    // The host runs in cycles of 50 blocks: it stops at 50, 100 and so on and
                    // starts again at 25, 75 and 125, with tempos of 125, 135 and 105.
                    if (++block % 50 == 0)
                        head.stop();
                    else if (block % 50 == 25)
                        head.play (0.0, 100.0 + block % 40);
                    (void) transport.readTransport (&head, 256, block % 2 == 0);
                    // Positions run from 0 to 15 while the message thread reads them back through
                    // getPlayPosition.
                    transport.setPlayPosition (static_cast<double> (block % 16));
                    head.advance (256, 48000.0); });

    int unknown = 0;
    for (int turn = 0; turn < 3000; ++turn)
    {
        transport.setPatternPlayState (static_cast<qarn::PatternPlayState> (turn % 3));
        // From 60 to 159, inside the parameter's range of 40 to 240, so no value is clamped.
        tempo = static_cast<float> (60 + turn % 100);
        const auto mode = transport.getClockMode();
        // A mode is one of these three; anything else would be a value that did not cross whole.
        if (mode != qarn::ClockMode::notPlaying && mode != qarn::ClockMode::hostTransport && mode != qarn::ClockMode::ownClock)
            ++unknown;
        (void) transport.getHostTempo();
        (void) transport.getPlayPosition();
    }
    audio.finish();
    EXPECT_EQ (unknown, 0);
}

TEST (CollaboratorThreads, ThePresetWatchHearsParametersMovedOnAnotherThread)
{
    qarn::test::ParameterTree tree;
    juce::CriticalSection lock;
    qarn::SessionState session;
    qarn::test::CountingNotices notices;
    // The callback answers with a default-made juce::File, which names nothing on disk.
    qarn::SoundModel model { tree.tree, tree.calibration, tree.soundModel, lock, session, notices, []
                             { return juce::File(); } };
    // Watching starts before the automation thread does and ends after it is joined, so the
    // listeners are not changed while it moves parameters.
    model.watchPresetParameters (true);

    int turn = 0;
    Side automation ([&]
                     {
                         ++turn;
                         // setValueNotifyingHost takes values from 0 to 1 and calls the listeners
                         // on the calling thread, so the model hears these moves away from the
                         // message thread.
                         tree.parameter ("cutoff").setValueNotifyingHost (static_cast<float> (turn % 100) / 100.0f);
                         tree.parameter ("fxDrive").setValueNotifyingHost (static_cast<float> (turn % 50) / 50.0f);
                         tree.parameter ("stompMix").setValueNotifyingHost (static_cast<float> (turn % 10) / 10.0f); });

    for (int step = 0; step < 2000; ++step)
    {
        qarn::presets::Preset preset;
        preset.name = "Current";
        preset.kind = static_cast<qarn::presets::Kind> (step % 4);
        model.setCurrentPreset (preset);
        model.takeSoundPresetTouch();
        model.settleBoardPresetTouch();
    }
    automation.finish();
    model.watchPresetParameters (false);
    // No value is asserted: the test asks that the calls run through together, and a data race is
    // for the thread sanitizer to report.
    SUCCEED();
}

TEST (CollaboratorThreads, TheBlockRecordsEndAtTheValuesParametersMovedOnAnotherThreadLastHeld)
{
    qarn::test::ParameterTree tree;
    qarn::SoundSettingsSnapshot snapshot { tree.tree, tree.calibration, tree.soundModel };

    // Atomic because the block loop reads it too: that loop goes on past its 5000 blocks until 100
    // turns were made, so a thread that starts late still gets its moves in.
    std::atomic<int> turns { 0 };
    Side automation ([&]
                     {
                         const auto turn = ++turns;
                         tree.parameter ("cutoff").setValueNotifyingHost (static_cast<float> (turn % 100) / 100.0f);
                         tree.parameter ("fxDrive").setValueNotifyingHost (static_cast<float> (turn % 50) / 50.0f);
                         tree.parameter ("kickLevel").setValueNotifyingHost (static_cast<float> (turn % 10) / 10.0f); });

    // The audio thread's side: a block's records at a time, while the moves go on.
    for (int block = 0; block < 5000 || turns.load() < 100; ++block)
        (void) snapshot.blockRecords();
    // The moves must have ended first: one made between taking the records and reading the
    // settings would make them differ rightly.
    automation.finish();

    // A move is never lost: the next block after the last one plays it.
    const auto& records = snapshot.blockRecords();
    // The records kept for the block are held against settings asked for afresh, part by part, so
    // a move missed in any of the three shows.
    EXPECT_EQ (records.voice, snapshot.voiceSettings());
    EXPECT_EQ (records.effects, snapshot.effectsSettings());
    EXPECT_EQ (records.callback, snapshot.callbackSettings());
}
