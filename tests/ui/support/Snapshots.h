// Snapshots the tests write and check: PNG files in the build folder's snapshots/, and sampled
// pixels compared with a small tolerance (font rasterisation differs between machines, so no
// whole-image comparisons).
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::test
{
    /** The folder snapshots go to; made on first use. */
    juce::File snapshotFolder();

    /** The component painted at scale 1 (createComponentSnapshot), written to
        snapshots/<name>.png and returned for sampling. */
    juce::Image writeSnapshot (juce::Component& component, const juce::String& name);

    /** Writes an image already painted. */
    void writeImage (const juce::Image& image, const juce::String& name);

    /** Each channel, alpha included, within tolerance of expected. */
    testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 6);

    /** What a colour of that alpha composites to over an opaque background. */
    juce::Colour over (juce::Colour background, juce::Colour top);

    /** The darkest and the brightest pixel (by luminance) inside an area of the image. */
    juce::Colour darkestIn (const juce::Image& image, juce::Rectangle<int> area);
    juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area);

    /** The contrast ratio of two opaque colours, (L1 + 0.05) / (L2 + 0.05) with L the relative
        luminance of the lighter and the darker (WCAG): 1 for equal colours, 21 for black on
        white; small text reads well from 4.5. */
    double contrastRatio (juce::Colour a, juce::Colour b);

    /** How well a text drawn inside area stands out of what is behind it: for every column of
        the area, the pixel that differs most from the background pixel just above the area in
        that column, as a contrast ratio; the largest of the columns. */
    double textContrast (const juce::Image& image, juce::Rectangle<int> area);

    /** Whether two images have the same size and every pixel equal. */
    bool sameImages (const juce::Image& a, const juce::Image& b);
}
