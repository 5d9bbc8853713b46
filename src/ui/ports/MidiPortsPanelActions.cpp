// What the MIDI ports panel's controls do: port choices, the routing switches, the pattern-out and
// incoming-notes settings, the controller input, and the clock's outputs and delay. Every change
// goes straight to the processor or the device controller; the panel then refreshes the rows it
// affected.
#include "ui/ports/MidiPortsPanel.h"

#include "processor/PluginProcessor.h"
#include "transfers/DeviceController.h"
#include "ui/kit/Seams.h"
#include "ui/ports/PortNames.h"

#include <algorithm>
#include <cmath>

namespace qarn::device
{
    namespace
    {
        // Identifiers that begin with "@" stand for the two units' own clock targets. The
        // other-outputs caption and menu skip every target with that prefix, so these two show
        // only as clock-out lamps.
        const juce::String td3Target = "@td3";
        const juce::String tb03Target = "@tb03";

        /** Entry id - 2 of the devices for a device id, else no device ("(none)"). */
        juce::MidiDeviceInfo deviceFor (const juce::Array<juce::MidiDeviceInfo>& devices, int id)
        {
            // Id 4 gives k = 2, the third device. The test on id comes first because ids 0
            // (nothing selected) and 1 give a negative k; notConnectedId gives 9997, which the
            // size test turns away. All of these return an empty device.
            const auto k = id - MidiPortsPanel::firstDeviceId;
            if (id > MidiPortsPanel::firstItemId && k < devices.size())
                return devices[k];
            return {};
        }

        // The first position with this identifier, or -1. Identifiers are compared rather than
        // names, since two devices can carry the same name.
        int indexOf (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
        {
            for (int k = 0; k < devices.size(); ++k)
                if (devices[k].identifier == identifier)
                    return k;
            return -1;
        }

        bool hasTarget (const std::vector<SessionState::ClockTarget>& targets, const juce::String& identifier)
        {
            return std::any_of (targets.begin(), targets.end(), [&identifier] (const auto& t)
                                { return t.identifier == identifier; });
        }
    }

    // Called to give the controls their handlers. The style list and the midiOut lamp get none
    // here because parameter attachments bind them. The lambdas can hold a plain this: the
    // controls are members of the panel and go with it.
    void MidiPortsPanel::connectHandlers()
    {
        getList (List::td3Input).onChange = [this]
        { unitPortChosen (true); };
        getList (List::td3Output).onChange = [this]
        { unitPortChosen (false); };
        rescanButton.onClick = [this]
        { controller.rescan(); };

        // These five lamps share one handler, so each lambda keeps its own copy of the loop's
        // lamp. The clock lamps are connected further down, as they do more than pass a switch on.
        for (const auto lamp : { Lamp::td3SendPattern, Lamp::tb03SendPattern, Lamp::td3ControllerMode, Lamp::tb03ControllerMode, Lamp::receiveFromTb03 })
            getLamp (lamp).onClick = [this, lamp]
            { routingSwitched (lamp); };

        getList (List::tb03Input).onChange = [this]
        { tb03PortChosen (true); };
        getList (List::tb03Output).onChange = [this]
        { tb03PortChosen (false); };

        getList (List::patternPort).onChange = [this]
        { patternPortChosen(); };
        getList (List::patternChannel).onChange = [this]
        {
            // Choice index 0-15 for channels 1-16, 16 for omni.
            const auto id = getList (List::patternChannel).getSelectedId();
            // The DAW entry (99) and an empty selection (0) fall outside this range and leave the
            // parameter alone. Channel 5 is stored as 4 and omni as 16.
            if (id >= 1 && id <= omniId)
                processor.setParameterPlainValue ("midiOutChannel", static_cast<float> (id - 1));
        };

        getList (List::mode).onChange = [this]
        {
            const auto id = getList (List::mode).getSelectedId();
            // Item ids 1 to 4 become the choices 0 to 3; the limit holds a higher id at 3.
            if (id > 0)
                processor.setParameterPlainValue ("incomingMidi", static_cast<float> (juce::jlimit (0, 3, id - 1)));
        };
        getList (List::notesPort).onChange = [this]
        { inputPortChosen (false); };
        getList (List::notesChannel).onChange = [this]
        {
            const auto id = getList (List::notesChannel).getSelectedId();
            // Here a channel keeps its own number and omni is 0, unlike the pattern channel's
            // parameter, which counts from 0 and has omni at 16. Channel 5 is passed as 5, id 17
            // as 0.
            if (id > 0)
                processor.setNotesInChannel (id == omniId ? 0 : juce::jmin (id, 16));
        };

        getList (List::controllerPort).onChange = [this]
        { inputPortChosen (true); };
        getList (List::controllerChannel).onChange = [this]
        {
            const auto id = getList (List::controllerChannel).getSelectedId();
            // Same numbering as the notes channel: 0 for omni, otherwise 1 to 16.
            if (id > 0)
                processor.setControllerChannel (id == omniId ? 0 : juce::jmin (id, 16), true);
        };
        midiMapButton.onClick = [this]
        { midiMapClicked(); };

        // Clock.
        getLamp (Lamp::sendClock).onClick = [this]
        { processor.setClockOut (getLamp (Lamp::sendClock).getToggleState()); };
        delaySlider.onValueChange = [this]
        {
            // Whole milliseconds, cut towards zero.
            const auto ms = static_cast<int> (std::trunc (juce::jlimit (-100.0, 300.0, delaySlider.getValue())));
            processor.setClockDelayMs (ms);
        };
        getLamp (Lamp::td3ClockOut).onClick = [this]
        { setClockTarget (td3Target, "TD-3-MO midi out", getLamp (Lamp::td3ClockOut).getToggleState()); };
        getLamp (Lamp::tb03ClockOut).onClick = [this]
        { setClockTarget (tb03Target, "TB-03 midi out", getLamp (Lamp::tb03ClockOut).getToggleState()); };
        otherOutputsButton.onClick = [this]
        { showOtherOutputsMenu(); };
    }

    //==============================================================================
    void MidiPortsPanel::unitPortChosen (bool input)
    {
        // The device the item showed, found again in the controller's lists by its identifier: a
        // device that is no longer listed there is not chosen, and the list shows the truth.
        const auto id = getList (input ? List::td3Input : List::td3Output).getSelectedId();
        // -1 stands for "(none)" and is passed on as it is when the first entry is chosen.
        auto index = -1;
        if (id > firstItemId)
        {
            // Positions in the shown list and in the controller's present list can differ. If item
            // 3 showed the second device and the first has since been unplugged, that device is
            // now at 0; passing on the old position 1 would pick another device or none.
            const auto chosen = deviceFor (input ? unitInputsShown : unitOutputsShown, id);
            index = chosen.identifier.isEmpty() ? -1 : indexOf (input ? controller.inputs() : controller.outputs(), chosen.identifier);
            if (index < 0)
            {
                // Nothing is passed to the controller here, so the port selected before stays, and
                // the refresh puts the list back on it.
                refreshUnitPorts();
                return;
            }
        }
        if (input)
            controller.chooseInput (index);
        else
            controller.chooseOutput (index);
    }

    void MidiPortsPanel::tb03PortChosen (bool input)
    {
        if (refreshingTb03)
            return;
        const auto id = getList (input ? List::tb03Input : List::tb03Output).getSelectedId();
        // This entry stands for the saved port while it is missing. Without the return, deviceFor
        // would give an empty device for 9999 and the saved port would be replaced by none.
        if (id == notConnectedId)
            return;

        if (input)
        {
            // "(none)" arrives here as an empty device, which clears the saved port.
            processor.setTb03Input (deviceFor (tb03InputDevices, id));
            // Refreshing after the change lets the item show at once whether the port opened, as
            // "(cannot open)" if it did not.
            refreshTb03Ports();
        }
        else
        {
            processor.setTb03Output (deviceFor (tb03OutputDevices, id));
            refreshTb03Ports();
            // Only an output choice reads the clock caption and lamps again, because the caption
            // shows for each target whether it is open.
            refreshOtherOutputsButton();
        }
    }

    void MidiPortsPanel::patternPortChosen()
    {
        if (refreshingPatternOut)
            return;
        const auto id = getList (List::patternPort).getSelectedId();
        // The first entry is stored as an empty device. The "not connected" entry matches neither
        // branch, so the saved port is kept and only the refresh runs.
        if (id == firstItemId)
            processor.setPatternPort ({});
        else if (id >= firstDeviceId && id - firstDeviceId < patternOutDevices.size())
            processor.setPatternPort (patternOutDevices[id - firstDeviceId]);
        refreshPatternOutPort();
    }

    void MidiPortsPanel::inputPortChosen (bool controllerPort)
    {
        // In a DAW the notes come from the track: the list is disabled and its choice stays stored.
        if (refreshingInputs || (inDaw && ! controllerPort))
            return;
        const auto id = getList (controllerPort ? List::controllerPort : List::notesPort).getSelectedId();
        // Picking the missing saved port again changes nothing; going on would open an empty
        // device in its place.
        if (id == notConnectedId)
            return;

        const auto device = deviceFor (inputDevices, id);
        const auto opened = controllerPort ? processor.openControllerInput (device, true) : processor.openNotesInput (device);
        // The list is refreshed whether or not the port opened, so it shows what the processor now
        // holds.
        refreshInputPorts();

        // A choice that does not open is forgotten and the list falls back to "(none)"; the kept
        // sentence says why on the status line, as a unit port's failure does.
        if (! opened)
        {
            const auto route = controllerPort ? VantorelAudioProcessor::PortRoute::controllerInput : VantorelAudioProcessor::PortRoute::notesInput;
            // The status line is left alone when the processor has no sentence for this route.
            if (const auto why = processor.getPortFailure (route); why.isNotEmpty())
                controller.setStatus (why, true);
        }
    }

    void MidiPortsPanel::routingSwitched (Lamp lamp)
    {
        const auto on = getLamp (lamp).getToggleState();
        switch (lamp)
        {
        case Lamp::td3SendPattern:
            processor.setSendToTd3 (on);
            break;
        case Lamp::tb03SendPattern:
            processor.setSendToTb03 (on);
            break;
        case Lamp::td3ControllerMode:
            processor.setTd3Controller (on);
            break;
        case Lamp::tb03ControllerMode:
            processor.setTb03Controller (on);
            break;
        case Lamp::receiveFromTb03:
            processor.setTd3ReceivesTb03 (on);
            break;
        // These lamps have their own handlers or a parameter binding and are not routed through
        // here. They are listed instead of using a default, so a compiler that checks enum
        // switches can point out a lamp added later.
        case Lamp::td3ClockOut:
        case Lamp::tb03ClockOut:
        case Lamp::sendClock:
        case Lamp::midiOut:
            return;
        }

        // Passing the TB-03's cutoff on needs the TD-3-MO to take controller changes.
        if (lamp == Lamp::td3ControllerMode || lamp == Lamp::tb03ControllerMode)
            getLamp (Lamp::receiveFromTb03).setEnabled (getLamp (Lamp::td3ControllerMode).getToggleState());
    }

    //==============================================================================
    void MidiPortsPanel::setClockTarget (const juce::String& identifier, const juce::String& name, bool on)
    {
        auto targets = processor.getClockTargets();
        // Erasing before adding keeps one entry per identifier. Switching on a target that is
        // already present moves it to the end with the name given now.
        targets.erase (std::remove_if (targets.begin(), targets.end(), [&identifier] (const auto& t)
                                       { return t.identifier == identifier; }),
                       targets.end());
        if (on)
            targets.push_back ({ identifier, name });
        processor.setClockTargets (targets);

        // Switching a lamp off never switches the clock off.
        if (on && ! processor.isClockOutOn())
        {
            processor.setClockOut (true);
            // Set without notification: the processor already has the clock on, and the lamp only
            // has to follow.
            getLamp (Lamp::sendClock).setToggleState (true, juce::dontSendNotification);
        }
        refreshOtherOutputsButton();
    }

    void MidiPortsPanel::refreshClockOutButtons()
    {
        // The lamps follow the stored targets, not the last click. Setting them silently keeps a
        // refresh from running their handlers, which would write the targets again.
        const auto targets = processor.getClockTargets();
        getLamp (Lamp::td3ClockOut).setToggleState (hasTarget (targets, td3Target), juce::dontSendNotification);
        getLamp (Lamp::tb03ClockOut).setToggleState (hasTarget (targets, tb03Target), juce::dontSendNotification);
    }

    void MidiPortsPanel::refreshOtherOutputsButton()
    {
        juce::StringArray texts;
        for (const auto& target : processor.getClockTargets())
        {
            if (target.identifier.startsWith ("@"))
                continue;
            auto text = portDisplayName (target.name);
            // With one open target A and one closed target B, the caption reads "other outputs: A,
            // B (not connected)".
            if (! processor.isClockTargetOpen (target.identifier))
                text << " (not connected)";
            texts.add (text);
        }
        otherOutputsButton.setButtonText ("other outputs: " + (texts.isEmpty() ? juce::String ("none (choose...)") : texts.joinIntoString (", ")));
        refreshClockOutButtons();
    }

    void MidiPortsPanel::showOtherOutputsMenu()
    {
        const auto targets = processor.getClockTargets();
        const auto unitOutput = controller.selectedOutputIndex();
        // The index is -1 or lower when no output is selected, so it is tested before it is used
        // on the list.
        const auto td3Output = unitOutput >= 0 ? controller.outputs()[unitOutput].identifier : juce::String();
        const auto tb03Output = processor.getTb03Output().identifier;
        const auto outputs = processor.getMidiPorts().availableOutputs();

        // Item id n is entry n - 1; the entries live as long as the answer is pending.
        auto entries = std::make_shared<std::vector<ClockTarget>>();
        juce::PopupMenu menu;
        menu.addSectionHeader ("Send the clock to other outputs too");
        for (const auto& output : outputs)
        {
            // The outputs in use by the two units are left out, as each unit has a clock-out lamp
            // of its own.
            if (output.identifier == td3Output || output.identifier == tb03Output)
                continue;
            entries->push_back ({ output.identifier, output.name });
            // The entry is added before its id is taken from the size, so ids start at 1. 0 must
            // stay free: the menu answers 0 when it is closed without a choice.
            menu.addItem (static_cast<int> (entries->size()), portDisplayName (output.name), true, hasTarget (targets, output.identifier));
        }
        for (const auto& target : targets)
        {
            // What remains are stored targets whose device is not plugged in. They are listed
            // ticked so that they can still be removed.
            if (target.identifier.startsWith ("@") || indexOf (outputs, target.identifier) >= 0)
                continue;
            entries->push_back (target);
            menu.addItem (static_cast<int> (entries->size()), portDisplayName (target.name) + " (not connected)", true, true);
        }

        // The menu answers later, when this call has long returned. The safe pointer turns null if
        // the panel is deleted meanwhile, and the shared entries keep the ids' meaning even if
        // devices come or go while the menu is open.
        ui::showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&otherOutputsButton),
                           [safe = juce::Component::SafePointer<MidiPortsPanel> (this), entries] (int result)
                           {
                               if (safe != nullptr)
                                   safe->otherOutputChosen (result, *entries);
                           });
    }

    void MidiPortsPanel::otherOutputChosen (int result, const std::vector<ClockTarget>& entries)
    {
        // A result of 0 ends the round here, before the menu is opened again.
        if (result <= 0 || result > static_cast<int> (entries.size()))
            return;

        const auto& entry = entries[static_cast<std::size_t> (result - 1)];
        // Read afresh rather than taken from when the menu was built, so changes made while it was
        // open are not overwritten. The choice then toggles: a target found is removed, one not
        // found is added at the end.
        auto targets = processor.getClockTargets();
        const auto found = std::find_if (targets.begin(), targets.end(), [&entry] (const auto& t)
                                         { return t.identifier == entry.identifier; });
        if (found != targets.end())
            targets.erase (found);
        else
            targets.push_back (entry);

        processor.setClockTargets (targets);
        // The caption is brought up to date first; the menu that follows builds new entries and
        // ticks from the targets just stored.
        refreshOtherOutputsButton();
        // Up again for the next tick, until the user closes it without a choice.
        showOtherOutputsMenu();
    }
}
