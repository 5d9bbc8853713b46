// Lock planes and the carrying of locked step aspects from a reference pattern into a candidate.
#include "domain/StepLocks.h"

#include "domain/OctaveRows.h"
#include "domain/Scales.h"

namespace qarn::domain
{
    namespace
    {
        bool isStep (std::int32_t step) noexcept
        {
            return step >= 0 && step < 16;
        }

        // The step must be below 32 for the shift to be valid; callers here pass 0-15.
        bool hasBit (std::uint32_t plane, std::size_t step) noexcept
        {
            return (plane >> step) & 1u;
        }

        // Reduces a reference flag to 0 or 1. A reference rest or tie gives 0 whatever its flag
        // byte holds, so a locked accent or slide is then switched off in the candidate.
        std::uint8_t flagOf (const PatternStep& step, std::uint8_t flag) noexcept
        {
            return step.state == StepState::note && flag != 0 ? 1 : 0;
        }
    }

    bool StepLocks::any() const noexcept
    {
        return (note | accent | slide | tie | octave) != 0;
    }

    bool StepLocks::isFullyLocked (std::int32_t step) const noexcept
    {
        // Leaves before the cast, which would turn a negative step into a huge shift count.
        if (! isStep (step))
            return false;
        const auto s = static_cast<std::size_t> (step);
        return hasBit (note, s) && hasBit (accent, s) && hasBit (slide, s) && hasBit (tie, s) && hasBit (octave, s);
    }

    void StepLocks::setStep (std::int32_t step, bool locked) noexcept
    {
        if (! isStep (step))
            return;

        const auto bit = 1u << static_cast<std::uint32_t> (step);
        // The same bit is set or cleared in all five planes: step 3 uses 0x0008. Bits of other
        // steps keep their values.
        for (auto* plane : { &note, &accent, &slide, &tie, &octave })
            *plane = locked ? (*plane | bit) : (*plane & ~bit);
    }

    // Each step passes through the note, tie, octave, then accent and slide locks. The order
    // matters, because each stage tests the state that the stages before it left in the candidate
    // step.
    Pattern applyLocks (const Pattern& reference, const Pattern& candidate, const StepLocks& locks,
                        const std::array<std::int32_t, 16>& rows, std::int32_t root) noexcept
    {
        if (! locks.any())
            return candidate;

        const auto ref = unpackSteps (reference);
        auto steps = unpackSteps (candidate);

        for (std::size_t s = 0; s < 16; ++s)
        {
            const auto& r = ref[s];
            auto& c = steps[s];
            const bool noteLocked = hasBit (locks.note, s);

            if (noteLocked)
            {
                // Must be read before the next line overwrites the state; it decides below whether
                // the accent and slide come from the candidate or the reference.
                const bool candidateWasNote = c.state == StepState::note;
                c.state = r.state;

                if (r.state == StepState::note)
                {
                    c.note = r.note;
                    // A candidate note keeps its own accent and slide; the lanes have locks of their own.
                    if (! candidateWasNote)
                    {
                        c.accent = r.accent;
                        c.slide = r.slide;
                    }
                }
            }

            if (hasBit (locks.tie, s))
            {
                // A reference tie is forced onto the candidate. Where the reference has no tie but
                // the candidate does, the whole reference step replaces it, as a tie offers no
                // note of its own to keep. Other steps pass unchanged.
                if (r.state == StepState::tie)
                    c.state = StepState::tie;
                else if (c.state == StepState::tie)
                    c = r;
            }

            // A locked note already carries the reference's octave, so the row is applied only to
            // steps whose note is free.
            if (hasBit (locks.octave, s) && ! noteLocked && c.state == StepState::note)
            {
                // Only the root of this temporary scale matters, since scaleDegree does not read
                // the mask. With root 2, note 26 gives degree 0, which foldPitch receives with the
                // step's row.
                const auto pitchClass = scaleDegree (ScaleSpec { root }, c.note & 0x7f);
                c.note = static_cast<std::uint8_t> (foldPitch (pitchClass, rows[s], root));
            }

            // Rests and ties skip the accent and slide locks and keep the flag bytes they have by
            // now.
            if (c.state != StepState::note)
                continue;

            if (hasBit (locks.accent, s))
                c.accent = flagOf (r, r.accent);
            if (hasBit (locks.slide, s))
                c.slide = flagOf (r, r.slide);
        }

        return packSteps (candidate, steps);
    }
}
