// A view's picture kept in an image between paints: repainted where the view asks for a repaint,
// and whole when anything it is painted from changes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace qarn::ui
{
    /** The inputs a picture was painted from, as a list of numbers compared whole: two keys are
        equal only when every value added to them, in order, was equal. */
    class PaintKey
    {
    public:
        PaintKey& add (std::int64_t value)
        {
            values.push_back (value);
            return *this;
        }
        PaintKey& add (bool value) { return add (static_cast<std::int64_t> (value ? 1 : 0)); }
        PaintKey& add (int value) { return add (static_cast<std::int64_t> (value)); }
        PaintKey& add (std::uint32_t value) { return add (static_cast<std::int64_t> (value)); }
        PaintKey& add (float value);
        PaintKey& add (juce::Colour colour) { return add (colour.getARGB()); }
        PaintKey& add (juce::Rectangle<int> area);
        PaintKey& add (juce::Rectangle<float> area);
        PaintKey& add (const juce::String& text);

        /** The bytes of a value with no pointers in it (a pattern, a lock set), length first. */
        template <typename T>
        PaintKey& addBytesOf (const T& value)
        {
            static_assert (std::is_trivially_copyable_v<T>, "a key holds values, not what pointers lead to");
            return addBytes (&value, sizeof (T));
        }
        PaintKey& addBytes (const void* data, std::size_t size);

        void clear() noexcept { values.clear(); }
        void swap (PaintKey& other) noexcept { values.swap (other.values); }
        bool operator== (const PaintKey& other) const { return values == other.values; }

    private:
        std::vector<std::int64_t> values;
    };

    /** The picture of a view in an image of its size at the paint's pixel scale, painted by the
        view's own paint (children included) and drawn from the image on every later paint. What
        the image holds goes out of date in two ways, and only then is painted again: where the
        view or a child asks for a repaint (JUCE tells the cache, as it tells the window), and
        whole when the key changes. The key holds the view's size, the pixel scale, the panel
        colour its parents hand down, its look and feel, its enablement and that of everything
        under it, and whatever the view adds: every value its paint reads that can change without a repaint of the whole view is
        worth adding, so that a missed repaint never leaves an old picture showing.

        An opaque view gets an opaque image, which is cheaper to draw; its stale parts are painted
        into a four-channel image first, as the window's own image is, so that the picture's
        pixels are the ones the view paints into the window. Nothing in the image is
        drawn while it is out of date: each paint first brings every stale part up to date. At a
        pixel scale that is not a whole number the view paints as it would without the cache
        (its picture would have to be resampled, which blurs it), and the image goes.
        Threads: message thread. */
    class PaintCache final : public juce::CachedComponentImage
    {
    public:
        using AddInputs = std::function<void (PaintKey&)>;

        /** Installs a cache on the view, which owns it from then on (and drops it when another
            cached image replaces it), and returns it. */
        static PaintCache& attachTo (juce::Component& view, AddInputs addInputs = {});

        /** The cache installed on the view, or null. */
        static PaintCache* of (const juce::Component& view) noexcept;

        ~PaintCache() override;

        void paint (juce::Graphics& g) override;
        bool invalidateAll() override;
        bool invalidate (const juce::Rectangle<int>& area) override;
        void releaseResources() override;

        /** The paints that brought part of the picture up to date, and the area they repainted
            (in the view's own pixels), since the cache was made or the counts were reset. */
        int getRenderCount() const noexcept { return renderCount; }
        std::int64_t getRenderedArea() const noexcept { return renderedArea; }
        void resetCounts() noexcept;

    private:
        PaintCache (juce::Component& view, AddInputs addInputs);

        /** The key of the view as it is now, into scratch. */
        void makeKey (float scale);
        /** Paints the stale parts of the picture (in the view's units) at the whole-number scale. */
        void paintStale (const juce::RectangleList<int>& stale, int scale);

        juce::Component& owner;
        AddInputs addInputs;
        juce::Image image;
        juce::RectangleList<int> validArea;
        PaintKey key, scratch;
        int renderCount = 0;
        std::int64_t renderedArea = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaintCache)
    };
}
