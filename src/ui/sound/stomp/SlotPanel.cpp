// The slot card: layout, the pedal type's colours and texts, the slot menu, drags and painting;
// and its footswitch.
#include "ui/sound/stomp/SlotPanel.h"

#include "sound/stomp/PedalCatalog.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/ParameterAttachments.h"
#include "ui/kit/Seams.h"
#include "ui/sound/stomp/BoardLookAndFeel.h"

#include <algorithm>
#include <vector>

namespace stomp::ui
{
    using qarn::ui::drawFittedLabel;
    using qarn::ui::TextFit;

    namespace
    {
        using P = BoardPalette;

        // A popup menu reports 0 when it is dismissed, so no item uses that id. Pedals take 100
        // plus their type id, which keeps them clear of the three fixed actions: type 3 becomes
        // item 103.
        constexpr int emptyItem = 1, moveLeftItem = 2, moveRightItem = 3, firstPedalItem = 100;

        /** The board row of one of the slot's fields; -1 (no parameter) for a slot outside 0-5. */
        int rowOfSlot (int slot, int field)
        {
            return slot >= 0 && slot < 6 ? boardRow::ofSlot (slot, field) : -1;
        }
    }

    //==============================================================================
    Footswitch::Footswitch (Host& host, int index)
    {
        if (const auto* row = boardRowOf (index))
        {
            setTitle (row->name);
            attachment = qarn::ui::makeButtonAttachment (host.valueTreeState(), row->id, *this);
        }
        setSize (76, 96);
    }

    Footswitch::~Footswitch() = default;

    // The card calls this when its pedal type changes. With known false the lamp stays dark even
    // while the switch is on, as paintButton needs both to light it.
    void Footswitch::setPedal (juce::Colour newColour, bool known)
    {
        if (newColour == colour && known == knownPedal)
            return;
        colour = newColour;
        knownPedal = known;
        repaint();
    }

    // The lamp sits in the top 22 pixels and the round switch is centred in the rest. At 76 x 96
    // the rest is 74 high, so the ring has radius 35 around y = 59 and the cap radius 28, or 26
    // while pressed. A switch too small for ring or cap leaves at the early returns instead of
    // drawing negative sizes.
    void Footswitch::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
        const auto cx = w / 2.0f;
        const auto on = getToggleState();

        auto lamp = P::track;
        if (on && knownPedal)
        {
            g.setColour (colour.withAlpha (0.25f));
            g.fillEllipse (cx - 9.0f, 0.0f, 18.0f, 18.0f);
            lamp = colour.brighter (0.3f);
        }
        g.setColour (lamp);
        g.fillEllipse (cx - 5.0f, 4.0f, 10.0f, 10.0f);
        g.setColour (P::line);
        g.drawEllipse (cx - 5.0f, 4.0f, 10.0f, 10.0f, 1.0f);

        const auto m = h - 22.0f;
        const auto radius = juce::jmin (m, w) / 2.0f - 2.0f;
        const auto cy = m / 2.0f + 22.0f;
        if (radius <= 0.0f)
            return;
        g.setColour (P::track);
        g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
        g.setColour (P::line.brighter (0.2f));
        g.drawEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, 1.5f);

        const auto cap = radius - (shouldDrawButtonAsDown ? 9.0f : 7.0f);
        if (cap <= 0.0f)
            return;
        // Off mixes in more of the body colour than on. The fade for a disabled switch comes last,
        // and the gradient's lighter and darker shades keep its alpha.
        auto base = P::footswitchCap.interpolatedWith (P::body, on ? 0.35f : 0.6f);
        if (shouldDrawButtonAsHighlighted)
            base = base.brighter (0.15f);
        if (! isEnabled())
            base = base.withAlpha (0.4f);
        g.setGradientFill (juce::ColourGradient (base.brighter (0.25f), cx, cy - cap, base.darker (0.25f), cx, cy + cap, false));
        g.fillEllipse (cx - cap, cy - cap, 2.0f * cap, 2.0f * cap);
        g.setColour (P::background.withAlpha (0.6f));
        g.drawEllipse (cx - cap, cy - cap, 2.0f * cap, 2.0f * cap, 1.0f);
    }

    //==============================================================================
    SlotPanel::NameButton::NameButton (SlotPanel& owner)
        : card (owner)
    {
    }

    // The card is asked first. Until it takes the gesture as a drag, the event goes on to the
    // button, so a press with a slight wobble still counts as a click.
    void SlotPanel::NameButton::mouseDrag (const juce::MouseEvent& e)
    {
        if (! card.handleDrag (e))
            juce::TextButton::mouseDrag (e);
    }

    void SlotPanel::NameButton::mouseUp (const juce::MouseEvent& e)
    {
        // Skipping the base mouseUp is what keeps the slot menu from opening at the end of a drag.
        if (card.endDrag())
        {
            // The press became a drag: the key goes back to normal without a click.
            setState (juce::Button::buttonNormal);
            return;
        }
        juce::TextButton::mouseUp (e);
    }

    //==============================================================================
    SlotPanel::SlotPanel (Host& boardHost, int slotIndex)
        : host (boardHost),
          slot (slotIndex),
          firstKnob (boardHost, rowOfSlot (slotIndex, boardRow::slotDrive), "Drive"),
          secondKnob (boardHost, rowOfSlot (slotIndex, boardRow::slotCharacter), "Character"),
          thirdKnob (boardHost, rowOfSlot (slotIndex, boardRow::slotLevel), "Level"),
          footswitch (boardHost, rowOfSlot (slotIndex, boardRow::slotOn))
    {
        if (const auto* row = boardRowOf (rowOfSlot (slot, boardRow::slotType)))
            nameKey.setTitle (row->name);
        nameKey.setTooltip ("The pedal in this slot. Click to choose one. Drag it (or any bare part of the pedal) along the board to "
                            "move the pedal: the others make room. Slots left of the FILTER bar run before the synth's filter, the "
                            "rest after it");
        nameKey.onClick = [this]
        { showSlotMenu(); };
        footswitch.setTooltip ("Footswitch: this slot on or off (a short, click-free crossfade). Off, the signal goes round it");

        for (auto* c : std::initializer_list<juce::Component*> { &nameKey, &firstKnob, &secondKnob, &thirdKnob, &footswitch })
            addAndMakeVisible (c);
        setSize (196, 330);
        pollParameters();
    }

    SlotPanel::~SlotPanel() = default;

    // The card compares the host's type and on state with what it last showed, and rebuilds or
    // repaints only on a difference; the knobs are polled on every call. Menu choices are written
    // to the host alone, so they too reach the card through this poll.
    void SlotPanel::pollParameters()
    {
        if (const auto type = host.slotType (slot); type != shownType)
        {
            shownType = type;
            applyPedalType();
        }
        if (const auto on = host.getValue (rowOfSlot (slot, boardRow::slotOn)) > 0.5f; on != shownOn)
        {
            shownOn = on;
            repaint();
        }
        for (auto* knob : { &firstKnob, &secondKnob, &thirdKnob })
            knob->pollValue();
    }

    // The dimmed look is a lower alpha plus a light outline added in paint. setAlpha replaces any
    // alpha the card had, while a call that changes nothing returns before touching it.
    void SlotPanel::setDimmed (bool shouldBeDimmed)
    {
        if (shouldBeDimmed == dimmed)
            return;
        dimmed = shouldBeDimmed;
        setAlpha (dimmed ? 0.88f : 1.0f);
        repaint();
    }

    // Works from shownType, so pollParameters stores the new type first. An id that findPedalType
    // does not know gets the same neutral labels, muted colour and disabled knobs as an empty
    // slot.
    void SlotPanel::applyPedalType()
    {
        const auto* type = findPedalType (shownType);
        pedalColour = type != nullptr ? juce::Colour (type->colour) : P::muted;
        nameKey.setButtonText (pedalDisplayName (shownType));

        // A pedal may have no label of its own for the third knob. The knob then reads "Level"
        // with the general help text, even if the pedal has a levelHelp.
        const auto hasThird = type != nullptr && type->levelLabel != nullptr;
        firstKnob.setLabel (type != nullptr ? type->driveLabel : "Drive");
        secondKnob.setLabel (type != nullptr ? type->characterLabel : "Character");
        thirdKnob.setLabel (hasThird ? type->levelLabel : "Level");

        firstKnob.setHelpText (type != nullptr ? type->driveHelp : "Drive: how hard the pedal in this slot is pushed (no pedal here yet)");
        secondKnob.setHelpText (type != nullptr ? type->characterHelp
                                                : "Character: each pedal's own second control (no pedal here yet)");
        thirdKnob.setHelpText (hasThird && type->levelHelp != nullptr
                                   ? type->levelHelp
                                   : "Level: the slot's output, into the next slot. Use it to hit the next pedal harder or softer");

        for (auto* knob : { &firstKnob, &secondKnob, &thirdKnob })
        {
            knob->setEnabled (type != nullptr);
            knob->setArcColour (pedalColour);
        }
        footswitch.setPedal (pedalColour.brighter (0.2f), type != nullptr);
        repaint();
    }

    void SlotPanel::showSlotMenu()
    {
        juce::PopupMenu menu;
        menu.addSectionHeader ("Slot " + juce::String (slot + 1));
        menu.addItem (emptyItem, pedalDisplayName (0), true, shownType == 0);

        const auto catalog = pedalCatalog();
        std::vector<juce::String> categories;
        // Collects each category once, in the order of first appearance. Pedals of one category
        // then stand under one header even if the catalog scatters them: A, B, A gives the headers
        // A and B.
        for (const auto* type : catalog)
            if (std::find (categories.begin(), categories.end(), juce::String (type->category)) == categories.end())
                categories.emplace_back (type->category);
        for (const auto& category : categories)
        {
            menu.addSectionHeader (category);
            for (const auto* type : catalog)
                if (category == type->category)
                    menu.addItem (firstPedalItem + type->id, type->name, true, type->id == shownType);
        }
        menu.addSeparator();
        // The end slots have one move greyed out, which keeps swapSlots from being asked for slot
        // -1 or 6.
        menu.addItem (moveLeftItem, "Move left", slot > 0);
        menu.addItem (moveRightItem, "Move right", slot < 5);

        auto options = juce::PopupMenu::Options().withTargetComponent (&nameKey);
        if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
            options = options.withParentComponent (editor);

        // The choice arrives after this method has returned, and the card may be gone by then, so
        // the lambda holds a SafePointer and gives up when it is null.
        qarn::ui::showMenuAsync (menu, options, [safe = juce::Component::SafePointer<SlotPanel> (this)] (int id)
                                 {
            if (safe == nullptr || id == 0)
                return;
            auto& card = *safe;
            if (id == emptyItem)
                card.host.setSlotType (card.slot, 0);
            else if (id == moveLeftItem)
                card.host.swapSlots (card.slot, card.slot - 1);
            else if (id == moveRightItem)
                card.host.swapSlots (card.slot, card.slot + 1);
            else if (id > firstPedalItem)
                card.host.setSlotType (card.slot, id - firstPedalItem); });
    }

    // Returns true while the card owns the gesture, which tells NameButton to leave the event
    // alone. Both the name key and the bare card come through here, so the board gets the same
    // callbacks from either.
    bool SlotPanel::handleDrag (const juce::MouseEvent& e)
    {
        if (e.mods.isRightButtonDown())
            return false;

        auto* parent = getParentComponent();
        // Taken in the parent's coordinates, because the card can move under the mouse during a
        // drag and its own coordinates would shift along with it.
        const auto x = e.getEventRelativeTo (parent != nullptr ? parent : this).x;
        if (! dragging)
        {
            // At 5 pixels the press is still a click; at 6 the drag starts. That event goes to
            // onDragStart and later ones to onDrag. Once started, the distance is no longer
            // checked, so moving back to the start does not end the drag.
            if (e.getDistanceFromDragStart() < 6)
                return false;
            dragging = true;
            if (onDragStart != nullptr)
                onDragStart (*this, x);
            return true;
        }
        if (onDrag != nullptr)
            onDrag (*this, x);
        return true;
    }

    // The result says whether a drag was in progress, which is how NameButton tells a drag from a
    // click. The flag is cleared before the callback, so a nested call finds nothing to end.
    bool SlotPanel::endDrag()
    {
        if (! dragging)
            return false;
        dragging = false;
        if (onDragEnd != nullptr)
            onDragEnd (*this);
        return true;
    }

    void SlotPanel::mouseDown (const juce::MouseEvent&) {}

    void SlotPanel::mouseDrag (const juce::MouseEvent& e)
    {
        handleDrag (e);
    }

    void SlotPanel::mouseUp (const juce::MouseEvent&)
    {
        endDrag();
    }

    void SlotPanel::resized()
    {
        const auto w = getWidth(), h = getHeight();
        // Starts at 32 because paint draws the slot number in the space to the left.
        nameKey.setBounds (32, 12, w - 44, 24);
        // At 196 wide the gap is (196 - 180) / 4 = 4, which puts the knobs at 4, 68 and 132 and
        // leaves 4 after the last.
        const auto gap = (w - 180) / 4;
        firstKnob.setBounds (gap, 58, 60, 84);
        secondKnob.setBounds (2 * gap + 60, 58, 60, 84);
        thirdKnob.setBounds (3 * gap + 120, 58, 60, 84);
        footswitch.setBounds ((w - 76) / 2, h - 112, 76, 96);
    }

    void SlotPanel::paint (juce::Graphics& g)
    {
        const auto w = getWidth(), h = getHeight();
        // Inset by a pixel so that the 1.5 pixel outline is not cut off at the card's edge.
        const juce::Rectangle<float> r (1.0f, 1.0f, static_cast<float> (w - 2), static_cast<float> (h - 2));
        auto number = P::labelText;   // muted is too faint for a text on the card

        // The catalog lookup decides here too, so an unknown type id is drawn as an empty slot.
        if (findPedalType (shownType) != nullptr)
        {
            g.setColour (P::card.interpolatedWith (pedalColour, shownOn ? 0.16f : 0.05f));
            g.fillRoundedRectangle (r, 10.0f);
            g.setColour (pedalColour.withAlpha (shownOn ? 0.7f : 0.35f));
            g.drawRoundedRectangle (r, 10.0f, 1.5f);
            number = pedalColour;
        }
        else
        {
            g.setColour (P::card);
            g.fillRoundedRectangle (r, 10.0f);

            juce::Path outline, dashes;
            outline.addRoundedRectangle (r, 10.0f);
            const float pattern[] = { 6.0f, 5.0f };
            // createDashedStroke returns the dashes as shapes, 6 long with gaps of 5, so they are
            // filled rather than stroked.
            juce::PathStrokeType (1.2f).createDashedStroke (dashes, outline, pattern, 2);
            g.setColour (P::line.brighter (0.15f));
            g.fillPath (dashes);

            // The board's label grey rather than its muted grey: at the board's scale this text is
            // about 9 px high, and muted on the card is too faint to read.
            g.setColour (P::labelText);
            TextFit twoLines;
            twoLines.maximumLines = 2;
            drawFittedLabel (g, *this, "Empty slot: the signal goes straight through",
                             juce::Rectangle<int> (14, 158, w - 28, 40).toFloat(), juce::Font (12.0f), juce::Justification::centred, twoLines);
        }

        g.setColour (number);
        drawFittedLabel (g, *this, juce::String (slot + 1), juce::Rectangle<int> (10, 12, 20, 24).toFloat(), juce::Font (13.0f, juce::Font::bold),
                         juce::Justification::centred);

        if (dimmed)
        {
            g.setColour (P::text.withAlpha (0.5f));
            g.drawRoundedRectangle (r, 10.0f, 1.5f);
        }
    }
}
