// The MIDI ports panel on the real processor, as the standalone program or a plug-in wrapper
// makes it, with in-memory ports and the device controller the unit strip owns.
#pragma once

#include "transfers/DeviceController.h"
#include "ui/ports/MidiPortsPanel.h"
#include "ui/support/UiFixture.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qarn::test
{
    using PortsPanel = device::MidiPortsPanel;
    using List = PortsPanel::List;
    using Lamp = PortsPanel::Lamp;

    /** A list's items as {id, text}, in order. */
    inline std::vector<std::pair<int, juce::String>> itemsOf (const juce::ComboBox& list)
    {
        std::vector<std::pair<int, juce::String>> items;
        for (int i = 0; i < list.getNumItems(); ++i)
            items.emplace_back (list.getItemId (i), list.getItemText (i));
        return items;
    }

    class PortsFixture : public UiFixture
    {
    protected:
        ~PortsFixture() override
        {
            panel.reset();
            controller.reset();
            UiDriver::pumpPending();
        }

        /** The processor the panel is built on: the standalone one, or one made by the VST3
            wrapper when inDaw. */
        VantorelAudioProcessor& hub()
        {
            if (! inDaw)
                return processor();
            if (dawProcessor == nullptr)
                dawProcessor = makeProcessorAs (juce::AudioProcessor::wrapperType_VST3, processorClock, ports);
            return *dawProcessor;
        }

        device::DeviceController& unit()
        {
            if (controller == nullptr)
                controller = std::make_unique<device::DeviceController> (hub());
            return *controller;
        }

        /** A new panel, replacing the last one; every posted message is run first. */
        PortsPanel& makePanel (std::function<void()> openMidiMap = {})
        {
            panel.reset();
            UiDriver::pumpPending();
            panel = std::make_unique<PortsPanel> (unit(), hub(), std::move (openMidiMap));
            return *panel;
        }

        /** Chooses the item as the user does: the list's handler runs. */
        static void choose (juce::ComboBox& list, int id) { list.setSelectedId (id, juce::sendNotificationSync); }

        /** Clicks the lamp as the user does: it toggles and its handler runs. */
        static void click (juce::Button& button)
        {
            button.triggerClick();
            UiDriver::pumpPending();
        }

        juce::ComboBox& list (List which) { return panel->getList (which); }
        ui::LampButton& lamp (Lamp which) { return panel->getLamp (which); }

        bool inDaw = false;
        std::unique_ptr<VantorelAudioProcessor> dawProcessor;   // goes after the panel and controller
        std::unique_ptr<device::DeviceController> controller;
        std::unique_ptr<PortsPanel> panel;
    };
}
