// Keeping the keyboard focus where the user looks: on a page or overlay that has just opened,
// and back on the window after a dialog of the program has closed. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::ui
{
    /** Gives the component the keyboard focus and makes its window remember it as the one to
        give the focus back to. A window that loses the focus (to a popup menu, a dialog or the
        window system) gives it back, when it gets it again, to the component that had it when it
        was lost; a page opened in between (from a menu, say) would otherwise lose the keys to a
        control under it. Nothing when the component does not show; when the window system keeps
        the focus elsewhere, the component simply does not get it. */
    void giveKeyboardFocus (juce::Component& component);

    /** Brings the keyboard focus back to a component after a modal dialog window of the program
        (the audio settings, a file chooser) that took it from the component's window has closed:
        to what had the focus inside the component last, or else to the component itself. The
        window system does not always give the focus back (without a window manager it goes to
        nowhere), and when it does, the window hands it to whatever had it last, which may be a
        key outside the component (the standalone window's own options key). */
    class FocusReturnAfterDialogs final : private juce::FocusChangeListener,
                                          private juce::ComponentListener
    {
    public:
        /** The owner outlives this. */
        explicit FocusReturnAfterDialogs (juce::Component& owner);
        ~FocusReturnAfterDialogs() override;

        /** The dialog window being watched, or null. */
        juce::Component* getWatchedDialog() const noexcept { return dialog.getComponent(); }

    private:
        void globalFocusChanged (juce::Component* focused) override;
        void componentVisibilityChanged (juce::Component& component) override;
        void componentBeingDeleted (juce::Component& component) override;
        void stopWatching();
        /** Posts the look that gives the owner the focus once no modal component blocks it. */
        void dialogClosed();

        juce::Component& owner;
        juce::Component::SafePointer<juce::Component> dialog;
        juce::Component::SafePointer<juce::Component> lastInOwner;   // the last focus seen inside the owner
        bool focusWasInWindow = false;                               // the last focus seen lay in the owner's window

        JUCE_DECLARE_WEAK_REFERENCEABLE (FocusReturnAfterDialogs)
        JUCE_DECLARE_NON_COPYABLE (FocusReturnAfterDialogs)
    };
}
