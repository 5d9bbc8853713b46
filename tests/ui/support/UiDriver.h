// Drives real components as a person would: mouse, wheel and keys with modifiers, either through
// the desktop peer (real hit tests, enter and exit, click counts, focus) or straight to one
// component; and runs the message loop until a condition holds, bounded by a message count.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qarn::test
{
    /** Puts a component on the desktop as a window at the screen's top left, away from the X
        pointer, for its lifetime. Mouse and key events through the peer need this. */
    class OnDesktop
    {
    public:
        explicit OnDesktop (juce::Component& component);
        ~OnDesktop();

        juce::ComponentPeer& peer() const;

        /** Gives the window the keyboard focus (X needs it mapped first); false when it never came. */
        bool focus();

        OnDesktop (const OnDesktop&) = delete;
        OnDesktop& operator= (const OnDesktop&) = delete;

    private:
        juce::Component& component;
    };

    /** Mouse and key events. Positions are in the coordinates of the component named. The
        modifiers of a call are its keyboard modifiers plus, for presses, at most one button
        flag (the left button when none is given); they are put into
        juce::ModifierKeys::currentModifiers for the length of the call or gesture, as the
        window system does. Event times advance on the driver's own clock, 20 ms an event, so a
        click never counts as the second of a double-click unless doubleClick asks for it. */
    class UiDriver
    {
    public:
        static constexpr auto left = juce::ModifierKeys::leftButtonModifier;
        static constexpr auto right = juce::ModifierKeys::rightButtonModifier;
        static constexpr auto alt = juce::ModifierKeys::altModifier;
        static constexpr auto shift = juce::ModifierKeys::shiftModifier;
        static constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;

        //==============================================================================
        // Through the peer of the component's window (see OnDesktop).

        void moveTo (juce::Component& c, juce::Point<int> at);
        void press (juce::Component& c, juce::Point<int> at, int modifiers = 0);
        void dragTo (juce::Component& c, juce::Point<int> at);
        /** Changes the keyboard modifiers held for the rest of the gesture (Alt pressed or let go
            while the button stays down); the next event carries them. */
        void holdKeys (int modifiers) noexcept { keyboardMods = modifiers & ~juce::ModifierKeys::allMouseButtonModifiers; }
        void release (juce::Component& c, juce::Point<int> at);
        void click (juce::Component& c, juce::Point<int> at, int modifiers = 0);
        void doubleClick (juce::Component& c, juce::Point<int> at, int modifiers = 0);
        void wheel (juce::Component& c, juce::Point<int> at, float deltaX, float deltaY, int modifiers = 0);

        /** The key to the focused component of c's window and up through its parents (key
            listeners, then keyPressed), as the window system delivers it; returns whether one
            used it. */
        bool key (juce::Component& c, const juce::KeyPress& key);

        /** Types text into the focused component, one character at a time. */
        void type (juce::Component& c, const juce::String& text);

        //==============================================================================
        // Straight to one component, no hit test: for components that are not on the desktop.

        /** A mouse event on c at the position, from JUCE's main mouse source. */
        juce::MouseEvent eventFor (juce::Component& c, juce::Point<int> at, int modifiers = 0, int clicks = 1,
                                   juce::Point<int> downAt = { -1, -1 });

        //==============================================================================
        /** Dispatches queued messages until the condition holds; returns it. Stops when the queue
            is empty or after maxMessages; never waits for time to pass. */
        static bool pumpUntil (const std::function<bool()>& condition, int maxMessages = 2000);

        /** Dispatches everything queued now (at most maxMessages); returns how many ran. */
        static int pumpPending (int maxMessages = 2000);

    private:
        void send (juce::Component& c, juce::Point<int> at, int buttons);
        juce::int64 nextTime (juce::int64 step = 20);

        juce::int64 time = juce::Time::currentTimeMillis();
        int keyboardMods = 0;
        int pressedButtons = 0;
    };
}
