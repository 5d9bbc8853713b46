// The panel look: fonts and their lifetime, and the gallery of JUCE controls drawn by it.
#include "ui/support/UiFixture.h"

#include "ui/kit/PanelHelpers.h"

#include <cmath>

using namespace qarn::ui;
using qarn::test::Board;
using qarn::test::over;
using qarn::test::pixelNear;

namespace
{
    using P = PanelPalette;

    // The gradient of a light key at row y of a key body whose rectangle starts at top and is
    // height high, as the key draws it: a linear blend from the top colour to the bottom one.
    juce::Colour keyAt (juce::Colour top, juce::Colour bottom, float y, float bodyTop, float bodyHeight)
    {
        return top.interpolatedWith (bottom, (y + 0.5f - bodyTop) / bodyHeight);
    }

    juce::Image paintAlone (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }
}

TEST (PanelLookAndFeelLifetime, InterWhileAHolderLivesJucesOwnLookAfterTheLastAndFreshFacesForANewOne)
{
    juce::Typeface::Ptr firstRegular;
    {
        auto first = sharedPanelLookAndFeel();
        auto second = sharedPanelLookAndFeel();
        ASSERT_EQ (first, second) << "one look and feel for every editor of the process";
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->get());

        const juce::Font plain (13.0f), bold (13.0f, juce::Font::bold);
        ASSERT_NE (plain.getTypefacePtr(), nullptr);
        EXPECT_EQ (plain.getTypefacePtr()->getName(), "Inter");
        EXPECT_EQ (plain.getTypefacePtr(), first->get().getEmbeddedTypeface (0));
        EXPECT_EQ (bold.getTypefacePtr()->getName(), "Inter");
        EXPECT_EQ (bold.getTypefacePtr(), first->get().getEmbeddedTypeface (1));
        EXPECT_NE (plain.getTypefacePtr(), bold.getTypefacePtr());

        firstRegular = first->get().getEmbeddedTypeface (0);
    }

    EXPECT_EQ (dynamic_cast<PanelLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "after the last holder JUCE's own look returns";
    EXPECT_NE (juce::Font (13.0f).getTypefacePtr(), firstRegular);

    auto fresh = sharedPanelLookAndFeel();
    EXPECT_NE (fresh->get().getEmbeddedTypeface (0), firstRegular) << "a new holder loads its typefaces again";
    EXPECT_EQ (juce::Font (13.0f).getTypefacePtr(), fresh->get().getEmbeddedTypeface (0));
}

class LookAndFeelGallery : public qarn::test::UiFixture
{
protected:
    LookAndFeelGallery()
    {
        board.setSize (560, 300);

        const juce::Rectangle<int> keyBounds (0, 0, 100, 28);
        for (auto* key : { &lightKey, &tintedKey, &zeroTintKey, &disabledKey, &ownColourKey, &toggledKey })
            board.addAndMakeVisible (key);
        lightKey.setBounds (keyBounds.withPosition (10, 10));
        tintedKey.setBounds (keyBounds.withPosition (120, 10));
        zeroTintKey.setBounds (keyBounds.withPosition (230, 10));
        disabledKey.setBounds (keyBounds.withPosition (340, 10));
        ownColourKey.setBounds (keyBounds.withPosition (10, 50));
        toggledKey.setBounds (keyBounds.withPosition (120, 50));

        tintedKey.getProperties().set (keyTintProperty(), juce::String::toHexString (static_cast<int> (tint.getARGB())));
        zeroTintKey.getProperties().set (keyTintProperty(), juce::String::toHexString (0x007f9fc4));
        disabledKey.setEnabled (false);
        ownColourKey.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff4a8a5a));
        toggledKey.setToggleState (true, juce::dontSendNotification);

        combo.addItem ("Dorian", 1);
        combo.setSelectedId (1);
        board.addAndMakeVisible (combo);
        combo.setBounds (230, 50, 120, 26);

        bar.setSliderStyle (juce::Slider::LinearBar);
        bar.setRange (0.0, 1.0);
        bar.setValue (0.5);
        board.addAndMakeVisible (bar);
        bar.setBounds (10, 100, 200, 20);

        fader.setSliderStyle (juce::Slider::LinearVertical);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader.setColour (juce::Slider::trackColourId, P::amber);
        fader.setRange (0.0, 1.0);
        fader.setValue (0.5);
        board.addAndMakeVisible (fader);
        fader.setBounds (230, 90, 26, 120);

        rotary.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        rotary.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        rotary.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        rotary.setRange (0.0, 1.0);
        rotary.setValue (0.0);
        board.addAndMakeVisible (rotary);
        rotary.setBounds (280, 100, 100, 100);

        tabs.addTab ("Pattern", P::panel, 0);
        tabs.addTab ("Sound", P::panel, 1);
        tabs.setCurrentTabIndex (0);
        board.addAndMakeVisible (tabs);
        tabs.setBounds (10, 230, 300, 32);

        scrollBar.setRangeLimits (0.0, 100.0);
        scrollBar.setCurrentRange (20.0, 30.0);
        board.addAndMakeVisible (scrollBar);
        scrollBar.setBounds (420, 90, 14, 180);
    }

    const juce::Colour tint { 0xff7f9fc4 };
    Board board;
    juce::TextButton lightKey { "light" }, tintedKey { "tinted" }, zeroTintKey { "alpha 0" }, disabledKey { "disabled" },
        ownColourKey { "own colour" }, toggledKey { "toggled" };
    juce::ComboBox combo;
    juce::Slider bar, fader, rotary;
    juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::ScrollBar scrollBar { true };
};

TEST_F (LookAndFeelGallery, DrawsKeysSlidersKnobsTabsAndScrollBarsInThePanelLook)
{
    const auto image = qarn::test::writeSnapshot (board, "gallery");

    // Light key: body (0.5, 1, 99, 26) in the key's coordinates, gradient from keyTop brightened
    // by 0.05 to keyBottom; the highlight line sits at y 1.5, the outline at the edges.
    const auto keyTop = P::keyTop.brighter (0.05f);
    EXPECT_TRUE (pixelNear (image, 10 + 50, 10 + 4, keyAt (keyTop, P::keyBottom, 4.0f, 1.0f, 26.0f), 4));
    EXPECT_TRUE (pixelNear (image, 10 + 50, 10 + 24, keyAt (keyTop, P::keyBottom, 24.0f, 1.0f, 26.0f), 4));

    // A tint mixes 28 % into both ends.
    EXPECT_TRUE (pixelNear (image, 120 + 50, 10 + 4,
                            keyAt (keyTop.interpolatedWith (tint, 0.28f), P::keyBottom.interpolatedWith (tint, 0.28f), 4.0f, 1.0f, 26.0f), 4));

    // A disabled key is the light key at half alpha over the panel.
    EXPECT_TRUE (pixelNear (image, 340 + 50, 10 + 24,
                            over (P::panel, keyAt (keyTop, P::keyBottom, 24.0f, 1.0f, 26.0f).withMultipliedAlpha (0.5f)), 4));

    // A button with its own colour is flat; a plain toggled-on button shows its "on" colour flat.
    EXPECT_TRUE (pixelNear (image, 10 + 50, 50 + 14, juce::Colour (0xff4a8a5a), 3));
    EXPECT_TRUE (pixelNear (image, 120 + 50, 50 + 14, P::selection, 3));

    // The combo box's chevron: its tip at (width - 12, height / 2 + 2.5).
    EXPECT_TRUE (pixelNear (image, 230 + 120 - 12, 50 + 13 + 2, P::ink, 60));

    // The amber bar: the value part over the well, the rest the well.
    EXPECT_TRUE (pixelNear (image, 10 + 50, 100 + 10, over (P::well, P::amber.withAlpha (0.2f)), 4));
    EXPECT_TRUE (pixelNear (image, 10 + 170, 100 + 10, P::well, 4));

    // The fader cap: its line across at the value's position, its dark body below the line.
    const auto capY = juce::roundToInt (fader.getPositionOfValue (0.5)) + 90;
    // (1.5 pixels thick, so no pixel row is covered whole)
    EXPECT_GT (qarn::test::brightestIn (image, { 238, capY - 1, 10, 3 }).getRed(), 0xc0);
    EXPECT_TRUE (pixelNear (image, 243, capY + 3, P::capBody, 24));

    // The rotary end ticks at 7:30 and 4:30, none at 6; R = 0.4 * 100 = 40, ticks 42.4 to 48.8.
    const auto cx = 280.0f + 50.0f, cy = 100.0f + 50.0f, q = 45.6f * std::sqrt (0.5f);
    const auto tickInk = over (P::panel, P::ink.withAlpha (0.8f));
    EXPECT_TRUE (pixelNear (image, juce::roundToInt (cx - q), juce::roundToInt (cy + q), tickInk, 40)) << "7:30";
    EXPECT_TRUE (pixelNear (image, juce::roundToInt (cx + q), juce::roundToInt (cy + q), tickInk, 40)) << "4:30";
    EXPECT_TRUE (pixelNear (image, juce::roundToInt (cx), juce::roundToInt (cy + 48.0f), P::panel, 4)) << "6 o'clock, past the shadow";

    // Tabs: the front one in the panel colour with its lamp lit, the back one in keyBottom, unlit.
    auto* front = tabs.getTabButton (0);
    auto* back = tabs.getTabButton (1);
    const auto frontLamp = front->getBounds().translated (10, 230).getTopLeft() + juce::Point<int> (2 + 14, 2 + (front->getHeight() - 2) / 2);
    const auto backLamp = back->getBounds().translated (10, 230).getTopLeft() + juce::Point<int> (2 + 14, 2 + (back->getHeight() - 2) / 2);
    EXPECT_GT (image.getPixelAt (frontLamp.x, frontLamp.y).getRed(), 200) << "front lamp lit";
    EXPECT_LT (image.getPixelAt (backLamp.x, backLamp.y).getRed(), 120) << "back lamp dark";
    EXPECT_TRUE (pixelNear (image, front->getRight() + 10 - 10, 230 + 8, P::panel, 3));
    EXPECT_TRUE (pixelNear (image, back->getRight() + 10 - 10, 230 + 8, P::keyBottom, 3));

    // The dark scroll bar: its background, its thumb in the panel colour darkened by 0.05.
    EXPECT_TRUE (pixelNear (image, 420 + 7, 90 + 175, P::scrollTrack, 2));
    const auto thumbY = 90 + scrollBar.getHeight() / 4;
    EXPECT_TRUE (pixelNear (image, 420 + 3, thumbY, P::panel.darker (0.05f), 3));
}

TEST_F (LookAndFeelGallery, AScrollBarWithoutThumbShowsOnlyItsBackground)
{
    juce::Image image (juce::Image::ARGB, 14, 100, true);
    juce::Graphics g (image);
    look->get().drawScrollbar (g, scrollBar, 0, 0, 14, 100, true, 30, 0, true, false);
    for (const auto y : { 2, 30, 50, 97 })
        EXPECT_TRUE (pixelNear (image, 7, y, P::scrollTrack, 0)) << y;
}

TEST_F (LookAndFeelGallery, ATintOfAlphaZeroLooksExactlyLikeNoTint)
{
    juce::TextButton plain ("same"), zero ("same");
    zero.getProperties().set (keyTintProperty(), juce::String::toHexString (0x007f9fc4));
    juce::TextButton empty ("same");
    empty.getProperties().set (keyTintProperty(), juce::String());
    for (auto* key : { &plain, &zero, &empty })
        key->setSize (100, 28);

    EXPECT_TRUE (qarn::test::sameImages (paintAlone (plain), paintAlone (zero)));
    EXPECT_TRUE (qarn::test::sameImages (paintAlone (plain), paintAlone (empty)));
}

TEST_F (LookAndFeelGallery, DisabledKeysDrawAtHalfAlphaAndDisabledSlidersAtPoint45)
{
    disabledKey.setSize (100, 28);
    const auto key = paintAlone (disabledKey);
    EXPECT_NEAR (key.getPixelAt (50, 20).getAlpha(), 128, 2);

    juce::Slider well;
    well.setSliderStyle (juce::Slider::LinearBar);
    well.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    well.setRange (0.0, 1.0);
    well.setValue (0.0);
    well.setSize (100, 20);
    well.setEnabled (false);
    const auto slider = paintAlone (well);
    EXPECT_NEAR (slider.getPixelAt (80, 10).getAlpha(), juce::roundToInt (0.45f * 255.0f), 2);
}

TEST_F (LookAndFeelGallery, RotaryTicksTurnLightOnADarkPanel)
{
    board.getProperties().set (panelColourProperty(), static_cast<juce::int64> (P::hardwareBlack.getARGB()));
    board.fill = P::hardwareBlack;
    const auto image = qarn::test::writeSnapshot (board, "gallery-dark");

    const auto cx = 330.0f, cy = 150.0f, q = 45.6f * std::sqrt (0.5f);
    EXPECT_TRUE (pixelNear (image, juce::roundToInt (cx - q), juce::roundToInt (cy + q),
                            over (P::hardwareBlack, P::inkLight.withAlpha (0.8f)), 40));

    // A label turns light on the dark panel; a combo box's text stays dark on its light key.
    juce::Label label ({}, "Swing");
    board.addAndMakeVisible (label);
    label.setBounds (10, 160, 120, 24);
    const auto withLabel = board.createComponentSnapshot (board.getLocalBounds());
    EXPECT_GT (qarn::test::brightestIn (withLabel, label.getBounds()).getRed(), 0xd0);
    EXPECT_LT (qarn::test::darkestIn (withLabel, combo.getBounds().reduced (4).withWidth (60)).getRed(), 0x50);
}
