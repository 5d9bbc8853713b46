// The mute lane under the step lanes: one mute bit per step, lined up with the roll's columns.
#pragma once

#include "domain/Pattern.h"
#include "ui/pattern/NoteGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class VantorelAudioProcessor;

namespace qarn::ui
{
    class PianoRoll;

    /** One mute bit per step of the current slot. A press flips the pressed step and a drag
        writes that same value to every step it passes; right-click offers to mute or unmute the
        step, or to unmute every step. A muted step keeps its note: the processor plays and sends
        it as a rest.

        The lane shows a copy of the edited pattern and of the slot's mute mask, which the pattern
        editor panel hands over after each change broadcast. A drag writes the mask live and
        records one undo step on release when the mask changed. The columns are the roll's.
        Threads: message thread only; the processor takes its own lock. */
    class MuteLane : public juce::Component,
                     public juce::TooltipClient
    {
    public:
        MuteLane (VantorelAudioProcessor& processor, PianoRoll& roll);
        ~MuteLane() override;

        //==============================================================================
        // State operations: the panel hands over the processor's state after each change
        // broadcast.

        /** Nothing when both equal what the lane holds. While a drag runs the lane keeps its own
            mask, the one it is writing. */
        void setPattern (const domain::Pattern& newPattern, std::uint32_t newMuteMask);
        /** 0..15, or -1 for none; repaints only the old and the new column. */
        void setPlayStep (int step);

        //==============================================================================
        const domain::Pattern& getPattern() const noexcept { return pattern; }
        std::uint32_t getMuteMask() const noexcept { return muteMask; }
        int getPlayStep() const noexcept { return playStep; }
        bool isDragging() const noexcept { return dragging; }

        /** The roll's step columns. */
        StepColumns columns() const noexcept;
        juce::Rectangle<float> cellArea (int step) const noexcept;
        bool isMuted (int step) const noexcept;

        //==============================================================================
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        juce::String getTooltip() override;

    private:
        /** One step of a press or drag: the step's bit set to paintValue, written live. */
        void paintMute (int step);
        /** Stores the mask live, then records it as one undo step (none when unchanged). */
        void commitMask (std::uint32_t newMask, const juce::String& description);
        void showMuteMenu (int step);

        VantorelAudioProcessor& processor;
        PianoRoll& roll;
        domain::Pattern pattern;
        std::uint32_t muteMask = 0;
        std::uint32_t dragStartMask = 0;
        bool dragging = false;
        bool paintValue = false;
        int playStep = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MuteLane)
    };
}
