// How an on-screen control takes part in MIDI learn: the properties that mark it learnable, the
// search for marked controls, and the two interfaces a control implements to be driven by a "ui:"
// target or to add items to the learn menu. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::ui::midi
{
    /** A control that a "ui:" target drives itself instead of being clicked or moved. */
    class Controllable
    {
    public:
        virtual ~Controllable() = default;

        /** value: the controller value / 127 (0..1); press: the value rose through 64. */
        virtual void setFromMidi (float value, bool press) = 0;
    };

    /** A control that adds items of its own to the learn menu. */
    class MenuExtras
    {
    public:
        virtual ~MenuExtras() = default;

        /** Appends the control's items with ids counting up from firstItemId. */
        virtual void addMenuItems (juce::PopupMenu& menu, int firstItemId) = 0;

        /** One of those items was chosen; index = chosen id - firstItemId. */
        virtual void menuItemChosen (int index) = 0;

        virtual bool hasMenuItems() = 0;
    };

    /** The component properties "midiTarget" (the target text) and "midiName" (the name shown). */
    const juce::Identifier& midiTargetProperty();
    const juce::Identifier& midiNameProperty();

    /** Marks a control as learnable, replacing earlier marks. */
    void setMidiTarget (juce::Component& control, const juce::String& target, const juce::String& name);

    /** Appends to out every component of root's tree (root included) whose "midiTarget" text is
        not empty, depth first: a component before its children, children in child-list order.
        Hidden and disabled controls are collected too. */
    void collectMidiTargets (juce::Component& root, juce::Array<juce::Component*>& out);
}
