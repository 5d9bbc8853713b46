// The octave grid between the piano roll and the step lanes: five octave rows of sixteen cells
// lined up with the roll's columns, the octave names the randomizer may use, the octave dice and
// the two keys that move the whole pattern an octave.
#pragma once

#include "domain/OctaveRows.h"
#include "domain/Pattern.h"
#include "domain/RandomizerSettings.h"
#include "domain/Scales.h"
#include "domain/StepLocks.h"
#include "ui/pattern/DiceButton.h"
#include "ui/pattern/NoteGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    class PianoRoll;

    /** Which octave row each step is in, counted from the scale root. Row r holds the pitches
        root + 12r to root + 12r + 11; the grid shows rows lo + 4 (top) down to lo, lo being 0 for
        root C and -1 for the other roots. A click puts a step in an octave (its note moves by
        whole octaves and keeps its place in the row), a drag does it for every step it passes,
        Alt-click on a row's "all" box or the row's menu puts every step in one octave, the arrow
        keys move the whole pattern an octave, and the dice rerolls the octaves (Alt-click or
        right-click: every step to the home row, 2). The label column names the rows and shows
        which octaves the randomizer may use; a click on a name asks the panel to switch it.

        The grid edits the edited pattern and the current slot's octave bands together, through
        the processor; it shows copies of both, of the slot's locks, the root and the randomizer's
        octave mask, which the pattern editor panel hands over after each change broadcast. A
        note byte above C4 or with bit 7 counts as C4 (or its pitch) and keeps its byte until a
        move changes its pitch. A drag writes live and records one undo step, "Octave", on release
        when the pattern changed; the commands are one undo step each; lock changes make none.
        Threads: message thread only; the processor takes its own lock. */
    class OctaveGrid : public juce::Component,
                       public juce::SettableTooltipClient,
                       public juce::ChangeListener
    {
    public:
        /** One of the two keys that move the whole pattern an octave up (+1) or down (-1). */
        class ArrowKey : public juce::Button
        {
        public:
            explicit ArrowKey (int direction);

            const int direction;

        protected:
            void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrowKey)
        };

        /** hoverRow when the pointer is over no row of the label column. */
        static constexpr int noRow = std::numeric_limits<int>::min();
        static constexpr int homeRow = 2;

        OctaveGrid (VantorelAudioProcessor& processor, PianoRoll& roll);
        ~OctaveGrid() override;

        /** Set by the panel: switch the row's octave on or off for the randomizer. */
        std::function<void (int row)> onOctaveNameClicked;
        /** Set by the panel: reroll the octaves. */
        std::function<void()> onRandomize;

        //==============================================================================
        // State operations, which the panel calls after each change broadcast in this order:
        // setScale, setOctaveBands, setRandomizerSettings, setPattern, setLocks; and setPlayStep
        // from its play-position timer.

        /** Only the root is used; it is limited to 0..11. Repaints when the root changed. */
        void setScale (domain::ScaleSpec newScale);
        /** Nothing when equal or while a drag runs (the drag writes them). */
        void setOctaveBands (const domain::OctaveBands& bands);
        /** Only the octave mask is used; nothing when it is unchanged. */
        void setRandomizerSettings (const domain::RandomizerSettings& settings);
        /** Nothing when equal or while a drag runs. */
        void setPattern (const domain::Pattern& newPattern);
        void setLocks (const domain::StepLocks& newLocks);
        /** 0..15, or -1 for none; repaints only the old and the new column. */
        void setPlayStep (int step);

        //==============================================================================
        // Commands

        /** Every step to the home row, as one undo step "Octaves to the home row". The panel's
            octave reset calls it too. */
        void resetToHomeRow();
        /** The whole pattern an octave up (+1) or down (-1), every note keeping its row: one undo
            step, or nothing when a note has no room or there is no note. */
        void shiftPatternOctave (int direction);
        /** Every step into the row, as one undo step; a note that would leave C0-C4 stays. */
        void setAllStepsToRow (int row, const juce::String& description);

        //==============================================================================
        const domain::Pattern& getPattern() const noexcept { return pattern; }
        const domain::OctaveBands& getOctaveBands() const noexcept { return octaveBands; }
        const domain::StepLocks& getLocks() const noexcept { return locks; }
        int getRoot() const noexcept { return scale.root; }
        int getPlayStep() const noexcept { return playStep; }
        int getHoverRow() const noexcept { return hoverRow; }
        bool isHoveringAll() const noexcept { return hoverAll; }
        bool isDragging() const noexcept { return dragging; }
        DiceButton& getDice() noexcept { return dice; }
        ArrowKey& getUpKey() noexcept { return upKey; }
        ArrowKey& getDownKey() noexcept { return downKey; }

        /** 0 for root C, else -1: the bottom row shown. */
        int lowestRow() const noexcept;
        /** The root's name and the row number: "C2", "F-1". */
        juce::String rowName (int row) const;
        /** Whether the randomizer may use the row (bit row + 1 of the octave mask). */
        bool isAllowed (int row) const noexcept;

        //==============================================================================
        // Geometry, in the grid's coordinates.

        /** The roll's step columns. */
        StepColumns columns() const noexcept;
        /** A fifth of the height. */
        float rowHeight() const noexcept;
        float rowTop (int row) const noexcept;
        /** The row under y; above the grid the top row, below it the bottom row. */
        int rowAtY (float y) const noexcept;
        juce::Rectangle<float> allBox (int row) const noexcept;
        juce::Rectangle<float> cellArea (int step, int row) const noexcept;

        //==============================================================================
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        juce::String getTooltip() override;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    private:
        /** The live write of a click or a drag step. */
        void paintCell (int step, int row);
        void storeLocks (const domain::StepLocks& newLocks);
        void updateArrowKeys();
        void applyWithBands (const domain::Pattern& p, const domain::OctaveBands& bands, const juce::String& description);
        void repaintLabelColumn();
        void showStepLockMenu (int step);
        void showRowMenu (int row);
        void showHomeRowMenu();
        void paintLabels (juce::Graphics& g);
        void paintSteps (juce::Graphics& g);

        std::shared_ptr<AltMode> altMode;
        int hoverRow = noRow;
        bool hoverAll = false;
        VantorelAudioProcessor& processor;
        PianoRoll& roll;
        domain::Pattern pattern;
        domain::Pattern dragStartPattern;
        std::vector<domain::NoteSpan> spans;
        domain::OctaveBands octaveBands = domain::SlotEditState {}.octaveBands;
        domain::ScaleSpec scale;
        domain::RandomizerSettings randomizerSettings;
        int playStep = -1;
        DiceButton dice { 1, {} };
        ArrowKey upKey { +1 }, downKey { -1 };
        domain::StepLocks locks;
        bool dragging = false;
        bool shiftLock = false;
        int dragRow = 0;
        int lastStep = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveGrid)
    };
}
