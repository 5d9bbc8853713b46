// The step columns that the piano roll, the step lanes, the mute lane and the octave grid line up
// with, and the painters they share: steps beyond the step count, lock hatches and lock badges.
#pragma once

#include "domain/Pattern.h"
#include "ui/kit/PaintCache.h"
#include "ui/kit/Seams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <type_traits>
#include <utility>

namespace qarn::ui
{
    /** Sixteen step columns right of an 80-px key column, each (roll width - 80) / 16 wide. Every
        view below the roll takes the roll's width, so their columns meet. A roll of 80 px or less
        has no step area: the step width is 0, stepAtX answers 0 and nothing lies in the area. */
    struct StepColumns
    {
        static constexpr float keyColumnWidth = 80.0f;
        static constexpr int stepCount = 16;

        float stepWidth = 0.0f;

        /** The columns of a roll that wide (px). */
        [[nodiscard]] static StepColumns forRollWidth (float rollWidth) noexcept;

        /** The left edge of step 0..16 (16: the right end of the step area). */
        [[nodiscard]] float stepX (int step) const noexcept;

        /** The right end of the step area, 80 + 16 x step width. */
        [[nodiscard]] float right() const noexcept { return stepX (stepCount); }

        [[nodiscard]] bool hasSteps() const noexcept { return stepWidth > 0.0f; }

        /** 80 <= x < the right end: a press there lands on a step. False without a step area. */
        [[nodiscard]] bool inStepArea (float x) const noexcept;

        /** floor((x - 80) / step width) held to 0..15; 0 without a step area. */
        [[nodiscard]] int stepAtX (float x) const noexcept;

        /** What a view repaints when the play column leaves or reaches the step: the column
            widened by 2 px each side, over the view's height; empty for a step outside 0..15. */
        [[nodiscard]] juce::Rectangle<int> playColumnRepaintArea (int step, int viewHeight) const;

        /** The step's whole column over a view that high, from its top: where a step's menu opens. */
        [[nodiscard]] juce::Rectangle<float> column (int step, float viewHeight) const noexcept;

        /** The step's cell in a row from top, height high: the column inset by 4 px each side,
            never below 0 wide or high. */
        [[nodiscard]] juce::Rectangle<float> cell (int step, float top, float height) const noexcept;

        /** The step area of a view that high, rounded to pixels: what a view clips its cells to. */
        [[nodiscard]] juce::Rectangle<int> stepAreaClip (float viewHeight) const noexcept;
    };

    /** Adds to a picture's key what a note view paints of the pattern: every entry's bytes, the
        step count and the triplet flag. */
    void addPatternToKey (PaintKey& key, const domain::Pattern& pattern);

    /** Moves a view's play column to the step (0..15, or -1 for none): nothing when it is there
        already, else stores it and repaints only the old and the new column. */
    void movePlayColumn (juce::Component& view, const StepColumns& columns, int& playStep, int step);

    /** The play column's veil, white at alpha 0.07 over the step's column from top, height high;
        nothing for a step outside 0..15. */
    void paintPlayColumn (juce::Graphics& g, const StepColumns& columns, int step, float top, float height);

    /** The fill of a cell whose flag is locked: the colour's saturation times 0.4, then its
        brightness times 0.55. */
    [[nodiscard]] juce::Colour lockDimmed (juce::Colour colour);

    /** Dims the area and hatches it with diagonal lines rising to the right, every 9 px: the part
        of a view that lies beyond the pattern's step count. */
    void paintOutsideSteps (juce::Graphics& g, juce::Rectangle<float> area);

    /** A light cross-hatch (white at alpha 56/255, every 6 px) inside a rounded cell whose flag is
        locked. Leaves the graphics state, the colour included, as it found it. */
    void paintLockHatch (juce::Graphics& g, juce::Rectangle<float> area, float corner);

    /** The red outline around a locked cell and the padlock badge at its right end. */
    void paintLockBadge (juce::Graphics& g, juce::Rectangle<float> area, float corner);

    /** A lane's cell of a step that can take the flag but has it clear: a 1-px outline, corner 3. */
    void paintClearLaneCell (juce::Graphics& g, juce::Rectangle<float> cell);

    /** paintOutsideSteps over a lane's step beyond the step count: its column, less 1 px at the
        left, over the lane's height. */
    void paintLaneStepOutside (juce::Graphics& g, const StepColumns& columns, int step, float height);

    /** Shows a view's popup menu against an area of the anchor (the view or one of its children,
        in the anchor's coordinates), without waiting. The choice reaches onChosen only when an
        item was chosen (not 0) and the view still exists. */
    template <typename View>
    void showViewMenu (View& view, juce::Component& anchor, const juce::PopupMenu& menu, juce::Rectangle<int> area,
                       std::type_identity_t<std::function<void (View&, int)>> onChosen)
    {
        const auto options = juce::PopupMenu::Options().withTargetComponent (&anchor).withTargetScreenArea (anchor.localAreaToGlobal (area));
        juce::Component::SafePointer<View> target (&view);
        showMenuAsync (menu, options, [target, chosen = std::move (onChosen)] (int result)
                       {
                           if (result != 0 && target != nullptr)
                               chosen (*target, result); });
    }

    /** showViewMenu against an area of the view itself. */
    template <typename View>
    void showViewMenu (View& view, const juce::PopupMenu& menu, juce::Rectangle<int> area, std::type_identity_t<std::function<void (View&, int)>> onChosen)
    {
        showViewMenu (view, view, menu, area, std::move (onChosen));
    }
}
