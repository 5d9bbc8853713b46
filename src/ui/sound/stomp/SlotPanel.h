// One slot of the pedal board as a card: the pedal's name key (its menu, and a handle to drag
// the pedal along the board), three knobs that follow the pedal type and a footswitch.
// Message thread.
#pragma once

#include "sound/stomp/Host.h"
#include "ui/sound/stomp/BoardControls.h"
#include "ui/sound/stomp/BoardLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace stomp::ui
{
    /** The slot's on switch: a lamp over a round metal cap, 76 x 96, in the pedal's colour. A click
        toggles the slot's on parameter. */
    class Footswitch : public juce::ToggleButton
    {
    public:
        Footswitch (Host& host, int index);
        ~Footswitch() override;

        /** The lamp's colour and whether the slot holds a known pedal (the lamp lights only then);
            repaints when either changed. */
        void setPedal (juce::Colour colour, bool known);

        juce::Colour getColour() const noexcept { return colour; }
        bool holdsKnownPedal() const noexcept { return knownPedal; }

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        juce::Colour colour { BoardPalette::footswitchStart };
        bool knownPedal = false;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Footswitch)
    };

    /** 196 x 330. Reads and writes its slot only through the host: a menu choice or a footswitch
        click changes the board, and the card shows the result at its next poll. A drag of the name
        key or of a bare part of the card, once it has gone 6 pixels, is handed to the board view
        through the three drag callbacks (x in the board view's coordinates). */
    class SlotPanel : public juce::Component
    {
    public:
        /** The name key: a click opens the slot menu, a drag moves the card. */
        class NameButton : public juce::TextButton
        {
        public:
            explicit NameButton (SlotPanel& card);

            void mouseDrag (const juce::MouseEvent& e) override;
            void mouseUp (const juce::MouseEvent& e) override;

        private:
            SlotPanel& card;
        };

        SlotPanel (Host& host, int slot);
        ~SlotPanel() override;

        std::function<void (SlotPanel&, int x)> onDragStart;
        std::function<void (SlotPanel&, int x)> onDrag;
        std::function<void (SlotPanel&)> onDragEnd;

        /** Brings the pedal type, the on state and the knobs' value texts in line with the slot. */
        void pollParameters();
        /** Lifted (being dragged): alpha 0.88 and a light outline. */
        void setDimmed (bool dimmed);
        /** Colours, caption, knob labels, help texts and enabled states from the shown type. */
        void applyPedalType();
        /** The slot menu: a pedal type by category, "Empty", and moving the pedal left or right. */
        void showSlotMenu();
        /** The drag logic of the card and its name key; true while a drag is in progress. */
        bool handleDrag (const juce::MouseEvent& e);

        int getSlot() const noexcept { return slot; }
        int getShownType() const noexcept { return shownType; }
        bool isShownOn() const noexcept { return shownOn; }
        bool isDimmed() const noexcept { return dimmed; }
        bool isDragging() const noexcept { return dragging; }
        juce::Colour getPedalColour() const noexcept { return pedalColour; }
        NameButton& getNameKey() noexcept { return nameKey; }
        Knob& getKnob (int which) noexcept { return which <= 0 ? firstKnob : (which == 1 ? secondKnob : thirdKnob); }
        Footswitch& getFootswitch() noexcept { return footswitch; }

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        /** Ends a drag in progress; false when there was none. */
        bool endDrag();

        Host& host;
        int slot;
        NameButton nameKey { *this };
        Knob firstKnob, secondKnob, thirdKnob;
        Footswitch footswitch;
        int shownType = -1;
        bool shownOn = true;
        juce::Colour pedalColour { BoardPalette::muted };
        bool dragging = false;
        bool dimmed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotPanel)
    };
}
