// Helpers of the pedal-board panel tests: a host that passes everything to the real board but
// can stand in values the board cannot hold, refuse moves and writes, and count them.
#pragma once

#include "sound/stomp/BoardParams.h"
#include "sound/stomp/Host.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace qarn::test
{
    class StandInHost : public stomp::Host
    {
    public:
        explicit StandInHost (stomp::Host& realBoard)
            : real (realBoard) {}

        std::map<int, float> values;   // rows whose getValue the stand-in answers
        std::map<int, int> types;      // slots whose slotType the stand-in answers
        std::optional<bool> limiting;
        bool refuseMoves = false, refuseWrites = false;
        std::vector<std::pair<int, int>> moves;
        std::vector<std::pair<int, float>> writes;

        juce::AudioProcessorValueTreeState& valueTreeState() noexcept override { return real.valueTreeState(); }
        juce::RangedAudioParameter* parameter (int index) const noexcept override { return real.parameter (index); }

        float getValue (int index) const noexcept override
        {
            const auto found = values.find (index);
            return found != values.end() ? found->second : real.getValue (index);
        }

        void setValue (int index, float value) override
        {
            writes.emplace_back (index, value);
            if (! refuseWrites)
                real.setValue (index, value);
        }

        int slotType (int slot) const noexcept override
        {
            const auto found = types.find (slot);
            return found != types.end() ? found->second : real.slotType (slot);
        }

        void setSlotType (int slot, int type) override { real.setSlotType (slot, type); }
        void swapSlots (int a, int b) override { real.swapSlots (a, b); }

        void moveSlot (int from, int to) override
        {
            moves.emplace_back (from, to);
            if (! refuseMoves)
                real.moveSlot (from, to);
        }

        float takeInputPeakDb() noexcept override { return real.takeInputPeakDb(); }
        float takeOutputPeakDb() noexcept override { return real.takeOutputPeakDb(); }
        bool limiterActive() const noexcept override { return limiting.value_or (real.limiterActive()); }
        double latencyMs() const noexcept override { return real.latencyMs(); }

    private:
        stomp::Host& real;
    };

    /** Puts the X pointer over a point of a component for its lifetime, then back where it was.
        A button asks the real pointer, not the event, whether a drag is still over it. */
    class PointerOver
    {
    public:
        PointerOver (juce::Component& c, juce::Point<int> at)
            : before (juce::Desktop::getMousePosition())
        {
            juce::Desktop::setMousePosition (c.localPointToGlobal (at));
        }
        ~PointerOver() { juce::Desktop::setMousePosition (before); }

        PointerOver (const PointerOver&) = delete;
        PointerOver& operator= (const PointerOver&) = delete;

    private:
        juce::Point<int> before;
    };

    /** How many pixels of an area are not fully opaque: a view that fills its area leaves none. */
    inline int translucentPixelsIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        const auto inside = area.getIntersection (image.getBounds());
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0xff)
                    ++count;
        return count;
    }

    /** The board row of a slot's field. */
    inline int slotRow (int slot, int field)
    {
        return stomp::boardRow::ofSlot (slot, field);
    }
}
