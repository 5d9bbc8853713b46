// Counts the repaints a component asks for, without a window: it stands in as the component's
// cached image, which JUCE tells of every repaint, and paints the component as usual.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::test
{
    class RepaintCounter : public juce::CachedComponentImage
    {
    public:
        /** Installs itself on the component, which owns it from then on. */
        static RepaintCounter& attachTo (juce::Component& component)
        {
            auto* counter = new RepaintCounter (component);
            component.setCachedComponentImage (counter);
            return *counter;
        }

        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        bool invalidateAll() override
        {
            ++requests;
            return true;
        }
        bool invalidate (const juce::Rectangle<int>&) override
        {
            ++requests;
            return true;
        }
        void releaseResources() override {}

        /** Repaints asked for since the last call. */
        int take()
        {
            const auto n = requests;
            requests = 0;
            return n;
        }

    private:
        explicit RepaintCounter (juce::Component& c)
            : owner (c) {}

        juce::Component& owner;
        int requests = 0;
    };
}
