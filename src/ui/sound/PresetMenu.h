// The one popup for sound presets: the factory presets of each kind in submenus by category, the
// user's own, saving the current settings as a preset, deleting one into the trash and showing
// the presets folder. The preset bar, the editor's presets key, the effects panel and the
// pedal-board overlay open it with the kinds they handle. Message thread.
#pragma once

#include "storage/Preset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** What the menu ticks: the current sound preset and the current board preset's name, taken
        once when the menu opens. */
    struct PresetMenuContext
    {
        juce::String name;
        presets::Kind kind = presets::Kind::everything;
        bool modified = false;
        juce::String boardPreset;

        /** The processor's current presets, read under its main lock. */
        static PresetMenuContext of (const VantorelAudioProcessor& processor);

        /** For the board kind: the name is the board preset's; for any other kind: the kind and
            the name are the current sound preset's. */
        bool isCurrent (presets::Kind presetKind, const juce::String& presetName) const;
    };

    /** "synth", "effects", "everything" or "pedalboard": the kind's display name in lower case. */
    juce::String presetKindLabel (presets::Kind kind);

    /** Builds the menu for the kinds (the first is the main one, with its own section; each
        further kind in a submenu "<Kind> only") and shows it at the anchor. Every action holds a
        safe pointer to the anchor and does nothing once it is gone. No kinds: nothing shown. */
    void showPresetMenu (juce::Component& anchor, VantorelAudioProcessor& processor, const std::vector<presets::Kind>& kinds);

    /** Applies the preset: a factory one as it is, a user one read again from its file first.
        A file that no longer reads gives "Preset not loaded" and changes nothing; values the
        processor could not apply give "Preset loaded, in part" with its report. */
    void loadPresetFromMenu (juce::Component* anchor, VantorelAudioProcessor& processor, const presets::Preset& preset);

    /** Asks for a name and saves the kind's current settings under it in the kind's folder,
        asking before it replaces a file; the saved preset becomes the current one. */
    void showSavePresetPrompt (juce::Component* anchor, VantorelAudioProcessor& processor, presets::Kind kind);

    /** Asks, then moves the user preset's file into the trash; when that cannot be done the file
        stays and "Not deleted" says why. The current preset stays what it was. */
    void confirmDeletePreset (juce::Component* anchor, const presets::Preset& preset);

    /** Makes the kind's preset folder (with its parents) and shows the folder holding the kind
        folders in the file manager. */
    void revealPresetsFolder (presets::Kind kind);
}
