// The tools panel on a board with the real processor, brought up to date after each change
// broadcast as the pattern editor panel does it, and its controls found by their learn targets.
#pragma once

#include "ui/support/UiFixture.h"

#include "domain/PatternSketch.h"
#include "midimap/LearnTargets.h"
#include "ui/pattern/ToolsPanel.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace qarn::test
{
    /** C major: C D E F G A B. */
    inline constexpr std::uint16_t majorMask = 0x0ab5;

    class ToolsPanelFixture : public UiFixture,
                              private juce::ChangeListener
    {
    protected:
        /** The tools panel's height in the pattern editor. */
        static constexpr int panelHeight = 118;

        ToolsPanelFixture() = default;

        ~ToolsPanelFixture() override
        {
            if (panelInstance != nullptr)
                processor().removeChangeListener (this);
            panelInstance.reset();
        }

        /** The panel, made on first use at the width given then (1096 unless said). */
        ui::ToolsPanel& panel (int width = 1096)
        {
            if (panelInstance == nullptr)
            {
                panelInstance = std::make_unique<ui::ToolsPanel> (processor(), clock);
                board.setSize (width, panelHeight);
                board.addAndMakeVisible (*panelInstance);
                panelInstance->setBounds (0, 0, width, panelHeight);
                processor().addChangeListener (this);
            }
            return *panelInstance;
        }

        /** What the pattern editor panel hands over after a change broadcast. */
        void refresh()
        {
            auto& p = processor();
            panel().showToolSettings (p.getToolSettings());
            panel().showUnsetPrompt (p.isSlotScaleUnset (p.getCurrentSlot()));
            panel().notePatternChanged (p.getEditedPattern());
        }

        /** Delivers the change broadcasts (and anything else posted) now. */
        static void settle() { UiDriver::pumpPending(); }

        /** The control whose learn target is the text. */
        template <typename Control>
        Control& control (const juce::String& target)
        {
            juce::Array<juce::Component*> found;
            ui::midi::collectMidiTargets (panel(), found);
            for (auto* c : found)
                if (c->getProperties()[ui::midi::midiTargetProperty()].toString() == target)
                    if (auto* typed = dynamic_cast<Control*> (c))
                        return *typed;
            throw std::runtime_error (("no control " + target).toStdString());
        }

        juce::ComboBox& scaleBox() { return control<juce::ComboBox> ("ui:tools.scale"); }
        ui::ToolsPanel::RootBox& rootBox() { return control<ui::ToolsPanel::RootBox> ("ui:tools.root"); }
        ui::ToolsPanel::NoteToggle& noteToggle (int k) { return control<ui::ToolsPanel::NoteToggle> ("ui:tools.note" + juce::String (k)); }
        ui::NumberBox& weightBox (int k) { return control<ui::NumberBox> ("ui:tools.weight" + juce::String (k)); }
        ui::NumberBox& shareBox (int k) { return control<ui::NumberBox> ("ui:tools.octaveShare" + juce::String (k)); }
        ui::Knob& knob (const juce::String& name) { return control<ui::Knob> ("ui:tools." + name); }
        juce::Button& button (const juce::String& name) { return control<juce::Button> ("ui:tools." + name); }

        /** A direct child of the panel of that type (the prompt) or a label with that text. */
        ui::ToolsPanel::UnsetPrompt& prompt()
        {
            for (auto* c : panel().getChildren())
                if (auto* p = dynamic_cast<ui::ToolsPanel::UnsetPrompt*> (c))
                    return *p;
            throw std::runtime_error ("no prompt");
        }

        juce::Label* label (const juce::String& text)
        {
            for (auto* c : panel().getChildren())
                if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && l->getText() == text)
                    return l;
            return nullptr;
        }

        /** The button of the prompt with that caption. */
        juce::Button& promptButton (const juce::String& caption)
        {
            for (auto* c : prompt().getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getButtonText() == caption)
                    return *b;
            throw std::runtime_error (("no prompt button " + caption).toStdString());
        }

        /** Puts the pattern in place without an undo step, then lets the panel see it. */
        void usePattern (const domain::Pattern& pattern)
        {
            processor().setEditedPattern (pattern);
            settle();
        }

        domain::Pattern edited() { return processor().getEditedPattern(); }

        /** The settings with one change, handed to the processor as the panel would. */
        template <typename Change>
        void changeSettings (Change&& change)
        {
            auto tools = processor().getToolSettings();
            change (tools);
            processor().setToolSettings (tools);
            settle();
        }

        static void holdKeys (int modifiers) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifiers); }

        platform::ManualClock clock;
        Board board;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }

        std::unique_ptr<ui::ToolsPanel> panelInstance;
    };
}
