// PNG snapshots and pixel sampling.
#include "ui/support/Snapshots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qarn::test
{
    namespace
    {
        // Weighs the stored channel values as they are, without the linear step contrastRatio
        // takes, which is enough to rank pixels for darkestIn and brightestIn. Alpha plays no
        // part.
        float luminance (juce::Colour c)
        {
            return 0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue();
        }

        // Alpha comes first in the eight digits, so opaque white reads 0xffffffff in a failure
        // message.
        juce::String describe (juce::Colour c)
        {
            return "0x" + c.toDisplayString (true).toLowerCase();
        }
    }

    juce::File snapshotFolder()
    {
        const juce::File folder (QARN_SNAPSHOT_FOLDER);
        // Does nothing when the folder is already there. A folder that can't be made shows up as
        // writeImage's failure.
        folder.createDirectory();
        return folder;
    }

    void writeImage (const juce::Image& image, const juce::String& name)
    {
        const auto file = snapshotFolder().getChildFile (name + ".png");
        // A FileOutputStream opens an existing file at its end, so without the delete a second run
        // would put the new picture after the old one's bytes.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // ADD_FAILURE marks the test failed but lets it run on, so writeSnapshot still returns its
        // image for sampling.
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            ADD_FAILURE() << "could not write " << file.getFullPathName();
    }

    juce::Image writeSnapshot (juce::Component& component, const juce::String& name)
    {
        // Local bounds at scale 1 make image coordinates equal the component's own, so tests can
        // sample with layout positions.
        auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        writeImage (image, name);
        return image;
    }

    testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
    {
        // getPixelAt gives transparent black outside the image, which could pass for an expected
        // colour; a wrong coordinate gets its own message instead.
        if (! image.getBounds().contains (x, y))
            return testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the image";

        const auto actual = image.getPixelAt (x, y);
        // The limit is inclusive: with tolerance 6, an expected 100 accepts 94 to 106.
        const auto near = [tolerance] (juce::uint8 a, juce::uint8 b)
        { return std::abs (int (a) - int (b)) <= tolerance; };

        if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe (actual)
                                           << ", expected " << describe (expected) << " within " << tolerance;
    }

    juce::Colour over (juce::Colour background, juce::Colour top)
    {
        return background.overlaidWith (top);
    }

    juce::Colour darkestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // White is the upper end, so an empty area returns white. Keep the area inside the image:
        // pixels beyond it read as transparent black and would win.
        auto best = juce::Colours::white;
        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); luminance (c) < luminance (best))
                    best = c;
        return best;
    }

    juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // The mirror of darkestIn: starts from black, which an empty area returns. On equal
        // luminance the first pixel in row order stays.
        auto best = juce::Colours::black;
        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); luminance (c) > luminance (best))
                    best = c;
        return best;
    }

    double contrastRatio (juce::Colour a, juce::Colour b)
    {
        // Undoes the sRGB curve, as the ratio is defined on linear light: a channel of 0.5 becomes
        // about 0.214, while values up to 0.03928 are just divided.
        const auto channel = [] (float c)
        { return c <= 0.03928f ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4); };
        const auto relative = [&channel] (juce::Colour c)
        { return 0.2126 * channel (c.getFloatRed()) + 0.7152 * channel (c.getFloatGreen()) + 0.0722 * channel (c.getFloatBlue()); };

        const auto la = relative (a), lb = relative (b);
        // Taking the larger on top makes the order of the arguments irrelevant. Grey 0.5 on white
        // gives 1.05 / 0.264, about 4.
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    }

    double textContrast (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Every column needs a pixel above it, so the area may not include the image's top row:
        // one at y 0 with height 5 becomes y 1 with height 4. If nothing is left, the result is 1,
        // no contrast.
        area = area.getIntersection (image.getBounds().withTrimmedTop (1));
        double best = 1.0;
        for (auto x = area.getX(); x < area.getRight(); ++x)
        {
            // Taken per column, so a background that changes from left to right doesn't count as
            // contrast. The row above the area must be free of the text itself.
            const auto background = image.getPixelAt (x, area.getY() - 1);
            for (auto y = area.getY(); y < area.getBottom(); ++y)
                best = std::max (best, contrastRatio (image.getPixelAt (x, y), background));
        }
        return best;
    }

    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        // The loops below run over a's size only, so b must have the same one before its pixels
        // are read.
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}
