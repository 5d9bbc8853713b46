// Where on the screen the window may lie: the work area of a display, the screen less its task
// bars and docks. The window's size limits read it through here; tests put a fixed one in place.
#pragma once

#include "platform/Replacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::ui
{
    /** The displays' work areas. Threads: message thread. */
    class WorkArea
    {
    public:
        virtual ~WorkArea() = default;

        /** The work area, in logical screen coordinates, of the display that holds most of the
            given screen rectangle (or lies nearest to it); empty when there is no display. */
        virtual juce::Rectangle<int> around (juce::Rectangle<int> screenArea) const = 0;

        /** The desktop's displays unless a ScopedUse put another form in place. */
        static const WorkArea& active();

        /** Puts another form in place for its lifetime (tests). */
        using ScopedUse = platform::Replacement<WorkArea>::ScopedUse;
    };

    /** One work area wherever the window lies. */
    class FixedWorkArea final : public WorkArea
    {
    public:
        explicit FixedWorkArea (juce::Rectangle<int> workArea)
            : area (workArea) {}
        juce::Rectangle<int> around (juce::Rectangle<int>) const override { return area; }

        juce::Rectangle<int> area;
    };
}
