// Mouse and key events through the peer or straight to a component, and the bounded pump.
#include "ui/support/UiDriver.h"

namespace juce
{
    // JUCE's own dispatch of one message; its plug-in client declares it the same way.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace qarn::test
{
    namespace
    {
        // Splits a modifiers argument in two: the mouse buttons inside this mask, and the keyboard
        // keys outside it.
        constexpr int buttonFlags = juce::ModifierKeys::allMouseButtonModifiers;

        juce::Component& windowOf (juce::Component& c)
        {
            return *c.getTopLevelComponent();
        }

        juce::ComponentPeer& peerOf (juce::Component& c)
        {
            auto* peer = windowOf (c).getPeer();
            jassert (peer != nullptr);   // put the component's window on the desktop first (OnDesktop)
            return *peer;
        }

        // The peer takes positions relative to its window, while tests give them relative to c.
        // Point (5, 5) in an untransformed child placed at (30, 10) becomes (35, 15).
        juce::Point<float> inPeer (juce::Component& c, juce::Point<int> at)
        {
            return windowOf (c).getLocalPoint (&c, at.toFloat());
        }
    }

    //==============================================================================
    OnDesktop::OnDesktop (juce::Component& c)
        : component (c)
    {
        component.setTopLeftPosition (0, 0);
        // Creates the peer that peerOf and peer() need. The component is only referenced, so it
        // must outlive this object.
        component.addToDesktop (0);
        component.setVisible (true);
    }

    OnDesktop::~OnDesktop()
    {
        // Takes the window away but leaves the component itself to its owner.
        component.removeFromDesktop();
    }

    juce::ComponentPeer& OnDesktop::peer() const
    {
        return *component.getPeer();
    }

    bool OnDesktop::focus()
    {
        // Focus may arrive only with later system messages, so each round of the pump asks again
        // and then checks. The result is false if the pump ends without it.
        return UiDriver::pumpUntil ([this]
                                    {
            peer().grabFocus();
            return peer().isFocused(); });
    }

    //==============================================================================
    juce::int64 UiDriver::nextTime (juce::int64 step)
    {
        // A clock of the driver's own that only moves when asked, so the gaps between clicks don't
        // depend on how fast the machine runs.
        time += step;
        return time;
    }

    void UiDriver::send (juce::Component& c, juce::Point<int> at, int buttons)
    {
        // Set globally as well as in the event, so code that asks JUCE for the current modifiers
        // during the event sees the same keys and buttons.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (keyboardMods | buttons);
        peerOf (c).handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer (c, at),
                                     juce::ModifierKeys (keyboardMods | buttons), juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, nextTime());
    }

    void UiDriver::moveTo (juce::Component& c, juce::Point<int> at)
    {
        send (c, at, 0);
    }

    void UiDriver::press (juce::Component& c, juce::Point<int> at, int modifiers)
    {
        // Kept until release(), so the drags in between carry the same keys.
        keyboardMods = modifiers & ~buttonFlags;
        // Without a button flag the press uses left: shift alone means shift held with left down,
        // while a right-button flag replaces left.
        const auto buttons = (modifiers & buttonFlags) != 0 ? (modifiers & buttonFlags) : static_cast<int> (left);
        nextTime (1000);   // far enough from the last click not to make a double-click
        // Arrives with no button down first, so the component sees the pointer come in before it
        // is pressed.
        send (c, at, 0);
        send (c, at, buttons);
        pressedButtons = buttons;
    }

    void UiDriver::dragTo (juce::Component& c, juce::Point<int> at)
    {
        // Relies on the buttons stored by press(); after a release they are 0 and this is a plain
        // move.
        send (c, at, pressedButtons);
    }

    void UiDriver::release (juce::Component& c, juce::Point<int> at)
    {
        // Reaches the end point with the buttons still down, so any last movement counts as part
        // of the drag, and only then lets go.
        send (c, at, pressedButtons);
        send (c, at, 0);
        pressedButtons = 0;
        keyboardMods = 0;
        // The modifiers are global to the process, so left as they are they would leak into
        // whatever runs next.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    void UiDriver::click (juce::Component& c, juce::Point<int> at, int modifiers)
    {
        press (c, at, modifiers);
        release (c, at);
    }

    void UiDriver::doubleClick (juce::Component& c, juce::Point<int> at, int modifiers)
    {
        click (c, at, modifiers);
        // The first click's release cleared the keys, so they are set again. press() can't be
        // reused here: its jump of 1000 would part the two clicks.
        keyboardMods = modifiers & ~buttonFlags;
        const auto buttons = (modifiers & buttonFlags) != 0 ? (modifiers & buttonFlags) : static_cast<int> (left);
        send (c, at, buttons);   // 20 ms after the first click: its second press
        pressedButtons = buttons;
        release (c, at);
    }

    void UiDriver::wheel (juce::Component& c, juce::Point<int> at, float deltaX, float deltaY, int modifiers)
    {
        keyboardMods = modifiers & ~buttonFlags;
        // Puts the pointer over the spot, with the keys held, before the wheel turns there.
        send (c, at, 0);

        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        // The event has no modifiers argument; the keys reach it through currentModifiers, which
        // send() has just set, so they are cleared only afterwards.
        peerOf (c).handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, inPeer (c, at), nextTime(), details);

        keyboardMods = 0;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    bool UiDriver::key (juce::Component& c, const juce::KeyPress& keyPress)
    {
        juce::ModifierKeys::currentModifiers = keyPress.getModifiers();
        // c only picks the window: JUCE offers the key to the component that has the keyboard
        // focus. The result says whether anything used it.
        const auto used = peerOf (c).handleKeyPress (keyPress);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        return used;
    }

    void UiDriver::type (juce::Component& c, const juce::String& text)
    {
        // Each character serves as key code and text alike, with no modifiers, so a capital comes
        // without shift. Whether a key was used is not reported.
        for (const auto character : text)
            key (c, juce::KeyPress (static_cast<int> (character), {}, character));
    }

    juce::MouseEvent UiDriver::eventFor (juce::Component& c, juce::Point<int> at, int modifiers, int clicks, juce::Point<int> downAt)
    {
        // A negative x in downAt means the press was at the same point. With at (10, 5) and downAt
        // (2, 5) the event counts as dragged.
        const auto down = downAt.x < 0 ? at : downAt;
        const auto when = juce::Time (nextTime());
        // Built for calling a component's mouse handler directly, without a peer. The event and
        // its press share one time, so no time has passed since the button went down.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys (modifiers),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, when, down.toFloat(), when, clicks, down != at);
    }

    //==============================================================================
    bool UiDriver::pumpUntil (const std::function<bool()>& condition, int maxMessages)
    {
        // The condition is checked before each message, so one that already holds dispatches
        // nothing. The limit ends the wait even when messages keep coming, such as from a running
        // timer.
        for (int i = 0; i < maxMessages; ++i)
        {
            if (condition())
                return true;
            // An empty queue ends the wait at once instead of blocking; the last message may have
            // made the condition true, hence one more check.
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                return condition();
        }
        return condition();
    }

    int UiDriver::pumpPending (int maxMessages)
    {
        int count = 0;
        // Handling a message can post new ones, so the count is bounded. A result equal to
        // maxMessages means some may still be waiting.
        while (count < maxMessages && juce::dispatchNextMessageOnSystemQueue (true))
            ++count;
        return count;
    }
}
