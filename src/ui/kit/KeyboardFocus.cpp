// The focus a page takes when it opens, and the focus that comes back after a dialog window.
#include "ui/kit/KeyboardFocus.h"

namespace qarn::ui
{
    void giveKeyboardFocus (juce::Component& component)
    {
        if (! component.isShowing())
            return;
        component.grabKeyboardFocus();
        if (! component.hasKeyboardFocus (true))
            return;
        // A window writes down the component to give the focus back to only when it loses the
        // focus: a loss now, while the component has it, writes the component down, and the
        // grab after it takes the focus straight back.
        if (auto* peer = component.getPeer())
        {
            peer->handleFocusLoss();
            component.grabKeyboardFocus();
        }
    }

    //==============================================================================
    FocusReturnAfterDialogs::FocusReturnAfterDialogs (juce::Component& watched)
        : owner (watched)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    FocusReturnAfterDialogs::~FocusReturnAfterDialogs()
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        stopWatching();
    }

    void FocusReturnAfterDialogs::globalFocusChanged (juce::Component* focused)
    {
        if (focused == nullptr)
            return;
        auto* window = focused->getTopLevelComponent();
        if (window == owner.getTopLevelComponent())
        {
            focusWasInWindow = true;
            if (focused == &owner || owner.isParentOf (focused))
                lastInOwner = focused;
            return;
        }
        // Only a dialog that took the focus from this window and blocks it hands it back here:
        // a dialog of another instance's window, or a window the user went to, leaves it alone.
        if (focusWasInWindow && window != dialog.getComponent() && window->isOnDesktop() && owner.isCurrentlyBlockedByAnotherModalComponent())
        {
            stopWatching();
            dialog = window;
            window->addComponentListener (this);
        }
        focusWasInWindow = false;
    }

    void FocusReturnAfterDialogs::componentVisibilityChanged (juce::Component& component)
    {
        if (&component == dialog.getComponent() && ! component.isVisible())
            dialogClosed();
    }

    void FocusReturnAfterDialogs::componentBeingDeleted (juce::Component& component)
    {
        if (&component == dialog.getComponent())
            dialogClosed();
    }

    void FocusReturnAfterDialogs::stopWatching()
    {
        if (auto* watched = dialog.getComponent())
            watched->removeComponentListener (this);
        dialog = nullptr;
    }

    void FocusReturnAfterDialogs::dialogClosed()
    {
        stopWatching();
        // The dialog leaves its modal state before it goes; the look waits until it has.
        juce::MessageManager::callAsync ([safe = juce::WeakReference<FocusReturnAfterDialogs> (this)]
                                         {
            auto* self = safe.get();
            if (self == nullptr || ! self->owner.isShowing() || self->owner.isCurrentlyBlockedByAnotherModalComponent())
                return;
            auto* last = self->lastInOwner.getComponent();
            const auto lastStillThere = last != nullptr && last->isShowing() && last->getWantsKeyboardFocus()
                                        && (last == &self->owner || self->owner.isParentOf (last));
            giveKeyboardFocus (lastStillThere ? *last : self->owner); });
    }
}
