// The 5 ms one-pole glide every pedal knob goes through.
#pragma once

#include "sound/DspMath.h"

namespace stomp::dsp
{

    /** Glides towards its target by a fixed share per sample. After construction or reset() the first
        target is taken at once, so a pedal that starts up does not sweep in from zero. */
    class ParamSmoother
    {
    public:
        /** Sets the coefficient for a 5 ms time constant at this rate (Hz). */
        void prepare (double sampleRate) noexcept
        {
            coeff = static_cast<float> (qarn::audio::onePoleFromTime (0.005, sampleRate));
        }

        void reset() noexcept { snap = true; }

        void setTarget (float newTarget) noexcept
        {
            if (snap)
            {
                current = newTarget;
                snap = false;
            }
            target = newTarget;
        }

        /** Audio thread. Advances one sample and returns the new value. */
        float next() noexcept
        {
            current += (target - current) * coeff;
            return current;
        }

        [[nodiscard]] float value() const noexcept { return current; }

        /** Whether the glide has come to rest: the next step leaves the value as it is, so every
            next() until a new target returns value() bit for bit. */
        [[nodiscard]] bool isSettled() const noexcept { return qarn::audio::stepLeavesUnchanged (current, target, coeff); }

    private:
        float current = 0.0f;
        float coeff = 1.0f;
        bool snap = true;
        float target = 0.0f;
    };

}   // namespace stomp::dsp
