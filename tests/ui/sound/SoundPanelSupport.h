// Small helpers of the sound-panel tests: a user preset file, the dialogs over a host, the parts
// of a value box, and a listener that counts the change gestures a host would see.
#pragma once

#include "processor/PluginProcessor.h"
#include "storage/PresetFiles.h"
#include "ui/kit/PanelDialog.h"
#include "ui/kit/PanelPalette.h"
#include "ui/support/Snapshots.h"
#include "ui/support/UiDriver.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

namespace qarn::test
{
    /** A groove drawn on the whole-pixel line n straddles rows (or columns) n - 1 and n: the
        one before holds half of the dark line over the panel, the one after half of the light. */
    inline testing::AssertionResult grooveAt (const juce::Image& image, int x, int y, bool horizontal,
                                              juce::Colour panel = ui::PanelPalette::panel)
    {
        const auto before = horizontal ? juce::Point<int> (x, y - 1) : juce::Point<int> (x - 1, y);
        const auto after = horizontal ? juce::Point<int> (x, y + 1) : juce::Point<int> (x + 1, y);
        if (auto dark = pixelNear (image, before.x, before.y, over (panel, ui::PanelPalette::grooveDark.withAlpha (0.5f))); ! dark)
            return dark;
        return pixelNear (image, after.x, after.y, over (panel, ui::PanelPalette::grooveLight.withAlpha (0.5f)));
    }

    /** A user preset of the kind holding the processor's current settings, saved under the name
        in the kind's folder. */
    inline juce::File writeUserPreset (VantorelAudioProcessor& processor, presets::Kind kind, const juce::String& name)
    {
        const auto file = presets::presetFileFor (kind, name);
        juce::String error;
        EXPECT_TRUE (presets::savePreset (processor.capturePresetWithModel (kind, name), file, error)) << error;
        return file;
    }

    /** The in-window dialogs that are direct children of host, oldest first. */
    inline std::vector<ui::PanelDialog*> dialogsOn (juce::Component& host)
    {
        std::vector<ui::PanelDialog*> found;
        for (auto* child : host.getChildren())
            if (auto* dialog = dynamic_cast<ui::PanelDialog*> (child); dialog != nullptr && ! dialog->isClosing())
                found.push_back (dialog);
        return found;
    }

    /** The newest open dialog on host, or null. */
    inline ui::PanelDialog* newestDialogOn (juce::Component& host)
    {
        const auto found = dialogsOn (host);
        return found.empty() ? nullptr : found.back();
    }

    /** Presses a dialog's button and runs the posted answer. */
    inline void answer (ui::PanelDialog& dialog, int button)
    {
        dialog.buttonPressed (button);
        UiDriver::pumpPending();
    }

    /** The text box of a slider that shows one. */
    inline juce::Label* textBoxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    /** The increment ("+") or decrement ("-") key of a slider in the buttons style. */
    inline juce::Button* stepKeyOf (juce::Slider& slider, bool increment)
    {
        for (auto* child : slider.getChildren())
            if (auto* key = dynamic_cast<juce::Button*> (child); key != nullptr && key->getButtonText() == (increment ? "+" : "-"))
                return key;
        return nullptr;
    }

    /** Types into a label as a person does and commits, as Return does. The label must be on
        screen. */
    inline void typeIntoLabel (juce::Label& label, const juce::String& text)
    {
        label.showEditor();
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setText (text, false);
            label.hideEditor (false);
        }
    }

    /** Counts the change gestures of each parameter (by index), as the host sees them. */
    struct GestureCounter : juce::AudioProcessorListener
    {
        explicit GestureCounter (juce::AudioProcessor& p)
            : processor (p) { processor.addListener (this); }
        ~GestureCounter() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }

        juce::AudioProcessor& processor;
        std::map<int, int> begun, ended;
    };
}
