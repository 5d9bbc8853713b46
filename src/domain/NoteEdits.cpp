// The elementary note and step edits, all built on unpacking into the step view and packing back.
#include "domain/NoteEdits.h"

#include <algorithm>

namespace qarn::domain
{
    namespace
    {
        constexpr std::int32_t topPitch = 48;   // C4
        // The pitch tiedPitchAt falls back on when no note entry can be found for a tie.
        constexpr std::uint8_t plainC2 = 24;

        bool isValidStep (std::int32_t step) noexcept
        {
            // A negative step becomes a very large unsigned number, so this one comparison rejects
            // both ends of the range.
            return static_cast<std::uint32_t> (step) < 16;
        }

        bool isValidPitch (std::int32_t pitch) noexcept
        {
            return pitch >= 0 && pitch <= topPitch;
        }

        std::int32_t pitchOf (const PatternStep& step) noexcept
        {
            // Drops bit 7, which a stored note may have set: 0x98 gives 0x18, pitch 24.
            return step.note & 0x7f;
        }

        PatternStep& at (PatternSteps& steps, std::int32_t step) noexcept
        {
            return steps[static_cast<std::size_t> (step)];
        }

        const PatternStep& at (const PatternSteps& steps, std::int32_t step) noexcept
        {
            return steps[static_cast<std::size_t> (step)];
        }

        // Both ends are included and clipped to 0-15, and a range whose end lies before its start
        // does nothing. moveNote and setNoteLength rely on both. Only the state changes; note,
        // accent and slide stay in the step.
        void setStates (PatternSteps& steps, std::int32_t first, std::int32_t last, StepState state) noexcept
        {
            for (auto i = std::max (first, 0); i <= std::min (last, 15); ++i)
                at (steps, i).state = state;
        }

        // Accent and slide belong to note steps only; ties and rests carry neither.
        Pattern withNoteFlag (const Pattern& pattern, std::int32_t step, std::uint8_t PatternStep::*flag, bool on) noexcept
        {
            if (! isValidStep (step))
                return pattern;

            auto steps = unpackSteps (pattern);
            if (at (steps, step).state != StepState::note)
                return pattern;
            // The member pointer picks accent or slide, so both setters share the same checks.
            at (steps, step).*flag = on ? 1 : 0;
            return packSteps (pattern, steps);
        }

        // The note steps an edit looks at: the playing steps, or a selection of all sixteen.
        std::uint32_t playingSteps (const Pattern& pattern) noexcept
        {
            // A playing length of 4 gives binary 1111, and 16 gives 0xffff.
            return (1u << playingLength (pattern)) - 1u;
        }

        bool isLookedAt (std::uint32_t steps, std::int32_t step) noexcept
        {
            return ((steps >> step) & 1u) != 0;
        }

        // Moves the looked-at notes together by one amount, so the intervals between them stay as
        // they are. Ties and rests are passed over.
        Pattern transposeLookedAt (const Pattern& pattern, std::uint32_t lookedAt, std::int32_t semitones) noexcept
        {
            auto steps = unpackSteps (pattern);
            // Both start outside the range of pitches, so hi is still -1 when no looked-at note
            // was found.
            std::int32_t lo = 127;
            std::int32_t hi = -1;
            for (std::int32_t i = 0; i < 16; ++i)
            {
                if (isLookedAt (lookedAt, i) && at (steps, i).state == StepState::note)
                {
                    lo = std::min (lo, pitchOf (at (steps, i)));
                    hi = std::max (hi, pitchOf (at (steps, i)));
                }
            }
            if (hi < 0)
                return pattern;

            // The shape moves as far as its highest or lowest note allows. A note from the unit
            // can lie above 48; an upward move then stays put rather than turning downwards.
            auto a = semitones >= 1 ? std::max (0, std::min (semitones, topPitch - hi)) : semitones;
            // Downwards the lowest note sets the limit: with lo at 5, a move of -12 becomes -5.
            // Upwards, with hi at 45, a move of 12 became 3 above.
            if (a < 0 && a < -lo)
                a = -lo;
            if (a == 0)
                return pattern;

            for (std::int32_t i = 0; i < 16; ++i)
            {
                auto& step = at (steps, i);
                if (isLookedAt (lookedAt, i) && step.state == StepState::note)
                    step.note = static_cast<std::uint8_t> (pitchOf (step) + a);
            }
            return packSteps (pattern, steps);
        }

        // Each note moves to its own target in the scale, so the semitones moved can differ from
        // note to note. The move is all or nothing: steps is a local copy, and returning pattern
        // drops the notes already changed in it.
        Pattern transposeLookedAtByDegrees (const Pattern& pattern, std::uint32_t lookedAt, const ScaleSpec& scale,
                                            std::int32_t direction) noexcept
        {
            auto steps = unpackSteps (pattern);
            bool visited = false;
            for (std::int32_t i = 0; i < 16; ++i)
            {
                auto& step = at (steps, i);
                if (! isLookedAt (lookedAt, i) || step.state != StepState::note)
                    continue;

                const auto q = stepInScale (scale, pitchOf (step), direction);
                if (q < 0)
                    return pattern;   // one note with nowhere to go holds back the whole move
                step.note = static_cast<std::uint8_t> (q);
                visited = true;
            }
            return visited ? packSteps (pattern, steps) : pattern;
        }
    }

    // A negative noteIndex marks a step that had no note entry; its accent and slide are cleared.
    // A step that had one keeps both, so replacing a note changes only its pitch.
    PatternStep makeNoteStep (PatternStep step, std::uint8_t pitch) noexcept
    {
        step.state = StepState::note;
        step.note = pitch;
        if (step.noteIndex < 0)
        {
            step.accent = 0;
            step.slide = 0;
        }
        return step;
    }

    // Walks back over the ties to the step that began the sound: with a note of 30 on step 2 and
    // ties on 3 and 4, step 4 gives 30. The stored byte is returned whole, so a caller that wants
    // a plain pitch masks bit 7.
    std::uint8_t tiedPitchAt (const PatternSteps& steps, std::int32_t step) noexcept
    {
        if (! isValidStep (step))
            return plainC2;

        for (auto i = step; i >= 0; --i)
        {
            const auto& s = at (steps, i);
            // The entry index decides here, not the state, so a step without an entry gives the
            // fallback pitch.
            if (s.state != StepState::tie)
                return s.noteIndex >= 0 ? s.note : plainC2;
        }
        return plainC2;
    }

    // Matches only the first step of a span; a step in the middle of a held note gives nothing,
    // and the edits built on this then return the pattern unchanged.
    std::optional<NoteSpan> spanStartingAt (const Pattern& pattern, std::int32_t step)
    {
        for (const auto& span : noteSpans (pattern))
            if (span.first == step)
                return span;
        return std::nullopt;
    }

    std::optional<NoteSpan> spanContaining (const std::vector<NoteSpan>& spans, std::int32_t step) noexcept
    {
        for (const auto& span : spans)
            if (span.first <= step && step <= span.last)
                return span;
        return std::nullopt;
    }

    // Puts a one-step note on the step, whatever was there. Placed on step 2 of a note held over
    // 0-4, it leaves 0-1 to the old note and turns 3 and 4 into rests.
    Pattern placeNote (const Pattern& pattern, std::int32_t step, std::int32_t pitch) noexcept
    {
        if (! isValidStep (step) || ! isValidPitch (pitch))
            return pattern;

        auto steps = unpackSteps (pattern);
        at (steps, step) = makeNoteStep (at (steps, step), static_cast<std::uint8_t> (pitch));
        // Ties left behind the new note would hold it on, so the whole run of them is cleared up
        // to the first step that is no tie.
        for (auto i = step + 1; i <= 15 && at (steps, i).state == StepState::tie; ++i)
            at (steps, i).state = StepState::rest;
        return packSteps (pattern, steps);
    }

    // Inside an existing note this changes the pitch of the whole note, not of the one step;
    // elsewhere it places a new note.
    Pattern setNoteAt (const Pattern& pattern, std::int32_t step, std::int32_t pitch)
    {
        if (! isValidStep (step) || ! isValidPitch (pitch))
            return pattern;

        const auto span = spanContaining (noteSpans (pattern), step);
        if (! span || span->startsWithTie)
            return placeNote (pattern, step, pitch);

        // The stored byte is compared whole: a note from the unit with bit 7 set is rewritten plain.
        if (span->pitch == static_cast<std::uint8_t> (pitch))
            return pattern;
        // Moving a note onto its own first step keeps its length and changes only the pitch.
        return moveNote (pattern, span->first, span->first, pitch);
    }

    // from must be the first step of a note. The note keeps its length, and steps it lands on are
    // overwritten.
    Pattern moveNote (const Pattern& pattern, std::int32_t from, std::int32_t to, std::int32_t pitch)
    {
        const auto s = spanStartingAt (pattern, from);
        if (! s || ! isValidStep (to) || ! isValidPitch (pitch))
            return pattern;

        auto steps = unpackSteps (pattern);
        // The old steps are cleared before the new ones are set, because the two ranges can
        // overlap. A note on 4-6 moved to 5 first leaves 4-6 as rests, then sets a note on 5 and
        // ties on 6 and 7.
        setStates (steps, s->first, s->last, StepState::rest);
        // The landing step's entry index is still the unpacked one, so it keeps its own accent and slide.
        at (steps, to) = makeNoteStep (at (steps, to), static_cast<std::uint8_t> (pitch));

        // end can pass the last step: a note on 12-14 moved to 14 gives 16. setStates then cuts
        // the note off at step 15.
        const auto end = s->last + (to - s->first);
        setStates (steps, to + 1, end, StepState::tie);
        // A tie directly behind the new end would lengthen the note. Testing end < 15 first keeps
        // the index inside the sixteen steps.
        if (end < 15 && at (steps, end + 1).state == StepState::tie)
            at (steps, end + 1).state = StepState::rest;

        return packSteps (pattern, steps);
    }

    Pattern setNoteLength (const Pattern& pattern, std::int32_t start, std::int32_t end)
    {
        const auto s = spanStartingAt (pattern, start);
        if (! s)
            return pattern;

        // end is the last step of the note, itself included. An end before start gives a note of
        // one step.
        end = end > 15 ? 15 : std::max (end, start);

        auto steps = unpackSteps (pattern);
        // Lengthening turns the steps in the way into ties, whatever they held. Shortening a note
        // on 2-6 to end at 4 keeps ties on 3 and 4 and rests 5 and 6; when lengthening, the second
        // range is empty.
        setStates (steps, start + 1, end, StepState::tie);
        setStates (steps, end + 1, s->last, StepState::rest);
        return packSteps (pattern, steps);
    }

    Pattern deleteNoteAt (const Pattern& pattern, std::int32_t start)
    {
        const auto s = spanStartingAt (pattern, start);
        if (! s)
            return pattern;

        auto steps = unpackSteps (pattern);
        setStates (steps, s->first, s->last, StepState::rest);
        return packSteps (pattern, steps);
    }

    Pattern setAccent (const Pattern& pattern, std::int32_t step, bool on) noexcept
    {
        return withNoteFlag (pattern, step, &PatternStep::accent, on);
    }

    Pattern setSlide (const Pattern& pattern, std::int32_t step, bool on) noexcept
    {
        return withNoteFlag (pattern, step, &PatternStep::slide, on);
    }

    Pattern setTie (const Pattern& pattern, std::int32_t step, bool on) noexcept
    {
        if (! isValidStep (step))
            return pattern;

        auto steps = unpackSteps (pattern);
        auto& target = at (steps, step);

        if (on)
        {
            // A tie needs a sounding step before it. step == 0 is tested first so that step - 1 is
            // never read below the array.
            if (target.state == StepState::tie || step == 0 || at (steps, step - 1).state == StepState::rest)
                return pattern;
            target.state = StepState::tie;
            return packSteps (pattern, steps);
        }

        if (target.state != StepState::tie)
            return pattern;
        // A tie holds no entry, so the new note starts without accent or slide.
        const auto pitch = static_cast<std::uint8_t> (tiedPitchAt (steps, step) & 0x7f);
        // The pitch had to be read while the step was still a tie. Ties behind the step now hold
        // the new note instead of the old one.
        target = makeNoteStep (target, pitch);
        return packSteps (pattern, steps);
    }

    // Splits a held note into single notes and gives one of them the new pitch. A note of 24 held
    // over 0-3, broken at step 2 with pitch 30, becomes 24, 24, 30, 24.
    Pattern breakTieAt (const Pattern& pattern, std::int32_t step, std::int32_t pitch)
    {
        if (! isValidPitch (pitch))
            return pattern;

        const auto span = spanContaining (noteSpans (pattern), step);
        if (! span || span->startsWithTie)
            return pattern;

        auto result = pattern;
        for (auto i = span->first + 1; i <= span->last; ++i)
            result = setTie (result, i, false);
        // After the loop the step is a note of its own, so setNoteAt changes that step alone;
        // before it, the whole held note would have changed pitch.
        return setNoteAt (result, step, pitch);
    }

    // Only the playing steps move round; steps past the playing length stay where they are. A
    // positive amount moves steps later.
    Pattern rotateSteps (const Pattern& pattern, std::int32_t amount) noexcept
    {
        const auto n = playingLength (pattern);
        if (n <= 1 || amount == 0)
            return pattern;

        const auto original = unpackSteps (pattern);
        // Steps are read from original and written to rotated, so none is overwritten before it
        // has been moved.
        auto rotated = original;
        for (std::int32_t i = 0; i < n; ++i)
        {
            // Widened so that any amount wraps without overflow; % rounds towards zero.
            const auto target = ((std::int64_t { i } + amount) % n + n) % n;
            // With n at 16 and an amount of -1, step 0 gives -1, then 15, and lands on the last
            // step.
            at (rotated, static_cast<std::int32_t> (target)) = at (original, i);
        }
        return packSteps (pattern, rotated);
    }

    // Unlike transposeInRange, this covers all sixteen steps and fits each note on its own, so the
    // intervals between notes can change.
    Pattern transposeAll (const Pattern& pattern, std::int32_t semitones) noexcept
    {
        if (semitones == 0)
            return pattern;

        auto steps = unpackSteps (pattern);
        for (auto& step : steps)
        {
            if (step.state != StepState::note)
                continue;

            // The 64-bit sum cannot overflow for any amount. A note outside 0-48 is shifted back
            // by one octave: 45 + 5 gives 50, then 38, and 2 - 5 gives -3, then 9.
            auto p = std::int64_t { pitchOf (step) } + semitones;
            if (p > topPitch)
                p -= 12;
            if (p < 0)
                p += 12;
            // One octave may not be enough: 40 + 24 gives 64, then 52, which is still too high, so
            // that note keeps its old value.
            if (p >= 0 && p <= topPitch)
                step.note = static_cast<std::uint8_t> (p);
        }
        return packSteps (pattern, steps);
    }

    Pattern transposeInRange (const Pattern& pattern, std::int32_t semitones) noexcept
    {
        return transposeLookedAt (pattern, playingSteps (pattern), semitones);
    }

    Pattern transposeSelected (const Pattern& pattern, std::uint32_t selection, std::int32_t semitones) noexcept
    {
        // The mask keeps the sixteen step bits. Selected steps past the playing length are moved
        // as well.
        return transposeLookedAt (pattern, selection & 0xffffu, semitones);
    }

    Pattern transposeByDegrees (const Pattern& pattern, const ScaleSpec& scale, std::int32_t direction) noexcept
    {
        // Steps past the playing length neither move nor hold back the move.
        return transposeLookedAtByDegrees (pattern, playingSteps (pattern), scale, direction);
    }

    Pattern transposeSelectedByDegrees (const Pattern& pattern, std::uint32_t selection, const ScaleSpec& scale,
                                        std::int32_t direction) noexcept
    {
        return transposeLookedAtByDegrees (pattern, selection & 0xffffu, scale, direction);
    }
}
