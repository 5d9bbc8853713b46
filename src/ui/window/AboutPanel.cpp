// Layout, painting, keys and the deferred close of the about page.
#include "ui/window/AboutPanel.h"

#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/window/MakerAddresses.h"

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        // Tells a bare key from one pressed with Shift, Ctrl or Alt. keyPressed turns Ctrl away
        // before it asks, so there only Shift and Alt make a difference.
        bool plainKey (const juce::KeyPress& key)
        {
            const auto mods = key.getModifiers();
            return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
        }

        // Picks a note's colour by how its row begins. Every row is tested alone, without regard
        // to the row before it, so rewording or rewrapping a note can change its colour.
        bool isSecondaryNote (const juce::String& line)
        {
            return line.startsWith ("TD-3-MO") || line.startsWith ("independent") || line.startsWith ("The preview");
        }

        // The text width rounded up, plus 4 pixels: a text 71.2 wide gives 72 + 4 = 76.
        // paintButton insets the label by 1 pixel a side, which leaves at least 2 to spare. The
        // font has to match the one painted there.
        int linkWidth (const juce::String& text)
        {
            return static_cast<int> (std::ceil (juce::Font (13.0f).getStringWidthFloat (text))) + 4;
        }
    }

    AboutPanel::Link::Link (const juce::String& shownText, const juce::URL& addressToOpen)
        : juce::HyperlinkButton (shownText, juce::URL()),
          address (addressToOpen)
    {
        onClick = [this]
        { openAddress (*this, address); };
        // The false keeps the font at 13 instead of scaling it to the button's height, in line
        // with what linkWidth measures.
        setFont (juce::Font (13.0f), false, juce::Justification::centredLeft);
        setColour (juce::HyperlinkButton::textColourId, P::wordmarkSecond);
        // Focus stays with the page when a link is clicked, so Escape and Return keep going to its
        // keyPressed.
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
    }

    void AboutPanel::Link::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto colour = findColour (juce::HyperlinkButton::textColourId);
        // The darker pressed shade, 1.3 against 0.4 for hovering, shows only while the link is
        // also highlighted.
        if (! isEnabled())
            g.setColour (colour.withMultipliedAlpha (0.4f));
        else
            g.setColour (shouldDrawButtonAsHighlighted ? colour.darker (shouldDrawButtonAsDown ? 1.3f : 0.4f) : colour);
        drawFittedLabel (g, *this, getButtonText(), getLocalBounds().reduced (1, 0).toFloat(), juce::Font (13.0f),
                         juce::Justification::centredLeft);
    }

    //==============================================================================
    AboutPanel::AboutPanel (const juce::String& host, const juce::String& log)
        : hostLabel (host),
          logPath (log),
          websiteLink (makerDomain, juce::URL (makerWebsite)),
          emailLink (supportAddress, juce::URL (juce::String ("mailto:") + supportAddress))
    {
        setWantsKeyboardFocus (true);

        closeButton.setWantsKeyboardFocus (false);
        closeButton.setMouseClickGrabsKeyboardFocus (false);
        closeButton.onClick = [this]
        { close(); };
        addAndMakeVisible (closeButton);

        addAndMakeVisible (websiteLink);
        addAndMakeVisible (emailLink);

        // One entry is one painted row with no wrapping; an empty entry is a gap of 8 pixels
        // instead of a row of 18. isSecondaryNote goes by the opening words, so text and test
        // change together.
        noteLines = { "Pattern editor, librarian and preview synth for the Behringer TD-3-MO.",
                      "",
                      "Inter typeface by The Inter Project Authors, SIL Open Font License 1.1.",
                      "",
                      "TD-3-MO is a product of Behringer (Music Tribe). Vantorel is an",
                      "independent tool, not made, endorsed or supported by Behringer.",
                      "The preview synth is an audition instrument. Its 303 mode is modelled",
                      "on published TB-303 measurements; it is not a copy of the hardware." };
    }

    AboutPanel::~AboutPanel() = default;

    void AboutPanel::close()
    {
        // The close key's click handler is still running when it calls this, and deleting the page
        // there would destroy the button under it. The posted call waits until that handler has
        // returned. Of two requests in a row, the second finds a null pointer if the first had the
        // page deleted.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<AboutPanel> (this)]
                                         {
            if (safe == nullptr || safe->onClose == nullptr)
                return;
            // The owner deletes the page inside the call, so it runs from a copy.
            const auto closing = safe->onClose;
            closing(); });
    }

    juce::String AboutPanel::getVersionLine() const
    {
        return juce::String ("Version ") + JucePlugin_VersionString + "  (" + hostLabel + ")";
    }

    juce::String AboutPanel::getLogLine() const
    {
        return logPath.isEmpty() ? juce::String() : "Log: " + logPath;
    }

    //==============================================================================
    void AboutPanel::parentSizeChanged()
    {
        if (auto* parent = getParentComponent())
            setBounds (0, 0, parent->getWidth(), parent->getHeight());
    }

    void AboutPanel::resized()
    {
        const auto W = getWidth(), H = getHeight();
        // The card is at most 460 x 360, keeps 20 pixels free on each side and is centred: a page
        // of 1000 x 700 puts it at 270, 170. On a page under 40 pixels the outer jmax holds the
        // size at zero. paint draws from the stored card with the same padding of 24.
        const auto bw = juce::jmax (0, juce::jmin (W - 40, 460));
        const auto bh = juce::jmax (0, juce::jmin (H - 40, 360));
        card = { W / 2 - bw / 2, H / 2 - bh / 2, bw, bh };

        const juce::Rectangle<int> content (card.getX() + 24, card.getY() + 24, juce::jmax (bw - 48, 0), juce::jmax (bh - 48, 0));
        auto row = content.withTop (content.getBottom() - juce::jmin (content.getHeight(), 28));
        const auto rowHeight = row.getHeight();

        closeButton.setBounds (row.removeFromRight (juce::jmin (88, row.getWidth())));

        for (auto* link : { &websiteLink, &emailLink })
        {
            const auto lw = linkWidth (link->getButtonText());
            const auto taken = juce::jmin (lw, row.getWidth());
            // The link keeps its full width even when the row has less. With 60 pixels left for a
            // link of 100 the offset is -20, so it sticks out evenly on both sides.
            link->setBounds (row.getX() + (taken - lw) / 2, row.getY() + (rowHeight - 20) / 2, lw, 20);
            row.removeFromLeft (taken);
            row.removeFromLeft (juce::jmin (16, row.getWidth()));
        }
    }

    void AboutPanel::paint (juce::Graphics& g)
    {
        g.fillAll (P::black.withAlpha (0.35f));

        const auto x = static_cast<float> (card.getX()), y = static_cast<float> (card.getY());
        const auto bw = static_cast<float> (card.getWidth()), bh = static_cast<float> (card.getHeight());

        // The shadow goes down before the card, which then covers all but a rim of 1 pixel at the
        // sides and 4 at the bottom.
        g.setColour (P::black.withAlpha (0.25f));
        g.fillRoundedRectangle (x - 1.0f, y + 2.0f, bw + 2.0f, bh + 2.0f, 7.0f);
        g.setColour (findPanelColour (this));
        g.fillRoundedRectangle (x, y, bw, bh, 6.0f);
        g.setColour (P::grooveDark);
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (bw - 1.0f, 0.0f), juce::jmax (bh - 1.0f, 0.0f), 6.0f, 1.0f);

        const auto left = card.getX() + 24;
        const auto contentWidth = juce::jmax (card.getWidth() - 48, 0);
        // The end of the whole content, the row of links and close key included. On a full-size
        // card the content is 312 high and that row starts at 284. The text with a log line takes
        // 102 + 124 + 26 = 252, so 32 pixels are left before added rows would run under the keys.
        const auto bottom = card.getY() + 24 + juce::jmax (card.getHeight() - 48, 0);
        auto top = card.getY() + 24;

        // Each item takes its height, or what is left of the content when that is less.
        const auto take = [&] (int height)
        {
            const auto h = juce::jmax (0, juce::jmin (height, bottom - top));
            const juce::Rectangle<int> area (left, top, contentWidth, h);
            top += h;
            return area;
        };

        const auto ink = inkOnPanel (this, P::ink);
        const auto secondary = inkOnPanel (this, P::inkSecondary);

        g.setColour (ink);
        drawFittedLabel (g, *this, "Vantorel", take (36).toFloat(), juce::Font (30.0f, juce::Font::bold), juce::Justification::centredLeft);

        g.setColour (secondary);
        drawFittedLabel (g, *this, "TD-3-MO Pattern Editor", take (20).toFloat(), juce::Font (14.0f), juce::Justification::centredLeft);
        drawFittedLabel (g, *this, getVersionLine(), take (20).toFloat(), juce::Font (14.0f), juce::Justification::centredLeft);

        // Placed from the card's right edge and not through take, so the wordmark sits beside the
        // headings and moves no row down.
        drawMakerWordmark (g, *this, { x + bw - 24.0f - 130.0f, y + 24.0f + 4.0f, 130.0f, 50.0f }, 20.0f,
                           juce::Justification::centredRight);

        take (12);
        drawGroove (g, static_cast<float> (left), static_cast<float> (left + contentWidth), static_cast<float> (top));
        take (14);

        for (const auto& line : noteLines)
        {
            const auto area = take (line.isEmpty() ? 8 : 18);
            g.setColour (isSecondaryNote (line) ? secondary : ink);
            drawFittedLabel (g, *this, line, area.toFloat(), juce::Font (13.0f), juce::Justification::centredLeft);
        }

        // Under the notes, after a spacer: where the file actions' whole lists go. A long path
        // is squeezed to fit rather than cut.
        if (const auto logLine = getLogLine(); logLine.isNotEmpty())
        {
            take (8);
            g.setColour (secondary);
            TextFit squeeze;
            squeeze.minimumHorizontalScale = 0.6f;
            drawFittedLabel (g, *this, logLine, take (18).toFloat(), juce::Font (13.0f), juce::Justification::centredLeft, squeeze);
        }
    }

    bool AboutPanel::keyPressed (const juce::KeyPress& key)
    {
        if (key.getModifiers().isCtrlDown())
            return false;

        const auto code = key.getKeyCode();
        if ((code == juce::KeyPress::escapeKey || code == juce::KeyPress::returnKey) && plainKey (key))
            close();
        // Every key without Ctrl counts as used, so none is passed on to the editor behind the
        // page. Shift + Escape is swallowed too, without closing.
        return true;
    }

    void AboutPanel::mouseUp (const juce::MouseEvent&)
    {
        // A release closes the page on the card as well as on the veil, and after a drag too, as
        // no distance is checked.
        close();
    }
}
