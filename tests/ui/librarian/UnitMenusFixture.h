// The unit strip's fly-outs in the real editor on the real processor, with the simulated TD-3-MO
// on in-memory ports when a test plugs it in before the editor opens.
#pragma once

#include "support/Td3moSimulator.h"
#include "ui/kit/PanelDialog.h"
#include "ui/librarian/ActionList.h"
#include "ui/librarian/UnitStrip.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/support/UiFixture.h"
#include "ui/window/PluginEditor.h"

#include <memory>
#include <vector>

namespace qarn::test
{
    using ui::ActionList;

    /** What a row shows: its key's text (empty for a heading), its line and whether it can be
        clicked. */
    struct RowSeen
    {
        juce::String name, description;
        bool enabled = true;

        bool operator== (const RowSeen&) const = default;
    };

    inline void PrintTo (const RowSeen& row, std::ostream* os)
    {
        *os << "{\"" << row.name << "\", \"" << row.description << "\", " << (row.enabled ? "enabled" : "disabled") << "}";
    }

    class UnitMenusFixture : public UiFixture
    {
    protected:
        ~UnitMenusFixture() override { closeEditor(); }

        /** The unit on the in-memory ports; before the editor opens, the strip's controller finds
            and opens its ports. */
        void plugUnitIn()
        {
            unit = std::make_unique<Td3moSimulator> (ports, processorClock);
            unit->setLatencyMs (10.0);
        }

        ui::UnitStrip& openEditor()
        {
            editor = makeEditor (VantorelAudioProcessorEditor::initialWidth, VantorelAudioProcessorEditor::initialHeight);
            shown = std::make_unique<OnDesktop> (*editor);
            UiDriver::pumpPending();
            return strip();
        }

        void closeEditor()
        {
            if (editor != nullptr)
                ui::PanelDialog::closeAll (*editor);
            shown.reset();
            editor.reset();
            UiDriver::pumpPending();
        }

        ui::UnitStrip& strip() { return dynamic_cast<VantorelAudioProcessorEditor&> (*editor).getPatternEditor().unitStrip; }
        device::DeviceController& controller() { return strip().getDeviceController(); }

        /** Opens the fly-out as its key does and returns the list it shows (null for the midi one). */
        ActionList* open (int which)
        {
            strip().showFlyout (which);
            UiDriver::pumpPending();
            return shownList();
        }

        ActionList* shownList() { return dynamic_cast<ActionList*> (strip().flyout.content.get()); }

        static std::vector<RowSeen> rowsOf (const ActionList& list)
        {
            std::vector<RowSeen> rows;
            for (std::size_t i = 0; i < list.getRows().size(); ++i)
            {
                const auto* key = list.getKey (i);
                rows.push_back ({ key != nullptr ? key->getButtonText() : juce::String(), list.getLabel (i)->getText(),
                                  key == nullptr || key->isEnabled() });
            }
            return rows;
        }

        /** The key of the first row whose key reads name, on the list shown. */
        juce::TextButton& keyOf (const juce::String& name)
        {
            auto* list = shownList();
            for (std::size_t i = 0; list != nullptr && i < list->getRows().size(); ++i)
                if (auto* key = list->getKey (i); key != nullptr && key->getButtonText() == name)
                    return *key;
            ADD_FAILURE() << "no key " << name;
            return missingKey;
        }

        /** Clicks the key through the window, as the user does. */
        void click (juce::Component& key) { driver.click (key, key.getLocalBounds().getCentre()); }

        /** One turn of the unit: posted steps, the clock, the unit's answers and the link's time-out. */
        void turn()
        {
            UiDriver::pumpPending();
            processorClock.advance (10.0);
            ASSERT_TRUE (unit->settle());
            UiDriver::pumpPending();
            processor().getDeviceConnection().checkReplyTimeout();
            UiDriver::pumpPending();
        }

        /** Turns until the controller is idle with no reply awaited, or asks something. */
        bool runUntilQuiet()
        {
            for (int i = 0; i < 2000; ++i)
            {
                turn();
                const auto& c = controller();
                if (c.isQuestionOpen() || (c.runState() == device::DeviceRunState::Idle && ! processor().getDeviceConnection().isWaitingForReply()))
                    return true;
            }
            return false;
        }

        /** The in-window dialogs open on the editor, oldest first. */
        std::vector<ui::PanelDialog*> dialogs()
        {
            std::vector<ui::PanelDialog*> open;
            for (auto* child : editor->getChildren())
                if (auto* dialog = dynamic_cast<ui::PanelDialog*> (child); dialog != nullptr && ! dialog->isClosing())
                    open.push_back (dialog);
            return open;
        }

        std::unique_ptr<Td3moSimulator> unit;   // outlives the editor and its controller
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<OnDesktop> shown;
        juce::TextButton missingKey;
    };
}
