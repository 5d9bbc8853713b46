// The slot card on the real board: layout, the pedal type's texts and colours from the catalog,
// the empty and unknown looks, the slot menu and its actions, press versus drag on the name key
// and the card, and the footswitch with its lamp and cap.
#include "ui/support/UiFixture.h"

#include "sound/stomp/PedalCatalog.h"
#include "ui/sound/stomp/BoardLookAndFeel.h"
#include "ui/sound/stomp/BoardTestSupport.h"
#include "ui/sound/stomp/SlotPanel.h"

#include <cmath>

using qarn::test::slotRow;
using qarn::test::UiDriver;
namespace row = stomp::boardRow;
using P = stomp::ui::BoardPalette;

namespace
{
    // Rounds to the nearest value and limits it before the cast, because a cast alone would wrap:
    // 255.6 rounds to 256, which would become 0 in eight bits. The limits are long to match what
    // lround returns.
    juce::uint8 channel (float v)
    {
        return static_cast<juce::uint8> (juce::jlimit (0L, 255L, std::lround (v)));
    }

    /** Each channel c becomes 255 - (255 - c) / (1 + amount), alpha kept. */
    juce::Colour brightened (juce::Colour c, float amount)
    {
        // With an amount of 0.25, 100 becomes 255 - 155 / 1.25 = 131, and 255 stays as it is.
        const auto f = [amount] (juce::uint8 v)
        { return channel (255.0f - (255.0f - static_cast<float> (v)) / (1.0f + amount)); };
        return juce::Colour (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha());
    }

    /** Each channel times 1 / (1 + amount), alpha kept. */
    juce::Colour darkened (juce::Colour c, float amount)
    {
        // With an amount of 0.25, 100 becomes 80, and 0 stays as it is. It is not the reverse of
        // brightened, which would have taken 80 to 115.
        const auto f = [amount] (juce::uint8 v)
        { return channel (static_cast<float> (v) / (1.0f + amount)); };
        return juce::Colour (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha());
    }

    /** a moved towards b by t, channel by channel. */
    juce::Colour blended (juce::Colour a, juce::Colour b, float t)
    {
        // 200 moved towards 100 by 0.35 gives 165. A t of 0 returns a and a t of 1 returns b.
        const auto f = [t] (juce::uint8 x, juce::uint8 y)
        { return channel (static_cast<float> (x) + (static_cast<float> (y) - static_cast<float> (x)) * t); };
        return juce::Colour (f (a.getRed(), b.getRed()), f (a.getGreen(), b.getGreen()), f (a.getBlue(), b.getBlue()),
                             f (a.getAlpha(), b.getAlpha()));
    }

    // The ending that the knobs' tooltips share after the pedal's own help text.
    const juce::String defaultNote = ".  Double-click: back to the default";
}

// Puts single cards, without the board around them, into a plain holder that lends them the
// board's look. A card does not follow its parameters by itself: a test changes the host, calls
// pollParameters() and then reads the card. Menus go to the fixture's record, where a test picks a
// row by its id, or 0 to dismiss it.
class SlotPanelTest : public qarn::test::UiFixture
{
protected:
    SlotPanelTest()
    {
        // Set on the holder alone, as child components take their look from their parent.
        holder.setLookAndFeel (&look);
        holder.setSize (500, 400);
    }

    ~SlotPanelTest() override
    {
        // A component must not go on pointing to a look that has been destroyed, which JUCE
        // asserts in debug builds. Clearing it here holds whatever order the two members are
        // destroyed in.
        holder.setLookAndFeel (nullptr);
    }

    stomp::Host& host() { return processor().getBoardHost(); }

    /** A card for the slot in the holder at (100, 20). */
    std::unique_ptr<stomp::ui::SlotPanel> cardFor (stomp::Host& board, int slot)
    {
        auto card = std::make_unique<stomp::ui::SlotPanel> (board, slot);
        // The holder does not own the card; the returned pointer does, and a destroyed card leaves
        // its parent by itself. The host passed in must outlive the card.
        holder.addAndMakeVisible (*card);
        // Moves the card without sizing it: 196 x 330 comes from the card itself and fits the
        // holder, ending at (296, 350).
        card->setTopLeftPosition (100, 20);
        return card;
    }

    stomp::ui::LookAndFeel look;
    qarn::test::Board holder { P::background };
};

TEST_F (SlotPanelTest, CardPlacesItsKeyKnobsAndFootswitch)
{
    auto card = cardFor (host(), 0);
    EXPECT_EQ (card->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 196, 330));
    EXPECT_EQ (card->getNameKey().getBounds(), juce::Rectangle<int> (32, 12, 152, 24));
    // The knobs are 60 wide in steps of 64, which leaves 4 px at both sides of the 196 px card:
    // the third ends at 132 + 60 = 192. The footswitch is centred, with 60 px to its left and
    // right.
    EXPECT_EQ (card->getKnob (0).getBounds(), juce::Rectangle<int> (4, 58, 60, 84));
    EXPECT_EQ (card->getKnob (1).getBounds(), juce::Rectangle<int> (68, 58, 60, 84));
    EXPECT_EQ (card->getKnob (2).getBounds(), juce::Rectangle<int> (132, 58, 60, 84));
    EXPECT_EQ (card->getFootswitch().getBounds(), juce::Rectangle<int> (60, 218, 76, 96));
    // Titles count slots from 1 while the code counts from 0.
    EXPECT_EQ (card->getNameKey().getTitle(), "Pedal Slot 1 Pedal");
    EXPECT_EQ (card->getFootswitch().getTitle(), "Pedal Slot 1 On");
    EXPECT_EQ (card->getKnob (2).getSlider().getTitle(), "Pedal Slot 1 Level");
    EXPECT_EQ (card->getFootswitch().getTooltip(), "Footswitch: this slot on or off (a short, click-free crossfade). Off, the signal goes round it");
    EXPECT_TRUE (card->getNameKey().getTooltip().startsWith ("The pedal in this slot. Click to choose one."));
}

TEST_F (SlotPanelTest, EveryPedalTypeGivesItsNameLabelsHelpTextsAndColour)
{
    // One card goes through the whole catalog, so a text or colour left over from the type before
    // it shows up as a failure.
    auto card = cardFor (host(), 3);
    for (const auto* type : stomp::pedalCatalog())
    {
        SCOPED_TRACE (type->name);
        host().setSlotType (3, type->id);
        // The card reads its slot in this call. Without it, it would still show the previous type.
        card->pollParameters();

        const auto colour = juce::Colour (type->colour);
        EXPECT_EQ (card->getNameKey().getButtonText(), type->name);
        EXPECT_EQ (card->getPedalColour(), colour);
        EXPECT_EQ (card->getKnob (0).getLabel(), type->driveLabel);
        EXPECT_EQ (card->getKnob (1).getLabel(), type->characterLabel);
        // A type may leave its third label and help text null, and the card then falls back to the
        // general level texts.
        EXPECT_EQ (card->getKnob (2).getLabel(), type->levelLabel != nullptr ? type->levelLabel : "Level");
        EXPECT_EQ (card->getKnob (0).getSlider().getTooltip(), juce::String (type->driveHelp) + defaultNote);
        EXPECT_EQ (card->getKnob (1).getSlider().getTooltip(), juce::String (type->characterHelp) + defaultNote);
        EXPECT_EQ (card->getKnob (2).getSlider().getTooltip(),
                   (type->levelHelp != nullptr ? juce::String (type->levelHelp)
                                               : "Level: the slot's output, into the next slot. Use it to hit the next pedal harder or softer") +
                       defaultNote);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_TRUE (card->getKnob (k).isEnabled());
            // The property holds the colour as a signed int. Opaque colours set the top bit, so
            // both sides are cast the same way before they are compared.
            EXPECT_EQ (static_cast<int> (card->getKnob (k).getSlider().getProperties()[stomp::ui::arcColourProperty()]),
                       static_cast<int> (colour.getARGB()));
        }
        const auto footswitch = card->getFootswitch().getColour();
        // One step either way is allowed per channel, as the card's colour may be rounded
        // differently from the helper's.
        EXPECT_TRUE (std::abs (footswitch.getRed() - brightened (colour, 0.2f).getRed()) <= 1 &&
                     std::abs (footswitch.getGreen() - brightened (colour, 0.2f).getGreen()) <= 1 &&
                     std::abs (footswitch.getBlue() - brightened (colour, 0.2f).getBlue()) <= 1)
            << footswitch.toString() << " for " << colour.toString();
        EXPECT_TRUE (card->getFootswitch().holdsKnownPedal());
    }
    // Reads what the card was left with after the loop, so it depends on the EQ being the last
    // entry.
    EXPECT_EQ (card->getKnob (2).getLabel(), "High") << "the EQ, last in the catalog, takes the third knob as its own";
}

TEST_F (SlotPanelTest, EmptyAndUnknownSlotsShowTheEmptyLookAndKeepTheirValue)
{
    // Stands between the card and the real host. It can report a type that the catalog does not
    // hold, and it records the writes made through it.
    qarn::test::StandInHost board (host());
    auto card = cardFor (board, 1);
    const struct
    {
        const char* name;
        std::optional<int> standIn;
        const char* caption;
    } cases[] = {
        { "empty", std::nullopt, "Empty" },
        { "a newer version's pedal", 99, "Pedal 99 (not in this version)" },
        { "a negative type", -3, "Pedal -3 (not in this version)" },
    };
    // Starts from a known pedal, so the first case has to clear a name, a colour and enabled knobs
    // instead of finding the card already empty. It is set on the real host and so does not count
    // as a write by the card.
    host().setSlotType (1, 4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.standIn.has_value())
            board.types[1] = *c.standIn;
        else
            host().setSlotType (1, 0);
        card->pollParameters();

        // An unknown type shows its number in the caption, but otherwise looks like an empty slot
        // and is just as inactive.
        EXPECT_EQ (card->getNameKey().getButtonText(), c.caption);
        EXPECT_EQ (card->getPedalColour(), P::muted);
        EXPECT_EQ (card->getKnob (0).getLabel(), "Drive");
        EXPECT_EQ (card->getKnob (1).getLabel(), "Character");
        EXPECT_EQ (card->getKnob (2).getLabel(), "Level");
        EXPECT_EQ (card->getKnob (0).getSlider().getTooltip(), "Drive: how hard the pedal in this slot is pushed (no pedal here yet)" + defaultNote);
        EXPECT_EQ (card->getKnob (1).getSlider().getTooltip(), "Character: each pedal's own second control (no pedal here yet)" + defaultNote);
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE (card->getKnob (k).isEnabled());
        EXPECT_FALSE (card->getFootswitch().holdsKnownPedal());

        const auto image = qarn::test::writeSnapshot (*card, "board-card-empty-196x330");
        EXPECT_TRUE (qarn::test::pixelNear (image, 20, 250, P::card)) << "a bare part of the card";
        // The text is found by its brightest pixel, which must stand out from the card's own
        // colour by at least 0.1.
        EXPECT_GT (qarn::test::brightestIn (image, { 14, 158, 168, 40 }).getBrightness(), P::card.getBrightness() + 0.1f)
            << "the empty card text";
        // Every text of the card reads well on it (at the board's scale it is about 9 px high).
        EXPECT_GE (qarn::test::textContrast (image, { 14, 158, 168, 40 }), 4.5) << "the empty card text";
        EXPECT_GE (qarn::test::textContrast (image, { 10, 12, 20, 24 }), 4.5) << "the slot number";
        for (int k = 0; k < 3; ++k)
        {
            const auto knob = card->getKnob (k).getBounds();
            // The top 14 px of a knob hold its label and the bottom 14 px its value. Both are
            // measured apart from the dial between them, whose colours would distort the contrast.
            EXPECT_GE (qarn::test::textContrast (image, knob.withHeight (14)), 4.5) << "knob " << k << "'s label";
            EXPECT_GE (qarn::test::textContrast (image, knob.withTrimmedTop (knob.getHeight() - 14)), 4.5) << "knob " << k << "'s value";
        }
    }
    // An unknown type must survive being shown. If the card wrote back the empty look, a project
    // holding such a pedal would lose it just by being opened.
    EXPECT_TRUE (board.writes.empty()) << "showing a slot writes nothing";
    EXPECT_EQ (host().slotType (1), 0);
}

TEST_F (SlotPanelTest, MenuOffersEveryPedalByCategoryAndTheMovesTheSlotAllows)
{
    // Gives the middle case a pedal, so that the tick must move from "Empty" to that pedal's row.
    // The first and last slots stay empty and each lack one direction to move in.
    host().setSlotType (2, 6);
    const struct
    {
        int slot;
        bool emptyTicked, leftEnabled, rightEnabled;
    } cases[] = {
        { 0, true, false, true },
        { 2, false, true, true },
        { 5, true, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        auto card = cardFor (host(), c.slot);
        card->showSlotMenu();
        ASSERT_FALSE (menus.shown.empty());
        // Refers to the record just made, so it has to be used before another menu is shown.
        const auto& shown = menus.shown.back();
        EXPECT_EQ (shown.target.getComponent(), &card->getNameKey());

        const auto& rows = shown.rows;
        ASSERT_FALSE (rows.empty());
        EXPECT_TRUE (rows.front().header);
        EXPECT_EQ (rows.front().text, "Slot " + juce::String (c.slot + 1));
        EXPECT_EQ (shown.row ("Empty")->ticked, c.emptyTicked);
        EXPECT_EQ (shown.row ("Move left")->enabled, c.leftEnabled);
        EXPECT_EQ (shown.row ("Move right")->enabled, c.rightEnabled);

        juce::StringArray headers;
        std::vector<juce::String> pedals;
        // Splits the rows into headings and pedals. Separators, "Empty" and the two moves are left
        // out, so that the number of pedals can be compared with the catalog's.
        for (const auto& r : rows)
        {
            if (r.header)
                headers.add (r.text);
            else if (! r.separator && r.text != "Empty" && ! r.text.startsWith ("Move"))
                pedals.push_back (r.text);
            // A tick on a row other than the expected one fails here, which the check of the
            // "Empty" row above would not notice.
            if (r.ticked)
            {
                EXPECT_EQ (r.text, c.slot == 2 ? "Iron" : "Empty");
            }
        }
        EXPECT_EQ (headers.joinIntoString ("|"), "Slot " + juce::String (c.slot + 1) + "|Distortions|Extreme|Amps|Utilities")
            << "each category once, though its pedals are spread through the catalog";
        EXPECT_EQ (pedals.size(), stomp::pedalCatalog().size());
        // A result of 0 is a dismissed menu. It closes this one before its card goes out of scope
        // at the end of the pass.
        menus.choose (0);
    }
}

TEST_F (SlotPanelTest, MenuChoicesChangeTheBoardAndTheCardFollowsAtItsNextPoll)
{
    // The board starts switched off, so that the first choice can be seen to switch it on.
    host().setValue (row::on, 0.0f);
    host().setSlotType (3, 13);
    auto card = cardFor (host(), 2);

    const auto choose = [this, &card] (const juce::String& text)
    {
        // Opens a new menu for each choice, since the moves depend on what the slot holds at that
        // moment. A failed ASSERT in here leaves the lambda only, and the test goes on.
        card->showSlotMenu();
        const auto item = menus.shown.back().row (text);
        ASSERT_TRUE (item.has_value()) << text;
        menus.choose (item->id);
    };

    choose ("Chainsaw");
    EXPECT_EQ (host().slotType (2), 2);
    EXPECT_FLOAT_EQ (host().getValue (row::on), 1.0f) << "choosing a pedal switches the board on";
    EXPECT_EQ (card->getNameKey().getButtonText(), "Empty") << "the card changes nothing itself";
    card->pollParameters();
    EXPECT_EQ (card->getNameKey().getButtonText(), "Chainsaw");

    // A move swaps two neighbours: slot 2's pedal 2 and slot 3's 13 change places. The card stays
    // with slot 2, so the next move takes the 13 on to slot 1 and brings that slot's 0 back.
    choose ("Move right");
    EXPECT_EQ (host().slotType (2), 13);
    EXPECT_EQ (host().slotType (3), 2);
    choose ("Move left");
    EXPECT_EQ (host().slotType (1), 13);
    EXPECT_EQ (host().slotType (2), 0);
    // The last move left the slot empty, so it needs a pedal before "Empty" can show an effect.
    host().setSlotType (2, 5);
    choose ("Empty");
    EXPECT_EQ (host().slotType (2), 0);

    // A choice that arrives after the card is gone does nothing.
    card->showSlotMenu();
    // The id is read while the card still exists. The choice is then made after reset(), as when a
    // menu outlives its card, and the slot must keep its 0.
    const auto tape = menus.shown.back().row ("Tape")->id;
    card.reset();
    menus.choose (tape);
    EXPECT_EQ (host().slotType (2), 0);
}

TEST_F (SlotPanelTest, ANameKeyPressThatMovesLessThanSixPixelsOpensTheMenuSixStartADrag)
{
    auto card = cardFor (host(), 1);
    // The callbacks write into one list, which checks their order and number as well as the x they
    // pass on.
    std::vector<juce::String> calls;
    card->onDragStart = [&calls] (stomp::ui::SlotPanel&, int x)
    { calls.push_back ("start " + juce::String (x)); };
    card->onDrag = [&calls] (stomp::ui::SlotPanel&, int x)
    { calls.push_back ("drag " + juce::String (x)); };
    card->onDragEnd = [&calls] (stomp::ui::SlotPanel&)
    { calls.push_back ("end"); };
    qarn::test::OnDesktop window (holder);
    auto& key = card->getNameKey();

    {
        // A button takes a release as a click only while the pointer is over it. This puts the
        // pointer there for the length of the block.
        const qarn::test::PointerOver pointer (key, { 25, 12 });
        driver.press (key, { 20, 12 });
        driver.dragTo (key, { 25, 12 });
        driver.release (key, { 25, 12 });
    }
    EXPECT_EQ (menus.shown.size(), 1u) << "5 px: a click";
    EXPECT_TRUE (calls.empty());
    menus.choose (0);

    driver.press (key, { 20, 12 });
    // Exactly 6 px from the press. This move reports the start, and only the next one is reported
    // as a drag.
    driver.dragTo (key, { 26, 12 });
    driver.dragTo (key, { 40, 12 });
    driver.release (key, { 40, 12 });
    EXPECT_EQ (menus.shown.size(), 1u) << "6 px: a drag, and its release opens no menu";
    // x in the holder's coordinates: key at 132 + 26 in the card at 100.
    EXPECT_EQ (calls, (std::vector<juce::String> { "start 158", "drag 172", "end" }));
    // The drag takes over a press that the button had already seen, so the button must be put back
    // or it would stay drawn as held down.
    EXPECT_EQ (key.getState(), juce::Button::buttonNormal);

    calls.clear();
    driver.press (*card, { 20, 250 });
    // Moves 10 px straight up, so the distance counts in any direction. The start still reports x
    // alone, 100 + 20 = 120, and with no second move there is no "drag" in the list.
    driver.dragTo (*card, { 20, 240 });
    driver.release (*card, { 20, 240 });
    EXPECT_EQ (calls, (std::vector<juce::String> { "start 120", "end" })) << "a bare part of the card drags too";

    calls.clear();
    driver.press (*card, { 20, 250 }, UiDriver::right);
    driver.dragTo (*card, { 60, 250 });
    driver.release (*card, { 60, 250 });
    EXPECT_TRUE (calls.empty()) << "the right button drags nothing";
}

TEST_F (SlotPanelTest, FootswitchTogglesTheSlotAndTheCardsTintFollowsAtTheNextPoll)
{
    host().setSlotType (0, 1);
    host().setValue (slotRow (0, row::slotOn), 1.0f);
    auto card = cardFor (host(), 0);
    const auto colour = card->getPedalColour();
    // Brightened twice over: the footswitch's colour is already the pedal's raised by 0.2, and the
    // lit lamp raises it by another 0.3.
    const auto lit = brightened (card->getFootswitch().getColour(), 0.3f);
    qarn::test::OnDesktop window (holder);

    auto image = qarn::test::writeSnapshot (*card, "board-card-196x330");
    // A bare part of the card carries 16 percent of the pedal's colour while the slot is on, and 5
    // percent once it is off.
    EXPECT_TRUE (qarn::test::pixelNear (image, 20, 250, blended (P::card, colour, 0.16f), 2));
    // The footswitch starts at (60, 218), so this is its own point (38, 9), inside the lamp.
    EXPECT_TRUE (qarn::test::pixelNear (image, 98, 227, lit, 3)) << "the lamp lights in the pedal's colour";

    driver.click (card->getFootswitch(), { 38, 60 });
    EXPECT_FLOAT_EQ (host().getValue (slotRow (0, row::slotOn)), 0.0f);
    // The click writes the parameter, but the card's tint goes by what it last polled. A picture
    // taken here would still show the slot on.
    EXPECT_TRUE (card->isShownOn()) << "until the next poll";
    card->pollParameters();
    EXPECT_FALSE (card->isShownOn());
    image = qarn::test::writeSnapshot (*card, "board-card-off-196x330");
    EXPECT_TRUE (qarn::test::pixelNear (image, 20, 250, blended (P::card, colour, 0.05f), 2));
    EXPECT_TRUE (qarn::test::pixelNear (image, 98, 227, P::track, 3)) << "the lamp is dark";

    // Switched on from outside this time. The poll has to bring both the footswitch and the card
    // along.
    host().setValue (slotRow (0, row::slotOn), 1.0f);
    card->pollParameters();
    EXPECT_TRUE (card->getFootswitch().getToggleState());
    EXPECT_TRUE (card->isShownOn());
}

TEST_F (SlotPanelTest, FootswitchCapRunsFromTheBaseBrightenedToTheBaseDarkened)
{
    host().setSlotType (0, 9);
    const struct
    {
        const char* name;
        bool on;
        float towardsBody;
    } cases[] = { { "on", true, 0.35f }, { "off", false, 0.6f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set before the footswitch is made, since nothing polls it here and it must take its
        // state when it is constructed.
        host().setValue (slotRow (0, row::slotOn), c.on ? 1.0f : 0.0f);
        stomp::ui::Footswitch footswitch (host(), slotRow (0, row::slotOn));
        // This footswitch has no parent to take the look from, so it is given the look directly.
        footswitch.setLookAndFeel (&look);
        const auto image = qarn::test::writeSnapshot (footswitch, "board-footswitch-76x96");

        // Cap: centre (38, 59), radius 35 - 7 = 28; sampled 3 px inside its top and bottom.
        const auto base = blended (P::footswitchCap, P::body, c.towardsBody);
        const auto top = brightened (base, 0.25f), bottom = darkened (base, 0.25f);
        // The cap runs from y = 31 to 87, 56 px. The middle of pixel row 34 is 34.5 - 31 = 3.5 px
        // down the gradient, and that of row 84 is 53.5 px down.
        EXPECT_TRUE (qarn::test::pixelNear (image, 38, 34, blended (top, bottom, 3.5f / 56.0f), 3));
        EXPECT_TRUE (qarn::test::pixelNear (image, 38, 84, blended (top, bottom, 53.5f / 56.0f), 3));
        EXPECT_TRUE (qarn::test::pixelNear (image, 38, 9, P::track, 3)) << "no pedal colour yet: the lamp stays dark";
        footswitch.setLookAndFeel (nullptr);
    }
}

TEST_F (SlotPanelTest, LiftedCardFadesAndGetsALightOutline)
{
    host().setSlotType (4, 3);
    auto card = cardFor (host(), 4);
    card->setDimmed (true);
    // A component keeps its alpha in eight bits, so 0.88 comes back as about 0.878 and needs the
    // tolerance. Full opacity below is kept exactly.
    EXPECT_NEAR (card->getAlpha(), 0.88f, 0.01f);
    const auto image = qarn::test::writeSnapshot (*card, "board-card-lifted-196x330");
    // x = 1 at half the height lies on the card's left outline, away from its rounded corners and
    // its controls.
    EXPECT_GT (image.getPixelAt (1, 165).getBrightness(), 0.5f) << "the light outline over the pedal's";
    card->setDimmed (false);
    EXPECT_FLOAT_EQ (card->getAlpha(), 1.0f);
}
