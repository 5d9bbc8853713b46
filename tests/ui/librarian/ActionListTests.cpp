// The fly-out list on its own: its size from its rows, the place of every key, line and groove,
// the warning line, the look, and a key's click that closes the call-out box before the action.
#include "ui/librarian/ActionList.h"
#include "ui/support/UiFixture.h"

#include <memory>
#include <vector>

namespace qarn::test
{
    namespace
    {
        using ui::ActionList;
        using ui::ActionRow;

        /** Rows with headings at the given indexes and keys elsewhere; key i is enabled unless
            its index is in disabled. */
        std::vector<ActionRow> rowsOf (int count, std::vector<int> headings, std::vector<int> disabled = {})
        {
            // Indexes count headings and keys together: rowsOf (4, { 0, 2 }, { 3 }) gives "Heading
            // 0", "key 1", "Heading 2" and a disabled "key 3".
            std::vector<ActionRow> rows;
            for (int i = 0; i < count; ++i)
            {
                // Headings are looked up first, so an index given in both lists becomes a heading.
                if (std::find (headings.begin(), headings.end(), i) != headings.end())
                    rows.push_back (ActionRow::heading ("Heading " + juce::String (i)));
                else
                    rows.push_back ({ "key " + juce::String (i), "What key " + juce::String (i) + " does.",
                                      std::find (disabled.begin(), disabled.end(), i) == disabled.end(), [] {} });
            }
            return rows;
        }

        class ActionListTest : public UiFixture
        {
        };
    }

    TEST_F (ActionListTest, SizesItselfFromItsRowsAndTheWarning)
    {
        // The heights add up as 32 px above the rows, 32 for a heading, 38 for a key row and 2
        // below. The pattern list has 4 headings and 13 keys: 32 + 128 + 494 + 2 = 656, and a
        // shown warning adds its 20 for 676. The bank list has 3 and 7: 32 + 96 + 266 + 2 = 396.
        // With no rows, 32 + 2 = 34 remain.
        const struct
        {
            const char* name;
            int rows;
            std::vector<int> headings;
            juce::String warning;
            bool showWarning;
            int height;
        } cases[] = {
            { "pattern list with a warning", 17, { 0, 6, 10, 13 }, "No reply.", true, 676 },
            { "pattern list without one", 17, { 0, 6, 10, 13 }, "No reply.", false, 656 },
            { "an empty warning is not shown", 17, { 0, 6, 10, 13 }, "", true, 656 },
            { "bank list", 10, { 0, 4, 7 }, "", false, 396 },
            { "no rows", 0, {}, "", false, 34 },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            ActionList list ("title", rowsOf (c.rows, c.headings), c.warning, c.showWarning);
            EXPECT_EQ (list.getWidth(), 460);
            EXPECT_EQ (list.getHeight(), c.height);
            EXPECT_EQ (list.getPosition(), juce::Point<int>());
            // The flag alone does not show the line; there must also be text, which is why the
            // empty warning keeps the lower height.
            EXPECT_EQ (list.getWarningLabel().isVisible(), c.showWarning && c.warning.isNotEmpty());
        }
    }

    TEST_F (ActionListTest, PlacesTitleWarningKeysLinesAndGrooves)
    {
        for (const auto withWarning : { false, true })
        {
            SCOPED_TRACE (withWarning);
            ActionList list ("pattern  (slot 1-A1)", rowsOf (4, { 0, 2 }, { 3 }), "Timed out.", withWarning);
            // The title ends at 8 + 20 = 28, so the rows start at 32; the warning takes 28 to 48
            // and moves them to 52.
            const auto top = withWarning ? 52 : 32;   // below the title (and the warning) and 4 px

            EXPECT_EQ (list.getTitleLabel().getBounds(), juce::Rectangle<int> (10, 8, 440, 20));
            EXPECT_EQ (list.getTitleLabel().getText(), "pattern  (slot 1-A1)");
            if (withWarning)
            {
                EXPECT_EQ (list.getWarningLabel().getBounds(), juce::Rectangle<int> (10, 28, 440, 20));
            }

            // A heading: groove 4 px down, its label 14 px down, 32 px in all.
            EXPECT_EQ (list.getKey (0), nullptr);
            EXPECT_EQ (list.getLabel (0)->getBounds(), juce::Rectangle<int> (10, top + 14, 440, 18));
            // A key row: 32 px and a 6 px gap.
            ASSERT_NE (list.getKey (1), nullptr);
            // The key is 26 px high in a 32 px row, which leaves 3 px above and below it.
            EXPECT_EQ (list.getKey (1)->getBounds(), juce::Rectangle<int> (10, top + 32 + 3, 130, 26));
            EXPECT_EQ (list.getLabel (1)->getBounds(), juce::Rectangle<int> (150, top + 32, 300, 32));
            // The second heading starts after one heading and one key row with its gap: 32 + 38 =
            // 70. The last key row follows 32 px later, at 102.
            EXPECT_EQ (list.getLabel (2)->getBounds(), juce::Rectangle<int> (10, top + 70 + 14, 440, 18));
            EXPECT_EQ (list.getKey (3)->getBounds(), juce::Rectangle<int> (10, top + 102 + 3, 130, 26));
            EXPECT_EQ (list.getGrooves(), (std::vector<int> { top + 4, top + 70 + 4 }));
            // The last key row keeps its 6 px gap too, so the height is 174 without the warning
            // and 194 with it.
            EXPECT_EQ (list.getHeight(), top + 102 + 38 + 2);

            EXPECT_EQ (list.getKey (1)->getButtonText(), "key 1");
            EXPECT_TRUE (list.getKey (1)->isEnabled());
            EXPECT_FALSE (list.getKey (3)->isEnabled());
            EXPECT_FALSE (list.getKey (1)->getWantsKeyboardFocus());
            EXPECT_EQ (list.getLabel (1)->getText(), "What key 1 does.");
            EXPECT_EQ (list.getLabel (2)->getText(), "Heading 2");
            // Index 4 is one past the last row. Both getters answer null there, while a null key
            // with a label, as at index 0, marks a heading.
            EXPECT_EQ (list.getKey (4), nullptr);
            EXPECT_EQ (list.getLabel (4), nullptr);
        }
    }

    TEST_F (ActionListTest, WarningLineCarriesTheMarkTheTooltipAndTheDarkRed)
    {
        ActionList list ("title", rowsOf (2, { 0 }), "No reply within 3000 ms.", true);
        // The list hands out a const label, but JUCE's getTooltip is not a const method, so the
        // const has to be cast away to read it.
        auto& warning = const_cast<juce::Label&> (list.getWarningLabel());
        EXPECT_EQ (warning.getText(), "! No reply within 3000 ms.");
        // The tooltip carries the bare text, without the mark that the label puts in front.
        EXPECT_EQ (warning.getTooltip(), "No reply within 3000 ms.");
        EXPECT_EQ (warning.findColour (juce::Label::textColourId), juce::Colour (0xff9c2724));   // the red darkened by 0.3, by hand
        EXPECT_TRUE (warning.getFont().isBold());
        EXPECT_FLOAT_EQ (warning.getFont().getHeight(), 12.0f);
        EXPECT_FLOAT_EQ (warning.getMinimumHorizontalScale(), 0.8f);

        EXPECT_TRUE (list.getTitleLabel().getFont().isBold());
        EXPECT_FLOAT_EQ (list.getTitleLabel().getFont().getHeight(), 14.0f);
        EXPECT_TRUE (list.getLabel (0)->getFont().isBold());
        EXPECT_FALSE (list.getLabel (1)->getFont().isBold());
        EXPECT_EQ (list.getLabel (1)->findColour (juce::Label::textColourId), ui::PanelPalette::inkSecondary);
        EXPECT_FLOAT_EQ (list.getLabel (1)->getMinimumHorizontalScale(), 0.9f);
    }

    TEST_F (ActionListTest, SnapshotShowsThePanelTheGroovesAndTheWarning)
    {
        Board frame;
        // The list is 194 px high with its warning and four rows, so it fits inside the frame.
        frame.setSize (460, 200);
        ActionList list ("pattern  (slot 2-B3)", rowsOf (4, { 0, 2 }, { 3 }), "Write did not verify.", true);
        frame.addAndMakeVisible (list);
        const auto image = writeSnapshot (list, "action-list-460x" + juce::String (list.getHeight()));

        const auto panel = ui::PanelPalette::panel;
        // This point lies left of the 10 px margin and below the last row, where nothing but the
        // background is drawn.
        EXPECT_TRUE (pixelNear (image, 5, list.getHeight() - 2, panel));
        // The groove: its dark line over its light one, 10 px in from each side.
        const auto groove = list.getGrooves().front();
        // One column, three pixels high, is searched around the groove's position, so both lines
        // are found without fixing which pixel row each one falls on.
        const auto darkLine = darkestIn (image, { 20, groove - 1, 1, 3 });
        const auto lightLine = brightestIn (image, { 20, groove - 1, 1, 3 });
        EXPECT_LT (darkLine.getPerceivedBrightness(), panel.getPerceivedBrightness());
        EXPECT_GT (lightLine.getPerceivedBrightness(), panel.getPerceivedBrightness());
        // At x 5 and x 455 the points lie outside the groove's span of 10 to 450, so a groove
        // drawn across the full width would fail here.
        EXPECT_TRUE (pixelNear (image, 5, groove, panel));
        EXPECT_TRUE (pixelNear (image, 455, groove, panel));
        // The warning's strokes are the dark red.
        EXPECT_TRUE (pixelNear (image, 0, 0, panel));
        // Smoothed text has many mixed shades, so the darkest pixel stands for the ink. The
        // label's red is 0x9c (156) against a green of 0x27 (39), far more than 40 apart, whereas
        // black or grey ink would have the two equal.
        const auto ink = darkestIn (image, list.getWarningLabel().getBounds());
        EXPECT_GT (ink.getRed(), ink.getGreen() + 40);
    }

    //==============================================================================
    TEST_F (ActionListTest, KeyClosesItsCallOutBoxAndThenRunsTheAction)
    {
        // A key without an action must still close its box, and the empty function must not be
        // called.
        for (const auto withAction : { true, false })
        {
            SCOPED_TRACE (withAction);
            Board host;
            host.setSize (800, 700);
            OnDesktop shown (host);

            int runs = 0;
            bool boxClosedWhenRun = false;
            // The pointer is declared before the rows because the action captures it by reference,
            // and it is set only once the box exists. Being a SafePointer, it turns null if the
            // box is deleted.
            juce::Component::SafePointer<juce::CallOutBox> box;
            auto rows = rowsOf (2, { 0 });
            // The action notes the box's state at the moment it runs: the box has to exist still,
            // but be hidden and out of its modal state. Checking only after the pump could not
            // tell which came first.
            rows[1].action = withAction ? std::function<void()> ([&]
                                                                 {
                                                                     ++runs;
                                                                     boxClosedWhenRun = box != nullptr && ! box->isVisible() && ! box->isCurrentlyModal(); })
                                        : std::function<void()>();
            auto list = std::make_unique<ActionList> ("title", std::move (rows), "", false);
            auto* key = list->getKey (1);
            // The box only refers to the list, whose ownership stays with the test. Giving it the
            // host as parent makes it a child of the host and not a desktop window of its own.
            auto owned = std::make_unique<juce::CallOutBox> (*list, juce::Rectangle<int> (10, 10, 80, 30), &host);
            box = owned.get();
            box->enterModalState (true);
            UiDriver::pumpPending();

            driver.click (*key, { 20, 10 });
            EXPECT_EQ (runs, 0);   // nothing runs from inside the click
            UiDriver::pumpPending();
            EXPECT_FALSE (box->isVisible());
            EXPECT_EQ (runs, withAction ? 1 : 0);
            EXPECT_EQ (boxClosedWhenRun, withAction);
            // The box goes before the list it refers to. The last pump then shows that nothing
            // left in the queue runs the action a second time.
            owned.reset();
            list.reset();
            UiDriver::pumpPending();
            EXPECT_EQ (runs, withAction ? 1 : 0);
        }
    }

    TEST_F (ActionListTest, DisabledKeyRunsNothing)
    {
        Board host;
        host.setSize (600, 300);
        OnDesktop shown (host);
        int runs = 0;
        auto rows = rowsOf (2, {}, { 1 });
        // The key gets a real action, so its disabled state is the one thing that keeps the count
        // at 0.
        rows[1].action = [&runs]
        { ++runs; };
        ActionList list ("title", std::move (rows), "", false);
        host.addAndMakeVisible (list);
        driver.click (*list.getKey (1), { 20, 10 });
        // An enabled key's action runs only from the message queue, so checking before the pump
        // would pass even if the click had posted it.
        UiDriver::pumpPending();
        EXPECT_EQ (runs, 0);
    }
}
