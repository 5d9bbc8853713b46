// A fixed whole-sample delay for two channels, used to line every chain path up with the slowest.
#pragma once

#include <vector>

namespace stomp::dsp
{

    /** Each sample is swapped with the ring entry at the write position, so a block comes out exactly
        length samples late; length 0 passes the signal through. The capacity is set by allocate()
        (message thread); setLength(), clear() and process() allocate nothing. */
    class StereoDelay
    {
    public:
        /** Sizes both rings to max(capacity, 1) zeros and keeps the length within it. */
        void allocate (int capacity);

        /** Clamps to 0..capacity and clears the rings. */
        void setLength (int samples) noexcept;

        void clear() noexcept;

        /** Audio thread. Delays n samples of both channels in place; with right null, only the left. */
        void process (float* left, float* right, int n) noexcept;

        [[nodiscard]] int getLength() const noexcept { return length; }

    private:
        std::vector<float> ringLeft, ringRight;
        int length = 0;
        int writePosition = 0;
    };

}   // namespace stomp::dsp
