// The about page over the editor: its card and texts, closing, links, and its dark form.
#include "ui/support/UiFixture.h"

#include "ui/kit/PanelHelpers.h"
#include "ui/sound/SoundPanelSupport.h"
#include "ui/window/AboutPanel.h"

using namespace qarn::ui;
using qarn::test::pixelNear;
using qarn::test::UiDriver;

namespace
{
    using P = PanelPalette;

    // Sums the differences of red, green and blue and leaves alpha out, so the range is 0 to 765.
    // For example (10, 20, 30) against (13, 20, 28) gives 3 + 0 + 2 = 5.
    int distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }
}

class AboutPanelTest : public qarn::test::UiFixture
{
protected:
    // The editor has its size before the page joins it, so no resize reaches the page;
    // parentSizeChanged is called by hand to lay it out. Its onClose only counts, so the page
    // stays alive after a close request unless a test deletes it.
    AboutPanelTest()
    {
        editor = makeEditor (1120, 904);
        page = std::make_unique<AboutPanel> (juce::AudioProcessor::getWrapperTypeDescription (processor().wrapperType));
        page->onClose = [this]
        { ++closes; };
        editor->addAndMakeVisible (*page);
        page->parentSizeChanged();
    }

    // The page goes before the editor it sits in, and both go before the base class pumps leftover
    // messages and frees the processor.
    ~AboutPanelTest() override
    {
        page.reset();
        editor.reset();
    }

    /** Runs what is queued; returns how many close requests arrived meanwhile. */
    int closesAfterPump()
    {
        // Takes the difference and not the total, so a request counted before the pump is not
        // reported again.
        const auto before = closes;
        UiDriver::pumpPending();
        return closes - before;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<AboutPanel> page;
    int closes = 0;
};

TEST_F (AboutPanelTest, ShowsItsCardInTheMiddleWithTheVersionAndTheHost)
{
    EXPECT_EQ (page->getBounds(), editor->getLocalBounds());
    // The card is centred in the 1120 by 904 editor: (1120 - 460) / 2 = 330 and (904 - 360) / 2 =
    // 272.
    EXPECT_EQ (page->getCardBounds(), juce::Rectangle<int> (330, 272, 460, 360));
    EXPECT_EQ (page->getVersionLine(), "Version 1.1.1  (Standalone)");
    // The eight lines include two blank ones, at indices 1 and 3.
    ASSERT_EQ (page->getNoteLines().size(), 8);
    EXPECT_EQ (page->getNoteLines()[0], "Pattern editor, librarian and preview synth for the Behringer TD-3-MO.");
    EXPECT_EQ (page->getNoteLines()[7], "on published TB-303 measurements; it is not a copy of the hardware.");

    const auto image = qarn::test::writeSnapshot (*editor, "about-1120x904");
    // This point is 5 px inside the card's left edge, while the texts start 24 px in at x 354, so
    // no glyph can touch it.
    EXPECT_TRUE (pixelNear (image, 335, 290, P::panel, 3)) << "card";
    // The corner lies outside the card, where the editor's panel colour shows through black at 35
    // %: a channel of 200 would come out near 130.
    EXPECT_TRUE (pixelNear (image, 4, 4, qarn::test::over (P::panel, P::black.withAlpha (0.35f)), 3)) << "veil";

    // The title "Vantorel" in the main ink (content top 296, 36 high).
    EXPECT_LT (distance (qarn::test::darkestIn (image, { 354, 300, 140, 30 }), P::ink), 40);

    // Note lines: from y 398, 18 high, 8 for a blank one. Lines 5 to 7 in the secondary ink,
    // lines 1, 3 and 8 in the main one.
    const int lineTops[] = { 398, 0, 424, 0, 450, 468, 486, 504 };
    // Indices 1 and 3 are left out because they are blank; their 0 in lineTops is never read. A
    // blank line adds 8, so the line after the first starts at 398 + 18 + 8 = 424.
    for (int i : { 0, 2, 4, 5, 6, 7 })
    {
        SCOPED_TRACE (i + 1);
        // The band starts 2 px below the line's top and is 14 high, so it stays within its own
        // line: 452 to 466 for the fifth, with the sixth starting at 468.
        const auto darkest = qarn::test::darkestIn (image, { 354, lineTops[i] + 2, 400, 14 });
        const auto secondary = i >= 4 && i <= 6;
        // Smoothed glyph edges may never reach the full ink, so the pixel only has to be nearer to
        // the expected ink than to the other one.
        EXPECT_LT (distance (darkest, secondary ? P::inkSecondary : P::ink), distance (darkest, secondary ? P::ink : P::inkSecondary));
    }
}

TEST_F (AboutPanelTest, EscapeReturnOrAClickAskToCloseLaterShiftEscapeDoesNot)
{
    // The last column is the number of close requests after the pump. The page uses each of these
    // four keys, but only plain Escape and Return ask to close.
    const struct
    {
        const char* name;
        juce::KeyPress key;
        int closes;
    } cases[] = {
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), 1 },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), 1 },
        { "Shift+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), 0 },
        { "a letter", juce::KeyPress ('a', {}, 'a'), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (page->keyPressed (c.key)) << "used";
        // The request is posted, not made inside keyPressed, so the count may move only once the
        // queue has run.
        EXPECT_EQ (closes, 0) << "never at once";
        EXPECT_EQ (closesAfterPump(), c.closes);
        closes = 0;
    }

    EXPECT_FALSE (page->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'))) << "Ctrl+Z goes on to the editor";

    qarn::test::OnDesktop window (*editor);
    // The first point is on the veil outside the card, the second inside it (x 330 to 790, y 272
    // to 632); a click on either closes.
    for (const auto at : { juce::Point<int> (20, 20), juce::Point<int> (400, 330) })
    {
        SCOPED_TRACE (at.toString());
        driver.click (*page, at);
        EXPECT_EQ (closes, 0);
        EXPECT_EQ (closesAfterPump(), 1);
        closes = 0;
    }
}

TEST_F (AboutPanelTest, TheCloseKeyClosesAndTheLinksReachTheLauncher)
{
    qarn::test::OnDesktop window (*editor);

    // Relies on the close key being the page's first child; adding another child before it breaks
    // this lookup.
    auto* closeKey = dynamic_cast<juce::TextButton*> (page->getChildComponent (0));
    ASSERT_NE (closeKey, nullptr);
    EXPECT_EQ (closeKey->getButtonText(), "close");
    // The key keeps 24 px from the card's right and bottom edges, which gives x 678 and y 580.
    EXPECT_EQ (closeKey->getBounds(), juce::Rectangle<int> (330 + 460 - 24 - 88, 272 + 360 - 24 - 28, 88, 28));
    driver.click (*closeKey, { 10, 10 });
    EXPECT_EQ (closesAfterPump(), 1);
    closes = 0;

    std::vector<juce::String> opened;
    for (auto* child : page->getChildren())
        if (auto* link = dynamic_cast<AboutPanel::Link*> (child))
        {
            EXPECT_EQ (link->getHeight(), 20);
            // The position is in the link's own coordinates: near the left edge and halfway down
            // its height of 20.
            driver.click (*link, { 4, 10 });
        }

    // The links are clicked in child order, so the web link has to come before the mail link for
    // the two checks on calls to hold.
    ASSERT_EQ (launcher.calls.size(), 2u);
    EXPECT_EQ (launcher.calls[0].kind, qarn::platform::LoggingLauncher::Kind::url);
    EXPECT_TRUE (launcher.calls[0].target.startsWith ("https://"));
    EXPECT_EQ (launcher.calls[1].target, "mailto:support@kalvex.audio");
    EXPECT_EQ (closesAfterPump(), 0) << "a link does not close the page";
}

TEST_F (AboutPanelTest, ALinkNoProgramOpensIsOfferedToCopyOverThePage)
{
    qarn::test::OnDesktop window (*editor);
    // Makes the launcher report failure, which is what leads the page to offer the text for
    // copying.
    launcher.answer = false;
    for (auto* child : page->getChildren())
        if (auto* link = dynamic_cast<AboutPanel::Link*> (child); link != nullptr && link->getButtonText() == "support@kalvex.audio")
            driver.click (*link, { 4, 10 });
    EXPECT_EQ (closesAfterPump(), 0) << "the page stays";

    const auto dialogs = qarn::test::dialogsOn (*editor);
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0]->getMessage(), "Could not open support@kalvex.audio. Copy it from here:");
    ASSERT_NE (dialogs[0]->getTextField(), nullptr);
    EXPECT_EQ (dialogs[0]->getTextField()->getText(), "support@kalvex.audio");
    // A higher child index is drawn later, so the dialog must be a child of the editor placed
    // after the page, not a child of the page.
    EXPECT_GT (editor->getIndexOfChildComponent (dialogs[0]), editor->getIndexOfChildComponent (page.get())) << "over the page";
}

TEST_F (AboutPanelTest, NamesTheLogsPathUnderTheNotesWhenItHasOne)
{
    EXPECT_EQ (page->getLogLine(), "") << "made without a path";
    const auto without = qarn::test::writeSnapshot (*editor, "about-1120x904");

    const juce::String path ("/home/someone/.config/Kalvex/Vantorel/Vantorel.log");
    // The assignment deletes the old page, and the new one starts with no parent and no size, so
    // it is added and laid out again.
    page = std::make_unique<AboutPanel> ("Standalone", path);
    editor->addAndMakeVisible (*page);
    page->parentSizeChanged();
    EXPECT_EQ (page->getLogLine(), "Log: " + path);
    const auto with = qarn::test::writeSnapshot (*editor, "about-log-1120x904");

    // Content from y 296: 76 of title, subtitle and version, 26 to the notes, 124 of notes, 8 of
    // spacer, then the log's line of 18, clear of the button row at y 580.
    const juce::Rectangle<int> logArea (354, 296 + 76 + 26 + 124 + 8, 412, 18);
    EXPECT_LT (distance (qarn::test::darkestIn (with, logArea), P::inkSecondary), 60) << "drawn in the secondary ink";
    EXPECT_GT (qarn::test::darkestIn (without, logArea).getBrightness(), 0.7f) << "nothing there without a path";
}

TEST_F (AboutPanelTest, OnADarkPanelTheCardTurnsDarkAndItsTextsLight)
{
    // The colour is set on the editor, not on the page, so the page has to take its look from the
    // window it lies on.
    editor->getProperties().set (panelColourProperty(), static_cast<juce::int64> (P::hardwareBlack.getARGB()));
    const auto image = qarn::test::writeSnapshot (*editor, "about-dark-1120x904");

    EXPECT_TRUE (pixelNear (image, 335, 290, P::hardwareBlack, 3));
    // On the dark card the text is the lightest thing, so the brightest pixel stands for the ink
    // where the light form uses the darkest.
    EXPECT_LT (distance (qarn::test::brightestIn (image, { 354, 300, 140, 30 }), P::inkLight), 40) << "title";
    EXPECT_LT (distance (qarn::test::brightestIn (image, { 354, 450, 400, 14 }), P::inkSecondaryLight), 40) << "a secondary line";
    EXPECT_LT (distance (qarn::test::brightestIn (image, { 354, 504, 400, 14 }), P::inkLight), 40) << "a main line";
}

TEST_F (AboutPanelTest, AClosedPageCallsNothingAndASmallHostGivesNoNegativeSizes)
{
    // The request is still queued when the page is deleted, so the posted call must notice that
    // its page is gone and do nothing.
    page->close();
    page.reset();
    EXPECT_EQ (closesAfterPump(), 0);

    AboutPanel small ("VST3");
    // Each size is smaller than the 460 by 360 card, so subtracting margins without a lower limit
    // would give negative widths or heights.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (30, 20), juce::Point<int> (100, 70) })
    {
        SCOPED_TRACE (size.toString());
        small.setSize (size.x, size.y);
        EXPECT_GE (small.getCardBounds().getWidth(), 0);
        EXPECT_GE (small.getCardBounds().getHeight(), 0);
        for (auto* child : small.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // The image is dropped; what matters is that painting at such sizes runs through. The
        // requested area is at least 1 by 1 and is then clipped to the page.
        small.createComponentSnapshot ({ 0, 0, juce::jmax (1, size.x), juce::jmax (1, size.y) }, true, 1.0f);
    }
    EXPECT_EQ (small.getVersionLine(), "Version 1.1.1  (VST3)");
}

TEST_F (AboutPanelTest, ItsOwnerMayDeleteItInsideTheCloseHook)
{
    // The window deletes the page in onClose. The hook's own captures must outlive that: the
    // page runs a copy of it, so what the hook holds is still there after the page is gone.
    auto held = std::make_shared<int> (7);
    // The weak pointer does not keep the value alive, so it expires only when the hook and its
    // copies have let go.
    std::weak_ptr<int> watch = held;
    int seen = 0;
    // Moving the pointer in leaves the test without an owner of its own; otherwise the value would
    // survive in any case and prove nothing.
    page->onClose = [this, &seen, held = std::move (held)]
    {
        // This destroys the page's own onClose while the hook is running, so the read on the next
        // line works only from captures held elsewhere.
        page.reset();
        seen = *held;
    };
    page->close();
    UiDriver::pumpPending();
    EXPECT_EQ (page, nullptr);
    EXPECT_EQ (seen, 7);
    EXPECT_TRUE (watch.expired()) << "the copy goes once it has run";
}
