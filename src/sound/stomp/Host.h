// The pedal board as its panels and the processor see it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace stomp
{

    /** Parameters by table row (0-39, boardParamTable), slot types, moving and swapping slots,
        meters and latency. Rows and slots outside their ranges do nothing; getters give 0 or null.

        Threads: message thread. Everything here goes through the parameters (whose values the tree
        keeps in atomics) or the board's meter and latency atomics, so it never waits for the audio
        thread. */
    class Host
    {
    public:
        virtual ~Host() = default;

        [[nodiscard]] virtual juce::AudioProcessorValueTreeState& valueTreeState() noexcept = 0;

        /** The parameter of a row, null for a bad row or a parameter the tree lacks. */
        [[nodiscard]] virtual juce::RangedAudioParameter* parameter (int index) const noexcept = 0;

        /** A row's value in its own units, snapped to its steps. */
        [[nodiscard]] virtual float getValue (int index) const noexcept = 0;

        /** Sets a row's value in its own units as one gesture, telling the host. A value that is not
            a number is ignored. */
        virtual void setValue (int index, float value) = 0;

        /** The pedal type id of slot 0-5 (0 = empty; ids the catalog does not hold are kept). */
        [[nodiscard]] virtual int slotType (int slot) const noexcept = 0;

        /** Choosing a pedal (any type but 0) switches the board on. */
        virtual void setSlotType (int slot, int type) = 0;

        /** Exchanges all five fields of two slots. */
        virtual void swapSlots (int a, int b) = 0;

        /** Takes a slot out and puts it back at another place; the slots in between move up by one. */
        virtual void moveSlot (int from, int to) = 0;

        /** The largest levels since the last call, in dBFS (-120 when there was nothing). */
        [[nodiscard]] virtual float takeInputPeakDb() noexcept = 0;
        [[nodiscard]] virtual float takeOutputPeakDb() noexcept = 0;

        /** The last chain's limiter took off more than 0.05 dB in the last block it ran. */
        [[nodiscard]] virtual bool limiterActive() const noexcept = 0;

        /** The latency the board's parameters call for, in ms; 0 before the board is prepared. */
        [[nodiscard]] virtual double latencyMs() const noexcept = 0;
    };

}   // namespace stomp
