// Checks of the views' picture caches: a view drawn from its cache, as its parent draws it, next
// to the same view painted afresh from its state; and every cache in a window checked so.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/PaintCache.h"

#include <vector>

namespace qarn::test
{
    /** The view painted into a cleared image of its size at a pixel scale: as its parent draws
        it (through its cached image when it has one), or afresh from its state without its own
        cached image (children draw through theirs). */
    inline juce::Image paintAtScale (juce::Component& view, float scale, bool throughCache)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (static_cast<float> (view.getWidth()) * scale)),
                           juce::jmax (1, juce::roundToInt (static_cast<float> (view.getHeight()) * scale)), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (auto* cached = view.getCachedComponentImage(); cached != nullptr && throughCache)
            cached->paint (g);
        else
            view.paintEntireComponent (g, false);
        return image;
    }

    inline juce::Image drawnThroughCache (juce::Component& view, float scale = 1.0f)
    {
        return paintAtScale (view, scale, true);
    }

    inline juce::Image paintedAfresh (juce::Component& view, float scale = 1.0f)
    {
        return paintAtScale (view, scale, false);
    }

    /** Whether two images of one size match: every channel of every pixel within tolerance.
        Says how many pixels differ, where, by how much, and the first one. */
    inline testing::AssertionResult imagesMatch (const juce::Image& shown, const juce::Image& expected, int tolerance = 4)
    {
        if (shown.getBounds() != expected.getBounds())
            return testing::AssertionFailure() << "sizes " << shown.getBounds().toString() << " and " << expected.getBounds().toString();
        const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly), b (expected, juce::Image::BitmapData::readOnly);
        int count = 0, worst = 0;
        juce::Rectangle<int> where;
        juce::String first;
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
            {
                const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
                const auto difference = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                                    std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
                if (difference <= tolerance)
                    continue;
                if (count++ == 0)
                {
                    first << "(" << x << ", " << y << ") " << p.toDisplayString (true) << " shown, " << q.toDisplayString (true) << " expected";
                    where = { x, y, 1, 1 };
                }
                where = where.getUnion ({ x, y, 1, 1 });
                worst = juce::jmax (worst, difference);
            }
        if (count == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << count << " pixels differ, by up to " << worst << ", within " << where.toString() << "; the first "
                                           << first;
    }

    /** Whether the view drawn from its cache shows what it paints now (imagesMatch with the view
        painted afresh), naming the view. */
    inline testing::AssertionResult drawsAsFresh (juce::Component& view, float scale = 1.0f, int tolerance = 4)
    {
        if (ui::PaintCache::of (view) == nullptr)
            return testing::AssertionFailure() << typeid (view).name() << " has no picture cache";
        const auto cached = drawnThroughCache (view, scale);
        if (auto result = imagesMatch (cached, paintedAfresh (view, scale), tolerance); ! result)
            return testing::AssertionFailure() << typeid (view).name() << " " << view.getWidth() << "x" << view.getHeight() << " at scale "
                                               << scale << " from its cache: " << result.message();
        return testing::AssertionSuccess();
    }

    /** Root, when it has a picture cache, and every visible component under it that has one. */
    inline std::vector<juce::Component*> cachedViewsUnder (juce::Component& root)
    {
        std::vector<juce::Component*> found;
        if (ui::PaintCache::of (root) != nullptr)
            found.push_back (&root);
        for (auto* child : root.getChildren())
            if (child->isVisible())
                for (auto* c : cachedViewsUnder (*child))
                    found.push_back (c);
        return found;
    }

    /** drawsAsFresh for every cached view under root, after the whole of root was painted once
        the way the window paints it (so every cache holds what it showed then). */
    inline testing::AssertionResult everyCacheDrawsAsFresh (juce::Component& root, float scale = 1.0f)
    {
        const auto views = cachedViewsUnder (root);
        if (views.empty())
            return testing::AssertionFailure() << "no cached view under " << typeid (root).name();
        for (auto* view : views)
            if (auto result = drawsAsFresh (*view, scale); ! result)
                return result;
        return testing::AssertionSuccess();
    }

    /** Paints the whole of root as the window does, at a pixel scale; the picture caches fill. */
    inline juce::Image paintWindow (juce::Component& root, float scale = 1.0f)
    {
        return paintedAfresh (root, scale);
    }
}
