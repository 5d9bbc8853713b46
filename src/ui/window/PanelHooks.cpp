// The preset bar's slot commands, run on the pattern editor panel.
#include "ui/window/PanelHooks.h"

#include "ui/pattern/PatternEditor.h"
#include "ui/sound/PresetBar.h"

namespace qarn::ui
{
    // Each command captures the panel by reference, so running one after the panel is gone would
    // use a dangling reference. countLocksAndMutes hands the panel's result back to the bar; the
    // others only pass the order on.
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
}
