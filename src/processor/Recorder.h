// Recording: passes of the running pattern, notes overdubbed into it, or notes entered step by
// step; the audio thread times the notes and marks the passes, the pump applies them.
#pragma once

#include "domain/Pattern.h"
#include "processor/BlockTransport.h"
#include "processor/HubNotices.h"
#include "processor/SlotMemory.h"
#include "processor/UiEvent.h"
#include "realtime/SpscQueue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace qarn
{
    /** Takes what is played while a take runs: in the passes mode a copy of the pattern at the end
        of every pass, in the overdub mode the notes played into the running pattern, in the step
        mode the notes one step after another. The audio thread tracks the pattern's passes and
        stamps every played note with its step; both cross to the pump in a ring of 512 events. Edits
        go through the slot memory's edit protocol, so the audio thread plays every recorded note at
        once.

        Threads: the take (startRecording, stopRecording, drainRecordEvents, setRecordMode,
        takeWaitingEvents) on the message thread; the loop tracking, recordIncomingNote and
        postUiEvent on the audio thread, which never locks, allocates or waits; the mirrors on any
        thread. */
    class Recorder
    {
    public:
        /** Both outlive this. */
        Recorder (SlotMemory& slots, HubNotices& notices);

        //==============================================================================
        /** Starts a take in the current mode; nothing when already recording. */
        void startRecording();
        /** Ends the take. In the passes mode it returns the distinct passes in order; otherwise
            nothing (an overdub take becomes one undo step "Overdub", step-recorded notes have
            theirs already). */
        std::vector<domain::Pattern> stopRecording();
        /** The pump every 20 ms, and the start and stop of a take: applies the notes and passes the
            audio thread posted while recording; otherwise throws them away. */
        void drainRecordEvents();
        /** Only while not recording. */
        void setRecordMode (RecordMode mode);
        /** Everything the audio thread posted so far, oldest first; what it adds meanwhile waits
            for the next call. */
        std::vector<UiEvent> takeWaitingEvents();

        bool isRecording() const noexcept { return recording.load(); }
        RecordMode getRecordMode() const noexcept { return recordMode.load(); }
        /** Passes mode: the passes that differ from the one before (the first counts); overdub
            mode: the notes recorded. */
        int getRecordCount() const noexcept { return recordCount.load(); }
        /** Step mode: the step the next note goes on. */
        int getStepRecordPosition() const noexcept { return stepRecordPosition.load(); }

        //==============================================================================
        /** Each block, before the sequencer: where the playing pattern stands; a pass that ended
            since the last block is posted. originPpq is the quarter the pattern's step 0 falls on. */
        void trackLoopsAtBlockStart (const domain::Pattern& pattern, const BlockTransport& transport, double originPpq) noexcept;
        /** Each block, last: a pass that ends inside the block is posted. */
        void trackLoopsAtBlockEnd() noexcept;
        /** A played note (after snapping) at its sample of the block, while recording. */
        void recordIncomingNote (bool isNoteOn, int note, int velocity, int sampleOffset) noexcept;
        /** A full ring drops the event. */
        void postUiEvent (const UiEvent& event) noexcept;

    private:
        /** True when the mode takes this kind of event. */
        bool applyRecordEvent (const UiEvent& event, RecordMode mode);
        bool applyOverdubEvent (const UiEvent& event);
        void applyStepRecordEvent (const UiEvent& event);

        SlotMemory& slots;
        HubNotices& notices;

        // recording, recordMode and recordSerial are read by the audio thread every block; the rest
        // of the take is the message thread's.
        std::atomic<bool> recording { false };
        std::atomic<RecordMode> recordMode { RecordMode::passes };
        std::atomic<std::int32_t> recordSerial { 0 };
        std::vector<domain::Pattern> recordedPasses;
        std::atomic<int> recordCount { 0 };
        std::atomic<int> stepRecordPosition { 0 };
        std::array<int, 128> heldNoteStep;
        std::array<double, 128> heldNoteStart {};
        domain::Pattern recordStartPattern;

        realtime::SpscQueue<UiEvent, 512> uiEvents;   // audio thread to the pump

        // Loop tracking; audio thread.
        std::int32_t trackedSerial = -1;
        bool loopTrackerStarted = false;
        bool startedLate = false;
        std::int32_t loopCount = 0;
        double lastLoopPosition = 0.0;
        bool loopTrackingActive = false;
        double stepsPerSample = 0.0;
        std::int32_t trackedStepCount = 16;
        std::int32_t blockSize = 0;
        double loopPosition = 0.0;
    };
}
