// The desktop's displays behind the work-area seam.
#include "ui/window/WorkArea.h"

namespace qarn::ui
{
    namespace
    {
        class DesktopWorkArea final : public WorkArea
        {
        public:
            juce::Rectangle<int> around (juce::Rectangle<int> screenArea) const override
            {
                // Falls back to the primary display if none matches the rectangle, and to an empty
                // rectangle if there is no display at all, so callers must expect an empty area.
                const auto& displays = juce::Desktop::getInstance().getDisplays();
                const auto* display = displays.getDisplayForRect (screenArea);
                if (display == nullptr)
                    display = displays.getPrimaryDisplay();
                return display != nullptr ? display->userArea : juce::Rectangle<int>();
            }
        };
    }

    const WorkArea& WorkArea::active()
    {
        static const DesktopWorkArea desktop;
        // Looked up at each call, so a replacement counts from the moment it is in place; callers
        // should not hold on to the reference.
        const auto* replacement = platform::Replacement<WorkArea>::current();
        return replacement != nullptr ? *replacement : desktop;
    }
}
