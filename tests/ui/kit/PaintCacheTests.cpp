// The picture cache of a view: what it paints again and when, what it draws, and the key.
#include "ui/support/CacheChecks.h"
#include "ui/support/UiFixture.h"

#include "ui/kit/PaintCache.h"
#include "ui/kit/PanelHelpers.h"

using qarn::test::drawnThroughCache;
using qarn::test::drawsAsFresh;
using qarn::test::paintedAfresh;
using qarn::ui::PaintCache;
using qarn::ui::PaintKey;

namespace
{
    /** A view whose paint reads a colour it keys, a colour it does not key (changed only with a
        repaint), the panel colour and its enablement; a child square on top, dimmed when it is
        disabled (without a repaint, as JUCE leaves it). */
    class Swatch : public juce::Component
    {
    public:
        explicit Swatch (bool opaque)
        {
            setOpaque (opaque);
            addAndMakeVisible (child);
            PaintCache::attachTo (*this, [this] (PaintKey& key)
                                  { key.add (keyed); });
        }

        void paint (juce::Graphics& g) override
        {
            ++paints;
            if (isOpaque())
                g.fillAll (qarn::ui::findPanelColour (this));
            g.setColour (isEnabled() ? keyed : keyed.withAlpha (0.5f));
            g.fillEllipse (getLocalBounds().toFloat().reduced (4.0f));
            g.setColour (unkeyed);
            g.fillRect (getLocalBounds().removeFromBottom (6));
        }
        void resized() override { child.setBounds (2, 2, 10, 10); }

        struct Square : public juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (isEnabled() ? fill : fill.withAlpha (0.3f)); }
            juce::Colour fill = juce::Colours::blue;
        };

        Square child;
        juce::Colour keyed = juce::Colours::red, unkeyed = juce::Colours::green;
        int paints = 0;
    };

    /** Draws the swatch as the parent would and returns how often its paint ran meanwhile. */
    int paintsWhileDrawing (Swatch& swatch, float scale = 1.0f)
    {
        const auto before = swatch.paints;
        drawnThroughCache (swatch, scale);
        return swatch.paints - before;
    }
}

class PaintCacheTest : public qarn::test::UiFixture
{
protected:
    PaintCacheTest()
    {
        board.setSize (100, 60);
        board.addAndMakeVisible (swatch);
        swatch.setBounds (10, 10, 60, 40);
    }

    qarn::test::Board board;
    Swatch swatch { true };
};

TEST_F (PaintCacheTest, PaintsOnceThenDrawsFromThePicture)
{
    auto& cache = *PaintCache::of (swatch);
    EXPECT_EQ (paintsWhileDrawing (swatch), 1);
    EXPECT_EQ (paintsWhileDrawing (swatch), 0);
    EXPECT_EQ (paintsWhileDrawing (swatch), 0);
    EXPECT_EQ (cache.getRenderCount(), 1);
    EXPECT_EQ (cache.getRenderedArea(), 60 * 40);
    EXPECT_TRUE (drawsAsFresh (swatch));
}

TEST_F (PaintCacheTest, PaintsAgainOnlyWhereARepaintAsked)
{
    auto& cache = *PaintCache::of (swatch);
    drawnThroughCache (swatch);
    cache.resetCounts();

    // A repaint of the view's own area, and one that a child asks for.
    swatch.unkeyed = juce::Colours::yellow;
    swatch.repaint (0, 34, 60, 6);
    EXPECT_EQ (paintsWhileDrawing (swatch), 1);
    EXPECT_EQ (cache.getRenderedArea(), 60 * 6);
    EXPECT_TRUE (drawsAsFresh (swatch));

    swatch.child.fill = juce::Colours::white;
    swatch.child.repaint();
    cache.resetCounts();
    EXPECT_EQ (paintsWhileDrawing (swatch), 1);
    EXPECT_EQ (cache.getRenderedArea(), 10 * 10);
    EXPECT_TRUE (drawsAsFresh (swatch));
}

TEST_F (PaintCacheTest, PaintsWholeWhenAnInputOfTheKeyChangedWithoutARepaint)
{
    drawnThroughCache (swatch);
    const struct
    {
        const char* input;
        std::function<void()> change;
    } changes[] = {
        { "an input the view keys", [this]
          { swatch.keyed = juce::Colours::orange; } },
        { "the panel colour of a parent", [this]
          { board.getProperties().set (qarn::ui::panelColourProperty(), static_cast<juce::int64> (0xff202020)); } },
        { "the enablement of a child", [this]
          { swatch.child.setEnabled (false); } },
        { "the enablement of a parent", [this]
          { board.setEnabled (false); } },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.input);
        c.change();
        EXPECT_EQ (paintsWhileDrawing (swatch), 1);
        EXPECT_TRUE (drawsAsFresh (swatch));
    }
}

TEST_F (PaintCacheTest, FollowsTheSizeAndThePixelScale)
{
    drawnThroughCache (swatch);
    swatch.setSize (80, 30);
    EXPECT_TRUE (drawsAsFresh (swatch));

    // At twice the pixels the picture is painted anew, at that scale, and kept.
    EXPECT_EQ (paintsWhileDrawing (swatch, 2.0f), 1);
    EXPECT_EQ (paintsWhileDrawing (swatch, 2.0f), 0);
    EXPECT_TRUE (drawsAsFresh (swatch, 2.0f));
    EXPECT_EQ (paintsWhileDrawing (swatch, 1.0f), 1);

    // Between whole pixels the view paints every time, as without a cache.
    EXPECT_EQ (paintsWhileDrawing (swatch, 1.5f), 1);
    EXPECT_EQ (paintsWhileDrawing (swatch, 1.5f), 1);
    EXPECT_TRUE (drawsAsFresh (swatch, 1.5f));
}

TEST_F (PaintCacheTest, DrawsATransparentViewOverWhatLiesBelowAsPaintingItWould)
{
    Swatch clear { false };
    board.addAndMakeVisible (clear);
    clear.setBounds (20, 5, 50, 50);
    clear.keyed = juce::Colours::red.withAlpha (0.6f);

    const auto direct = paintedAfresh (board);   // fills the picture, which the board then draws
    const auto throughCache = paintedAfresh (board);
    clear.setCachedComponentImage (nullptr);
    const auto uncached = paintedAfresh (board);
    EXPECT_EQ (direct.getWidth(), uncached.getWidth());
    for (int y = 0; y < uncached.getHeight(); ++y)
        for (int x = 0; x < uncached.getWidth(); ++x)
        {
            const auto a = throughCache.getPixelAt (x, y), b = uncached.getPixelAt (x, y);
            ASSERT_NEAR (a.getRed(), b.getRed(), 2) << x << ", " << y;
            ASSERT_NEAR (a.getGreen(), b.getGreen(), 2) << x << ", " << y;
            ASSERT_NEAR (a.getBlue(), b.getBlue(), 2) << x << ", " << y;
        }
}
