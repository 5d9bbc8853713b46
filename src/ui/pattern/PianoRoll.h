// The piano roll: sixteen step columns, up to thirteen pitch rows, a key column and a step
// header, with its pointer gestures, keyboard commands, menus and row actions.
#pragma once

#include "domain/OctaveRows.h"
#include "domain/Pattern.h"
#include "domain/Scales.h"
#include "domain/StepLocks.h"
#include "platform/Clock.h"
#include "ui/pattern/AltActionButton.h"
#include "ui/pattern/NoteGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** The central view of the pattern editor. It shows a copy of the processor's edited pattern
        with the current slot's octave bands, locks and mutes, the scale, the note selection and
        the play position, and owns no pattern data: every change goes through the processor,
        whose change broadcast brings the result back through the state operations.

        A row value r (0..12) stands for the note r semitones above the scale root in the octave
        row of each step; row 12 is the root an octave up. With the fold on only the scale's rows
        show, and notes whose row is folded away are counted in a banner above the header.

        Every drag writes the pattern live (no undo step) and its release records one named undo
        step when the pattern changed; every key command and menu action that changes the pattern
        is one undo step; lock changes make none. Geometry is in floats, in the roll's own
        coordinates. Threads: message thread only; the processor takes its own lock. */
    class PianoRoll : public juce::Component,
                      public juce::TooltipClient,
                      public juce::ChangeListener
    {
    public:
        enum class Gesture
        {
            none = 0,
            paint = 1,
            draw = 2,
            move = 3,
            resize = 4,
            rubberBand = 5,
            moveSeveral = 6
        };

        /** Repeated moves of one selection, by keys or by dragging several notes: each move is
            computed from the series' base with the running total, so notes passed over come back
            whole. basePattern holds every transposition of the series but no shift. */
        struct MoveSeries
        {
            bool active = false;
            domain::Pattern basePattern, lastPattern;
            domain::SlotEditState baseState, lastState;
            std::uint32_t baseSelection = 0, lastSelection = 0;
            int totalShift = 0;
        };

        /** A running drag of several selected notes. pattern is the series' base with the running
            transposition, before the shift; note is the first step of the pressed note. */
        struct MultiMove
        {
            domain::Pattern pattern;
            domain::SlotEditState state;
            int baseShift = 0, startStep = 0, startRow = 0, note = -1;
            bool moved = false;
        };

        /** A paint press inside a long note, which a quick second press turns into a tie break.
            after is the pattern the paint left, filled in at its release. */
        struct BreakTieCandidate
        {
            bool pending = false;
            int step = -1;
            domain::Pattern before;
            domain::OctaveBands bandsBefore = domain::SlotEditState {}.octaveBands;
            domain::Pattern after;
        };

        /** The note under a point, and whether the point is on its right edge. */
        struct NoteHit
        {
            std::optional<domain::NoteSpan> span;
            bool onRightEdge = false;
        };

        static constexpr float keyColumnWidth = StepColumns::keyColumnWidth;
        static constexpr float headerHeight = 26.0f;

        /** Shows the processor's edited pattern, rows 12..0, scale C with all twelve notes, fold
            off and snap on. The clock times the fade of the row keys. */
        explicit PianoRoll (VantorelAudioProcessor& processor, const platform::Clock& clock = platform::Clock::machine());
        ~PianoRoll() override;

        /** Set by the panel; the fold button runs it. */
        std::function<void()> onToggleFold;

        //==============================================================================
        // State operations: the panel hands over the processor's state after each change
        // broadcast. Each does nothing for a value equal to the one held.

        void setPattern (const domain::Pattern& newPattern);
        /** Ignored while a gesture runs: the gesture writes the bands itself. */
        void setOctaveBands (const domain::OctaveBands& bands);
        void setScale (domain::ScaleSpec newScale, bool shouldFold);
        void setSnapToScale (bool shouldSnap);
        void showLocks (const domain::StepLocks& newLocks);
        void setMuteMask (std::uint32_t mask);
        /** 0..15, or -1 for none; repaints only the old and the new column. */
        void setPlayStep (int step);

        //==============================================================================
        // What the roll holds.

        const domain::Pattern& getPattern() const noexcept { return pattern; }
        const std::vector<domain::NoteSpan>& getSpans() const noexcept { return spans; }
        const domain::OctaveBands& getOctaveBands() const noexcept { return octaveBands; }
        const domain::StepLocks& getLocks() const noexcept { return locks; }
        std::uint32_t getMuteMask() const noexcept { return muteMask; }
        domain::ScaleSpec getScale() const noexcept { return scale; }
        bool isFolded() const noexcept { return fold; }
        bool snapsToScale() const noexcept { return snapToScale; }
        int getPlayStep() const noexcept { return playStep; }
        /** The selected notes, bit s for the note whose first step is s. */
        std::uint32_t getSelection() const noexcept { return selection; }
        /** The focused note's first step, or -1. */
        int getAnchor() const noexcept { return anchor; }
        Gesture getGesture() const noexcept { return gesture; }
        bool isGestureRunning() const noexcept { return gesture != Gesture::none; }
        const std::vector<int>& getRows() const noexcept { return rows; }
        int getHiddenNotes() const noexcept { return hiddenNotes; }
        int getHoverRow() const noexcept { return hoverRow; }
        int getHoverZone() const noexcept { return hoverZone; }
        int getLingerRow() const noexcept { return lingerRow; }
        juce::TextButton& getFoldButton() noexcept { return foldButton; }
        /** The 33 ms timer of the row keys' fade. */
        juce::Timer& getLingerTimer() noexcept { return lingerTimer; }

        //==============================================================================
        // Geometry, shared by every handler, the painting and the views lined up with the roll.

        /** The step columns of the roll's width. */
        StepColumns columns() const noexcept;
        /** 16 while the fold hides notes, else 0. */
        float hiddenStripHeight() const noexcept;
        float gridTop() const noexcept;
        /** {80, gridTop, max(w - 80, 0), max(h - gridTop, 0)}. */
        juce::Rectangle<float> gridBounds() const noexcept;
        float stepWidth() const noexcept;
        float stepX (int step) const noexcept;
        int stepAtX (float x) const noexcept;
        float rowHeight() const noexcept;
        /** The top of the row at that index of getRows(). */
        float rowTop (int index) const noexcept;
        int rowIndexOf (int row) const noexcept;
        /** -1 when the row is not shown. */
        float rowCentreY (int row) const noexcept;
        /** The row under y; above the grid the top row, below it the bottom row. */
        int rowAtY (float y) const noexcept;
        /** Empty when the note's row is not shown. */
        juce::Rectangle<float> noteRect (const domain::NoteSpan& span) const;
        NoteHit hitTestNote (juce::Point<float> point) const;
        int displayRow (const domain::NoteSpan& span) const;
        /** root + row + 12 x octaveRow, brought into 0..48 with its pitch class kept. */
        int pitchForRow (int row, int octaveRow) const noexcept;
        /** 1 for 450 ms after the fade began, then down to 0 over 350 ms. */
        float lingerAlpha() const noexcept;

        //==============================================================================
        // Model operations.

        void selectOnly (int note);
        void pruneSelection();
        /** The first step of the span covering the step, else the step itself. */
        static int noteStartAt (const domain::Pattern& p, int step);
        /** The pitch itself when Alt held equals the snap setting, else the nearest scale pitch. */
        int snapPitch (int pitch, const juce::ModifierKeys& modifiers) const;
        int scaleDegreesUpTo (int n) const noexcept;
        void pushOctaveBands();
        /** The live write of a gesture: stores the bands and the pattern, no undo step. */
        void applyLive (const domain::Pattern& p);
        /** Focuses the note and records p as one undo step when it changed. */
        void commitEdit (const domain::Pattern& p, const juce::String& description, int note);
        void rebuildRows();
        void updateHiddenNotes();

        //==============================================================================
        // Gestures.

        void startPaintOrDraw (juce::Point<float> point, const juce::ModifierKeys& modifiers);
        void beginMoveSeries();
        /** The drag of several notes to the pointer's step and row value; chromatic moves by
            semitones and carries accents, slides and locks along. */
        void moveSelection (int pointerStep, int pointerRow, bool chromatic);
        const MoveSeries& getMoveSeries() const noexcept { return moveSeries; }

        //==============================================================================
        // Menus, row actions, selection, locks and mutes.

        void showStepMenu (int step);
        void showNoteMenu (int firstStep);
        void showRowMenu (int row);
        void showSelectMenu (juce::Point<float> position);
        /** Appends the "Help" header and the "Quick reference" submenu. */
        static void addQuickReference (juce::PopupMenu& menu);

        void deleteRow (int row);
        void fillRow (int row, bool everyStep);
        void paintRow (int row);
        juce::String rowName (int row) const;

        void selectAll();
        void selectRow (int row, bool add);
        /** First steps of the row's shown notes, in span order. */
        std::vector<int> notesInRow (int row) const;

        void setNoteLockRange (int first, int last, bool on);
        void setLocks (const domain::StepLocks& newLocks);
        void setMutes (int first, int last, bool muted, const juce::String& description);

        //==============================================================================
        // Row keys: C, F and P on the hovered row while Alt is held.

        void updateHover (juce::Point<float> point);
        /** The key (0 C, 1 F, 2 P) under the point, -1 between and beside them; row is the row
            under the point in the key column, else -1. */
        int rowKeyAt (juce::Point<float> point, int& row) const;
        void paintRowKeys (juce::Graphics& g, int row, float alpha);

        //==============================================================================
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void resized() override;
        juce::String getTooltip() override;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    private:
        class LingerTimer : public juce::Timer
        {
        public:
            explicit LingerTimer (PianoRoll& owner)
                : roll (owner) {}
            void timerCallback() override;

        private:
            PianoRoll& roll;
        };

        enum class KeyCommand
        {
            none,
            selectAll,
            transpose,
            remove,
            accent,
            slide,
            mute,
            tie,
            move,
            length
        };

        // Row-aware forms of the geometry, for callers that already hold the step rows.
        domain::OctaveRows stepRows() const;
        int displayRow (const domain::NoteSpan& span, const domain::OctaveRows& stepRowsNow) const noexcept;
        juce::Rectangle<float> noteRect (const domain::NoteSpan& span, const domain::OctaveRows& stepRowsNow) const;
        juce::Rectangle<int> rowKeysArea (int row) const;
        int pitchUnder (float y, int step, const domain::OctaveRows& stepRowsNow, const juce::ModifierKeys& modifiers) const;
        bool isSelected (int step) const noexcept;
        bool isAltHeld() const noexcept;
        std::optional<domain::NoteSpan> anchorSpan() const;
        void showMenu (const juce::PopupMenu& menu, juce::Rectangle<int> area, std::function<void (PianoRoll&, int)> onChosen);
        void placeRowNote (domain::Pattern& p, int row, int step);

        // Presses by zone.
        void pressKeyColumn (const juce::MouseEvent& e);
        void pressHeader (const juce::MouseEvent& e);
        void pressGrid (const juce::MouseEvent& e);
        void startOnNote (const domain::NoteSpan& span, bool onRightEdge, juce::Point<float> point);
        bool tryBreakTie (const juce::MouseEvent& e);
        void toggleStepLock (int step);
        void setStepCount (int count);
        /** Stores the mask live, then records it as one undo step; nothing when unchanged. */
        void storeMuteMask (std::uint32_t mask, const juce::String& description);
        void finishMoveSeveral();

        // Keys.
        KeyCommand commandFor (const juce::KeyPress& key) const;
        void transposeSelection (int direction, bool octave);
        void deleteSelection();
        void toggleFlag (bool slideFlag);
        void toggleMutes();
        void toggleTies();
        void moveByKey (int direction, bool lanesAlong);
        void changeLength (int direction);

        // Painting.
        void paintRows (juce::Graphics& g);
        void paintNotes (juce::Graphics& g, const domain::OctaveRows& stepRowsNow);
        void paintMutes (juce::Graphics& g, const domain::OctaveRows& stepRowsNow);
        void paintHeader (juce::Graphics& g);

        int beatGroup() const noexcept { return pattern.triplet ? 3 : 4; }

        bool rubberAdditive = false;
        std::uint32_t rubberBaseSelection = 0;
        juce::Rectangle<float> rubberBand;
        VantorelAudioProcessor& processor;
        domain::Pattern pattern;
        std::vector<domain::NoteSpan> spans;
        int playStep = -1;
        Gesture gesture = Gesture::none;
        domain::Pattern gestureStartPattern;
        int gestureNote = 0;
        int grabOffset = 0;
        int lastPaintStep = -1;
        domain::OctaveBands octaveBands = domain::SlotEditState {}.octaveBands;
        domain::OctaveBands gestureStartBands = domain::SlotEditState {}.octaveBands;
        int anchor = -1;
        std::uint32_t selection = 0;
        MoveSeries moveSeries;
        MultiMove multiMove;
        int altClickNote = -1;
        bool snapToScale = true;
        juce::TextButton foldButton { "F" };
        domain::StepLocks locks;
        std::uint32_t muteMask = 0;
        int lingerRow = -1;
        double lingerStartMs = 0.0;
        const platform::Clock& clock;
        LingerTimer lingerTimer { *this };
        std::shared_ptr<AltMode> altMode;
        int hoverRow = -1;
        int hoverZone = -1;
        BreakTieCandidate breakTie;
        bool suppressDoubleClick = false;
        std::vector<int> rows;
        int hiddenNotes = 0;
        domain::ScaleSpec scale;
        bool fold = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRoll)
    };
}
