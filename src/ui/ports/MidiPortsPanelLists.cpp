// How the MIDI ports panel fills its device lists: the TD-3-MO's from the device controller, the
// TB-03's and the inputs from the system's devices, the pattern-out port from the controller's
// outputs, each with its saved port marked when it is missing or did not open.
#include "ui/ports/MidiPortsPanel.h"

#include "processor/PluginProcessor.h"
#include "transfers/DeviceController.h"
#include "ui/ports/PortNames.h"

#include <optional>

namespace qarn::device
{
    namespace
    {
        struct Item
        {
            int id = 0;
            juce::String text;
        };

        struct Items
        {
            std::vector<Item> items;
            int selected = MidiPortsPanel::firstItemId;
        };

        /** The first entry as 1, then each device's name as its position + 2. */
        Items deviceItems (const juce::String& first, const juce::Array<juce::MidiDeviceInfo>& devices)
        {
            Items result;
            result.items.push_back ({ MidiPortsPanel::firstItemId, first });
            for (int k = 0; k < devices.size(); ++k)
                result.items.push_back ({ k + MidiPortsPanel::firstDeviceId, portDisplayName (devices[k].name) });
            return result;
        }

        /** The devices with the saved port selected: the last device with its identifier, or its
            name with " (not connected)" as 9999 when none has it, or the first entry when nothing
            is saved. open, when given, says whether the saved port opened: a listed port that did
            not reads as its name with " (cannot open)". */
        Items portItems (const juce::String& first, const juce::Array<juce::MidiDeviceInfo>& devices,
                         const juce::MidiDeviceInfo& saved, std::optional<bool> open)
        {
            auto result = deviceItems (first, devices);
            if (saved.identifier.isEmpty())
                return result;

            int match = -1;
            for (int k = 0; k < devices.size(); ++k)
                if (devices[k].identifier == saved.identifier)
                    match = k;

            if (match < 0)
            {
                result.items.push_back ({ MidiPortsPanel::notConnectedId, portDisplayName (saved.name) + " (not connected)" });
                result.selected = MidiPortsPanel::notConnectedId;
                return result;
            }

            result.selected = match + MidiPortsPanel::firstDeviceId;
            if (open.has_value() && ! *open)
                result.items[static_cast<std::size_t> (match + 1)].text = portDisplayName (saved.name) + " (cannot open)";
            return result;
        }

        /** Rebuilds the list only when its items differ, so that an open list is not disturbed by
            a refresh that changes nothing; an open list whose items change is closed first, so that
            no choice lands on an item that moved. The selection is set without notification. */
        void show (juce::ComboBox& list, const Items& wanted)
        {
            auto same = list.getNumItems() == static_cast<int> (wanted.items.size());
            for (int i = 0; same && i < list.getNumItems(); ++i)
            {
                const auto& item = wanted.items[static_cast<std::size_t> (i)];
                same = list.getItemId (i) == item.id && list.getItemText (i) == item.text;
            }

            if (! same)
            {
                if (list.isPopupActive())
                    list.hidePopup();
                list.clear (juce::dontSendNotification);
                for (const auto& item : wanted.items)
                    list.addItem (item.text, item.id);
            }
            list.setSelectedId (wanted.selected, juce::dontSendNotification);
        }
    }

    //==============================================================================
    void MidiPortsPanel::refreshUnitPorts()
    {
        // The link's open ports give the selection; a direction without one selects "(none)".
        unitInputsShown = controller.inputs();
        unitOutputsShown = controller.outputs();

        auto inputs = deviceItems ("(none)", unitInputsShown);
        const auto in = controller.selectedInputIndex();
        inputs.selected = in < 0 ? firstItemId : in + firstDeviceId;
        show (getList (List::td3Input), inputs);

        auto outputs = deviceItems ("(none)", unitOutputsShown);
        const auto out = controller.selectedOutputIndex();
        outputs.selected = out < 0 ? firstItemId : out + firstDeviceId;
        show (getList (List::td3Output), outputs);

        const auto idle = ! controller.isBusy();
        getList (List::td3Input).setEnabled (idle);
        getList (List::td3Output).setEnabled (idle);
    }

    void MidiPortsPanel::refreshInputPorts()
    {
        const juce::ScopedValueSetter<bool> guard (refreshingInputs, true);
        inputDevices = processor.getMidiPorts().availableInputs();
        show (getList (List::controllerPort), portItems ("(none)", inputDevices, processor.getControllerInput(), std::nullopt));
        if (! inDaw)
            show (getList (List::notesPort), portItems ("(none)", inputDevices, processor.getNotesInput(), std::nullopt));
    }

    void MidiPortsPanel::refreshTb03Ports()
    {
        const juce::ScopedValueSetter<bool> guard (refreshingTb03, true);
        auto& ports = processor.getMidiPorts();
        tb03InputDevices = ports.availableInputs();
        show (getList (List::tb03Input), portItems ("(none)", tb03InputDevices, processor.getTb03Input(), processor.getPortWiring().isTb03InputOpen()));
        tb03OutputDevices = ports.availableOutputs();
        show (getList (List::tb03Output), portItems ("(none)", tb03OutputDevices, processor.getTb03Output(), processor.isTb03OutputActive()));
    }

    void MidiPortsPanel::refreshPatternOutPort()
    {
        const juce::ScopedValueSetter<bool> guard (refreshingPatternOut, true);
        patternOutDevices = controller.outputs();
        const auto first = inDaw ? "DAW (the plugin's MIDI out)" : "Audio/MIDI Settings output";
        show (getList (List::patternPort), portItems (first, patternOutDevices, processor.getPatternPort(), processor.isPatternPortActive()));
    }
}
