// One row of sixteen accent, slide or tie flags under the piano roll, lined up with its step
// columns, with the lane's dice, its reset key and the amount box the tools panel lends it.
#pragma once

#include "domain/Pattern.h"
#include "domain/StepLocks.h"
#include "ui/pattern/DiceButton.h"
#include "ui/pattern/NoteGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>

class VantorelAudioProcessor;

namespace qarn::ui
{
    class PianoRoll;

    /** A lane of one flag per step: kind 0 accents, 1 slides, 2 ties. A click or a drag sets or
        clears the flag of the steps under the pointer (the press decides which, by the pressed
        step's flag), Alt-click locks or unlocks the lane's flag of a step for the randomizer,
        right-click opens the step's lock menu.

        The lane shows a copy of the processor's edited pattern and the current slot's locks,
        which the pattern editor panel hands over after each change broadcast. A drag writes the
        processor live without an undo step and records one on release when the pattern changed;
        lock changes make none. The columns are the roll's, from the roll's width. The ties lane
        remembers, per slot and step, the note a drawn tie replaced, and gives it back (pitch,
        accent and slide) when that tie is taken away again. Threads: message thread only; the
        processor takes its own lock. */
    class StepLane : public juce::Component
    {
    public:
        /** The note step a drawn tie replaced. */
        struct TieMemory
        {
            domain::PatternStep step;
            bool present = false;
        };

        /** The lane's reset key: it has a learn target but no place in any layout. */
        class ResetKey : public juce::Button
        {
        public:
            ResetKey();

        protected:
            void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResetKey)
        };

        static constexpr int accents = 0, slides = 1, ties = 2;

        /** kind is limited to 0..2. */
        StepLane (VantorelAudioProcessor& processor, PianoRoll& roll, int kind);
        ~StepLane() override;

        /** Called once by the panel: the tools panel's amount box of this lane, which the lane
            takes as its child and shows, and the action that rerolls the lane, which the dice
            runs (the dice's Alt-click resets the lane). */
        void attachReroll (juce::Component& amountBox, std::function<void()> reroll);

        //==============================================================================
        // State operations: the panel hands over the processor's state after each change
        // broadcast. Each does nothing for a value equal to the one held.

        void setPattern (const domain::Pattern& newPattern);
        void setLocks (const domain::StepLocks& newLocks);
        /** 0..15, or -1 for none; repaints only the old and the new column. */
        void setPlayStep (int step);

        /** Every flag of the lane off but the locked ones, as one undo step ("Reset accents",
            "Reset slides", "Reset ties"); nothing when none is on. The panel's slot reset
            commands call it too. */
        void resetLane();

        //==============================================================================
        int getKind() const noexcept { return kind; }
        const domain::Pattern& getPattern() const noexcept { return pattern; }
        const domain::StepLocks& getLocks() const noexcept { return locks; }
        int getPlayStep() const noexcept { return playStep; }
        bool isDragging() const noexcept { return dragging; }
        DiceButton& getDice() noexcept { return dice; }
        ResetKey& getResetKey() noexcept { return resetKey; }
        juce::Component* getAmountBox() const noexcept { return amountBox.getComponent(); }

        /** "accents", "slides" or "ties". */
        juce::String pluralName() const;
        /** "accent", "slide" or "tie". */
        juce::String laneWord() const;

        /** The roll's step columns. */
        StepColumns columns() const noexcept;
        /** The step's cell: its column inset by 4 px at the sides and 1.5 px at the top and bottom. */
        juce::Rectangle<float> cellArea (int step) const noexcept;
        /** The lane's flag of the step in the pattern: its accent or slide on a note step, or the
            step being a tie. */
        bool flagAt (const domain::Pattern& p, int step) const noexcept;
        /** Whether a click on the step can set the flag: accents and slides on a note step; ties
            on a tie, or on a step after step 0 whose step before is not a rest. */
        bool isEligible (int step) const noexcept;
        bool isLaneLocked (int step) const noexcept;

        //==============================================================================
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        std::uint32_t& lanePlane (domain::StepLocks& l) const noexcept;
        domain::Pattern withFlag (const domain::Pattern& p, int step, bool on) const noexcept;
        /** One step of a press or drag: the flag set to paintValue, written live. */
        void paintStep (int step);
        void setLaneLock (int step, bool on);
        void storeLocks (const domain::StepLocks& newLocks);
        void showLockMenu (int step);

        domain::StepLocks locks;
        DiceButton dice;
        ResetKey resetKey;
        juce::Component::SafePointer<juce::Component> amountBox;
        std::map<int, std::array<TieMemory, 16>> tieMemory;
        VantorelAudioProcessor& processor;
        PianoRoll& roll;
        int kind;
        domain::Pattern pattern;
        domain::Pattern dragStartPattern;
        bool dragging = false;
        bool paintValue = false;
        int playStep = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepLane)
    };
}
