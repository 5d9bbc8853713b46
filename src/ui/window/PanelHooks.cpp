// The hooks by which panels reach the window and each other.
#include "ui/window/PanelHooks.h"

#include "ui/pattern/PatternEditor.h"
#include "ui/sound/EffectsPanel.h"
#include "ui/sound/MonitorStrip.h"
#include "ui/sound/PresetBar.h"
#include "ui/sound/SynthPanel.h"
#include "ui/window/PluginEditor.h"

namespace qarn::ui
{
    void connectSlotCommands (PresetBar& bar, PatternEditor& panel)
    {
        auto& commands = bar.slotCommands;
        commands.countLocksAndMutes = [&panel]
        { return panel.countLocksAndMutes(); };
        commands.resetPattern = [&panel]
        { panel.resetPattern(); };
        commands.resetInSlot = [&panel] (domain::ResetPart part)
        { panel.resetInSlot (part); };
        commands.unlockInSlot = [&panel] (domain::UnlockPart part)
        { panel.unlockInSlot (part); };
        commands.confirmUnlockAllSlots = [&panel]
        { panel.confirmUnlockAllSlots(); };
    }

    void connectToWindow (MonitorStrip& strip, VantorelAudioProcessorEditor& window)
    {
        strip.onToggleEffects = [&window]
        { window.toggleEffectsOverlay(); };
        strip.onTogglePedalboard = [&window]
        { window.togglePedalboardOverlay(); };
    }

    void connectToWindow (SynthPanel& panel, VantorelAudioProcessorEditor& window)
    {
        panel.onToggleSoundModel = [&window]
        { window.toggleSoundModelOverlay(); };
    }

    void connectToWindow (EffectsPanel& panel, VantorelAudioProcessorEditor& window)
    {
        panel.onToggleSoundModel = [&window]
        { window.toggleSoundModelOverlay(); };
    }
}
