// The labelled continuous controls of every panel: the rotary Knob and the vertical Fader, each
// a slider with a title, end texts and a value read-out that takes typed values, and the mouse
// listener that lets a rotary drag go on past the edge of the screen. Message thread.
#pragma once

#include "midimap/LearnTargets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace qarn::ui
{
    /** The knob's dial: a slider whose right-button press can be taken by a menu. */
    class KnobSlider : public juce::Slider
    {
    public:
        /** Offered every right-button press; returns whether it handled it. */
        std::function<bool (const juce::MouseEvent&)> onRightClick;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        bool pressTaken = false;
    };

    /** A title, a rotary dial with the range's end texts beside it, a value read-out below that
        a double-click opens for typing, and two optional marker rings around the dial. Its own
        menu items show on a right-click of the dial and in the MIDI-learn menu. */
    class Knob : public juce::Component,
                 public midi::MenuExtras,
                 private juce::Slider::Listener
    {
    public:
        /** fill is the cap colour of the dial. */
        Knob (const juce::String& title, juce::Colour fill, const juce::String& minText, const juce::String& maxText);
        ~Knob() override;

        /** The dial; panels set its range, interval, text functions and attachment. */
        KnobSlider slider;

        /** Adds the knob's own items, numbered from the given id; empty: no items. */
        std::function<void (juce::PopupMenu&, int firstItemId)> onAddMenuItems;
        /** One of those items was chosen: index = chosen id - first id. */
        std::function<void (int index)> onMenuItemChosen;

        /** Shows the slider's value text unless the read-out is being edited. Panels call it
            after changing the slider's text function or range. */
        void updateValueText();

        /** Switches the two marker rings (first blue, second purple). */
        void setMarks (bool first, bool second);
        bool hasFirstMark() const noexcept { return firstMark; }
        bool hasSecondMark() const noexcept { return secondMark; }

        /** The dial's area in the knob, as the last layout set it. */
        juce::Rectangle<int> getDialBounds() const noexcept { return dial; }

        juce::Label& getValueLabel() noexcept { return valueLabel; }

        void addMenuItems (juce::PopupMenu& menu, int firstItemId) override;
        void menuItemChosen (int index) override;
        bool hasMenuItems() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        void sliderValueChanged (juce::Slider*) override;
        bool showMenu();

        bool firstMark = false, secondMark = false;
        juce::String title, minText, maxText;
        juce::Label valueLabel;
        juce::Rectangle<int> dial;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
    };

    /** A title, a vertical fader with a two-tick scale (maximum at the top) and a value
        read-out that a double-click opens for typing. */
    class Fader : public juce::Component,
                  private juce::Slider::Listener
    {
    public:
        /** track is the colour of the fader's value fill. */
        Fader (const juce::String& title, juce::Colour track, const juce::String& minText, const juce::String& maxText);
        ~Fader() override;

        juce::Slider slider;

        /** As the knob's. */
        void updateValueText();

        juce::Label& getValueLabel() noexcept { return valueLabel; }

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        void sliderValueChanged (juce::Slider*) override;

        juce::String title, minText, maxText;
        juce::Label valueLabel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
    };

    /** Listens to every drag inside the editor: a rotary drag that reaches within 3 pixels of
        the screen's edge switches the mouse to unbounded movement, so the drag can go on. JUCE
        ends that mode when the button is released. */
    class KnobEdgeDrag : public juce::MouseListener
    {
    public:
        /** What the decision reads of a drag. */
        struct Drag
        {
            bool rotary = true;    // the dragged component is a slider of a rotary style
            bool enabled = true;   // the slider and its parents are enabled
            bool velocityMode = false;
            bool rightButtonDown = false;
            bool touch = false;
            bool alreadyUnbounded = false;
            std::optional<juce::Rectangle<int>> displayArea;   // total area of the display under the mouse
            juce::Point<int> screenPosition;                   // logical pixels, rounded
        };

        /** True when the drag should switch to unbounded movement. */
        static bool goesUnbounded (const Drag& drag);

        void mouseDrag (const juce::MouseEvent& e) override;
    };

    /** True when the text starts, after blanks, with a number as juce::String::getDoubleValue
        reads one: signs, then a digit or a point and a digit. getDoubleValue reads any other
        text as 0, which must never become a value. */
    bool startsWithNumber (const juce::String& text);

    /** The typed text of a value read-out applied to its slider: a text that starts (after
        blanks) with a number sets that value, limited to the range; a text that does not is
        taken only when the slider's own value-from-text function reads it as a value whose text
        it is (a choice name such as "Square"); anything else changes nothing. Returns whether
        the value was set. */
    bool applyTypedValue (juce::Slider& slider, const juce::String& text);
}
