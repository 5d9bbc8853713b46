// What the voice runs on its oscillator signal before its filter.
#pragma once

namespace qarn::audio
{
    /** An insert in the voice between the oscillator and the filter (the pedal-board slots
        placed before the filter). Threads: both calls come from the audio thread, from inside
        the voice's render; neither may lock, wait or allocate. */
    class PreFilterInsert
    {
    public:
        virtual ~PreFilterInsert() = default;

        /** How many samples the insert delays its signal; the voice delays its note events by as
            much, so filter and envelopes stay in line with the oscillator that reaches them. */
        [[nodiscard]] virtual int latencySamples() const noexcept = 0;

        /** Transforms n samples (at most 32) in place. */
        virtual void process (float* buffer, int n) noexcept = 0;
    };
}
