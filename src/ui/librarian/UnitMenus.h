// The unit strip's fly-outs: the "pattern" and "bank" lists of actions and the MIDI ports panel,
// each in a call-out box next to its key, and the bank list's two file choosers.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qarn::ui
{
    class UnitStrip;

    /** Opens one of the strip's fly-outs in a juce::CallOutBox pointing at its key, inside the
        editor window (the strip's top-level component outside one): 0 the bank list, 1 the
        pattern list, 2 the MIDI ports panel. Any other which only closes the open fly-out.

        The open fly-out goes first. The rows are built once, from the current slot, readiness,
        the restore point and the controller's last status at this moment; each action checks its
        own conditions again when it runs, after the box has closed, and does nothing once the
        strip is gone. Message thread. */
    void showUnitMenu (UnitStrip& strip, int which);

    /** Closes the open fly-out, if any, and deletes its box and content. */
    void closeFlyout (UnitStrip& strip);

    /** A row's action: inner(strip) while the strip exists, nothing once it is gone. It holds the
        strip only, never the list. */
    [[nodiscard]] std::function<void()> guardedStripAction (juce::Component::SafePointer<UnitStrip> strip,
                                                            std::function<void (UnitStrip&)> inner);

    /** Given to a fly-out's box for its modal state: when the box leaves it, the fly-out closes,
        but only while the strip and the box exist and the box is still the strip's. A box that
        another fly-out replaced meanwhile is left alone. */
    class FlyoutModalCallback : public juce::ModalComponentManager::Callback
    {
    public:
        FlyoutModalCallback (UnitStrip& strip, juce::CallOutBox& box);

        void modalStateFinished (int returnValue) override;

    private:
        juce::Component::SafePointer<UnitStrip> strip;
        juce::Component::SafePointer<juce::CallOutBox> box;
    };

    /** "save backup...": asks for a folder (starting in the default backup folder, made when
        missing, else the documents folder) and backs the unit up into a new folder inside it. A
        result that is not an existing folder starts nothing. */
    void chooseBackupFolder (UnitStrip& strip);

    /** "load backup...": asks for a .vntr memory file or a file of pattern dumps and loads it into
        the memory through the device controller, which asks first. */
    void chooseBackupToLoad (UnitStrip& strip);
}
