// The picture cache of a view and the key it compares.
#include "ui/kit/PaintCache.h"

#include "ui/kit/PanelHelpers.h"

#include <bit>

namespace qarn::ui
{
    PaintKey& PaintKey::add (float value)
    {
        return add (static_cast<std::int64_t> (std::bit_cast<std::uint32_t> (value)));
    }

    PaintKey& PaintKey::add (juce::Rectangle<int> area)
    {
        return add (area.getX()).add (area.getY()).add (area.getWidth()).add (area.getHeight());
    }

    PaintKey& PaintKey::add (juce::Rectangle<float> area)
    {
        return add (area.getX()).add (area.getY()).add (area.getWidth()).add (area.getHeight());
    }

    PaintKey& PaintKey::add (const juce::String& text)
    {
        return addBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    PaintKey& PaintKey::addBytes (const void* data, std::size_t size)
    {
        add (static_cast<std::int64_t> (size));
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        for (std::size_t i = 0; i < size; i += sizeof (std::int64_t))
        {
            std::int64_t word = 0;
            std::memcpy (&word, bytes + i, std::min (sizeof (word), size - i));
            add (word);
        }
        return *this;
    }

    //==============================================================================
    namespace
    {
        /** The image an opaque view's stale parts are painted into first, as the window's own
            image is (four channels, cleared), so that blending rounds as it does there; shared by
            every cache, grown as needed, and dropped with the last cache. Message thread. */
        struct SharedScratch
        {
            juce::Image image;
            int caches = 0;
        };

        SharedScratch& sharedScratch()
        {
            static SharedScratch scratch;
            return scratch;
        }

        juce::Image& scratchOfAtLeast (int width, int height)
        {
            auto& image = sharedScratch().image;
            if (image.getWidth() < width || image.getHeight() < height)
                image = juce::Image (juce::Image::ARGB, juce::jmax (width, image.getWidth()), juce::jmax (height, image.getHeight()), false,
                                     juce::SoftwareImageType());
            return image;
        }
    }

    PaintCache::PaintCache (juce::Component& view, AddInputs inputs)
        : owner (view),
          addInputs (std::move (inputs))
    {
        ++sharedScratch().caches;
    }

    PaintCache::~PaintCache()
    {
        if (--sharedScratch().caches == 0)
            sharedScratch().image = {};
    }

    PaintCache& PaintCache::attachTo (juce::Component& view, AddInputs addInputs)
    {
        auto* cache = new PaintCache (view, std::move (addInputs));
        view.setCachedComponentImage (cache);
        return *cache;
    }

    PaintCache* PaintCache::of (const juce::Component& view) noexcept
    {
        return dynamic_cast<PaintCache*> (view.getCachedComponentImage());
    }

    namespace
    {
        /** The enablement of every component under c, one bit each in tree order: JUCE repaints
            nothing when a component is enabled or disabled, and a control that paints itself
            dimmed need not repaint either. */
        void addEnablementUnder (PaintKey& key, const juce::Component& c, std::int64_t& bits, int& count)
        {
            for (const auto* child : c.getChildren())
            {
                bits = (bits << 1) | (child->isEnabled() ? 1 : 0);
                if (++count % 63 == 0)
                {
                    key.add (bits);
                    bits = 0;
                }
                addEnablementUnder (key, *child, bits, count);
            }
        }
    }

    void PaintCache::makeKey (float scale)
    {
        scratch.clear();
        scratch.add (owner.getWidth()).add (owner.getHeight()).add (scale).add (owner.isOpaque()).add (owner.isEnabled());
        scratch.add (findPanelColour (&owner));
        scratch.add (static_cast<std::int64_t> (reinterpret_cast<std::intptr_t> (&owner.getLookAndFeel())));
        std::int64_t bits = 0;
        int count = 0;
        addEnablementUnder (scratch, owner, bits, count);
        scratch.add (bits).add (count);
        if (addInputs != nullptr)
            addInputs (scratch);
    }

    void PaintCache::paint (juce::Graphics& g)
    {
        // Between whole pixels of the screen a picture would have to be resampled to be drawn,
        // which blurs it: at such scales the view paints as it would without a cache.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto wholeScale = juce::roundToInt (scale);
        if (wholeScale < 1 || ! juce::approximatelyEqual (scale, static_cast<float> (wholeScale)))
        {
            releaseResources();
            owner.paintEntireComponent (g, false);
            return;
        }

        const auto bounds = owner.getLocalBounds();
        const auto width = juce::jmax (1, bounds.getWidth() * wholeScale), height = juce::jmax (1, bounds.getHeight() * wholeScale);

        makeKey (static_cast<float> (wholeScale));
        if (! (scratch == key))
        {
            key.swap (scratch);
            validArea.clear();
        }

        const auto format = owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB;
        if (image.isNull() || image.getWidth() != width || image.getHeight() != height || image.getFormat() != format)
        {
            image = juce::Image (format, width, height, format == juce::Image::ARGB);
            validArea.clear();
        }

        if (! validArea.containsRectangle (bounds))
        {
            juce::RectangleList<int> stale (bounds);
            stale.subtract (validArea);
            ++renderCount;
            for (const auto& r : stale)
                renderedArea += static_cast<std::int64_t> (r.getWidth()) * r.getHeight();

            paintStale (stale, wholeScale);
            validArea = bounds;
        }

        g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
        if (wholeScale == 1)
            g.drawImageAt (image, 0, 0);
        else
            g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / static_cast<float> (wholeScale)), false);
    }

    void PaintCache::paintStale (const juce::RectangleList<int>& stale, int scale)
    {
        const auto s = static_cast<float> (scale);
        const auto clearAndPaint = [this, &stale] (juce::Graphics& g)
        {
            g.reduceClipRegion (stale);
            g.getInternalContext().setFill (juce::Colours::transparentBlack);
            g.getInternalContext().fillRect (owner.getLocalBounds(), true);
            g.setColour (juce::Colours::black);
            owner.paintEntireComponent (g, true);
        };

        if (image.getFormat() == juce::Image::ARGB)
        {
            juce::Graphics imageGraphics (image);
            imageGraphics.addTransform (juce::AffineTransform::scale (s));
            clearAndPaint (imageGraphics);
            return;
        }

        // An opaque picture has three channels, in which blending rounds a little differently,
        // and is slower: the stale parts are painted with four and copied in. The view paints
        // at the scratch image's origin, as at the picture's (the rasteriser rounds a little
        // differently at other places).
        const auto area = stale.getBounds();
        auto& scratchImage = scratchOfAtLeast (area.getRight() * scale, area.getBottom() * scale);
        {
            juce::Graphics scratchGraphics (scratchImage);
            scratchGraphics.addTransform (juce::AffineTransform::scale (s));
            clearAndPaint (scratchGraphics);
        }
        // Opaque pixels copy across as they are: a plain copy, not a blend.
        for (const auto& r : stale)
        {
            const auto pixels = (r * scale).getIntersection (image.getBounds());
            if (pixels.isEmpty())
                continue;
            const juce::Image::BitmapData from (scratchImage, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(),
                                                juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData to (image, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(),
                                        juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < pixels.getHeight(); ++y)
            {
                const auto* source = from.getLinePointer (y);
                auto* target = to.getLinePointer (y);
                for (int x = 0; x < pixels.getWidth(); ++x)
                    reinterpret_cast<juce::PixelRGB*> (target + x * to.pixelStride)->set (*reinterpret_cast<const juce::PixelARGB*> (source + x * from.pixelStride));
            }
        }
    }

    bool PaintCache::invalidateAll()
    {
        validArea.clear();
        return true;
    }

    bool PaintCache::invalidate (const juce::Rectangle<int>& area)
    {
        validArea.subtract (area);
        return true;
    }

    void PaintCache::releaseResources()
    {
        image = {};
        validArea.clear();
    }

    void PaintCache::resetCounts() noexcept
    {
        renderCount = 0;
        renderedArea = 0;
    }
}
