// Recording: passes of the running pattern, notes overdubbed into it, or notes entered step by
// step. The audio thread times the notes and marks the passes; the pump applies them here.
//
// The take runs on the message thread, the loop tracking and the note stamps on the audio thread.
// Edits go through the edit protocol of the slot memory, so the audio thread plays every recorded
// note at once.
#include "processor/Recorder.h"

#include "domain/PatternText.h"
#include "domain/StepRecord.h"
#include "processor/PatternPlayer.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Turns played notes and loop ends into pattern edits through one ring of events. On the audio
    // side, trackLoopsAtBlockStart sets the loop position and step rate for the block,
    // recordIncomingNote stamps notes from them, and trackLoopsAtBlockEnd closes the block, so
    // they must run in that order. On the message side, drainRecordEvents empties the ring and
    // hands each event to the branch of the current mode. The two sides share the ring and a few
    // atomics.
    double positiveModulo (double x, double m) noexcept
    {
        const auto r = std::fmod (x, m);
        return r < 0.0 ? r + m : r;
    }

    /** Halves away from zero. */
    int roundToStep (double position) noexcept
    {
        return static_cast<int> (std::round (position));
    }

    int heldStepCount (const qarn::domain::Pattern& pattern) noexcept
    {
        return qarn::domain::playingLength (pattern);
    }

    bool samePass (const qarn::domain::Pattern& a, const qarn::domain::Pattern& b)
    {
        return qarn::domain::describeChanges (a, b).empty() && a.stepCount == b.stepCount && a.triplet == b.triplet;
    }
}

qarn::Recorder::Recorder (SlotMemory& slotMemory, HubNotices& hub)
    : slots (slotMemory),
      notices (hub)
{
    heldNoteStep.fill (-1);
}

void qarn::Recorder::startRecording()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (recording.load())
        return;

    recordedPasses.clear();
    recordCount = 0;
    if (getRecordMode() == qarn::RecordMode::step)
        stepRecordPosition = 0;
    heldNoteStep.fill (-1);
    recordStartPattern = slots.getEditedPattern();

    // Must come before recording is set, or notes left over from before the take would be applied
    // to it.
    drainRecordEvents();   // still off: whatever waits in the ring is thrown away

    recordSerial.fetch_add (1);   // the audio thread starts counting passes afresh
    recording = true;
    notices.broadcastChange();
}

std::vector<qarn::domain::Pattern> qarn::Recorder::stopRecording()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! recording.load())
        return {};

    // Runs while recording is still true, because drainRecordEvents discards everything once it is
    // false; the last notes and passes of the take would be lost.
    drainRecordEvents();
    recording = false;
    notices.broadcastChange();

    switch (getRecordMode())
    {
    case qarn::RecordMode::passes:
    {
        // Compares with the last pass kept, so just neighbouring repeats fall out: A, A, B, A
        // returns A, B, A.
        std::vector<qarn::domain::Pattern> passes;
        for (const auto& pass : recordedPasses)
            if (passes.empty() || ! samePass (passes.back(), pass))
                passes.push_back (pass);
        return passes;
    }

    case qarn::RecordMode::overdub:
        // The whole take is one undo step back to the pattern from before it.
        slots.recordPatternChange (recordStartPattern, "Overdub");
        return {};

    case qarn::RecordMode::step:
    default:
        return {};
    }
}

// The mode stays fixed during a take because the drain and stopRecording each read it afresh; a
// change midway would send waiting events to the wrong branch and end the take by another mode's
// rules.
void qarn::Recorder::setRecordMode (RecordMode mode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (recording.load() || recordMode.load() == mode)
        return;
    recordMode = mode;
    notices.broadcastChange();
}

std::vector<qarn::UiEvent> qarn::Recorder::takeWaitingEvents()
{
    // Everything waiting now, taken at once; what the audio thread adds meanwhile waits for the
    // next turn.
    std::vector<qarn::UiEvent> events (uiEvents.size());
    std::size_t taken = 0;
    while (taken < events.size() && uiEvents.tryPop (events[taken]))
        ++taken;
    events.resize (taken);
    return events;
}

void qarn::Recorder::drainRecordEvents()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto events = takeWaitingEvents();
    if (! recording.load())
        return;

    const auto mode = getRecordMode();
    auto applied = false;
    // The call stands left of the || so that it runs for every event; the other way round, the
    // first applied event would short-circuit the rest.
    for (const auto& event : events)
        applied = applyRecordEvent (event, mode) || applied;
    if (applied)
        notices.broadcastChange();
}

bool qarn::Recorder::applyRecordEvent (const qarn::UiEvent& event, qarn::RecordMode mode)
{
    switch (mode)
    {
    case qarn::RecordMode::passes:
    {
        // A pass the take joined midway arrives with wholeLoop 0 and is not kept.
        if (event.type != qarn::UiEvent::loopPassed || event.wholeLoop == 0)
            return false;
        const auto pass = slots.getEditedPattern();
        if (recordedPasses.empty() || ! qarn::domain::describeChanges (recordedPasses.back(), pass).empty())
            ++recordCount;
        recordedPasses.push_back (pass);
        return true;
    }

    case qarn::RecordMode::overdub:
        if (event.type != qarn::UiEvent::noteOn && event.type != qarn::UiEvent::noteOff)
            return false;
        return applyOverdubEvent (event);

    case qarn::RecordMode::step:
        if (event.type != qarn::UiEvent::noteOn)
            return false;
        applyStepRecordEvent (event);
        return true;
    }
    return false;
}

bool qarn::Recorder::applyOverdubEvent (const qarn::UiEvent& event)
{
    const auto before = slots.getEditedPattern();
    auto work = before;
    const auto n = heldStepCount (work);
    const auto note = static_cast<std::size_t> (event.note & 0x7f);
    // Steps since loop counting began, so a note held across the loop's end still has a positive
    // length: pass 2 of 16 steps at position 3.5 gives 35.5.
    const auto absolute = static_cast<double> (event.loopCount) * n + event.stepPosition;

    if (event.type == qarn::UiEvent::noteOn)
    {
        // Rounding can reach n, which belongs to step 0 of the next pass: 15.6 of 16 rounds to 16
        // and wraps to 0.
        const auto s = ((roundToStep (event.stepPosition) % n) + n) % n;

        // A note still held when the next one comes slides into it.
        for (std::size_t other = 0; other < heldNoteStep.size(); ++other)
        {
            const auto h = heldNoteStep[other];
            if (other == note || h < 0)
                continue;
            // The held note is stretched to just before the new one: from step 4 to 6 when the new
            // note is on 7. When the new step is not later, the loop has wrapped, so a note on 14
            // of 16 ends on 15.
            work = qarn::domain::extendRecordedNote (work, h, s > h ? s - 1 : n - 1, true);
            heldNoteStep[other] = -1;
        }

        work = qarn::domain::recordStepNoSlide (work, s, static_cast<int> (note), event.velocity);
        heldNoteStep[note] = s;
        heldNoteStart[note] = absolute;
        ++recordCount;
    }
    else
    {
        // Also -1 when a later note has already ended this one; its own note-off then changes
        // nothing.
        const auto h = heldNoteStep[note];
        if (h < 0)
            return false;   // a note-off without its note-on
        // Both ends are rounded before subtracting, so the length matches the steps the notes
        // landed on: 3.6 to 6.4 becomes 4 to 6, two steps, and the note covers 4 and 5. Anything
        // shorter keeps its single step.
        const auto held = roundToStep (absolute) - roundToStep (heldNoteStart[note]);
        if (held >= 2)
            work = qarn::domain::extendRecordedNote (work, h, h + held - 1, false);
        heldNoteStep[note] = -1;
    }

    if (work != before)
        slots.setEditedPattern (work);
    return true;
}

void qarn::Recorder::applyStepRecordEvent (const qarn::UiEvent& event)
{
    const auto before = slots.getEditedPattern();
    const auto n = heldStepCount (before);
    // The pattern may have become shorter since the last note: position 15 in a pattern of 8 steps
    // writes step 7 and goes on at 0.
    const auto t = std::clamp (stepRecordPosition.load(), 0, n - 1);

    slots.setEditedPattern (qarn::domain::recordStepNote (before, t, event.note & 0x7f, event.velocity));
    slots.recordPatternChange (before, "Step record");
    stepRecordPosition = (t + 1) % n;
}

void qarn::Recorder::trackLoopsAtBlockStart (const qarn::domain::Pattern& pattern, const qarn::BlockTransport& transport,
                                             double originPpq) noexcept
{
    blockSize = transport.numSamples;
    const auto serial = recordSerial.load();
    // A stop and a new start may both fall between two blocks, so that recording never reads false
    // here; the changed serial still restarts the tracking.
    if (serial != trackedSerial)
    {
        trackedSerial = serial;
        loopTrackerStarted = false;
    }

    loopTrackingActive = recording.load() && qarn::transportIsUsable (transport);
    if (! loopTrackingActive)
    {
        loopTrackerStarted = false;
        return;
    }

    const auto perQuarter = pattern.triplet ? 3.0 : 4.0;
    trackedStepCount = qarn::domain::playingLength (pattern);
    const auto blockStepPosition = (transport.ppqPosition - originPpq) * perQuarter;
    // At 120 bpm, 4 steps per quarter and 48000 Hz this is 1/6000, so a step lasts 6000 samples.
    stepsPerSample = transport.bpm / 60.0 * perQuarter / transport.sampleRate;
    // Before the origin the step position is negative; the modulo brings it into the loop, so -1
    // of 16 becomes 15.
    loopPosition = positiveModulo (blockStepPosition, static_cast<double> (trackedStepCount));

    if (! loopTrackerStarted)
    {
        // The first tracked block sets the reference and posts nothing. Starting more than half a
        // step into the loop marks the first pass as incomplete.
        loopTrackerStarted = true;
        loopCount = 0;
        startedLate = loopPosition > 0.5;
    }
    else if (loopPosition < lastLoopPosition - 0.01)
    {
        // The position lies behind the one predicted at the last block's end, so the loop went
        // round or the transport jumped back. The 0.01 step of tolerance keeps rounding errors
        // from counting as a pass.
        postUiEvent ({ qarn::UiEvent::loopPassed, static_cast<std::uint8_t> (startedLate ? 0 : 1), loopCount, 0.0, 0, 0 });
        startedLate = false;
        ++loopCount;
    }
}

void qarn::Recorder::trackLoopsAtBlockEnd() noexcept
{
    if (! loopTrackingActive)
        return;

    const auto steps = static_cast<double> (trackedStepCount);
    const auto x = static_cast<double> (blockSize) * stepsPerSample + loopPosition;
    if (x >= steps)
    {
        postUiEvent ({ qarn::UiEvent::loopPassed, static_cast<std::uint8_t> (startedLate ? 0 : 1), loopCount, 0.0, 0, 0 });
        startedLate = false;
        ++loopCount;
    }
    // Stored already wrapped, so a pass posted here is not posted again by the next block start:
    // 15.9 plus 0.3 of 16 leaves 0.2, which is where that block begins.
    lastLoopPosition = std::fmod (x, steps);
}

void qarn::Recorder::postUiEvent (const qarn::UiEvent& event) noexcept
{
    (void) uiEvents.tryPush (event);   // a full ring drops it
}

void qarn::Recorder::recordIncomingNote (bool isNoteOn, int note, int velocity, int sampleOffset) noexcept
{
    qarn::UiEvent event;
    event.type = isNoteOn ? qarn::UiEvent::noteOn : qarn::UiEvent::noteOff;
    event.wholeLoop = 1;
    event.note = static_cast<std::uint8_t> (note);
    event.velocity = static_cast<std::uint8_t> (velocity);

    switch (recordMode.load())
    {
    // Step entry needs no timing, so it works with the transport stopped.
    case qarn::RecordMode::step:
        if (isNoteOn)
            postUiEvent (event);
        break;

    case qarn::RecordMode::overdub:
    {
        if (! loopTrackingActive)
            break;
        // loopPosition is that of the block's first sample. With 6000 samples per step, a note
        // 1200 samples after position 15.9 lands at 16.1, which becomes 0.1 of the next pass. The
        // count is raised in a local copy, since trackLoopsAtBlockEnd advances loopCount itself.
        auto position = static_cast<double> (sampleOffset) * stepsPerSample + loopPosition;
        auto count = loopCount;
        if (position >= static_cast<double> (trackedStepCount))
        {
            position -= static_cast<double> (trackedStepCount);
            ++count;
        }
        event.stepPosition = position;
        event.loopCount = count;
        postUiEvent (event);
        break;
    }

    case qarn::RecordMode::passes:
    default:
        break;
    }
}
