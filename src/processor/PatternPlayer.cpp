// The pattern player: step timing, the step tests, and the cutting of a block at loop ends.
#include "processor/PatternPlayer.h"

#include <algorithm>
#include <cmath>

namespace qarn
{
    namespace
    {
        // Tolerances of the timing rules. An event belongs to the first sample at or after its
        // position, give or take a millionth of a sample of rounding.
        constexpr double sampleTolerance = 0.000001;
        constexpr double sameEventTolerance = 0.000000001;   // steps
        constexpr double continuityTolerance = 0.01;         // steps
        constexpr double lostEventPosition = -1.0e300;

        // Any pattern with a playable note makes a note-on at least every 16 steps, so 64 events
        // are made within 1024 steps; a longer walk (an absurd tempo or block length) could only
        // pass over silence, and stopping there changes nothing.
        constexpr std::int64_t maxWalkSteps = 2048;

        constexpr int playableNoteLimit = 115;

        double stepsPerBeat (bool triplet) noexcept
        {
            return triplet ? 3.0 : 4.0;
        }

        double quartersPerSample (const BlockTransport& t) noexcept
        {
            return t.bpm / 60.0 / t.sampleRate;
        }

        /** The loop end's sample counted from the part's start (may lie outside it), or -1 when
            the host does not loop ahead of the part. */
        double loopEndSample (const BlockTransport& t) noexcept
        {
            if (! t.looping || t.numSamples < 1 || ! (t.bpm > 0.0) || ! (t.sampleRate > 0.0) || ! (t.loopEndPpq - t.loopStartPpq >= 0.000001) || ! (t.ppqPosition < t.loopEndPpq))
                return -1.0;
            const auto sample = std::ceil ((t.loopEndPpq - t.ppqPosition) / quartersPerSample (t) - sampleTolerance);
            return std::isfinite (sample) ? sample : -1.0;
        }

        /** The non-negative remainder of a step position by the step count, below the count. */
        double wrapPosition (double stepPosition, std::int32_t stepCount) noexcept
        {
            const auto n = static_cast<double> (stepCount);
            auto wrapped = std::fmod (stepPosition, n);
            if (wrapped < 0.0)
                wrapped += n;
            return wrapped < n ? wrapped : 0.0;
        }

        void sortEvents (SequencerEvent* events, std::int32_t count) noexcept
        {
            // Insertion sort: stable, in place, and at most 64 events.
            for (std::int32_t i = 1; i < count; ++i)
            {
                const auto moving = events[i];
                auto j = i;
                for (; j > 0 && eventBefore (moving, events[j - 1]); --j)
                    events[j] = events[j - 1];
                events[j] = moving;
            }
        }

        SequencerEvent noteOffAt (std::int32_t sample, std::int32_t step) noexcept
        {
            SequencerEvent off;
            off.sampleOffset = sample;
            off.kind = SequencerEvent::noteOff;
            off.step = step;
            return off;
        }

        /** The note-on of a playable note step, at sample 0 and reached without a slide. */
        SequencerEvent noteOnOf (const PlayedSteps& played, std::int32_t step) noexcept
        {
            const auto& noteStep = played.steps[static_cast<std::size_t> (step)];
            SequencerEvent on;
            on.kind = SequencerEvent::noteOn;
            on.note = noteStep.note + 12;
            on.accent = noteStep.accent;
            on.step = step;
            on.slide = noteStep.slide;
            return on;
        }
    }

    //==============================================================================
    bool transportIsUsable (const BlockTransport& t) noexcept
    {
        if (! t.playing || t.numSamples < 1 || ! (t.bpm > 0.0) || ! (t.sampleRate > 0.0))
            return false;
        const auto qps = quartersPerSample (t);
        const auto end = t.ppqPosition + static_cast<double> (t.numSamples) * qps;
        return std::isfinite (qps) && qps > 0.0 && std::abs (t.ppqPosition) <= maxPositionPpq && std::abs (end) <= maxPositionPpq;
    }

    std::int32_t hostLoopSplit (const BlockTransport& part) noexcept
    {
        const auto sample = loopEndSample (part);
        if (sample < 1.0 || sample > static_cast<double> (part.numSamples) - 1.0)
            return -1;
        return static_cast<std::int32_t> (sample);
    }

    TransportSplit splitTransport (const BlockTransport& part, std::int32_t k) noexcept
    {
        k = std::clamp (k, 0, std::max (part.numSamples, 0));
        TransportSplit split { part, part };
        split.first.numSamples = k;
        split.second.numSamples = part.numSamples - k;
        split.second.ppqPosition = part.ppqPosition + static_cast<double> (k) * quartersPerSample (part);

        const auto loopEnd = loopEndSample (part);
        if (loopEnd >= 0.0 && loopEnd <= static_cast<double> (k))
            split.second.ppqPosition -= part.loopEndPpq - part.loopStartPpq;
        return split;
    }

    //==============================================================================
    std::int32_t wrapStep (std::int64_t stepPosition, std::int32_t stepCount) noexcept
    {
        if (stepCount < 1)
            return 0;
        auto step = stepPosition % stepCount;
        if (step < 0)
            step += stepCount;
        return static_cast<std::int32_t> (step);
    }

    PlayedSteps::PlayedSteps (const domain::Pattern& pattern) noexcept
        : steps (domain::unpackSteps (pattern)),
          stepCount (domain::playingLength (pattern)),
          triplet (pattern.triplet)
    {
    }

    std::int32_t PlayedSteps::nextStep (std::int32_t step) const noexcept
    {
        return wrapStep (std::int64_t { step } + 1, stepCount);
    }

    std::int32_t PlayedSteps::previousStep (std::int32_t step) const noexcept
    {
        return wrapStep (std::int64_t { step } - 1, stepCount);
    }

    std::int32_t PlayedSteps::noteStepOf (std::int32_t step) const noexcept
    {
        auto s = wrapStep (step, stepCount);
        for (std::int32_t walked = 0; walked < stepCount; ++walked)
        {
            const auto state = steps[static_cast<std::size_t> (s)].state;
            if (state == domain::StepState::note)
                return s;
            if (state == domain::StepState::rest)
                return -1;
            s = previousStep (s);
        }
        return -1;
    }

    bool PlayedSteps::isPlayableNoteStep (std::int32_t step) const noexcept
    {
        const auto& held = steps[static_cast<std::size_t> (wrapStep (step, stepCount))];
        return held.state == domain::StepState::note && held.note <= playableNoteLimit;
    }

    bool PlayedSteps::stepSounds (std::int32_t step) const noexcept
    {
        const auto noteStep = noteStepOf (step);
        return noteStep >= 0 && isPlayableNoteStep (noteStep);
    }

    bool PlayedSteps::stepNoteSlides (std::int32_t step) const noexcept
    {
        const auto noteStep = noteStepOf (step);
        return noteStep >= 0 && steps[static_cast<std::size_t> (noteStep)].slide != 0;
    }

    bool PlayedSteps::previousNoteSlides (std::int32_t step) const noexcept
    {
        const auto previous = previousStep (step);
        return stepSounds (previous) && stepNoteSlides (previous);
    }

    bool PlayedSteps::noteEndsInStep (std::int32_t step) const noexcept
    {
        if (stepSounds (step))
            return steps[static_cast<std::size_t> (nextStep (step))].state != domain::StepState::tie && ! stepNoteSlides (step);
        return previousNoteSlides (step);
    }

    bool eventBefore (const SequencerEvent& a, const SequencerEvent& b) noexcept
    {
        if (a.sampleOffset != b.sampleOffset)
            return a.sampleOffset < b.sampleOffset;
        return a.kind < b.kind;
    }

    //==============================================================================
    /** One stretch of the block being rendered: where it starts in steps and how fast it moves. */
    struct PatternPlayer::Stretch
    {
        double start = 0.0;   // step position of the first sample
        double stepsPerSample = 0.0;
        double numSamples = 0.0;
        std::int32_t offset = 0;   // the part's first sample in the block
        bool continuous = false;
        SequencerEvent* events = nullptr;
        std::int32_t capacity = 0;
        std::int32_t count = 0;
    };

    PatternPlayer::PatternPlayer() noexcept
    {
        reset();
    }

    void PatternPlayer::reset() noexcept
    {
        running = false;
        origin = 0.0;
        expectedPosition = -1.0;
        position = -1.0;
        gateOpen = false;
        lastEventPosition = lostEventPosition;
        lastEventRank = 0;
    }

    std::int32_t PatternPlayer::render (const domain::Pattern& pattern, const BlockTransport& transport,
                                        SequencerEvent* events, std::int32_t capacity) noexcept
    {
        if (events == nullptr)
            capacity = 0;

        if (! transportIsUsable (transport) || pattern.stepCount < 1)
        {
            std::int32_t count = 0;
            if (running && capacity > 0)
                events[count++] = noteOffAt (0, 0);
            reset();
            return count;
        }

        const PlayedSteps played (pattern);
        std::int32_t count = 0;

        const auto loopEnd = hostLoopSplit (transport);
        if (loopEnd > 0)
        {
            const auto split = splitTransport (transport, loopEnd);
            count = renderPart (played, split.first, 0, events, capacity, count);
            count = renderPart (played, split.second, loopEnd, events, capacity, count);
        }
        else
        {
            count = renderPart (played, transport, 0, events, capacity, count);
        }

        sortEvents (events, count);
        return count;
    }

    std::int32_t PatternPlayer::renderPart (const PlayedSteps& played, const BlockTransport& transport, std::int32_t partOffset,
                                            SequencerEvent* events, std::int32_t capacity, std::int32_t count) noexcept
    {
        if (! transportIsUsable (transport))
            return count;

        const auto perBeat = stepsPerBeat (played.triplet);
        const auto n = played.stepCount;

        Stretch part;
        part.stepsPerSample = transport.bpm / 60.0 * perBeat / transport.sampleRate;
        part.start = (transport.ppqPosition - origin) * perBeat;
        part.numSamples = static_cast<double> (transport.numSamples);
        part.offset = partOffset;
        part.events = events;
        part.capacity = events == nullptr ? 0 : capacity;
        part.count = count;
        const auto end = part.start + part.numSamples * part.stepsPerSample;

        // Play runs on from the last part, or from one host loop length further on when the host
        // wrapped a loop of whole pattern lengths. Only running says the expected position is
        // set, never its sign: a host may count in from negative positions, and a slot switch can
        // leave it a rounding error below 0.
        const auto sameGrid = running && played.triplet == lastTriplet;
        part.continuous = sameGrid && std::abs (part.start - expectedPosition) < continuityTolerance;

        if (! part.continuous && sameGrid && transport.looping)
        {
            const auto loopSteps = (transport.loopEndPpq - transport.loopStartPpq) * perBeat;
            if (loopSteps > 0.0 && std::isfinite (loopSteps))
            {
                const auto remainder = std::fmod (loopSteps, static_cast<double> (n));
                const auto wholePatterns = remainder < 0.000001 || static_cast<double> (n) - remainder < 0.000001;
                if (wholePatterns && std::abs (part.start - (expectedPosition - loopSteps)) < continuityTolerance)
                {
                    expectedPosition -= loopSteps;
                    lastEventPosition -= loopSteps;
                    part.continuous = true;
                }
            }
        }

        if (! part.continuous)
        {
            const auto jumped = running;
            if (jumped && part.count < part.capacity)
            {
                part.events[part.count++] = noteOffAt (part.offset, 0);
                gateOpen = false;
            }

            lastEventPosition = part.start - part.stepsPerSample;
            lastEventRank = 2;

            // The first part after a start chases nothing: the pattern begins at its next step.
            if (jumped)
                chaseRunningNote (played, part);
        }

        const auto walkStart = part.continuous ? expectedPosition : part.start;
        const auto first = static_cast<std::int64_t> (std::floor (walkStart - continuityTolerance)) - 1;
        const auto last = std::min (static_cast<std::int64_t> (std::floor (end)) + 1, first + maxWalkSteps);

        for (auto i = first; i <= last && part.count < part.capacity; ++i)
        {
            const auto s = wrapStep (i, n);
            const auto at = static_cast<double> (i);

            if (gateOpen && ! played.stepSounds (s) && ! played.noteEndsInStep (s))
                send (part, at, 0, noteOffAt (0, s));

            if (played.isPlayableNoteStep (s))
            {
                auto on = noteOnOf (played, s);
                on.slideIn = played.previousNoteSlides (s) ? 1 : 0;
                send (part, at, 1, on);   // with the gate open, a slide
            }

            if (gateOpen && played.noteEndsInStep (s))
                send (part, at + 0.5, 2, noteOffAt (0, s));
        }

        expectedPosition = end;
        running = true;
        lastTriplet = played.triplet;
        position = wrapPosition (part.start, n);
        return part.count;
    }

    bool PatternPlayer::send (Stretch& part, double stepPosition, std::int32_t rank, const SequencerEvent& event) noexcept
    {
        auto sample = std::ceil ((stepPosition - part.start) / part.stepsPerSample - sampleTolerance);
        if (! (sample < part.numSamples))
            return false;

        const auto isNew = stepPosition > lastEventPosition + sameEventTolerance || (stepPosition >= lastEventPosition - sameEventTolerance && rank > lastEventRank);
        if (! isNew)
            return false;

        if (sample < 0.0)
        {
            // Running on, this is an event that fell just past the end of the last block.
            if (! part.continuous)
                return false;
            sample = 0.0;
        }

        if (part.count >= part.capacity)
            return false;

        auto& written = part.events[part.count];
        written = event;
        written.sampleOffset = static_cast<std::int32_t> (sample) + part.offset;
        ++part.count;

        lastEventPosition = stepPosition;
        lastEventRank = rank;
        gateOpen = event.kind == SequencerEvent::noteOn;
        return true;
    }

    void PatternPlayer::chaseRunningNote (const PlayedSteps& played, Stretch& part) noexcept
    {
        // The position of the part's first sample, with the rounding by which events take a
        // sample: a step that starts less than a millionth of a sample later begins at sample 0
        // by itself, and a note that ends there would sound for no sample at all.
        const auto at = part.start + sampleTolerance * part.stepsPerSample;
        const auto t = static_cast<std::int64_t> (std::floor (at));
        const auto s = wrapStep (t, played.stepCount);

        if (! played.isPlayableNoteStep (s) || part.count >= part.capacity)
            return;

        const auto heldFor = played.noteEndsInStep (s) ? 0.5 : 1.0;
        if (! (at - static_cast<double> (t) < heldFor))
            return;

        auto& on = part.events[part.count];
        on = noteOnOf (played, s);
        on.sampleOffset = part.offset;
        ++part.count;

        gateOpen = true;
        lastEventPosition = static_cast<double> (t);
        lastEventRank = 1;
    }

    void PatternPlayer::moveOrigin (double ppq) noexcept
    {
        if (! std::isfinite (ppq))
            return;

        const auto shift = (ppq - origin) * stepsPerBeat (lastTriplet);
        if (running)
            expectedPosition -= shift;
        if (lastEventPosition > -1.0e299)
            lastEventPosition -= shift;
        origin = ppq;
    }

    PatternBoundary PatternPlayer::nextPatternBoundary (const domain::Pattern& pattern, const BlockTransport& part,
                                                        std::int32_t partOffset) const noexcept
    {
        if (! transportIsUsable (part) || pattern.stepCount < 1)
            return {};

        const auto patternSteps = static_cast<double> (std::min (pattern.stepCount, 16));
        const auto patternQuarters = patternSteps / stepsPerBeat (pattern.triplet);
        const auto qps = quartersPerSample (part);
        const auto sampleOf = [&] (double ppq) noexcept
        { return std::ceil ((ppq - part.ppqPosition) / qps - sampleTolerance); };

        const auto passes = std::ceil ((part.ppqPosition - origin) / patternQuarters - sameEventTolerance);
        auto boundary = passes * patternQuarters + origin;

        // A start less than one sample before the part belongs to its first sample, as every
        // event there does: the part before ended ahead of that start's sample, so searching only
        // from the part's position on would miss it and play the old pattern one pass more.
        if (sampleOf (boundary - patternQuarters) == 0.0)
            boundary -= patternQuarters;

        const auto sample = sampleOf (boundary);
        if (! (sample >= 0.0 && sample < static_cast<double> (part.numSamples)))
            return {};
        return { static_cast<std::int32_t> (sample) + partOffset, boundary };
    }

    PatternBoundary PatternPlayer::nextPatternBoundaryInBlock (const domain::Pattern& pattern,
                                                               const BlockTransport& block) const noexcept
    {
        const auto loopEnd = hostLoopSplit (block);
        if (loopEnd <= 0)
            return nextPatternBoundary (pattern, block, 0);

        const auto parts = splitTransport (block, loopEnd);
        const auto before = nextPatternBoundary (pattern, parts.first, 0);
        return before.sample >= 0 ? before : nextPatternBoundary (pattern, parts.second, loopEnd);
    }
}
